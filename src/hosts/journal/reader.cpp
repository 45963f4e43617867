/*
 * Walks a journal from the first byte on and hands out only records that passed their checks. The
 * constructor takes the header; next() then loads a block when the last one is used up, parses one
 * record and adds it to the running totals. Damage throws JournalError with a byte offset, while a
 * file that stops inside a block ends the records quietly. check_journal makes one such pass and
 * keeps the way to open the bytes again.
 */
#include "hosts/journal/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace topiary::journal {
namespace {

// The header's longest form: magic, version, length, 255 bytes of text,
// wall clock, clock origin, CRC.
constexpr size_t kLongestHeader = sizeof kMagic + 2 + 1 + 255 + 8 + 4 + 4;

}  // namespace

size_t StringSource::read(uint8_t* to, size_t n) {
  n = std::min({n, bytes_.size(), piece_});
  if (n == 0) return 0;  // an empty view's data may be null
  std::memcpy(to, bytes_.data(), n);
  bytes_.remove_prefix(n);
  return n;
}

size_t FileSource::read(uint8_t* to, size_t n) {
  const size_t got = std::fread(to, 1, n, file_);
  // fread gives 0 both at the end and on failure; the error flag tells them apart. Bytes read
  // before a failure are handed on first.
  if (got == 0 && std::ferror(file_))
    throw std::runtime_error("cannot read the journal " + path_ + ": " + std::strerror(errno));
  return got;
}

// A source may give less than asked with more to come, so only a read of 0 ends the loop. offset_
// moves by what arrived, even for a block that turns out to be cut.
size_t JournalReader::fill(uint8_t* to, size_t n) {
  size_t done = 0;
  while (done < n) {
    const size_t got = in_.read(to + done, n - done);
    if (got == 0) break;
    done += got;
  }
  offset_ += done;
  return done;
}

JournalReader::JournalReader(ByteSource& source, std::string_view program, const Limits& limits)
    : in_(source), limits_(limits) {
  // The fixed part up to the text's length, then the rest: never more than
  // the longest header, whatever the file holds.
  std::vector<uint8_t> head(kLongestHeader);
  size_t have = fill(head.data(), sizeof kMagic + 3);
  if (have == 0) throw JournalError(0, "the file is empty: not a journal");
  if (have < sizeof kMagic || std::memcmp(head.data(), kMagic, sizeof kMagic) != 0)
    throw JournalError(0, "not a journal (it does not start with TOPIARYJ)");
  Bytes in(head.data() + sizeof kMagic, have - sizeof kMagic);
  Header& h = header_;
  if (!in.u16(h.format)) throw JournalError(0, "the journal is cut inside its header");
  if (h.format != kFormatVersion)
    throw JournalError(8, "journal format version " + std::to_string(h.format) + "; this program reads version " +
                              std::to_string(kFormatVersion));
  uint8_t length = 0;
  if (!in.byte(length)) throw JournalError(0, "the journal is cut inside its header");
  // A 15-byte text makes 8 + 3 + 15 + 16 = 42 bytes; the one-byte length keeps the total within
  // kLongestHeader.
  const size_t total = sizeof kMagic + 3 + length + 8 + 4 + 4;
  have += fill(head.data() + have, total - have);
  if (have < total) throw JournalError(0, "the journal is cut inside its header");
  Bytes rest(head.data() + sizeof kMagic + 3, total - sizeof kMagic - 3);
  uint32_t crc = 0;
  // These results need no test: rest holds exactly length + 16 bytes.
  rest.take(length, h.program);
  rest.u64(h.wall_ms);
  rest.u32(h.clock_origin);
  rest.u32(crc);
  // Comes before the program comparison, so that a damaged text is reported as damage and not as
  // another program's journal.
  if (crc != crc32(head.data(), total - 4)) throw JournalError(0, "the journal's header is damaged (its CRC does not match)");
  if (h.program != program)
    throw JournalError(11, "the journal was recorded by " + h.program + ", not by " + std::string(program) +
                               ": it would replay a different game");
  end_at_ = total;
}

// The next whole block into block_, its CRC checked. False at the end of
// the file, or at a block cut short (whose bytes are then unchecked_).
bool JournalReader::next_block() {
  const uint64_t at = offset_;
  uint8_t head[kBlockHeader];
  const size_t got = fill(head, kBlockHeader);
  if (got == 0) return false;
  Bytes fields(head, got);
  uint32_t length = 0, check = 0, crc = 0;
  if (complete_) throw JournalError(at, "bytes after the end of the session");
  const bool lengths = fields.u32(length) && fields.u32(check);
  // Tested as soon as both lengths are there, even if the CRC is cut off, and before the resize,
  // so a damaged length cannot ask for gigabytes. A length of 5 must come with 0xFFFFFFFA.
  if (lengths && (check != ~length || length == 0 || length > kMaxBlock))
    throw JournalError(at, "a damaged block length");
  if (!lengths || !fields.u32(crc)) {
    unchecked_ = got;
    return false;
  }
  block_.resize(length);
  const size_t payload = fill(block_.data(), length);
  if (payload < length) {
    unchecked_ = kBlockHeader + payload;
    block_.clear();
    return false;
  }
  if (crc32(block_.data(), length) != crc)
    throw JournalError(at, "a damaged block (its CRC does not match) of " + std::to_string(length) + " bytes");
  block_base_ = at + kBlockHeader;
  block_at_ = 0;
  return true;
}

// One record of the block; it must end inside the block.
bool JournalReader::read_record(Record& r) {
  // Expects at least one byte left in the block, which next() sees to, so the tag can be read
  // without a test.
  Bytes in(block_.data() + block_at_, block_.size() - block_at_);
  const uint64_t at = block_base_ + block_at_;
  // Throws and never returns; the bool is there so that the helpers below can write return cut().
  auto cut = [&]() -> bool { throw JournalError(at, "a damaged record: it runs past the end of its block"); };
  uint8_t tag = 0;
  in.byte(tag);
  r = Record{};
  r.at = at;
  auto count = [&](uint64_t& v, const char* what) {
    if (!in.number(v)) return cut();
    if (v == 0 || v > kMaxCount) throw JournalError(at, std::string("a damaged record: ") + what + " " + std::to_string(v));
    return true;
  };
  auto step = [&](uint32_t& v) {
    uint64_t d = 0;
    if (!in.number(d)) return cut();
    if (d > 0xFFFFFFFFull) throw JournalError(at, "a damaged record: a clock step beyond 32 bits");
    v = static_cast<uint32_t>(d);
    return true;
  };
  // The step sits in the tag itself: 0x13 0x05 reads as kTicks with step 3 and n 5.
  if (tag >= kSmallTicks && tag < kSmallTicks + 16) {
    r.tag = kTicks;
    r.step = tag - kSmallTicks;
    count(r.n, "a run of");
  } else {
    r.tag = static_cast<Tag>(tag);
    switch (tag) {
      case kEnd:
        if (!in.number(r.n)) cut();
        if (r.n > 255) throw JournalError(at, "a damaged end record");
        break;
      case kPumps:
        count(r.n, "a run of");
        break;
      case kSlept:
        break;
      case kEvents: {
        uint64_t n = 0;
        if (!in.number(n)) cut();
        if (n == 0 || n > kMaxEventsPerPump)
          throw JournalError(at, "a damaged record: " + std::to_string(n) + " events in one pump");
        // As many as the block has bytes for: each event takes one at least.
        if (n > in.size() - in.at()) cut();
        r.events.resize(static_cast<size_t>(n));
        for (InputEvent& e : r.events) {
          EventRead got = read_event(in, e);
          if (got == EventRead::short_input) cut();
          if (got == EventRead::bad) throw JournalError(at, "a damaged input event");
        }
        break;
      }
      case kClock:
      case kMark:
        step(r.step);
        break;
      case kTicks:
      case kSteady:
        step(r.step);
        count(r.n, "a run of");
        break;
      case kTime: {
        uint8_t h = 0, m = 0, s = 0;
        if (!in.byte(h) || !in.byte(m) || !in.byte(s)) cut();
        if (h > 23 || m > 59 || s > 59) throw JournalError(at, "a damaged time of day");
        r.time = {h, m, s};
        break;
      }
      case kDevices:
        if (!in.number(r.n)) cut();
        if (r.n > 1000) throw JournalError(at, "a damaged MIDI device count");
        break;
      case kOpened: {
        uint8_t b = 0;
        if (!in.byte(b)) cut();
        if (b > 1) throw JournalError(at, "a damaged record of the MIDI output's opening");
        r.n = b;
        break;
      }
      default:
        throw JournalError(at, "a damaged record (unknown kind " + std::to_string(tag) + ")");
    }
  }
  block_at_ += in.at();
  return true;
}

// The whole journal's pumps and session time so far, against the limits.
void JournalReader::count(const Record& r) {
  // A kTicks run moves the clock by its step once, a kSteady run by its step n times: step 55 and
  // n 10 add 55 ms or 550 ms, and 10 pumps either way. Under the default limits, testing after
  // each record stops the totals long before 64 bits could wrap.
  switch (r.tag) {
    case kPumps: pumps_ += r.n; break;
    case kEvents: pumps_ += 1; break;
    case kClock: clock_ms_ += r.step; break;
    case kMark: mark_ms_ += r.step; break;
    case kTicks:
      pumps_ += r.n;
      clock_ms_ += r.step;
      break;
    case kSteady:
      pumps_ += r.n;
      clock_ms_ += uint64_t{r.step} * r.n;  // below 2^60
      break;
    default: break;
  }
  if (pumps_ > limits_.pumps)
    throw JournalError(r.at, "more than " + std::to_string(limits_.pumps) +
                                 " pumps in all, past the limit on a journal (a day of play takes far fewer)");
  if (std::max(clock_ms_, mark_ms_) > limits_.session_ms)
    throw JournalError(r.at, "more than " + std::to_string(limits_.session_ms / 3'600'000) +
                                 " hours of session time in all, past the limit on a journal");
}

// Call it until it gives false: only the call after the end record finds bytes or records that
// follow it, and only then are unchecked() and size() final. Once false, it stays false without
// reading again.
bool JournalReader::next(Record& r) {
  if (finished_) return false;
  while (block_at_ >= block_.size()) {
    if (!next_block()) {
      finished_ = true;
      block_.clear();
      return false;
    }
  }
  if (complete_) throw JournalError(block_base_ + block_at_, "records after the end of the session");
  read_record(r);
  count(r);
  if (r.tag == kEnd) complete_ = true;
  // Moved only after the record has passed its checks and the limits, so it marks the end of the
  // last good one.
  end_at_ = block_base_ + block_at_;
  return true;
}

// open must give a fresh source from the first byte at each call, since this pass uses one up. The
// source is declared before the reader, which holds a reference to it and so must be destroyed
// first.
Journal check_journal(std::function<std::unique_ptr<ByteSource>()> open, std::string_view program,
                      const Limits& limits) {
  std::unique_ptr<ByteSource> in = open();
  JournalReader reader(*in, program, limits);
  Record r;
  while (reader.next(r)) {
  }
  Journal j;
  j.header = reader.header();
  j.complete = reader.complete();
  j.end_at = reader.end_at();
  j.unchecked = reader.unchecked();
  j.size = reader.size();
  j.limits = limits;
  j.open = std::move(open);
  return j;
}

Journal read_journal(std::string_view bytes, std::string_view program, const Limits& limits) {
  auto copy = std::make_shared<const std::string>(bytes);
  // The sources only view the text, and this function object owns a share of the copy: a source
  // must not outlive the last Journal that holds it.
  return check_journal([copy] { return std::make_unique<StringSource>(*copy); }, program, limits);
}

std::vector<Record> all_records(const Journal& journal) {
  std::unique_ptr<ByteSource> in = journal.open();
  // The journal's own program text is passed, so that comparison is with itself; the rest is
  // checked anew.
  JournalReader reader(*in, journal.header.program, journal.limits);
  std::vector<Record> out;
  Record r;
  while (reader.next(r)) out.push_back(std::move(r));
  return out;
}

}  // namespace topiary::journal
