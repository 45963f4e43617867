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

Cursor::Cursor(const Journal& journal) : journal_(journal), reading_(journal.header.clock_origin) {}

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

uint64_t Cursor::position() const {
  for (size_t i = index_; i < journal_.records.size(); ++i)
    if (journal_.records[i].tag != kMark) return journal_.records[i].at;
  return journal_.end_at;
}

void Cursor::mismatch(Ask ask, const Record& found) const {
  throw JournalMismatch("at byte " + std::to_string(found.at) + ", " + std::to_string(session_ms()) +
                        " ms into the session, the game asks for " + name(ask) + " but the journal holds " +
                        holds(found, within_) + ": the replay has left the recorded session");
}

const Record* Cursor::next(Ask ask) {
  while (index_ < journal_.records.size() && journal_.records[index_].tag == kMark) {
    mark_ms_ += journal_.records[index_].step;
    advance();
  }
  if (index_ >= journal_.records.size()) {
    ran_out_ = true;
    return nullptr;
  }
  const Record& r = journal_.records[index_];
  bool fits = false;
  switch (ask) {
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
    if (++within_ == r->n) advance();
  } else {
    ++within_;  // the pump half of a tick
  }
  return true;
}

bool Cursor::clock(uint32_t& reading) {
  const Record* r = next(Ask::clock);
  if (!r) {
    reading = reading_;
    return false;
  }
  uint32_t step = 0;
  if (r->tag == kClock) {
    step = r->step;
    advance();
  } else {
    if (within_ == 1 || r->tag == kSteady) step = r->step;
    if (++within_ == 2 * r->n) advance();
  }
  reading_ += step;
  clock_ms_ += step;
  reading = reading_;
  return true;
}

bool Cursor::slept() {
  while (index_ < journal_.records.size() && journal_.records[index_].tag == kMark) {
    mark_ms_ += journal_.records[index_].step;
    advance();
  }
  if (within_ != 0 || index_ >= journal_.records.size() || journal_.records[index_].tag != kSlept) return false;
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
  while (index_ < journal_.records.size() && journal_.records[index_].tag == kMark) {
    mark_ms_ += journal_.records[index_].step;
    advance();
  }
  if (index_ >= journal_.records.size()) {
    if (journal_.complete) return status;  // cannot happen: the end record is last
    ran_out_ = true;
    return -1;
  }
  const Record& r = journal_.records[index_];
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
