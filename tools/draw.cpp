// topiary-draw SCRIPT --out FILE.png [--dump FILE.json]
//
// Runs the layer's drawing and text operations, one a line, on the headless
// backend from its initial state and saves the screen image (and, if asked,
// the text layer as JSON). A quick way to look at what a sequence of calls
// draws without starting the game.
//
// Script lines: an operation's name, then its arguments in the layer's order.
//   clear_screen all|text_only
//   set_cursor C R
//   set_text_colour N
//   print_text "TEXT" new_line|none
//   print_formatted "PICTURE" V1 V2 ...
//   fill_box X1 Y1 X2 Y2 C
//   draw_ellipse X Y R C A filled|outline
//   set_palette_rgb N R G B
//   set_palette_code N C
// Numbers are decimal and may have a fraction. Coordinates, radius and aspect
// are passed as floats; colours, cursor positions, palette levels and codes go
// through to_whole32 as the game converts them (2.5 becomes 3). Texts are
// UTF-8 in double quotes, converted to code page 932 (a character it lacks
// becomes '?'); inside them \" is a double quote and \\ a backslash, any
// other backslash is an error. '#' outside quotes starts a comment; blank
// lines are ignored.
//
// The whole script is read before anything runs, so a malformed line saves
// nothing. Exit status: 0 done; 1 unreadable script, missing font or
// unwritable output; 2 bad usage or a malformed line; 3 a run-time error,
// which stops the script at its line after the usual report on the text
// layer (no key is waited for) and still saves the picture and the dump.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/snapshot.h"
#include "inspect/state_dump.h"
#include "machine/codepage.h"
#include "machine/convert.h"
#include "machine/errors.h"
#include "machine/font.h"
#include "hosts/headless/headless.h"
#include "machine/layer.h"
#include "hosts/headless/script.h"

using namespace topiary;

namespace {

// ------------------------------------------------------------ operations

enum class Kind { number, text, choice, numbers };  // numbers: any count, last only

struct Param {
  Kind kind;
  std::vector<std::string_view> words = {};  // Kind::choice
};

struct Value {
  double number = 0;
  std::string text;  // code page 932
  int choice = 0;    // index into Param::words
  std::vector<double> numbers;
};
using Args = std::vector<Value>;

struct Operation {
  std::string_view name;
  std::vector<Param> params;
  void (*run)(Layer&, const Args&);
};

const Param kNumber{Kind::number}, kText{Kind::text}, kNumbers{Kind::numbers};
Param choice(std::string_view a, std::string_view b) { return {Kind::choice, {a, b}}; }

int whole(const Value& v) { return to_whole32(v.number); }
float single(const Value& v) { return static_cast<float>(v.number); }

const std::vector<Operation>& operations() {
  static const std::vector<Operation> table = {
      {"clear_screen", {choice("all", "text_only")},
       [](Layer& l, const Args& a) { l.clear_screen(a[0].choice == 0 ? ClearMode::all : ClearMode::text_only); }},
      {"set_cursor", {kNumber, kNumber}, [](Layer& l, const Args& a) { l.set_cursor(whole(a[0]), whole(a[1])); }},
      {"set_text_colour", {kNumber}, [](Layer& l, const Args& a) { l.set_text_colour(whole(a[0])); }},
      {"print_text", {kText, choice("new_line", "none")},
       [](Layer& l, const Args& a) { l.print_text(a[0].text, a[1].choice == 0 ? Ending::new_line : Ending::none); }},
      {"print_formatted", {kText, kNumbers},
       [](Layer& l, const Args& a) { l.print_formatted(a[0].text, a[1].numbers); }},
      {"fill_box", {kNumber, kNumber, kNumber, kNumber, kNumber},
       [](Layer& l, const Args& a) { l.fill_box(single(a[0]), single(a[1]), single(a[2]), single(a[3]), whole(a[4])); }},
      {"draw_ellipse", {kNumber, kNumber, kNumber, kNumber, kNumber, choice("filled", "outline")},
       [](Layer& l, const Args& a) {
         l.draw_ellipse(single(a[0]), single(a[1]), single(a[2]), whole(a[3]), single(a[4]), a[5].choice == 0);
       }},
      {"set_palette_rgb", {kNumber, kNumber, kNumber, kNumber},
       [](Layer& l, const Args& a) { l.set_palette_rgb(whole(a[0]), whole(a[1]), whole(a[2]), whole(a[3])); }},
      {"set_palette_code", {kNumber, kNumber},
       [](Layer& l, const Args& a) { l.set_palette_code(whole(a[0]), whole(a[1])); }},
  };
  return table;
}

// ------------------------------------------------------------ parsing

// Lines, words, quotes, comments and numbers are read as in every script of
// the game's tools (hosts/headless/script.h); what is left here is the operations.
using script::Word;

struct Command {
  int line;
  const Operation* operation;
  Args args;
};

Value read_argument(const Param& param, const Word& word, int line) {
  auto fail = [line](const std::string& why) { return ScriptError(line, why); };
  Value v;
  if (param.kind == Kind::text) {
    if (!word.quoted) throw fail("expected a text in double quotes, got '" + word.text + "'");
    v.text = to_cp932(word.text);
    return v;
  }
  if (word.quoted) throw fail("unexpected text \"" + word.text + "\"");
  if (param.kind == Kind::choice) {
    for (size_t k = 0; k < param.words.size(); ++k)
      if (word.text == param.words[k]) {
        v.choice = static_cast<int>(k);
        return v;
      }
    throw fail("expected " + std::string(param.words[0]) + " or " + std::string(param.words[1]) + ", got '" +
               word.text + "'");
  }
  if (!script::read_number(word.text, v.number)) throw fail("not a number: '" + word.text + "'");
  return v;
}

Command read_command(const script::Line& line) {
  const std::vector<Word>& words = line.words;
  const Operation* op = nullptr;
  for (const Operation& o : operations())
    if (!words[0].quoted && words[0].text == o.name) op = &o;
  if (!op) throw ScriptError(line.number, "unknown operation '" + words[0].text + "'");

  Command command{line.number, op, {}};
  size_t given = words.size() - 1;
  bool variadic = !op->params.empty() && op->params.back().kind == Kind::numbers;
  size_t fixed = op->params.size() - (variadic ? 1 : 0);
  if (given < fixed || (!variadic && given > fixed))
    throw ScriptError(line.number, std::string(op->name) + " takes " + std::to_string(fixed) +
                                       (variadic ? " or more" : "") + " arguments, got " + std::to_string(given));
  for (size_t k = 0; k < fixed; ++k) command.args.push_back(read_argument(op->params[k], words[k + 1], line.number));
  if (variadic) {
    Value rest;
    for (size_t k = fixed + 1; k < words.size(); ++k)
      rest.numbers.push_back(read_argument(kNumber, words[k], line.number).number);
    command.args.push_back(std::move(rest));
  }
  return command;
}

std::vector<Command> read_script(std::string_view text) {
  std::vector<Command> commands;
  for (const script::Line& line : script::split(text)) commands.push_back(read_command(line));
  return commands;
}

// ------------------------------------------------------------ running

constexpr int kDone = 0, kCannot = 1, kUsage = 2, kRunTimeError = 3;

void usage(std::ostream& out) { out << "usage: topiary-draw SCRIPT --out FILE.png [--dump FILE.json]\n"; }

struct Options {
  std::string script, out, dump;
};

bool read_options(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if ((a == "--out" || a == "--dump") && i + 1 < argc) (a == "--out" ? o.out : o.dump) = argv[++i];
    else if (!a.empty() && a[0] != '-' && o.script.empty()) o.script = a;
    else return false;
  }
  return !o.script.empty() && !o.out.empty();
}

// Saves the picture and the dump; false (with a message) when one fails.
bool save(const Screen& screen, const Options& o) {
  try {
    save_png(screen, o.out);
  } catch (const std::exception& e) {
    std::cerr << "topiary-draw: " << e.what() << "\n";
    return false;
  }
  if (o.dump.empty()) return true;
  std::ofstream file(o.dump);
  file << dump_lines(dump_text_layer(screen));
  if (!file.flush()) {
    std::cerr << "topiary-draw: cannot write " << o.dump << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    usage(std::cout);
    return kDone;
  }
  if (!read_options(argc, argv, options)) {
    usage(std::cerr);
    return kUsage;
  }

  std::ifstream file(options.script, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  if (!file || file.bad()) {
    std::cerr << "topiary-draw: cannot read " << options.script << "\n";
    return kCannot;
  }
  std::vector<Command> commands;
  try {
    commands = read_script(text.str());
  } catch (const ScriptError& f) {
    std::cerr << options.script << ":" << f.line << ": " << f.reason << "\n";
    return kUsage;
  }

  try {
    HeadlessBackend backend;
    NoSoundOut silence;
    Layer layer(backend, silence);
    int status = kDone;
    for (const Command& c : commands) {
      try {
        c.operation->run(layer, c.args);
      } catch (const RuntimeError& e) {
        layer.report_error(e, /*wait_for_key=*/false);
        std::cerr << options.script << ":" << c.line << ": run-time error " << e.number << " in " << e.place << "\n";
        status = kRunTimeError;
        break;
      }
    }
    if (!save(layer.screen, options)) return kCannot;
    return status;
  } catch (const FontMissing& e) {
    std::cerr << "topiary-draw: " << e.what() << "\n";
    return kCannot;
  }
}
