// The relay on its own: rooms, seats and tokens, the journal kept for late
// joiners, the limits, and hostile clients beside a room that must go on.
#include <gtest/gtest.h>

#include <set>

#include "cutting_proxy.h"
#include "relay_process.h"

namespace topiary::net::testing {
namespace {

using relay::Reason;
using relay::Seat;
using relay::ServerMessage;

std::string piece_of(const ServerMessage& m) { return {reinterpret_cast<const char*>(m.bytes), m.size}; }

std::string journal_piece(const std::string& text) {
  return relay::piece_message(relay::kJournal, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

struct Room {
  std::string code;
  relay::Token token{};
};

Room create(Client& host) {
  EXPECT_TRUE(host.send(relay::create_message()));
  const ServerMessage welcome = host.next();
  EXPECT_EQ(welcome.type, relay::kWelcome);
  EXPECT_EQ(welcome.seat, Seat::host);
  return {welcome.code, welcome.token};
}

ServerMessage join(Client& client, Seat seat, const std::string& code, const relay::Token* token = nullptr) {
  EXPECT_TRUE(client.send(relay::join_message(seat, code, token)));
  return client.next();
}

// What a watcher joining the room now reads of its journal, up to `size` bytes.
std::string watched_journal(const RelayProcess& relay, const std::string& code, size_t size) {
  Client watcher(relay);
  EXPECT_EQ(join(watcher, Seat::watcher, code).type, relay::kWelcome);
  std::string got;
  while (got.size() < size) {
    const ServerMessage m = watcher.next();
    if (m.type == relay::kJournalOut) got += piece_of(m);
  }
  return got;
}

TEST(Relay, RoomCodesAreWellFormedAndDistinct) {
  RelayProcess relay({"--join-burst", "1000"});
  std::set<std::string> codes;
  std::vector<std::unique_ptr<Client>> hosts;
  for (int i = 0; i < 40; ++i) {
    hosts.push_back(std::make_unique<Client>(relay));
    const Room room = create(*hosts.back());
    EXPECT_TRUE(relay::valid_code(room.code)) << room.code;
    EXPECT_EQ(room.code.size(), relay::kCodeLength);
    codes.insert(room.code);
  }
  EXPECT_EQ(codes.size(), 40u);
  // Every letter of the alphabet is possible, and only those: over 320
  // letters each of the 25 turns up.
  std::set<char> seen;
  for (const std::string& c : codes) seen.insert(c.begin(), c.end());
  EXPECT_GT(seen.size(), 20u);
  for (const char c : seen) EXPECT_NE(relay::kCodeAlphabet.find(c), std::string_view::npos);
}

TEST(Relay, SeatsAreHeldByTokens) {
  RelayProcess relay;
  Client host(relay);
  const Room room = create(host);

  auto guest = std::make_unique<Client>(relay);
  const ServerMessage seat = join(*guest, Seat::guest, room.code);
  ASSERT_EQ(seat.type, relay::kWelcome);
  EXPECT_EQ(seat.seat, Seat::guest);
  const relay::Token guest_token = seat.token;
  EXPECT_NE(guest_token, room.token);

  struct Case {
    const char* what;
    Seat seat;
    bool with_token;
    relay::Token token;
    Reason reason;
  };
  relay::Token wrong = guest_token;
  wrong[0] ^= 1;
  const Case refused[] = {
      {"a second guest without a token", Seat::guest, false, {}, Reason::seat_taken},
      {"a guest with a wrong token", Seat::guest, true, wrong, Reason::seat_taken},
      {"the host's seat with the guest's token", Seat::host, true, guest_token, Reason::seat_taken},
  };
  for (const Case& c : refused) {
    Client other(relay);
    const ServerMessage m = join(other, c.seat, room.code, c.with_token ? &c.token : nullptr);
    EXPECT_EQ(m.type, relay::kBye) << c.what;
    EXPECT_EQ(m.reason, c.reason) << c.what;
  }
  {
    Client lost(relay);
    std::string code = room.code;
    code[0] = code[0] == 'A' ? 'C' : 'A';
    const ServerMessage m = join(lost, Seat::watcher, code);
    EXPECT_EQ(m.type, relay::kBye);
    EXPECT_EQ(m.reason, Reason::no_room);
  }

  // The guest drops; a watcher cannot take its place, its owner can.
  guest.reset();
  ASSERT_TRUE(wait_for([&] {
    relay::ServerMessage m;
    std::string bytes;
    host.next(m, bytes, 10ms);
    return !host.members.guest && host.members.type == relay::kMembers;
  }));
  Client watcher(relay);
  EXPECT_EQ(join(watcher, Seat::watcher, room.code).seat, Seat::watcher);
  Client thief(relay);
  EXPECT_EQ(join(thief, Seat::guest, room.code).reason, Reason::seat_taken);
  Client back(relay);
  const ServerMessage again = join(back, Seat::guest, room.code, &guest_token);
  ASSERT_EQ(again.type, relay::kWelcome);
  EXPECT_EQ(again.seat, Seat::guest);
  EXPECT_EQ(again.token, guest_token);
}

TEST(Relay, LateJoinersGetTheJournalFromTheStartThenLive) {
  RelayProcess relay;
  Client host(relay);
  const Room room = create(host);
  std::string sent;
  for (int i = 0; i < 200; ++i) {
    const std::string piece = "piece " + std::to_string(i) + std::string(static_cast<size_t>(i * 37 % 500), 'x');
    sent += piece;
    ASSERT_TRUE(host.send(journal_piece(piece)));
    if (i == 100) {
      ASSERT_TRUE(host.send(relay::hash_message(1, 0x1234567890ABCDEFull)));
    }
  }
  Client watcher(relay);
  ASSERT_EQ(join(watcher, Seat::watcher, room.code).type, relay::kWelcome);
  std::string got;
  int hashes = 0;
  auto read_until = [&](size_t size) {
    while (got.size() < size) {
      const ServerMessage m = watcher.next();
      if (m.type == relay::kHashOut) {
        ++hashes;
        EXPECT_EQ(m.seat, Seat::host);
        EXPECT_EQ(m.shot, 1u);
        EXPECT_EQ(m.hash, 0x1234567890ABCDEFull);
        // The hash comes where the host sent it in its journal.
        EXPECT_EQ(got.find("piece 101"), std::string::npos);
        EXPECT_NE(got.find("piece 100"), std::string::npos);
      } else {
        ASSERT_EQ(m.type, relay::kJournalOut);
        got += piece_of(m);
      }
    }
  };
  read_until(sent.size());
  EXPECT_EQ(got, sent);
  EXPECT_EQ(hashes, 1);
  ASSERT_TRUE(host.send(journal_piece("live")));
  read_until(sent.size() + 4);
  EXPECT_EQ(got, sent + "live");
}

// A host's link that gathers its journal: the first piece goes at once, the
// ones queued within the period after it go as one message, no sooner than
// the period, and a hash between pieces still comes where it was sent.
TEST(Relay, AGatheringLinkSendsThePiecesOfAPeriodAsOne) {
  RelayProcess relay;
  Client host(relay);
  const Room room = create(host);
  Client watcher(relay);
  ASSERT_EQ(join(watcher, Seat::watcher, room.code).type, relay::kWelcome);
  constexpr auto kPeriod = 400ms;
  host.link().gather(relay::kJournal, kPeriod);
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  ASSERT_TRUE(host.send(journal_piece("first")));
  // Gone once the watcher has it (else the next would join it, as well).
  const ServerMessage first = watcher.next();
  ASSERT_EQ(first.type, relay::kJournalOut);
  EXPECT_EQ(piece_of(first), "first");
  for (const char* piece : {"then", "and"}) ASSERT_TRUE(host.send(journal_piece(piece)));
  ASSERT_TRUE(host.send(relay::hash_message(1, 77)));
  ASSERT_TRUE(host.send(journal_piece("after")));
  // Each no sooner than a period after the first.
  struct Expected {
    uint8_t type;
    const char* bytes;
  };
  const Expected expected[] = {{relay::kJournalOut, "thenand"}, {relay::kHashOut, ""}, {relay::kJournalOut, "after"}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.bytes);
    const ServerMessage m = watcher.next();
    ASSERT_EQ(m.type, e.type);
    if (e.type == relay::kJournalOut) EXPECT_EQ(piece_of(m), e.bytes);
    else EXPECT_EQ(m.hash, 77u);
    EXPECT_GE(Clock::now() - start, kPeriod - 10ms);
  }
}

// A member behind by many pieces (a late joiner, or one back from far
// behind) gets the same bytes in order in fewer messages: consecutive
// pieces joined up to the message cap, a hash still where the host sent it.
TEST(Relay, AMemberBehindGetsThePiecesJoined) {
  struct Case {
    const char* name;
    int pieces;
    size_t piece_bytes;
    int hash_after;   // the host's hash follows this piece
    double held_at;   // a rejoin holding this share of the journal; < 0: a join
  };
  const Case cases[] = {
      {"many small pieces", 300, 90, 150, -1},
      {"pieces two to a message", 12, 30000, 5, -1},
      {"pieces too large to join", 6, 40000, 2, -1},
      {"a rejoin from the middle of a piece", 300, 90, 150, 0.3071},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RelayProcess relay({"--messages-per-second", "100000"});
    Client host(relay);
    const Room room = create(host);
    std::string sent;
    size_t hash_at = 0;
    for (int i = 0; i < c.pieces; ++i) {
      std::string piece = "<" + std::to_string(i) + ">";
      piece += std::string(c.piece_bytes - piece.size(), static_cast<char>('a' + i % 26));
      sent += piece;
      ASSERT_TRUE(host.send(journal_piece(piece)));
      if (i == c.hash_after) {
        ASSERT_TRUE(host.send(relay::hash_message(7, 77)));
        hash_at = sent.size();
      }
    }
    // Seen by a first watcher: then the room holds it all, and the late one
    // is behind by all of it when it comes.
    ASSERT_EQ(watched_journal(relay, room.code, sent.size()), sent);
    const size_t held = c.held_at < 0 ? 0 : static_cast<size_t>(c.held_at * static_cast<double>(sent.size()));
    Client late(relay);
    if (c.held_at < 0) ASSERT_EQ(join(late, Seat::watcher, room.code).type, relay::kWelcome);
    else {
      ASSERT_TRUE(late.send(relay::rejoin_message(Seat::watcher, room.code, nullptr, held)));
      ASSERT_EQ(late.next().type, relay::kWelcome);
    }
    std::string got;
    int messages = 0, hashes = 0;
    size_t largest = 0;
    while (got.size() < sent.size() - held) {
      const ServerMessage m = late.next();
      if (m.type == relay::kHashOut) {
        ++hashes;
        EXPECT_EQ(held + got.size(), hash_at);
        continue;
      }
      ASSERT_EQ(m.type, relay::kJournalOut);
      ++messages;
      largest = std::max(largest, size_t{m.size});
      got += piece_of(m);
    }
    EXPECT_EQ(got, sent.substr(held));
    EXPECT_EQ(hashes, held <= hash_at ? 1 : 0);
    EXPECT_LE(largest, relay::kMaxPiece);
    // Greedy joining of whole pieces: each run between hashes takes at most
    // twice the messages its bytes need at the cap (plus a rejoin's tail).
    const size_t before = hash_at > held ? hash_at - held : 0, after = sent.size() - std::max(hash_at, held);
    auto at_cap = [](size_t bytes) { return (bytes + relay::kMaxPiece - 1) / relay::kMaxPiece; };
    const int pieces_left = static_cast<int>((sent.size() - held + c.piece_bytes - 1) / c.piece_bytes);
    if (2 * c.piece_bytes <= relay::kMaxPiece) {
      EXPECT_LE(messages, static_cast<int>(2 * (at_cap(before) + at_cap(after))) + 1);
      EXPECT_LT(messages, pieces_left);
    } else {
      EXPECT_EQ(messages, pieces_left);
    }
    // Caught up, a live piece comes at once, alone.
    ASSERT_TRUE(host.send(journal_piece("live")));
    const ServerMessage live = late.next();
    ASSERT_EQ(live.type, relay::kJournalOut);
    EXPECT_EQ(piece_of(live), "live");
  }
}

// A member back on a new link: a copy holding the journal's first bytes
// gets the rest from there (the piece it was in cut to fit), the host hears
// how much the room holds and gets what the guest sent meanwhile.
TEST(Relay, AMemberComesBackWhereItsCopyStands) {
  RelayProcess relay;
  auto host = std::make_unique<Client>(relay);
  const Room room = create(*host);
  Client guest(relay);
  const ServerMessage seat = join(guest, Seat::guest, room.code);
  ASSERT_EQ(seat.type, relay::kWelcome);
  std::string sent;
  for (int i = 0; i < 20; ++i) {
    const std::string piece = "<" + std::to_string(i) + std::string(static_cast<size_t>(i * 7), '.') + ">";
    sent += piece;
    ASSERT_TRUE(host->send(journal_piece(piece)));
    if (i == 9) {
      ASSERT_TRUE(host->send(relay::hash_message(3, 33)));
    }
  }
  // Seen by a watcher: then the room holds it all.
  watched_journal(relay, room.code, sent.size());
  for (const size_t held : {size_t{0}, size_t{1}, sent.find("<10"), sent.find("<10") + 2, sent.size() - 1, sent.size()}) {
    SCOPED_TRACE(held);
    Client back(relay);
    ASSERT_TRUE(back.send(relay::rejoin_message(Seat::watcher, room.code, nullptr, held)));
    ASSERT_EQ(back.next().type, relay::kWelcome);
    std::string got;
    int hashes = 0;
    ASSERT_TRUE(host->send(journal_piece("!")));
    sent += "!";
    while (got.size() < sent.size() - held) {
      const ServerMessage m = back.next();
      if (m.type == relay::kHashOut) {
        ++hashes;
        EXPECT_EQ(m.shot, 3u);
      } else {
        ASSERT_EQ(m.type, relay::kJournalOut);
        got += piece_of(m);
      }
    }
    EXPECT_EQ(got, sent.substr(held));
    // The hash stands after piece 9: sent again only to a copy without it.
    EXPECT_EQ(hashes, held <= sent.find("<10") ? 1 : 0);
  }
  {
    Client greedy(relay);
    ASSERT_TRUE(greedy.send(relay::rejoin_message(Seat::watcher, room.code, nullptr, sent.size() + 1)));
    EXPECT_EQ(greedy.bye(), Reason::bad_message);
    Client thief(relay);
    relay::Token wrong = seat.token;
    wrong[3] ^= 0x40;
    ASSERT_TRUE(thief.send(relay::rejoin_message(Seat::guest, room.code, &wrong, 0)));
    EXPECT_EQ(thief.bye(), Reason::seat_taken);
  }

  // The host goes; the guest's input waits for its return.
  host.reset();
  ASSERT_TRUE(wait_for([&] {
    relay::ServerMessage m;
    std::string bytes;
    guest.next(m, bytes, 10ms);
    return guest.members.type == relay::kMembers && !guest.members.host;
  }));
  const std::string input = relay::piece_message(relay::kInput, reinterpret_cast<const uint8_t*>("\x01\x00\x01"), 3);
  ASSERT_TRUE(guest.send(input));
  ASSERT_TRUE(guest.send(relay::hash_message(4, 44)));
  Client back(relay);
  ASSERT_EQ(join(back, Seat::host, room.code, &room.token).type, relay::kWelcome);
  const ServerMessage held = back.next();
  ASSERT_EQ(held.type, relay::kHeld);
  EXPECT_EQ(held.held, sent.size());
  EXPECT_EQ(held.held_hashes, 1u);
  const ServerMessage got_input = back.next();
  ASSERT_EQ(got_input.type, relay::kInputOut);
  EXPECT_EQ(piece_of(got_input), input.substr(1));
  const ServerMessage got_hash = back.next();
  ASSERT_EQ(got_hash.type, relay::kHashOut);
  EXPECT_EQ(got_hash.seat, Seat::guest);
  EXPECT_EQ(got_hash.hash, 44u);
}

// A room whose last member's link was lost waits a while for it; one whose
// last member said goodbye ends at once.
TEST(Relay, ARoomWaitsForALostMember) {
  RelayProcess relay({"--linger-seconds", "2"});
  // A host whose link is cut under it: no goodbye reaches the relay.
  auto lose_host = [&](Room& room) {
    CuttingProxy proxy(relay.port());
    RelayLink link(RelayAddress{"127.0.0.1", std::stoi(proxy.url().substr(proxy.url().rfind(':') + 1)), "/", false, {}});
    std::string error, bytes;
    ASSERT_TRUE(link.open(10s, error)) << error;
    ASSERT_TRUE(link.send(relay::create_message()));
    ASSERT_TRUE(link.receive(bytes, 10s));
    ServerMessage welcome;
    ASSERT_EQ(relay::parse_server(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), welcome), "");
    room = {welcome.code, welcome.token};
    proxy.cut_after(0, 1);
    link.send(relay::hash_message(1, 1));
    ASSERT_TRUE(wait_for([&] { return relay.log_text().find("lost the link") != std::string::npos && link.closed(); }));
  };
  Room first, second;
  lose_host(first);
  {
    Client back(relay);
    ASSERT_EQ(join(back, Seat::host, first.code, &first.token).type, relay::kWelcome);
  }
  // Back and gone with a goodbye: the room ends at once.
  EXPECT_TRUE(wait_for([&] { return relay.log_text().find("room " + first.code + " ended: its last member left") != std::string::npos; }))
      << relay.log_text();
  // No one comes back: the room ends after its wait.
  lose_host(second);
  EXPECT_TRUE(wait_for([&] { return relay.log_text().find("room " + second.code + " ended: no one came back") != std::string::npos; }))
      << relay.log_text();
  Client late(relay);
  EXPECT_EQ(join(late, Seat::host, second.code, &second.token).reason, Reason::no_room);
}

// The guest takes the seat of a host gone for good: not before the host has
// been gone a while, not without the whole journal, never a watcher; then
// the host's seat answers to the guest's token alone.
TEST(Relay, TheGuestTakesOverFromAHostGoneForGood) {
  RelayProcess relay({"--takeover-seconds", "1"});
  auto host = std::make_unique<Client>(relay);
  const Room room = create(*host);
  Client guest(relay), watcher(relay);
  const ServerMessage seat = join(guest, Seat::guest, room.code);
  ASSERT_EQ(seat.type, relay::kWelcome);
  ASSERT_EQ(join(watcher, Seat::watcher, room.code).type, relay::kWelcome);
  ASSERT_TRUE(host->send(journal_piece("first")));
  ASSERT_TRUE(host->send(relay::hash_message(1, 11)));
  ServerMessage m = guest.next();
  ASSERT_EQ(m.type, relay::kJournalOut);
  ASSERT_TRUE(guest.send(relay::take_over_message(5)));
  EXPECT_EQ(guest.next().type, relay::kHashOut);
  EXPECT_EQ(guest.next().type, relay::kNotYet) << "the host is still here";
  host.reset();
  // Asked again and again: refused until the host has been gone a second.
  int refusals = 0;
  ServerMessage answer;
  ASSERT_TRUE(wait_for([&] {
    guest.send(relay::take_over_message(4));  // less than the room holds
    answer = guest.next();
    EXPECT_EQ(answer.type, relay::kNotYet);
    guest.send(relay::take_over_message(5));
    answer = guest.next();
    if (answer.type == relay::kNotYet) ++refusals;
    std::this_thread::sleep_for(50ms);
    return answer.type == relay::kWelcome;
  }));
  EXPECT_GT(refusals, 0);
  EXPECT_EQ(answer.seat, Seat::host);
  EXPECT_EQ(answer.token, seat.token);
  const ServerMessage held = guest.next();
  ASSERT_EQ(held.type, relay::kHeld);
  EXPECT_EQ(held.held, 5u);
  EXPECT_EQ(held.held_hashes, 1u);
  // The journal goes on from the new host.
  ASSERT_TRUE(guest.send(journal_piece("then")));
  std::string got;
  while (got != "firstthen") {
    const ServerMessage w = watcher.next();
    if (w.type == relay::kJournalOut) got += piece_of(w);
  }
  // The old host's token opens nothing now, nor does the guest's seat.
  {
    Client old(relay);
    EXPECT_EQ(join(old, Seat::host, room.code, &room.token).reason, Reason::seat_taken);
    Client again(relay);
    EXPECT_EQ(join(again, Seat::guest, room.code, &seat.token).reason, Reason::seat_taken);
    Client thief(relay);
    EXPECT_EQ(join(thief, Seat::guest, room.code).reason, Reason::seat_taken);
  }
  // A watcher may not ask.
  ASSERT_TRUE(watcher.send(relay::take_over_message(9)));
  EXPECT_EQ(watcher.bye(), Reason::bad_message);
}

TEST(Relay, InputGoesFromTheGuestToTheHostOnly) {
  RelayProcess relay;
  Client host(relay);
  const Room room = create(host);
  Client guest(relay), watcher(relay);
  ASSERT_EQ(join(guest, Seat::guest, room.code).type, relay::kWelcome);
  ASSERT_EQ(join(watcher, Seat::watcher, room.code).type, relay::kWelcome);
  const std::string input = "click 12 34";
  ASSERT_TRUE(guest.send(relay::piece_message(relay::kInput, reinterpret_cast<const uint8_t*>(input.data()), input.size())));
  ASSERT_TRUE(guest.send(relay::hash_message(3, 77)));
  ServerMessage m = host.next();
  ASSERT_EQ(m.type, relay::kInputOut);
  EXPECT_EQ(piece_of(m), input);
  m = host.next();
  ASSERT_EQ(m.type, relay::kHashOut);
  EXPECT_EQ(m.seat, Seat::guest);
  EXPECT_EQ(m.shot, 3u);
  EXPECT_EQ(m.hash, 77u);
  // A watcher's input is not the game's: it is dropped, and the host hears nothing of it.
  ASSERT_TRUE(watcher.send(relay::piece_message(relay::kInput, reinterpret_cast<const uint8_t*>(input.data()), input.size())));
  EXPECT_EQ(watcher.bye(), Reason::bad_message);
  // Nor may the guest write the journal.
  ASSERT_TRUE(guest.send(journal_piece("forged")));
  EXPECT_EQ(guest.bye(), Reason::bad_message);
  ASSERT_TRUE(host.send(journal_piece("still here")));
  Client late(relay);
  ASSERT_EQ(join(late, Seat::watcher, room.code).type, relay::kWelcome);
  m = late.next();
  ASSERT_EQ(m.type, relay::kJournalOut);
  EXPECT_EQ(piece_of(m), "still here");
}

TEST(Relay, LimitsOfRoomsAndTries) {
  {
    RelayProcess relay({"--watchers", "2"});
    Client host(relay);
    const Room room = create(host);
    Client a(relay), b(relay), c(relay);
    EXPECT_EQ(join(a, Seat::watcher, room.code).type, relay::kWelcome);
    EXPECT_EQ(join(b, Seat::watcher, room.code).type, relay::kWelcome);
    EXPECT_EQ(join(c, Seat::watcher, room.code).reason, Reason::room_full);
  }
  {
    // Guessing codes: a few tries, then the address must wait.
    RelayProcess relay({"--join-burst", "5", "--joins-per-second", "0.01"});
    int refused = 0, limited = 0;
    for (int i = 0; i < 8; ++i) {
      Client guesser(relay);
      const ServerMessage m = join(guesser, Seat::watcher, std::string(relay::kCodeLength, 'A'));
      refused += m.reason == Reason::no_room;
      limited += m.reason == Reason::too_many_tries;
    }
    EXPECT_EQ(refused, 5);
    EXPECT_EQ(limited, 3);
  }
  {
    RelayProcess relay({"--room-bytes", "100000"});
    Client host(relay), watcher(relay);
    const Room room = create(host);
    ASSERT_EQ(join(watcher, Seat::watcher, room.code).type, relay::kWelcome);
    for (int i = 0; i < 20; ++i) host.send(journal_piece(std::string(10000, 'j')));
    EXPECT_EQ(watcher.bye(), Reason::room_too_large);
    // The host, still sending, may lose the closing word to the reset.
    EXPECT_TRUE(wait_for([&] { return host.link().closed(); }));
    EXPECT_NE(relay.log_text().find(relay::reason_text(Reason::room_too_large)), std::string::npos);
  }
}

TEST(Relay, RoomsEndWithTheirLastMemberOrWhenIdle) {
  RelayProcess relay({"--idle-seconds", "1"});
  std::string code;
  {
    Client host(relay);
    code = create(host).code;
  }
  // Gone with its host: a join finds no room (once the relay has seen the close).
  EXPECT_TRUE(wait_for([&] {
    Client late(relay);
    return join(late, Seat::watcher, code).reason == Reason::no_room;
  }));
  Client host(relay), watcher(relay);
  const Room room = create(host);
  ASSERT_EQ(join(watcher, Seat::watcher, room.code).type, relay::kWelcome);
  EXPECT_EQ(host.bye(), Reason::idle);
  EXPECT_EQ(watcher.bye(), Reason::idle);
}

// A room whose host streams and whose watcher checks every byte, while
// `disturb` runs beside it.
void room_goes_on_beside(RelayProcess& relay, const std::function<void()>& disturb) {
  Client host(relay), watcher(relay);
  const Room room = create(host);
  ASSERT_EQ(join(watcher, Seat::watcher, room.code).type, relay::kWelcome);
  std::string sent, got;
  std::thread other(disturb);
  for (int i = 0; i < 300; ++i) {
    const std::string piece = "p" + std::to_string(i) + ";";
    sent += piece;
    ASSERT_TRUE(host.send(journal_piece(piece)));
    if (i % 30 == 0) std::this_thread::sleep_for(1ms);
  }
  while (got.size() < sent.size()) {
    const ServerMessage m = watcher.next();
    ASSERT_EQ(m.type, relay::kJournalOut);
    got += piece_of(m);
  }
  other.join();
  EXPECT_EQ(got, sent);
  EXPECT_FALSE(host.link().closed()) << host.link().close_reason() << "\n" << relay.log_text();
  EXPECT_TRUE(relay.alive());
}

TEST(Relay, HostileClientsAreDroppedAndOthersPlayOn) {
  RelayProcess relay({"--messages-per-second", "200", "--join-burst", "1000"});
  struct Case {
    const char* what;
    std::function<void(Client&)> send;
    Reason reason;
  };
  const std::string code_of_no_room(relay::kCodeLength, 'A');
  const Case cases[] = {
      {"a text frame", [](Client& c) { c.link().send("hello", true); }, Reason::bad_message},
      {"an unknown type", [](Client& c) { c.send(std::string("\x7F junk", 6)); }, Reason::bad_message},
      {"a truncated join", [](Client& c) { c.send(std::string("\x02\x01\x01\x08" "ACD", 7)); }, Reason::bad_message},
      {"a journal before any room", [](Client& c) { c.send(journal_piece("x")); }, Reason::bad_message},
      {"an oversized message", [](Client& c) { c.send(std::string(relay::kMaxMessage + 100, '\x03')); }, Reason::bad_message},
      {"a flood", [](Client& c) {
         Room room = create(c);
         for (int i = 0; i < 3000 && !c.link().closed(); ++i) c.send(relay::hash_message(1, 1));
       }, Reason::flood},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string said = std::string(": ") + relay::reason_text(c.reason);
    auto times_said = [&] {
      const std::string log = relay.log_text();
      size_t n = 0;
      for (size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1)) ++n;
      return n;
    };
    const size_t before = times_said();
    room_goes_on_beside(relay, [&] {
      Client hostile(relay);
      c.send(hostile);
      // A peer still sending when the relay closes may lose the closing
      // word to the reset; the relay's log says why it went.
      EXPECT_TRUE(wait_for([&] { return hostile.link().closed(); }));
      EXPECT_TRUE(wait_for([&] { return times_said() == before + 1; })) << relay.log_text();
    });
  }
  EXPECT_TRUE(relay.alive());
}

TEST(Relay, AClientThatNeverReadsIsDroppedAlone) {
  RelayProcess relay({"--stall-seconds", "2", "--messages-per-second", "100000", "--room-bytes", "67108864"});
  Client host(relay), deaf(relay);
  const Room room = create(host);
  ASSERT_EQ(join(deaf, Seat::watcher, room.code).type, relay::kWelcome);
  deaf.link().stop_reading();
  // Enough for the socket's buffers to fill, so that the relay sees it stall.
  const std::string big(60000, 'z');
  room_goes_on_beside(relay, [&] {
    auto dropped = [&] { return relay.log_text().find("did not keep up") != std::string::npos; };
    for (int i = 0; i < 1000 && !host.link().closed() && !dropped(); ++i) {
      host.send(journal_piece(big));
      if (i % 50 == 49) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(wait_for(dropped, 60s)) << relay.log_text();
  });
  EXPECT_FALSE(host.link().closed()) << host.link().close_reason() << "\n" << relay.log_text();
}

}  // namespace
}  // namespace topiary::net::testing
