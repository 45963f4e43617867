// The entry point's helpers: an argument made safe to echo, and the catch of
// last resort.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "shell/entry.h"

using namespace topiary;

TEST(ShownArgument, CutsLongWordsAndEscapesControlCharacters) {
  // Sixty bytes is the longest word shown whole; one byte more is cut and gets the length note.
  const std::string sixty(60, 'a');
  struct Case {
    std::string word, shown;
  };
  // The limit counts bytes of the word, not of its escaped form, and the note gives the full
  // length: 59 + 2 + 2 = 63.
  const Case cases[] = {
      {"-x", "-x"},
      {"", ""},
      {"\x1b[2J", "\\x1b[2J"},
      {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
      {"del\x7f", "del\\x7f"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 passes as it is
      {sixty, sixty},
      {sixty + "b", sixty + "... (61 bytes)"},
      // A two-byte character across the cut is left out whole.
      {std::string(59, 'a') + "\xc3\xa9zz", std::string(59, 'a') + "... (63 bytes)"},
      {std::string(200, '\x1b'), [] {
         std::string s;
         // The cut comes before the escaping, so 60 bytes of four characters each leave 240 on
         // show.
         for (int i = 0; i < 60; ++i) s += "\\x1b";
         return s + "... (200 bytes)";
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_argument(c.word), c.shown) << c.word.size() << " bytes";
}

TEST(RunGuarded, AnEscapingFailureIsOneLineAndStatusOne) {
  // It has no base class, so a handler for std::exception cannot take it.
  struct NotAStandardException {};
  struct Case {
    const char* what;
    std::function<int()> body;
    int status;
    std::string line;
  };
  // A returned status passes through with nothing printed; a throw of either kind becomes status 1
  // and one line opening with the program's name.
  const Case cases[] = {
      {"a status", [] { return 3; }, 3, ""},
      {"a standard exception", []() -> int { throw std::runtime_error("iconv cannot convert UTF-8 to CP932"); }, 1,
       "topiary-run: iconv cannot convert UTF-8 to CP932\n"},
      {"anything else", []() -> int { throw NotAStandardException{}; }, 1,
       "topiary-run: stopped by an unknown failure\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Capturing starts afresh in each pass, as GetCapturedStderr ends it, so every case sees only
    // its own output.
    testing::internal::CaptureStderr();
    const int status = run_guarded("topiary-run", c.body);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(status, c.status);
  }
}
