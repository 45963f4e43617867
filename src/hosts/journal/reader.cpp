#include "hosts/journal/reader.h"

namespace topiary::journal {
namespace {

const uint8_t* as_bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

Header read_header(std::string_view bytes, std::string_view program, size_t& end) {
  if (bytes.empty()) throw JournalError(0, "the file is empty: not a journal");
  Bytes in(as_bytes(bytes), bytes.size());
  std::string magic;
  if (!in.take(std::min(sizeof kMagic, bytes.size()), magic) || magic != std::string(kMagic, sizeof kMagic))
    throw JournalError(0, "not a journal (it does not start with TOPIARYJ)");
  Header h;
  uint8_t length = 0;
  if (!in.u16(h.format)) throw JournalError(0, "the journal is cut inside its header");
  if (h.format != kFormatVersion)
    throw JournalError(8, "journal format version " + std::to_string(h.format) + "; this program reads version " +
                              std::to_string(kFormatVersion));
  uint32_t crc = 0;
  if (!in.byte(length) || !in.take(length, h.program) || !in.u64(h.wall_ms) || !in.u32(h.clock_origin))
    throw JournalError(0, "the journal is cut inside its header");
  const size_t crc_at = in.at();
  if (!in.u32(crc)) throw JournalError(0, "the journal is cut inside its header");
  if (crc != crc32(as_bytes(bytes), crc_at)) throw JournalError(0, "the journal's header is damaged (its CRC does not match)");
  if (h.program != program)
    throw JournalError(11, "the journal was recorded by " + h.program + ", not by " + std::string(program) +
                               ": it would replay a different game");
  end = in.at();
  return h;
}

// One record from `in`; false when the bytes end inside it.
bool read_record(Bytes& in, uint64_t base, Record& r) {
  const uint64_t at = base + in.at();
  uint8_t tag = 0;
  if (!in.byte(tag)) return false;
  r = Record{};
  r.at = at;
  auto count = [&](uint64_t& v, const char* what) {
    if (!in.number(v)) return false;
    if (v == 0 || v > kMaxCount) throw JournalError(at, std::string("a damaged record: ") + what + " " + std::to_string(v));
    return true;
  };
  auto step = [&](uint32_t& v) {
    uint64_t d = 0;
    if (!in.number(d)) return false;
    if (d > 0xFFFFFFFFull) throw JournalError(at, "a damaged record: a clock step beyond 32 bits");
    v = static_cast<uint32_t>(d);
    return true;
  };
  if (tag >= kSmallTicks && tag < kSmallTicks + 16) {
    r.tag = kTicks;
    r.step = tag - kSmallTicks;
    return count(r.n, "a run of");
  }
  r.tag = static_cast<Tag>(tag);
  switch (tag) {
    case kEnd: {
      if (!in.number(r.n)) return false;
      if (r.n > 255) throw JournalError(at, "a damaged end record");
      return true;
    }
    case kPumps:
      return count(r.n, "a run of");
    case kSlept:
      return true;
    case kEvents: {
      uint64_t n = 0;
      if (!in.number(n)) return false;
      if (n == 0 || n > kMaxEventsPerPump) throw JournalError(at, "a damaged record: " + std::to_string(n) + " events in one pump");
      r.events.resize(static_cast<size_t>(n));
      for (InputEvent& e : r.events) {
        EventRead got = read_event(in, e);
        if (got == EventRead::short_input) return false;
        if (got == EventRead::bad) throw JournalError(at, "a damaged input event");
      }
      return true;
    }
    case kClock:
    case kMark:
      return step(r.step);
    case kTicks:
    case kSteady:
      return step(r.step) && count(r.n, "a run of");
    case kTime: {
      uint8_t h = 0, m = 0, s = 0;
      if (!in.byte(h) || !in.byte(m) || !in.byte(s)) return false;
      if (h > 23 || m > 59 || s > 59) throw JournalError(at, "a damaged time of day");
      r.time = {h, m, s};
      return true;
    }
    case kDevices:
      if (!in.number(r.n)) return false;
      if (r.n > 1000) throw JournalError(at, "a damaged MIDI device count");
      return true;
    case kOpened: {
      uint8_t b = 0;
      if (!in.byte(b)) return false;
      if (b > 1) throw JournalError(at, "a damaged record of the MIDI output's opening");
      r.n = b;
      return true;
    }
    default:
      throw JournalError(at, "a damaged record (unknown kind " + std::to_string(tag) + ")");
  }
}

}  // namespace

Journal read_journal(std::string_view bytes, std::string_view program) {
  Journal j;
  j.size = bytes.size();
  size_t at = 0;
  j.header = read_header(bytes, program, at);
  j.end_at = at;
  while (at < bytes.size()) {
    if (j.complete) throw JournalError(at, "bytes after the end of the session");
    Bytes head(as_bytes(bytes.substr(at)), bytes.size() - at);
    uint32_t length = 0, check = 0, crc = 0;
    if (!head.u32(length)) return j;  // cut inside a block's lengths
    if (!head.u32(check)) return j;
    if (check != ~length || length == 0 || length > kMaxBlock) throw JournalError(at, "a damaged block length");
    if (!head.u32(crc)) return j;
    const size_t payload_at = at + kBlockHeader;
    const bool whole = bytes.size() - payload_at >= length;
    const size_t size = whole ? length : bytes.size() - payload_at;
    const uint8_t* payload = as_bytes(bytes) + payload_at;
    if (whole && crc32(payload, size) != crc)
      throw JournalError(at, "a damaged block (its CRC does not match) of " + std::to_string(length) + " bytes");
    Bytes in(payload, size);
    while (!in.done()) {
      Record r;
      const size_t record_at = in.at();
      if (!read_record(in, payload_at, r)) {
        if (whole) throw JournalError(payload_at + record_at, "a damaged record: it runs past the end of its block");
        return j;  // the cut: the complete records before it stand
      }
      if (r.tag == kEnd) j.complete = true;
      j.records.push_back(std::move(r));
      j.end_at = payload_at + in.at();
      if (j.complete && !in.done()) throw JournalError(j.end_at, "records after the end of the session");
    }
    if (!whole) return j;
    at = payload_at + length;
  }
  return j;
}

}  // namespace topiary::journal
