// The journal file: what the window answered the game during one session,
// in the order the game asked. Little-endian throughout.
//
//   header  "TOPIARYJ", u16 format version, u8 length + program version text,
//           u64 wall-clock ms (Unix time) at the clock origin, u32 clock
//           origin, u32 CRC-32 of the header bytes before it
//   blocks  u32 length, u32 its complement, u32 CRC-32 of the payload, then
//           the payload: whole records, each a tag byte and its fields
//
// A block is what one flush writes, so a killed session loses only the block
// it was building, and a byte flipped inside a written block is caught by the
// CRC instead of replaying a different game.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/backend.h"

namespace topiary::journal {

inline constexpr char kMagic[8] = {'T', 'O', 'P', 'I', 'A', 'R', 'Y', 'J'};
inline constexpr uint16_t kFormatVersion = 1;
inline constexpr size_t kBlockHeader = 12;
inline constexpr uint32_t kMaxBlock = 1u << 22;  // more is a damaged length
// Far beyond what one pump of a window brings: more is a damaged count.
inline constexpr size_t kMaxEventsPerPump = 1u << 16;
inline constexpr size_t kMaxKeyEntries = 1u << 12;

// Record tags. Counts and clock steps are unsigned LEB128 numbers; pointer
// positions are zigzag-coded signed ones.
enum Tag : uint8_t {
  kEnd = 0x00,      // status: the program ended by itself with this status
  kPumps = 0x01,    // n: n pumps that brought no input
  kEvents = 0x02,   // count, events: one pump and the input it brought
  kClock = 0x03,    // d: one clock reading, d ms after the one before
  kTime = 0x04,     // hour, minute, second bytes: a time-of-day reading
  kDevices = 0x05,  // n: the MIDI device count
  kOpened = 0x06,   // 0 or 1: whether the MIDI output opened
  kMark = 0x07,     // d: the session's own clock moved on d ms (for pacing)
  kTicks = 0x08,    // d, n: n times an empty pump and a clock reading, the
                    // first d ms after the one before, the others equal to it
  kSlept = 0x0A,    // an empty poll that slept (so the game looks again at once);
                    // one that did not sleep leaves no record
  kSteady = 0x09,   // d, n: n times an empty pump and a clock reading, each d ms
                    // after the one before (a virtual clock's pace)
  kSmallTicks = 0x10,  // 0x10 + d for d in 0..15, then n: kTicks with d in the tag
};

struct Header {
  uint16_t format = kFormatVersion;
  std::string program;    // "topiary-run 5.0"
  uint64_t wall_ms = 0;   // Unix time of the clock origin
  uint32_t clock_origin = 0;
};

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

void put_u16(std::string& out, uint16_t v);
void put_u32(std::string& out, uint32_t v);
void put_u64(std::string& out, uint64_t v);
void put_number(std::string& out, uint64_t v);
void put_signed(std::string& out, int64_t v);
void put_event(std::string& out, const InputEvent& event);
std::string header_bytes(const Header& header);

// Reads fields from a byte range; every read says whether the bytes were
// there and well formed.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t at() const { return at_; }
  size_t size() const { return size_; }
  bool done() const { return at_ >= size_; }
  bool byte(uint8_t& v);
  bool u16(uint16_t& v);
  bool u32(uint32_t& v);
  bool u64(uint64_t& v);
  bool number(uint64_t& v);
  bool signed_number(int64_t& v);
  bool take(size_t n, std::string& out);

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

enum class EventRead { ok, short_input, bad };
EventRead read_event(Bytes& in, InputEvent& event);

}  // namespace topiary::journal
