/*
 * Hands the same bytes to the client parser and then to the server parser, each judged on its own.
 * An empty string from a parser means the message was accepted: it is then encoded again from the
 * parsed fields and compared with the input, which exposes any byte that was ignored or misread.
 * Any other string is the reason for a refusal and goes to check_refusal. A broken rule prints its
 * detail and aborts.
 */
#include "relay_messages.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "relay/protocol.h"

namespace topiary::fuzz {

namespace {

[[noreturn]] void broken(const char* rule, const std::string& detail) {
  std::fprintf(stderr, "relay message rule broken: %s (%s)\n", rule, detail.c_str());
  std::abort();
}

// Only 0x20 to 0x7E pass, so unlike script refusals these may not hold UTF-8 characters.
void check_refusal(const std::string& why) {
  if (why.size() > 200) broken("a refusal is short", why);
  for (const char c : why)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) broken("a refusal is printable", why);
}

// The pointer itself is compared, so the parser must point into the caller's buffer rather than at
// a copy. For a 5-byte message that means data + 1 and a size of 4.
void check_piece(const uint8_t* data, size_t size, const uint8_t* bytes, size_t n) {
  if (bytes != data + 1 || n != size - 1) broken("a piece is the message after its type", std::to_string(n));
}

}  // namespace

void read_relay_bytes(const uint8_t* data, size_t size) {
  // Built with an explicit size, so zero bytes inside the message take part in the comparison.
  const std::string input(reinterpret_cast<const char*>(data), size);
  relay::ClientMessage c;
  const std::string client_bad = relay::parse_client(data, size, c);
  if (client_bad.empty()) {
    std::string again;
    // An accepted type without a case leaves again empty, which then fails against any input that
    // is not empty. A new message type therefore needs its case here.
    switch (c.type) {
      case relay::kCreate: again = relay::create_message(); break;
      // A null token tells the builder that the message carried none.
      case relay::kJoin: again = relay::join_message(c.seat, c.code, c.has_token ? &c.token : nullptr); break;
      case relay::kRejoin: again = relay::rejoin_message(c.seat, c.code, c.has_token ? &c.token : nullptr, c.held); break;
      case relay::kJournal:
      case relay::kInput:
        check_piece(data, size, c.bytes, c.size);
        again = relay::piece_message(c.type, c.bytes, c.size);
        break;
      case relay::kHash: again = relay::hash_message(c.shot, c.hash); break;
      case relay::kTakeOver: again = relay::take_over_message(c.held); break;
    }
    if (again != input) broken("a client message is built again from what was read", std::to_string(c.type));
    if ((c.type == relay::kJoin || c.type == relay::kRejoin) && !relay::valid_code(c.code)) broken("a join names a valid code", c.code);
    if ((c.type == relay::kJoin || c.type == relay::kRejoin) && c.seat != relay::Seat::watcher && c.seat != relay::Seat::guest && !c.has_token)
      broken("the host's seat is asked for only with a token", c.code);
    // This holds even with a token, which the check before it would accept.
    if (c.type == relay::kRejoin && c.seat == relay::Seat::host) broken("the host never rejoins at an offset", c.code);
  } else {
    check_refusal(client_bad);
  }
  relay::ServerMessage s;
  const std::string server_bad = relay::parse_server(data, size, s);
  if (server_bad.empty()) {
    std::string again;
    switch (s.type) {
      case relay::kWelcome: again = relay::welcome_message(s.seat, s.code, s.token); break;
      case relay::kJournalOut:
      case relay::kInputOut:
        check_piece(data, size, s.bytes, s.size);
        again = relay::piece_message(s.type, s.bytes, s.size);
        break;
      case relay::kHashOut: again = relay::hash_out_message(s.seat, s.shot, s.hash); break;
      case relay::kMembers: again = relay::members_message(s.host, s.guest, s.watchers); break;
      case relay::kHeld: again = relay::held_message(s.held, s.held_hashes); break;
      case relay::kNotYet: again = relay::not_yet_message(s.seconds); break;
      case relay::kBye: again = relay::bye_message(s.reason, s.text); break;
    }
    if (again != input) broken("a relay message is built again from what was read", std::to_string(s.type));
    // A message of exactly kMaxMessage bytes still passes.
    if (size > relay::kMaxMessage) broken("no message is larger than the limit", std::to_string(size));
  } else {
    check_refusal(server_bad);
  }
}

}  // namespace topiary::fuzz
