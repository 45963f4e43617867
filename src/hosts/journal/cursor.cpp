/*
 * Replays a session by answering each question from the next journal record. The questions named
 * in Ask go through next(), which skips marks, has the record loaded and checks its tag; the
 * caller then copies the answer out and advances once the record is used up. A record standing for
 * several answers stays loaded while within_ counts those given. Failures to open or read end the
 * journal and are kept in failure_, whereas a record of the wrong kind throws.
 */
#include "hosts/journal/cursor.h"

namespace topiary::journal {
namespace {

const char* holds(const Record& r, uint64_t within) {
  switch (r.tag) {
    case kEnd: return "the end of the session";
    case kPumps: return "a pump";
    case kEvents: return "a pump with input";
    case kClock: return "a clock reading";
    case kTicks:
    case kSteady: return within % 2 == 0 ? "a pump" : "a clock reading";
    case kTime: return "a time of day";
    case kDevices: return "the MIDI device count";
    case kOpened: return "the MIDI output's opening";
    case kSlept: return "a poll that slept";
    default: return "a record of another kind";
  }
}

}  // namespace

// A journal that cannot be opened does not throw here: at_end_ is set, which keeps peek() from
// using the null reader_.
Cursor::Cursor(const Journal& journal) : journal_(journal), reading_(journal.header.clock_origin) {
  try {
    bytes_ = journal.open();
    reader_ = std::make_unique<JournalReader>(*bytes_, journal.header.program, journal.limits);
  } catch (const std::exception& e) {
    failure_ = e.what();
    at_end_ = true;
  }
}

// Once reading has ended or failed, at_end_ stays set and the reader is not called again. The
// result points into record_, which the next load overwrites.
const Record* Cursor::peek() {
  if (!have_ && !at_end_) {
    try {
      have_ = reader_->next(record_);
    } catch (const std::exception& e) {
      failure_ = e.what();
    }
    at_end_ = !have_;
  }
  return have_ ? &record_ : nullptr;
}

// Marks answer no question, but their steps add up in mark_ms_, so session time can move on
// without a clock reading.
void Cursor::skip_marks() {
  while (const Record* r = peek()) {
    if (r->tag != kMark) return;
    mark_ms_ += r->step;
    advance();
  }
}

const char* Cursor::name(Ask ask) {
  switch (ask) {
    case Ask::pump: return "the window's input (a pump)";
    case Ask::clock: return "a clock reading";
    case Ask::time: return "the time of day";
    case Ask::devices: return "the MIDI device count";
    case Ask::opened: return "to open the MIDI output";
  }
  return "something";
}

uint64_t Cursor::position() {
  skip_marks();
  if (have_) return record_.at;
  return reader_ ? reader_->end_at() : journal_.end_at;
}

void Cursor::mismatch(Ask ask, const Record& found) const {
  throw JournalMismatch("at byte " + std::to_string(found.at) + ", " + std::to_string(session_ms()) +
                        " ms into the session, the game asks for " + name(ask) + " but the journal holds " +
                        holds(found, within_) + ": the replay has left the recorded session");
}

const Record* Cursor::next(Ask ask) {
  skip_marks();
  if (!have_) {
    ran_out_ = true;
    return nullptr;
  }
  const Record& r = record_;
  bool fits = false;
  switch (ask) {
    // Tick records alternate a pump and a clock reading, so an even within_ fits a pump and an odd
    // one a reading.
    case Ask::pump: fits = r.tag == kPumps || r.tag == kEvents || ((r.tag == kTicks || r.tag == kSteady) && within_ % 2 == 0); break;
    case Ask::clock: fits = r.tag == kClock || ((r.tag == kTicks || r.tag == kSteady) && within_ % 2 == 1); break;
    case Ask::time: fits = r.tag == kTime; break;
    case Ask::devices: fits = r.tag == kDevices; break;
    case Ask::opened: fits = r.tag == kOpened; break;
  }
  if (!fits) mismatch(ask, r);
  return &r;
}

bool Cursor::pump(std::vector<InputEvent>& events) {
  const Record* r = next(Ask::pump);
  if (!r) return false;
  if (r->tag == kEvents) {
    events.insert(events.end(), r->events.begin(), r->events.end());
    advance();
  } else if (r->tag == kPumps) {
    // One record answers n pumps: with n = 3, the third call brings within_ to 3 and takes the
    // record.
    if (++within_ == r->n) advance();
  } else {
    ++within_;  // the pump half of a tick
  }
  return true;
}

bool Cursor::clock(uint32_t& reading) {
  const Record* r = next(Ask::clock);
  if (!r) {
    // With the journal run out, the clock stands still at its last reading.
    reading = reading_;
    return false;
  }
  uint32_t step = 0;
  if (r->tag == kClock) {
    step = r->step;
    advance();
  } else {
    // kTicks applies its step at the first reading alone, kSteady at each: with n = 3 and a step
    // of 10, the clock moves 10 in all or 30.
    if (within_ == 1 || r->tag == kSteady) step = r->step;
    if (++within_ == 2 * r->n) advance();
  }
  // reading_ wraps at 32 bits, while the 64-bit clock_ms_ goes on growing.
  reading_ += step;
  clock_ms_ += step;
  reading = reading_;
  return true;
}

// Another kind of record is no mismatch here: it means that the poll did not sleep, and it stays
// for the next question.
bool Cursor::slept() {
  skip_marks();
  if (within_ != 0 || !have_ || record_.tag != kSlept) return false;
  advance();
  return true;
}

bool Cursor::time(TimeOfDay& t) {
  const Record* r = next(Ask::time);
  if (!r) return false;
  t = r->time;
  advance();
  return true;
}

bool Cursor::devices(int& n) {
  const Record* r = next(Ask::devices);
  if (!r) return false;
  n = static_cast<int>(r->n);
  advance();
  return true;
}

bool Cursor::opened(bool& ok) {
  const Record* r = next(Ask::opened);
  if (!r) return false;
  ok = r->n != 0;
  advance();
  return true;
}

int Cursor::finish(int status) {
  skip_marks();
  // This comes first because a failed read also leaves no record and would otherwise pass for a
  // cut journal.
  if (!failure_.empty()) throw JournalMismatch(failure_ + " (the journal has changed since it was checked)");
  if (!have_) {
    if (journal_.complete) return status;  // cannot happen: the end record is last
    ran_out_ = true;
    return -1;
  }
  const Record& r = record_;
  if (r.tag != kEnd)
    throw JournalMismatch("at byte " + std::to_string(r.at) + ", " + std::to_string(session_ms()) +
                          " ms into the session, the program ended but the journal holds " + holds(r, within_) +
                          ": the replay has left the recorded session");
  if (static_cast<int>(r.n) != status)
    throw JournalMismatch("at byte " + std::to_string(r.at) + ", the program ended with status " + std::to_string(status) +
                          " but the recorded session ended with status " + std::to_string(r.n));
  return status;
}

}  // namespace topiary::journal
