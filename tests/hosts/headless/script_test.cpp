// The script reader every tool shares: words, quotes, comments, numbers and
// timed input events, with faults naming their line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "machine/keys.h"
#include "hosts/headless/script.h"

using namespace topiary;

namespace {

// Each line's words, a quoted one shown as «text».
std::vector<std::string> shown(std::string_view text) {
  // Each entry starts with the line number the reader kept, so a blank or comment line shows up as
  // a gap: "a b", an empty line, then "d" gives "1: a b" and "3: d".
  std::vector<std::string> out;
  for (const script::Line& line : script::split(text)) {
    std::string s = std::to_string(line.number) + ":";
    // The guillemets keep a quoted word apart from a bare one with the same text, and make an
    // empty quoted word visible as «».
    for (const script::Word& w : line.words) s += " " + (w.quoted ? "«" + w.text + "»" : w.text);
    out.push_back(s);
  }
  return out;
}

// Reads a whole script the way a tool would and gives the number of the first faulty line, or 0
// when all of it is accepted. Lines count from 1, so 0 can't be mistaken for a line. `reason` is
// written only when there is a fault.
int fault_line(std::string_view text, std::string* reason = nullptr) {
  try {
    // Carried from line to line so that a time can be compared with the one before it. Starting at
    // 0 leaves the first line free to have any time.
    uint64_t previous = 0;
    for (const script::Line& line : script::split(text)) {
      // The time is read before the event, so a line with both wrong is reported for its time.
      script::read_next_time(line, previous);
      script::read_event(line);
    }
  } catch (const ScriptError& e) {
    if (reason) *reason = e.reason;
    return e.line;
  }
  return 0;
}

}  // namespace

TEST(ScriptReader, SplitsWordsQuotesAndCommentsKeepingLineNumbers) {
  using V = std::vector<std::string>;
  // A '#' or a lone double quote directly after `key` is the key's name; elsewhere '#' begins a
  // comment unless it is inside quotes. In "3 key # # a comment" the first '#' is therefore a word
  // and the second ends the line.
  struct Case {
    const char* text;
    V lines;
  } cases[] = {
      {"a b\tc\n\n  # only a comment\nd", V{"1: a b c", "4: d"}},
      {"1 key a   # trailing\n", V{"1: 1 key a"}},
      {"x#comment right after a word", V{"1: x"}},
      {"3 key #\n3 key # # a comment\n", V{"1: 3 key #", "2: 3 key #"}},
      {"3 keys #\n", V{"1: 3 keys"}},  // only the key name '#' is a word
      {"3 key #x\n", V{"1: 3 key"}},   // '#x' names no key: a comment
      {"3 key \"\n4 key \" # c\n", V{"1: 3 key \"", "2: 4 key \""}},  // so does the double quote
      {"p \"a # b\" q # c", V{"1: p «a # b» q"}},
      {"p \"say \\\"hi\\\" \\\\\"", V{"1: p «say \"hi\" \\»"}},
      {"p \"\"", V{"1: p «»"}},
      {"a\r\nb c\r\n", V{"1: a", "2: b c"}},
      {"", V{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shown(c.text), c.lines);
  }
}

// These faults come from split alone, before any word is taken as a time or an event.
TEST(ScriptReader, MalformedWordsNameTheirLine) {
  struct Case {
    const char* text;
    int line;
    const char* reason;
  } cases[] = {
      {"a\n\nb \"open", 3, "unterminated quote"},
      {"p \"a\\qb\"", 1, "unknown escape"},
      {"p \"a\"b", 1, "text after the closing quote"},
      {"p a\"b\"", 1, "quote inside a word"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      script::split(c.text);
      // Records the failure without throwing, so the handler below can't swallow it.
      ADD_FAILURE() << "accepted";
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.line, c.line);
      EXPECT_NE(e.reason.find(c.reason), std::string::npos) << e.reason;
      // what() is the line number put in front of the same reason, so a tool can print it
      // unchanged.
      EXPECT_EQ(std::string(e.what()), "line " + std::to_string(c.line) + ": " + e.reason);
    }
  }
}

TEST(ScriptReader, NumbersAreDecimalAndNothingElse) {
  struct Case {
    const char* word;
    bool number;
    double value;
    bool integer;
  } cases[] = {
      {"3", true, 3, true},
      {"-12", true, -12, true},
      {"+7", true, 7, true},
      {"2.5", true, 2.5, false},
      {"-0.5", true, -0.5, false},
      {".5", true, 0.5, false},
      {"2.", true, 2, false},
      {"", false, 0, false},
      {"-", false, 0, false},
      {".", false, 0, false},
      {"1.2.3", false, 0, false},
      {"1e3", false, 0, false},  // no exponents: the scripts never need them
      {"0x10", false, 0, false},
      {"inf", false, 0, false},
      {"--1", false, 0, false},
      {"1 ", false, 0, false},
      {"99999999999999999999", true, 1e20, false},  // too big for a whole number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // No row expects -99, so a reader that returned true without storing its result would be
    // caught.
    double d = -99;
    EXPECT_EQ(script::read_number(c.word, d), c.number);
    if (c.number) {
      EXPECT_DOUBLE_EQ(d, c.value);
    }
    long long n = -99;
    // A narrower test than read_number: "2." is a number but not an integer, and
    // 99999999999999999999 reads as 1e20 yet is past what a long long holds, about 9.2e18.
    EXPECT_EQ(script::read_integer(c.word, n), c.integer);
    if (c.integer) {
      EXPECT_EQ(n, static_cast<long long>(c.value));
    }
  }
  // 400 nines are far above the largest double, about 1.8e308. Such a word is still a number and
  // reads as infinity with its sign, so callers needing a finite value must check for that.
  double huge = 0;
  ASSERT_TRUE(script::read_number(std::string(400, '9'), huge));
  EXPECT_TRUE(std::isinf(huge) && huge > 0);
  ASSERT_TRUE(script::read_number("-" + std::string(400, '9'), huge));
  EXPECT_TRUE(std::isinf(huge) && huge < 0);
  // The other extreme, about 1e-401, is below the smallest double and reads as 0. `huge` still
  // holds minus infinity here, so the 0 must have been stored by this call.
  ASSERT_TRUE(script::read_number("0." + std::string(400, '0') + "1", huge));
  EXPECT_EQ(huge, 0.0);
}

TEST(ScriptReader, TimedEventsOfEveryKind) {
  auto lines = script::split("0 key Enter\n7 move -3 431\n8 down left\n9 up right\n10 close\n12 key #\n");
  // Stops the test here on a wrong count, since the checks below index up to lines[5].
  ASSERT_EQ(lines.size(), 6u);
  std::vector<uint64_t> times;
  for (const auto& l : lines) times.push_back(script::read_time(l));
  EXPECT_EQ(times, (std::vector<uint64_t>{0, 7, 8, 9, 10, 12}));

  InputEvent e = script::read_event(lines[0]);
  EXPECT_EQ(e.kind, InputEvent::Keys);
  EXPECT_EQ(e.entries, *key_entries("Enter"));
  e = script::read_event(lines[1]);
  EXPECT_EQ(e.kind, InputEvent::Move);
  // Positions may be negative or beyond the window; the reader passes them on unclamped.
  EXPECT_EQ(e.x, -3);
  EXPECT_EQ(e.row, 431);
  e = script::read_event(lines[2]);
  EXPECT_EQ(e.kind, InputEvent::ButtonDown);
  // Buttons are numbered from 0: left is 0, right is 1.
  EXPECT_EQ(e.button, 0);
  e = script::read_event(lines[3]);
  EXPECT_EQ(e.kind, InputEvent::ButtonUp);
  EXPECT_EQ(e.button, 1);
  EXPECT_EQ(script::read_event(lines[4]).kind, InputEvent::Close);
  EXPECT_EQ(script::read_event(lines[5]).entries, "#");
}

// Every key name the scripts and the browser page use, and the entry it
// stands for (the browser's Clear key was once a name the table lacked).
TEST(KeyNames, EveryNamedKeyGivesItsEntry) {
  // Two names may share an entry, as Clear and Shift+Home do, so an entry can't be turned back
  // into one name. Function keys give their own name as the entry.
  const std::pair<const char*, const char*> cases[] = {
      {"Enter", "\r"},      {"Esc", "\x1b"},     {"Backspace", "\b"}, {"Tab", "\t"},     {"Space", " "},
      {"Up", "\x1e"},       {"Down", "\x1f"},    {"Left", "\x1d"},    {"Right", "\x1c"}, {"Home", "\x0b"},
      {"Shift+Home", "\x0c"}, {"End", "\x15"},   {"PageUp", "\x13"},  {"PageDown", "\x14"},
      {"Insert", "\x12"},   {"Delete", "\x04"},  {"Clear", "\x0c"},   {"Ctrl+C", "\x03"}, {"F1", "F1"},
      {"F12", "F12"},        {"a", "a"},          {"#", "#"},
  };
  for (const auto& [name, entries] : cases) {
    SCOPED_TRACE(name);
    // Must be fatal: the next line dereferences the optional.
    ASSERT_TRUE(key_entries(name).has_value());
    EXPECT_EQ(*key_entries(name), entries);
  }
  // Names match by case ("clear" fails where "Clear" works), function keys run from F1 to F12, and
  // a modifier alone or two letters together name no key.
  for (const char* unknown : {"", "F0", "F13", "Fx", "clear", "Shift", "ab"}) EXPECT_FALSE(key_entries(unknown)) << unknown;
}

TEST(ScriptReader, MalformedEventsNameTheirLineAndWhy) {
  struct Case {
    const char* text;
    int line;
    const char* reason;
  } cases[] = {
      {"1 key a\nx key a\n", 2, "bad time 'x'"},
      {"-4 close\n", 1, "bad time '-4'"},
      {"1.5 close\n", 1, "bad time"},
      {"\"1\" close\n", 1, "bad time"},
      {"99999999999999999999 close\n", 1, "bad time"},
      {"5\n", 1, "missing event"},
      {"\n\n1 jump\n", 3, "unknown event 'jump'"},
      {"1 key Nope\n", 1, "unknown key 'Nope'"},
      {"1 key\n", 1, "key takes a key name"},
      {"1 key a b\n", 1, "words left over after the key event: 'b'"},
      {"1 move 3 4 5 6\n", 1, "words left over after the move event: '5 6'"},
      {"200 key a\n\n100 key a\n", 3, "time 100 is before the previous line's 200"},
      {"1 key \"a\"\n", 1, "unexpected text"},
      {"1 move 3\n", 1, "move takes X and Y"},
      {"1 move 3 y\n", 1, "bad position"},
      {"1 move 2.5 3\n", 1, "bad position"},
      {"1 move 99999999999 3\n", 1, "bad position"},
      {"1 down middle\n", 1, "no button 'middle'"},
      {"1 up\n", 1, "up takes left or right"},
      {"1 close now\n", 1, "words left over after the close event: 'now'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string reason;
    EXPECT_EQ(fault_line(c.text, &reason), c.line);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
  EXPECT_EQ(fault_line("# nothing wrong\n\n1 move -5 9999 # off the window is allowed\n"), 0);
  EXPECT_EQ(fault_line("5 key a\n5 key b\n6 close\n"), 0) << "equal times keep their order";
}
