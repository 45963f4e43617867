/*
 * Turns journal fields into bytes and back. The put functions append to a string, lowest byte
 * first; Bytes walks a fixed range with one position that its reads share, so fields must be read
 * in the order they were written. put_event and read_event mirror each other, and read_event also
 * checks ranges, since its bytes may be damaged.
 */
#include "hosts/journal/format.h"

#include <array>

namespace topiary::journal {
namespace {

// Entry n is the CRC remainder of the single byte n, worked out bit by bit with the reflected
// polynomial, so that crc32 can take a whole byte per step.
std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

}  // namespace

// Pass the result for earlier bytes as crc to carry on from them: the opening inversion undoes the
// closing one, so two pieces give the same value as one run over both.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc) {
  static const std::array<uint32_t, 256> table = make_crc_table();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void put_u16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put_u32(std::string& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out += static_cast<char>(v >> (8 * k) & 0xFF);
}

void put_u64(std::string& out, uint64_t v) {
  for (int k = 0; k < 8; ++k) out += static_cast<char>(v >> (8 * k) & 0xFF);
}

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC 0x02,
// and 0 still takes one byte.
void put_number(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

void put_signed(std::string& out, int64_t v) {
  // Moves the sign to the lowest bit so that small negatives stay short: -3 becomes 5 and 3
  // becomes 6.
  put_number(out, (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
}

void put_event(std::string& out, const InputEvent& e) {
  out += static_cast<char>(e.kind);
  switch (e.kind) {
    case InputEvent::Keys:
      put_number(out, e.entries.size());
      out += e.entries;
      break;
    case InputEvent::Move:
      put_signed(out, e.x);
      put_signed(out, e.row);
      break;
    case InputEvent::ButtonDown:
    case InputEvent::ButtonUp:
      out += static_cast<char>(e.button);
      break;
    case InputEvent::Close:
    case InputEvent::Expose:
      break;
  }
}

std::string header_bytes(const Header& h) {
  std::string out(kMagic, sizeof kMagic);
  put_u16(out, h.format);
  out += static_cast<char>(h.program.size());
  out += h.program;
  put_u64(out, h.wall_ms);
  put_u32(out, h.clock_origin);
  put_u32(out, crc32(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
  return out;
}

bool Bytes::byte(uint8_t& v) {
  if (at_ >= size_) return false;
  v = data_[at_++];
  return true;
}

bool Bytes::u16(uint16_t& v) {
  if (size_ - at_ < 2) return false;
  v = static_cast<uint16_t>(data_[at_] | data_[at_ + 1] << 8);
  at_ += 2;
  return true;
}

bool Bytes::u32(uint32_t& v) {
  if (size_ - at_ < 4) return false;
  v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | data_[at_ + static_cast<size_t>(k)];
  at_ += 4;
  return true;
}

bool Bytes::u64(uint64_t& v) {
  if (size_ - at_ < 8) return false;
  v = 0;
  for (int k = 7; k >= 0; --k) v = v << 8 | data_[at_ + static_cast<size_t>(k)];
  at_ += 8;
  return true;
}

// False means that the bytes ran out or that ten in a row had the top bit set; either way the
// position has moved past what was read.
bool Bytes::number(uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    uint8_t b = 0;
    if (!byte(b)) return false;
    v |= static_cast<uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;  // longer than any 64-bit number
}

bool Bytes::signed_number(int64_t& v) {
  uint64_t u = 0;
  if (!number(u)) return false;
  // 5 gives 2 ^ -1, which is -3; an even number is just halved.
  v = static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
  return true;
}

bool Bytes::take(size_t n, std::string& out) {
  // Compared as a difference because at_ + n could wrap for a huge n; at_ never passes size_, so
  // the subtraction cannot.
  if (size_ - at_ < n) return false;
  out.assign(reinterpret_cast<const char*>(data_ + at_), n);
  at_ += n;
  return true;
}

EventRead read_event(Bytes& in, InputEvent& e) {
  uint8_t kind = 0;
  if (!in.byte(kind)) return EventRead::short_input;
  if (kind > InputEvent::Expose) return EventRead::bad;
  // Clears what an earlier event left, as each kind fills in only its own fields.
  e = InputEvent{};
  e.kind = static_cast<InputEvent::Kind>(kind);
  switch (e.kind) {
    case InputEvent::Keys: {
      uint64_t n = 0;
      if (!in.number(n)) return EventRead::short_input;
      if (n == 0 || n > kMaxKeyEntries) return EventRead::bad;
      if (!in.take(static_cast<size_t>(n), e.entries)) return EventRead::short_input;
      return EventRead::ok;
    }
    case InputEvent::Move: {
      int64_t x = 0, row = 0;
      if (!in.signed_number(x) || !in.signed_number(row)) return EventRead::short_input;
      // A pointer outside a very large window is no window's answer.
      if (x < -100000 || x > 100000 || row < -100000 || row > 100000) return EventRead::bad;
      e.x = static_cast<int>(x);
      e.row = static_cast<int>(row);
      return EventRead::ok;
    }
    case InputEvent::ButtonDown:
    case InputEvent::ButtonUp: {
      uint8_t b = 0;
      if (!in.byte(b)) return EventRead::short_input;
      if (b > 1) return EventRead::bad;
      e.button = b;
      return EventRead::ok;
    }
    case InputEvent::Close:
    case InputEvent::Expose:
      return EventRead::ok;
  }
  return EventRead::bad;
}

}  // namespace topiary::journal
