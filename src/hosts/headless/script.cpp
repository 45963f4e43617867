/*
 * Turns script text into words, numbers and timed input events, and bounds how much of a file is
 * read. The text is cut at newlines and a Splitter walks each line from left to right; the readers
 * then interpret the words by position, the time first and the event after it. The replay reader
 * joins these steps and adds its own snapshot lines. Faults of a script leave as ScriptError with
 * the line's number, while the number readers only return false and leave the wording to their
 * caller.
 */
#include "hosts/headless/script.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <limits>
#include <system_error>

#include "machine/keys.h"

namespace topiary::script {
namespace {

// A carriage return counts as a blank, so lines ending in CR LF read like those ending in LF.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A cursor over one line: i is the next unread byte, and quoted() and plain() leave it just past
// the word they took.
struct Splitter {
  std::string_view line;
  int number;
  size_t i = 0;

  // The end of the line counts as a blank, so a caller may ask about i + 1 without a bounds check.
  bool blank_at(size_t at) const { return at >= line.size() || blank(line[at]); }
  [[noreturn]] void fail(const std::string& why) const { throw ScriptError(number, why); }

  // Entered with i on the opening quote. After the closing one only a blank, a '#' or the line's
  // end may follow, so "a"b is refused.
  Word quoted() {
    Word w{{}, true};
    for (++i;; ++i) {
      if (i >= line.size()) fail("unterminated quote");
      if (line[i] == '"') break;
      if (line[i] == '\\') {
        if (i + 1 >= line.size() || (line[i + 1] != '"' && line[i + 1] != '\\'))
          fail("unknown escape in quotes (only \\\" and \\\\)");
        // Step onto the escaped character, so that the append below takes it and an escaped quote
        // does not end the text.
        ++i;
      }
      w.text += line[i];
    }
    ++i;
    if (!blank_at(i) && line[i] != '#') fail("text after the closing quote");
    return w;
  }

  // A '#' ends the word even without a blank before it: left#x gives the word left and then a
  // comment.
  Word plain() {
    Word w;
    while (!blank_at(i) && line[i] != '#' && line[i] != '"') w.text += line[i++];
    if (i < line.size() && line[i] == '"') fail("quote inside a word");
    return w;
  }

  std::vector<Word> words() {
    std::vector<Word> out;
    while (i < line.size()) {
      if (blank(line[i])) {
        ++i;
        continue;
      }
      if (line[i] == '#' || line[i] == '"') {
        // The keys named '#' and '"' are words of their own; any other '#'
        // starts a comment and any other '"' a quoted text.
        bool key_name = !out.empty() && !out.back().quoted && out.back().text == "key" && blank_at(i + 1);
        // The mark must stand alone to be a key name: in "key #x" the '#' starts a comment.
        if (key_name) {
          out.push_back(Word{std::string(1, line[i]), false});
          ++i;
          continue;
        }
        if (line[i] == '#') break;
      }
      // Blanks and comments are dealt with above, so either call consumes at least one byte and
      // the loop ends.
      out.push_back(line[i] == '"' ? quoted() : plain());
    }
    return out;
  }
};

// The length of the UTF-8 character starting at `at`, 0 when the bytes
// there are not one.
size_t utf8_length(std::string_view text, size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  // The lead byte gives the length. Continuation bytes, C0, C1 and everything above F4 cannot
  // start a character and give 0.
  size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (n == 0 || at + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
  const auto b1 = static_cast<unsigned char>(text[at + 1]);
  if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) || (b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 >= 0x90))
    return 0;  // overlong, a surrogate, or beyond U+10FFFF
  return n;
}

}  // namespace

std::string shown(std::string_view word) {
  std::string out;
  size_t i = 0;
  // The bound is tested before each piece, so an escape begun at 59 bytes still goes in whole and
  // makes 63.
  while (i < word.size() && out.size() < kShownBytes) {
    const auto b = static_cast<unsigned char>(word[i]);
    if (b >= 0x20 && b < 0x7F) {
      out += word[i++];
      continue;
    }
    const size_t n = b >= 0x80 ? utf8_length(word, i) : 0;
    if (n > 0 && out.size() + n <= kShownBytes) {
      out.append(word.substr(i, n));
      i += n;
      continue;
    }
    if (n > 0) break;  // a whole character does not fit
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", b);
    out += hex;
    ++i;
  }
  if (i < word.size()) out += "... (" + std::to_string(word.size()) + " bytes)";
  return out;
}

// The bounds are checked after every piece, so an oversized file is refused without being read to
// its end. On a false result or an exception, text may already hold part of the file.
bool read_file(const std::string& path, std::string& text) {
  std::error_code error;
  // Some systems let a directory be opened like a file and fail only at the first read.
  if (std::filesystem::is_directory(path, error)) return false;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  text.clear();
  int line = 1;
  size_t line_start = 0;
  char piece[65536];
  for (;;) {
    const size_t got = std::fread(piece, 1, sizeof piece, file.get());
    if (got == 0) break;
    for (size_t k = 0; k < got; ++k)
      if (piece[k] == '\n') {
        ++line;
        // text does not hold this piece yet, so its size is the piece's offset in the file: after
        // 65536 bytes, a newline at k = 9 starts the next line at 65546.
        line_start = text.size() + k + 1;
      }
    text.append(piece, got);
    if (text.size() - line_start > kMaxLineBytes)
      throw ScriptError(line, "longer than " + std::to_string(kMaxLineBytes) + " bytes: not a script line");
    if (text.size() > kMaxScriptBytes)
      throw ScriptError(line, "the script is longer than " + std::to_string(kMaxScriptBytes) + " bytes, more than any run needs");
  }
  // fread gives 0 at the end of the file and on an error alike; ferror tells them apart.
  return !std::ferror(file.get());
}

// Blank lines are counted though left out, so the numbers in messages match the file's own lines.
std::vector<Line> split(std::string_view text) {
  std::vector<Line> lines;
  int number = 0;
  while (!text.empty()) {
    ++number;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // On a last line without a newline, end + 1 would wrap to 0, remove nothing and loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    Line l{number, Splitter{line, number}.words()};
    if (!l.words.empty()) lines.push_back(std::move(l));
  }
  return lines;
}

bool read_integer(std::string_view word, long long& out) {
  std::string_view digits = word.substr(!word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0);
  if (digits.empty()) return false;
  // from_chars stops at the first character it cannot use and still reports success, so 12x would
  // read as 12 without this check.
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  // from_chars reads a '-' but not a '+'.
  const char* first = word[0] == '+' ? digits.data() : word.data();
  auto [end, ec] = std::from_chars(first, word.data() + word.size(), out);
  // Only a value out of range fails here, and out then keeps what it held.
  return ec == std::errc();
}

bool read_number(std::string_view word, double& out) {
  size_t start = !word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0;
  size_t digits = 0, points = 0;
  // This screening shuts out forms that from_chars or strtod would accept, such as 1e5, inf and
  // nan.
  for (size_t j = start; j < word.size(); ++j) {
    if (word[j] >= '0' && word[j] <= '9') ++digits;
    else if (word[j] == '.') ++points;
    else return false;
  }
  // Digits may stand on either side of the point, so .5 and 2. pass. An empty word stops here,
  // before word[0] is read.
  if (digits == 0 || points > 1) return false;
  // from_chars, unlike strtod, ignores the locale's decimal point.
  std::string_view body = word.substr(word[0] == '+' ? 1 : 0);
#if defined(__EMSCRIPTEN__)
  // The browser build's C++ library has no floating-point from_chars; its C
  // library knows only the "C" locale, so strtod reads alike there.
  const std::string copy(body);
  char* stop = nullptr;
  // strtod sets errno on a range error but never clears it, so an old value would be mistaken for
  // a new fault.
  errno = 0;
  out = std::strtod(copy.c_str(), &stop);
  const std::errc ec = errno == ERANGE ? std::errc::result_out_of_range : std::errc();
  // Carries the stop in the copy over to the same offset in body, for the shared check at the end.
  const char* end = body.data() + (stop - copy.c_str());
#else
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), out);
#endif
  if (ec == std::errc::result_out_of_range) {
    // A tiny magnitude reads as zero, a huge one as an infinity.
    bool huge = false;
    // A nonzero digit before the point means huge: 1 and 400 zeros give infinity, while 0. with
    // 400 zeros and then a 1 gives zero.
    for (char c : word.substr(start)) {
      if (c == '.') break;
      if (c != '0') {
        huge = true;
        break;
      }
    }
    out = huge ? std::numeric_limits<double>::infinity() : 0.0;
    if (word[0] == '-') out = -out;
    return true;
  }
  return ec == std::errc() && end == body.data() + body.size();
}

// split() leaves out lines without words, so its lines have a word 0; a Line built empty makes
// at() throw.
uint64_t read_time(const Line& line) {
  const Word& w = line.words.at(0);
  long long at = 0;
  if (w.quoted || !read_integer(w.text, at) || at < 0)
    throw ScriptError(line.number, "bad time '" + shown(w.text) + "'");
  return static_cast<uint64_t>(at);
}

// Equal times pass, so several events may share a millisecond. previous changes only once the time
// is accepted.
uint64_t read_next_time(const Line& line, uint64_t& previous) {
  const uint64_t at = read_time(line);
  if (at < previous)
    throw ScriptError(line.number, "time " + std::to_string(at) + " is before the previous line's " +
                                       std::to_string(previous) + " (a script runs in time order)");
  previous = at;
  return at;
}

InputEvent read_event(const Line& line) {
  const std::vector<Word>& w = line.words;
  // Returns the exception instead of throwing it, so that each use reads as a throw and visibly
  // ends the path.
  auto fail = [&](const std::string& why) -> ScriptError { return ScriptError(line.number, why); };
  if (w.size() < 2) throw fail("missing event");
  for (size_t k = 1; k < w.size(); ++k)
    if (w[k].quoted) throw fail("unexpected text \"" + shown(w[k].text) + "\"");
  const std::string& kind = w[1].text;
  // n counts the words after the time and the kind: move takes 2, so exactly 4 words pass. It must
  // run before w[2] or w[3] is read.
  auto takes = [&](size_t n, const char* form) {
    if (w.size() < n + 2) throw fail(shown(kind) + " takes " + form);
    if (w.size() > n + 2) {
      std::string rest;
      for (size_t k = n + 2; k < w.size(); ++k) rest += (rest.empty() ? "" : " ") + w[k].text;
      throw fail("words left over after the " + shown(kind) + " event: '" + shown(rest) + "'");
    }
  };
  InputEvent e;
  if (kind == "key") {
    takes(1, "a key name");
    auto entries = key_entries(w[2].text);
    if (!entries) throw fail("unknown key '" + shown(w[2].text) + "'");
    e.kind = InputEvent::Keys;
    e.entries = *entries;
  } else if (kind == "move") {
    takes(2, "X and Y");
    long long x = 0, y = 0;
    constexpr long long kFar = 1 << 30;  // any pixel off the window
    if (!read_integer(w[2].text, x) || !read_integer(w[3].text, y) || x < -kFar || x > kFar || y < -kFar || y > kFar)
      throw fail("bad position '" + shown(w[2].text) + " " + shown(w[3].text) + "'");
    e.kind = InputEvent::Move;
    // The range check above keeps both values within an int, so the casts lose nothing.
    e.x = static_cast<int>(x);
    e.row = static_cast<int>(y);
  } else if (kind == "down" || kind == "up") {
    takes(1, "left or right");
    if (w[2].text != "left" && w[2].text != "right") throw fail("no button '" + shown(w[2].text) + "' (left or right)");
    e.kind = kind == "down" ? InputEvent::ButtonDown : InputEvent::ButtonUp;
    e.button = w[2].text == "left" ? 0 : 1;
  } else if (kind == "close") {
    takes(0, "nothing more");
    e.kind = InputEvent::Close;
  } else {
    throw fail("unknown event '" + shown(kind) + "'");
  }
  return e;
}

}  // namespace topiary::script

namespace topiary {

std::vector<ReplayStep> read_replay_script(std::string_view text) {
  std::vector<ReplayStep> steps;
  uint64_t previous = 0;
  for (const script::Line& line : script::split(text)) {
    ReplayStep s{line.number, script::read_next_time(line, previous), ReplayStep::event, {}, {}};
    // A missing or quoted second word leaves this empty, and read_event then words the fault.
    const std::string what = line.words.size() > 1 && !line.words[1].quoted ? line.words[1].text : "";
    if (what == "shot" || what == "state") {
      // The file name may be quoted, which lets it hold blanks, but it may not be empty.
      if (line.words.size() != 3 || line.words[2].text.empty())
        throw ScriptError(line.number, line.words.size() > 3 ? "words left over after the " + what + " file name"
                                                             : what + " takes one file name");
      s.kind = what == "shot" ? ReplayStep::shot : ReplayStep::state;
      s.file = line.words[2].text;
    } else {
      s.input = script::read_event(line);
    }
    steps.push_back(std::move(s));
  }
  return steps;
}

}  // namespace topiary
