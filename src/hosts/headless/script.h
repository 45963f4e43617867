// The one reader of the line scripts that drive headless runs and the drawing
// console: lines of words and "quoted texts", '#' comments, numbers, and the
// timed input events. Every fault names its line, so all the tools report
// them alike.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/backend.h"

namespace topiary {

struct ScriptError : std::runtime_error {
  ScriptError(int at_line, const std::string& why)
      : std::runtime_error("line " + std::to_string(at_line) + ": " + why), line(at_line), reason(why) {}
  int line;
  std::string reason;  // the message without its line number
};

namespace script {

struct Word {
  std::string text;     // a quoted text without its quotes and escapes
  bool quoted = false;
};

struct Line {
  int number = 0;  // counted from 1
  std::vector<Word> words;
};

// Splits a script into lines of words. Words are separated by blanks; a text
// in double quotes is one word, in which \" is a double quote and \\ a
// backslash. A '#' outside quotes starts a comment, except as the key name in
// "key #". Blank and comment-only lines are left out. Throws ScriptError.
std::vector<Line> split(std::string_view text);

// A word of a script as a message shows it: cut at kShownBytes bytes of
// what is shown (saying how long it was), control bytes and bytes that are not UTF-8
// escaped as \xNN, so that one bad word makes one short line a terminal
// prints as it is.
inline constexpr size_t kShownBytes = 60;
std::string shown(std::string_view word);

// A script file, read whole within bounds: a line of more than
// kMaxLineBytes or a file of more than kMaxScriptBytes is no script (a
// generated one of an hour's input is well under 1 MiB). False when the
// file cannot be read; throws ScriptError, naming the line reached, when it
// is too long.
inline constexpr size_t kMaxLineBytes = 1u << 20;
inline constexpr size_t kMaxScriptBytes = 4u << 20;
bool read_file(const std::string& path, std::string& text);

// Optional sign and decimal digits. False for anything else or out of range.
bool read_integer(std::string_view word, long long& out);
// Optional sign, digits, optional point and digits: "3", "-0.5", "2.". Too
// many digits give an infinity. False for anything else.
bool read_number(std::string_view word, double& out);

// The leading virtual time of a timed line: whole milliseconds, 0 or more.
uint64_t read_time(const Line& line);  // throws ScriptError
// The same for the next timed line of a script, which runs in time order:
// a time before `previous` (the last line's) is refused. Updates previous.
uint64_t read_next_time(const Line& line, uint64_t& previous);  // throws ScriptError

// The input event after a timed line's time:
//   key NAME | move X Y | down left|right | up left|right | close
// NAME as keys.h names keys; X and the row Y are client-area pixels counted
// from the top left. Throws ScriptError.
InputEvent read_event(const Line& line);

}  // namespace script
// A runner's script: input events, and `T shot FILE` / `T state FILE` lines
// for a snapshot of the picture or of the game state at time T. Read whole,
// in time order, before the run starts. Throws ScriptError.
struct ReplayStep {
  int line;
  uint64_t at;
  enum Kind { event, shot, state } kind;
  InputEvent input;
  std::string file;
};
std::vector<ReplayStep> read_replay_script(std::string_view text);

}  // namespace topiary
