// The relay's messages, one per WebSocket binary message, the first byte
// its type. Both ends read every message from the other as hostile: each
// parse checks the size first, then every field, and says what was wrong.
// docs/relay.md describes the protocol for other clients.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace topiary::relay {

inline constexpr uint8_t kProtocolVersion = 1;
// No message is larger: a journal is sent in pieces of at most kMaxPiece.
inline constexpr size_t kMaxMessage = 64 * 1024;
inline constexpr size_t kMaxPiece = kMaxMessage - 1;
// A guest's input message: far more than one pump's events.
inline constexpr size_t kMaxInput = 4096;
inline constexpr size_t kCodeLength = 8;
inline constexpr size_t kTokenLength = 16;
// Upper-case letters and digits that cannot be taken for one another
// (no 0/O, 1/I/L, 5/S, 2/Z, 8/B).
inline constexpr std::string_view kCodeAlphabet = "34679ACDEFGHJKMNPQRTUVWXY";

enum class Seat : uint8_t { host = 0, guest = 1, watcher = 2 };

// Client to relay.
enum ClientType : uint8_t {
  kCreate = 0x01,   // u8 version: a new room, this client its host
  kJoin = 0x02,     // u8 version, u8 seat, u8 n + code, u8 0|16 + token
  kJournal = 0x03,  // bytes: the next piece of the host's journal
  kInput = 0x04,    // bytes: the guest's input, for the host
  kHash = 0x05,     // u32 shot, u64 hash of the game at that shot's start
  kRejoin = 0x06,   // u8 version, u8 seat (guest or watcher), u8 n + code, u8 0|16 + token, u64 journal bytes held
  kTakeOver = 0x07, // u64 journal bytes held: the guest asks for the seat of a host gone for good
};

// Relay to client.
enum ServerType : uint8_t {
  kWelcome = 0x81,      // u8 seat, u8 n + code, 16 bytes token
  kJournalOut = 0x83,   // bytes: a piece of the room's journal, in order from the start
  kInputOut = 0x84,     // bytes: the guest's input (to the host only)
  kHashOut = 0x85,      // u8 seat, u32 shot, u64 hash
  kMembers = 0x86,      // u8 host present, u8 guest present, u16 watchers
  kHeld = 0x87,         // u64 journal bytes, u32 host hashes the room holds (to a returning host)
  kNotYet = 0x88,       // u32 seconds: a take-over refused; worth asking again after that many (0: never)
  kBye = 0x8F,          // u8 reason, u8 n + text: the relay closes after it
};

enum class Reason : uint8_t {
  bad_message = 1, no_room = 2, seat_taken = 3, room_full = 4, too_many_tries = 5,
  flood = 6, too_slow = 7, room_too_large = 8, room_ended = 9, idle = 10, relay_full = 11,
};
const char* reason_text(Reason reason);

using Token = std::array<uint8_t, kTokenLength>;

struct ClientMessage {
  ClientType type = kCreate;
  Seat seat = Seat::watcher;  // kJoin
  std::string code;           // kJoin
  bool has_token = false;     // kJoin
  Token token{};
  uint64_t held = 0;               // kRejoin, kTakeOver
  const uint8_t* bytes = nullptr;  // kJournal, kInput: into the parsed buffer
  size_t size = 0;
  uint32_t shot = 0;  // kHash
  uint64_t hash = 0;
};

struct ServerMessage {
  ServerType type = kWelcome;
  Seat seat = Seat::watcher;  // kWelcome, kHashOut
  std::string code;           // kWelcome
  Token token{};              // kWelcome
  const uint8_t* bytes = nullptr;  // kJournalOut, kInputOut
  size_t size = 0;
  uint32_t shot = 0;  // kHashOut
  uint64_t hash = 0;
  bool host = false, guest = false;  // kMembers
  uint16_t watchers = 0;
  uint64_t held = 0;       // kHeld: journal bytes
  uint32_t held_hashes = 0;  // kHeld
  uint32_t seconds = 0;      // kNotYet
  Reason reason = Reason::bad_message;  // kBye
  std::string text;
};

// Empty when `data` is a well-formed message, else what is wrong with it.
std::string parse_client(const uint8_t* data, size_t size, ClientMessage& out);
std::string parse_server(const uint8_t* data, size_t size, ServerMessage& out);

bool valid_code(std::string_view code);

// Building messages (the relay's and the clients').
std::string create_message();
std::string join_message(Seat seat, std::string_view code, const Token* token);
// A copy that lost its link comes back holding the first `held` bytes of
// the journal; the relay goes on from there.
std::string rejoin_message(Seat seat, std::string_view code, const Token* token, uint64_t held);
std::string held_message(uint64_t bytes, uint32_t hashes);
std::string take_over_message(uint64_t held);
std::string not_yet_message(uint32_t seconds);
std::string piece_message(uint8_t type, const uint8_t* data, size_t size);
std::string hash_message(uint32_t shot, uint64_t hash);
std::string welcome_message(Seat seat, std::string_view code, const Token& token);
std::string hash_out_message(Seat seat, uint32_t shot, uint64_t hash);
std::string members_message(bool host, bool guest, uint16_t watchers);
std::string bye_message(Reason reason, std::string_view text);

}  // namespace topiary::relay
