// Reads a whole journal and checks it before anything is replayed: its
// header, every block's lengths and CRC, and every record's fields. A journal
// cut short (a killed session) keeps the records before the cut.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/backend.h"
#include "hosts/journal/format.h"

namespace topiary::journal {

// A journal that does not fit: `position` is the byte offset where it stops
// making sense.
struct JournalError : std::runtime_error {
  JournalError(uint64_t at, const std::string& what)
      : std::runtime_error("at byte " + std::to_string(at) + ": " + what), position(at) {}
  uint64_t position;
};

// More in one record than any session could have asked for in one block.
inline constexpr uint64_t kMaxCount = 1ull << 28;

struct Record {
  Tag tag = kEnd;       // kSmallTicks comes out as kTicks
  uint64_t at = 0;      // byte offset in the file
  uint64_t n = 0;       // kPumps, kTicks: how many; kDevices, kOpened, kEnd: the value
  uint32_t step = 0;    // kClock, kTicks: ms after the reading before; kMark: ms
  TimeOfDay time;       // kTime
  std::vector<InputEvent> events;  // kEvents
};

struct Journal {
  Header header;
  std::vector<Record> records;
  bool complete = false;  // it ends with the program's own end
  uint64_t end_at = 0;    // where the usable records end (the cut, if cut)
  uint64_t size = 0;
};

// `program` is the version text this build writes; a journal of another
// one would replay a different game.
Journal read_journal(std::string_view bytes, std::string_view program);

}  // namespace topiary::journal
