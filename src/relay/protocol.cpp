/*
 * Turns the bytes of one relay message into a ClientMessage or ServerMessage, and builds such
 * bytes for sending. Both parsers check the total size, read the type byte, then walk the fields
 * with an In cursor, returning an empty string on success or a phrase saying what was wrong.
 * Integers travel low byte first, and the put_ helpers write what In reads, so a change to one
 * side needs the same change on the other. Journal and input pieces are not copied when parsed:
 * the result points into the caller's buffer and must not outlive it.
 */
#include "relay/protocol.h"

#include <cstring>

namespace topiary::relay {

namespace {

// Fields from a message, each read saying whether it was there.
class In {
 public:
  // The cursor never passes the end (at_ <= size_), so size_ - at_ cannot wrap below zero. Every
  // read compares against that difference before touching the data.
  In(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool u8(uint8_t& v) {
    if (size_ - at_ < 1) return false;
    v = data_[at_++];
    return true;
  }
  bool u16(uint16_t& v) {
    if (size_ - at_ < 2) return false;
    // Low byte first: 34 12 reads as 0x1234, whatever the byte order of the machine.
    v = static_cast<uint16_t>(data_[at_] | data_[at_ + 1] << 8);
    at_ += 2;
    return true;
  }
  bool u32(uint32_t& v) {
    if (size_ - at_ < 4) return false;
    v = 0;
    // Starts at the highest byte and shifts it up as lower ones follow, so 01 02 00 00 becomes
    // 0x201.
    for (int i = 3; i >= 0; --i) v = v << 8 | data_[at_ + static_cast<size_t>(i)];
    at_ += 4;
    return true;
  }
  bool u64(uint64_t& v) {
    if (size_ - at_ < 8) return false;
    v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | data_[at_ + static_cast<size_t>(i)];
    at_ += 8;
    return true;
  }
  // Reads a length byte, then that many characters. On failure `out` stays as it was, but the
  // length byte may already be consumed, so a caller must give up rather than try another read.
  // Length 0 succeeds; a caller that needs content checks for it.
  bool text(std::string& out, size_t max) {
    uint8_t n = 0;
    if (!u8(n) || n > max || size_ - at_ < n) return false;
    out.assign(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return true;
  }
  // Reads the bare 16 bytes; where a token is optional, the caller has read its length byte
  // before.
  bool token(Token& t) {
    if (size_ - at_ < kTokenLength) return false;
    std::memcpy(t.data(), data_ + at_, kTokenLength);
    at_ += kTokenLength;
    return true;
  }
  // Parsers of fixed layouts end with this, so that extra bytes are refused and not ignored.
  bool done() const { return at_ == size_; }
  // Borrowed from the message buffer, and the cursor does not move.
  const uint8_t* rest() const { return data_ + at_; }
  size_t left() const { return size_ - at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void put_u16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
}
void put_u64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
}
// The length must fit one byte, so longer text is cut: 300 characters go out as 255, with a length
// byte that matches them.
void put_text(std::string& out, std::string_view text) {
  const size_t n = text.size() < 255 ? text.size() : 255;
  out += static_cast<char>(n);
  out.append(text.substr(0, n));
}

bool printable(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
  return true;
}

// Refusing an empty message here is what lets the parsers read the type byte without checking that
// read.
std::string check_size(size_t size) {
  if (size == 0) return "an empty message";
  if (size > kMaxMessage) return "a message of " + std::to_string(size) + " bytes, more than " + std::to_string(kMaxMessage);
  return {};
}

}  // namespace

// parse_server casts the reason byte without comparing it with the enum, so a number not listed
// here can arrive and gets the last line's text.
const char* reason_text(Reason reason) {
  switch (reason) {
    case Reason::bad_message: return "a message the relay cannot read";
    case Reason::no_room: return "no room with that code";
    case Reason::seat_taken: return "that seat is taken";
    case Reason::room_full: return "the room has no place for another watcher";
    case Reason::too_many_tries: return "too many tries from this address; wait a little";
    case Reason::flood: return "too many messages";
    case Reason::too_slow: return "the connection did not keep up with the game";
    case Reason::room_too_large: return "the room's journal reached the relay's limit; the room has ended";
    case Reason::room_ended: return "the room has ended";
    case Reason::idle: return "the room was idle for too long";
    case Reason::relay_full: return "the relay holds as many rooms as it can";
  }
  return "an unknown reason";
}

// Exactly eight characters of the alphabet; lower-case letters are refused, not converted.
bool valid_code(std::string_view code) {
  if (code.size() != kCodeLength) return false;
  for (const char c : code)
    if (kCodeAlphabet.find(c) == std::string_view::npos) return false;
  return true;
}

// `out` is reset first and filled as fields are read, so after an error it may hold part of a
// message. Use it only when the returned string is empty.
std::string parse_client(const uint8_t* data, size_t size, ClientMessage& out) {
  if (std::string bad = check_size(size); !bad.empty()) return bad;
  out = ClientMessage{};
  In in(data, size);
  uint8_t type = 0, version = 0, seat = 0, token_length = 0;
  in.u8(type);
  switch (type) {
    case kCreate:
      if (!in.u8(version) || !in.done()) return "a create message of the wrong size";
      if (version != kProtocolVersion) return "protocol version " + std::to_string(version) + ", not " + std::to_string(kProtocolVersion);
      out.type = kCreate;
      return {};
    case kJoin:
    case kRejoin: {
      // Both kinds share one layout, with a rejoin adding the held count at the end. With an
      // eight-character code, a join without a token is 13 bytes, and a rejoin with one is 13 + 16
      // + 8 = 37.
      const bool rejoin = type == kRejoin;
      const std::string what = rejoin ? "a rejoin message" : "a join message";
      if (!in.u8(version)) return what + " without its version";
      if (version != kProtocolVersion) return "protocol version " + std::to_string(version) + ", not " + std::to_string(kProtocolVersion);
      // The range check comes before the cast to Seat below, so the switch over seats in the relay
      // sees only named values.
      if (!in.u8(seat) || seat > 2) return what + " without a seat";
      if (!in.text(out.code, kCodeLength)) return what + " without its room code";
      if (!valid_code(out.code)) return "a room code that no room could have";
      // Any length but 0 or 16 is refused, so has_token means a full token was read.
      if (!in.u8(token_length) || (token_length != 0 && token_length != kTokenLength)) return what + " with a bad token";
      if (token_length && !in.token(out.token)) return what + " with its token cut";
      if (rejoin && !in.u64(out.held)) return what + " without the bytes held";
      if (!in.done()) return what + " with bytes after it";
      out.type = static_cast<ClientType>(type);
      out.seat = static_cast<Seat>(seat);
      out.has_token = token_length != 0;
      // A host's or a guest's seat is taken back only with its token.
      if (out.seat == Seat::host && !out.has_token) return "a join to the host's seat without its token";
      // The host has the whole journal: it joins, and hears what the relay holds.
      if (rejoin && out.seat == Seat::host) return "a rejoin to the host's seat";
      // A plain guest join may lack a token, as the first guest has none yet; a rejoin means the
      // seat was already given one.
      if (rejoin && out.seat == Seat::guest && !out.has_token) return "a rejoin to the guest's seat without its token";
      if (out.seat == Seat::watcher && out.has_token) return "a watcher's join with a token";
      return {};
    }
    case kJournal:
    case kInput:
      // Only the type byte has been read, so left() is the payload size. Journal pieces need no
      // limit of their own: check_size leaves them at most 65535 bytes.
      if (in.left() == 0) return "an empty piece";
      if (type == kInput && in.left() > kMaxInput) return "an input message of " + std::to_string(in.left()) + " bytes";
      out.type = static_cast<ClientType>(type);
      out.bytes = in.rest();
      out.size = in.left();
      return {};
    case kHash:
      // The reads run left to right and stop at the first failure; done() then holds the message
      // to exactly 1 + 4 + 8 = 13 bytes.
      if (!in.u32(out.shot) || !in.u64(out.hash) || !in.done()) return "a hash message of the wrong size";
      out.type = kHash;
      return {};
    case kTakeOver:
      if (!in.u64(out.held) || !in.done()) return "a take-over message of the wrong size";
      out.type = kTakeOver;
      return {};
    default:
      return "a message of unknown type " + std::to_string(type);
  }
}

// Keeps the same contract as parse_client: `out` counts only when the result is empty, and its
// bytes point into `data`.
std::string parse_server(const uint8_t* data, size_t size, ServerMessage& out) {
  if (std::string bad = check_size(size); !bad.empty()) return bad;
  out = ServerMessage{};
  In in(data, size);
  uint8_t type = 0, seat = 0, flag = 0, reason = 0;
  in.u8(type);
  switch (type) {
    case kWelcome:
      if (!in.u8(seat) || seat > 2) return "a welcome without a seat";
      if (!in.text(out.code, kCodeLength) || !valid_code(out.code)) return "a welcome with a bad room code";
      // Unlike in a join, the token has no length byte here; all 16 bytes must be present for
      // every seat, watchers included.
      if (!in.token(out.token) || !in.done()) return "a welcome of the wrong size";
      out.type = kWelcome;
      out.seat = static_cast<Seat>(seat);
      return {};
    case kJournalOut:
    case kInputOut:
      if (in.left() == 0) return "an empty piece";
      if (type == kInputOut && in.left() > kMaxInput) return "an input message of " + std::to_string(in.left()) + " bytes";
      out.type = static_cast<ServerType>(type);
      out.bytes = in.rest();
      out.size = in.left();
      return {};
    case kHashOut:
      if (!in.u8(seat) || seat > 2 || !in.u32(out.shot) || !in.u64(out.hash) || !in.done()) return "a hash message of the wrong size";
      out.type = kHashOut;
      out.seat = static_cast<Seat>(seat);
      return {};
    case kMembers:
      // Only 0 and 1 pass, so the same variable can serve both flags and convert to bool without
      // hiding an odd value.
      if (!in.u8(flag) || flag > 1) return "a members message without the host";
      out.host = flag;
      if (!in.u8(flag) || flag > 1) return "a members message without the guest";
      out.guest = flag;
      if (!in.u16(out.watchers) || !in.done()) return "a members message of the wrong size";
      out.type = kMembers;
      return {};
    case kNotYet:
      if (!in.u32(out.seconds) || !in.done()) return "a not-yet message of the wrong size";
      out.type = kNotYet;
      return {};
    case kHeld:
      if (!in.u64(out.held) || !in.u32(out.held_hashes) || !in.done()) return "a held message of the wrong size";
      out.type = kHeld;
      return {};
    case kBye:
      // A length byte cannot exceed 255, so the limit refuses nothing; text() fails here only when
      // bytes are missing.
      if (!in.u8(reason) || !in.text(out.text, 255) || !in.done()) return "a closing message of the wrong size";
      if (!printable(out.text)) return "a closing message with unprintable text";
      out.type = kBye;
      out.reason = static_cast<Reason>(reason);
      return {};
    default:
      return "a message of unknown type " + std::to_string(type);
  }
}

// Braces make a string of these two characters. The builders below with one leading byte use
// parentheses, where the 1 is a count; braces there would add a byte of value 1.
std::string create_message() { return {static_cast<char>(kCreate), static_cast<char>(kProtocolVersion)}; }

// A null token writes length 0 and no bytes. The code is not checked, so a wrong one is only
// noticed by the parser at the other end.
std::string join_message(Seat seat, std::string_view code, const Token* token) {
  std::string out{static_cast<char>(kJoin), static_cast<char>(kProtocolVersion), static_cast<char>(seat)};
  put_text(out, code);
  out += static_cast<char>(token ? kTokenLength : 0);
  if (token) out.append(reinterpret_cast<const char*>(token->data()), kTokenLength);
  return out;
}

// Works because held is the last field: a join with its type byte replaced and eight bytes
// appended is a complete rejoin.
std::string rejoin_message(Seat seat, std::string_view code, const Token* token, uint64_t held) {
  std::string out = join_message(seat, code, token);
  out[0] = static_cast<char>(kRejoin);
  put_u64(out, held);
  return out;
}

std::string held_message(uint64_t bytes, uint32_t hashes) {
  std::string out(1, static_cast<char>(kHeld));
  put_u64(out, bytes);
  put_u32(out, hashes);
  return out;
}

std::string take_over_message(uint64_t held) {
  std::string out(1, static_cast<char>(kTakeOver));
  put_u64(out, held);
  return out;
}

std::string not_yet_message(uint32_t seconds) {
  std::string out(1, static_cast<char>(kNotYet));
  put_u32(out, seconds);
  return out;
}

// The caller picks the type: the relay passes on a kJournal payload as kJournalOut at the same
// size, so a full 65536-byte message still fits. Size is not checked here; an empty or oversized
// piece is refused by the receiving parser.
std::string piece_message(uint8_t type, const uint8_t* data, size_t size) {
  std::string out(1, static_cast<char>(type));
  out.append(reinterpret_cast<const char*>(data), size);
  return out;
}

// Carries no seat: the relay knows it from the connection and adds it with hash_out_message.
std::string hash_message(uint32_t shot, uint64_t hash) {
  std::string out(1, static_cast<char>(kHash));
  put_u32(out, shot);
  put_u64(out, hash);
  return out;
}

std::string welcome_message(Seat seat, std::string_view code, const Token& token) {
  std::string out{static_cast<char>(kWelcome), static_cast<char>(seat)};
  put_text(out, code);
  out.append(reinterpret_cast<const char*>(token.data()), kTokenLength);
  return out;
}

std::string hash_out_message(Seat seat, uint32_t shot, uint64_t hash) {
  std::string out{static_cast<char>(kHashOut), static_cast<char>(seat)};
  put_u32(out, shot);
  put_u64(out, hash);
  return out;
}

// Each bool becomes the byte 0 or 1, as parse_server demands. The count has 16 bits, so the caller
// must cap it first.
std::string members_message(bool host, bool guest, uint16_t watchers) {
  std::string out{static_cast<char>(kMembers), static_cast<char>(host), static_cast<char>(guest)};
  put_u16(out, watchers);
  return out;
}

// Text past 255 bytes is cut, and parse_server refuses the whole message if any character lies
// outside printable ASCII.
std::string bye_message(Reason reason, std::string_view text) {
  std::string out{static_cast<char>(kBye), static_cast<char>(reason)};
  put_text(out, text);
  return out;
}

}  // namespace topiary::relay
