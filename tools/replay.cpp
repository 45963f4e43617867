// topiary-replay: the whole program, from start-up on, on the headless
// backend, fed from an event script; it can save the screen and dump the
// game's state at chosen virtual times. Same script, options and build give
// byte-identical pictures and dumps.
//
// With --journal FILE the answers come from a session recorded in the
// window (topiary-run --record) instead: the game takes the path it took
// there, and T is ms into that session. The script then holds only shot and
// state lines.
//
// Script lines, one a line, T in virtual ms since the start, '#' comments:
//   T key NAME | T move X Y | T down left|right | T up left|right | T close
//   T shot FILE.png     the screen image
//   T state FILE.json   the game's state (inspect/state_dump.h)
// Each happens at the first pump at or after T. FILE is a word or a text in
// double quotes, relative to the current directory.
//
// Exit status: 0 the program ended (End, close, or --until, or a journal cut
// short ran out); 1 a file could not be read or written, or no font; 2 a bad
// option or script line, or a journal that does not fit; 3 the program ended
// with a run-time error report.
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/snapshot.h"
#include "inspect/state_dump.h"
#include "machine/font.h"
#include "hosts/headless/headless.h"
#include "hosts/headless/sound_capture.h"
#include "hosts/journal/recorder.h"
#include "hosts/journal/replayer.h"
#include "hosts/journal/session.h"
#include "machine/layer.h"
#include "hosts/headless/script.h"
#include "runner/journal_runner.h"
#include "runner/script_runner.h"
#include "shell/program.h"
#include "state/state.h"

using namespace topiary;

namespace {

constexpr int kDone = 0, kCannot = 1, kUsage = 2;

constexpr const char* kHelp =
    "usage: topiary-replay [--script FILE] [--until MS] [--start-clock N] [--time HH:MM:SS] [--no-midi]\n"
    "                      [--final-shot PNG] [--final-state JSON] [--record FILE]\n"
    "       topiary-replay --journal FILE [--script FILE] [--until MS] [--final-shot PNG] [--final-state JSON]\n"
    "Runs the whole program headless on a virtual clock, or as a recorded session went.\n"
    "From a clone of the project: ./play replay [OPTION...] (and ./play [OPTION...] for topiary-run).\n"
    "  --journal FILE     answer the game from a session recorded by topiary-run --record\n"
    "  --script FILE      timed input events and snapshots, one a line (none: no input);\n"
    "                     with --journal only shot and state lines, T in ms into the session\n"
    "  --until MS         end the run at this virtual time, as a closed window would (default 600000)\n"
    "  --final-shot PNG   the screen image when the run ends\n"
    "  --final-state JSON the game's state when the run ends\n"
    "  --record FILE      keep the run's answers in a journal, as topiary-run --record does\n"
    "  --start-clock N    the millisecond clock at the start, 0..4294967295 (default 0)\n"
    "  --time HH:MM:SS    the time of day at the start (default 12:00:00)\n"
    "  --no-midi          no MIDI output device (by default one records every message)\n"
    "  --help             this text\n"
    "Script lines: T key NAME | T move X Y | T down left|right | T up left|right | T close\n"
    "              T shot FILE.png | T state FILE.json\n";

struct Options {
  bool help = false;
  std::string script, journal, final_shot, final_state, record;
  bool until = false, start_options = false;
  HeadlessOptions headless;
  bool midi = true;
};

struct BadOption {
  std::string message;
};

bool whole(std::string_view text, unsigned long long max, unsigned long long& out) {
  long long v = 0;
  if (!script::read_integer(text, v) || v < 0 || text[0] == '+') return false;
  out = static_cast<unsigned long long>(v);
  return out <= max;
}

TimeOfDay read_time_of_day(std::string_view text) {
  auto two = [&](size_t at, int max) {
    unsigned long long v = 0;
    if (!whole(text.substr(at, 2), static_cast<unsigned long long>(max), v)) throw BadOption{};
    return static_cast<int>(v);
  };
  try {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') throw BadOption{};
    return {two(0, 23), two(3, 59), two(6, 59)};
  } catch (const BadOption&) {
    throw BadOption{"--time takes HH:MM:SS, from 00:00:00 to 23:59:59, not '" + std::string(text) + "'"};
  }
}

Options read_options(int argc, char** argv) {
  Options o;
  std::vector<std::string_view> seen;
  for (int i = 1; i < argc; ++i) {
    std::string_view option = argv[i];
    for (std::string_view s : seen)
      if (s == option) throw BadOption{std::string(option) + " is given twice"};
    seen.push_back(option);
    if (option == "--help" || option == "-h") {
      o.help = true;
      continue;
    }
    if (option == "--no-midi") {
      o.midi = false;
      continue;
    }
    if (option != "--script" && option != "--until" && option != "--start-clock" && option != "--time" &&
        option != "--journal" && option != "--final-shot" && option != "--final-state" && option != "--record")
      throw BadOption{"unknown option '" + std::string(option) + "'"};
    if (i + 1 >= argc) throw BadOption{std::string(option) + " takes a value"};
    std::string_view value = argv[++i];
    unsigned long long n = 0;
    if (option == "--script" || option == "--journal" || option == "--final-shot" || option == "--final-state" ||
        option == "--record") {
      if (value.empty()) throw BadOption{std::string(option) + " takes a file name"};
      (option == "--script"        ? o.script
       : option == "--journal"     ? o.journal
       : option == "--final-shot"  ? o.final_shot
       : option == "--final-state" ? o.final_state
                                   : o.record) = value;
    } else if (option == "--until") {
      o.until = true;
      if (!whole(value, ~0ull >> 1, n))
        throw BadOption{"--until takes a whole number of milliseconds, not '" + std::string(value) + "'"};
      o.headless.end_ms = n;
    } else if (option == "--start-clock") {
      if (!whole(value, 0xFFFFFFFFull, n))
        throw BadOption{"--start-clock takes a whole number 0..4294967295, not '" + std::string(value) + "'"};
      o.headless.clock_start = static_cast<uint32_t>(n);
      o.start_options = true;
    } else {
      o.headless.start_time = read_time_of_day(value);
      o.start_options = true;
    }
  }
  // The journal holds the clock, the time of day and the MIDI devices.
  if (!o.journal.empty() && !o.record.empty()) throw BadOption{"--record does not go with --journal"};
  if (!o.journal.empty() && (o.start_options || !o.midi))
    throw BadOption{"--start-clock, --time and --no-midi do not go with --journal: the journal holds what they set"};
  return o;
}

using Step = ReplayStep;

void write_text(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();  // a full disk may tell only here
  if (!file) throw std::runtime_error("cannot write " + path);
}

// The picture and the dump at the end of the run; the failure, if any.
template <typename DumpState>
std::string save_final(const Options& options, const Screen& screen, DumpState dump) {
  try {
    if (!options.final_shot.empty()) save_png(screen, options.final_shot);
    if (!options.final_state.empty()) write_text(options.final_state, dump_lines(dump()));
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

int replay(const Options& options, const std::vector<Step>& steps) {
  ScriptRunner runner(options.headless, options.midi ? 1 : 0);
  HeadlessBackend& backend = runner.backend;
  // --record: the headless run's answers kept as a window session's are.
  std::unique_ptr<journal::Writer> writer;
  std::unique_ptr<journal::RecordingBackend> recording;
  std::unique_ptr<journal::RecordingSound> recording_sound;
  if (!options.record.empty()) {
    journal::Header header;
    header.program = kProgramVersion;
    header.clock_origin = backend.clock();
    writer = std::make_unique<journal::Writer>(options.record, header);  // throws when it cannot
    // The run goes on, for its pictures and dumps, but ends as a failure.
    writer->tell_failure_as("topiary-replay", "recording stopped, the run goes on and ends with status 1");
    recording = std::make_unique<journal::RecordingBackend>(backend, *writer, false);
    recording_sound = std::make_unique<journal::RecordingSound>(runner.sound, *writer);
  }

  // A snapshot that cannot be written ends the run at once: its pictures
  // and dumps would be missing anyway.
  std::string failure;
  runner.load(steps, [&](const Step& step, Game& g) {
    try {
      if (step.kind == Step::shot) save_png(g.io.screen, step.file);
      else write_text(step.file, dump_lines(dump_state(g, backend, runner.sound)));
    } catch (const std::exception& e) {
      if (failure.empty()) failure = e.what();
      backend.end_now();
    }
  });

  int status = runner.run(recording.get(), recording_sound.get());  // throws FontMissing
  bool recorded = true;
  if (writer) {
    writer->end(status);
    recorded = writer->close();  // a failure has been told
  }
  Game& g = *runner.game();
  if (failure.empty())
    failure = save_final(options, g.io.screen, [&] { return dump_state(g, backend, runner.sound); });
  if (!failure.empty()) {
    std::cerr << "topiary-replay: " << failure << "\n";
    return kCannot;
  }
  if (!recorded) return kCannot;
  for (const Runner::Missed& m : runner.not_reached())
    std::cerr << options.script << ":" << m.line << ": not reached: the run ended at " << backend.elapsed() << " ms\n";
  return status;
}

// A session recorded in the window, replayed: the same steps, answered from
// the journal.
int replay_journal(const Options& options, const std::vector<Step>& steps) {
  journal::Journal recorded;
  if (int status = journal::load_journal(options.journal, kProgramVersion, "topiary-replay", recorded)) return status;
  for (const Step& s : steps)
    if (s.kind == Step::event) {
      std::cerr << options.script << ":" << s.line << ": a journal holds the input; the script takes only shot and state lines\n";
      return kUsage;
    }
  JournalRunner runner(recorded, options.until ? options.headless.end_ms : UINT64_MAX);
  journal::ReplayBackend& backend = runner.backend;
  auto state = [&](const Game& g) {
    return dump_state(g, backend.cursor().last_reading(), runner.sound.beeps, runner.sound.messages);
  };

  std::string failure;
  for (const Step& step : steps)
    runner.at(
        step.at,
        [&, step](Game& g) {
          try {
            if (step.kind == Step::shot) save_png(g.io.screen, step.file);
            else write_text(step.file, dump_lines(state(g)));
          } catch (const std::exception& e) {
            if (failure.empty()) failure = e.what();
            backend.stop();
          }
        },
        step.line);

  int status = 0;
  try {
    status = runner.run();  // throws FontMissing
  } catch (const journal::JournalMismatch& e) {
    std::cerr << "topiary-replay: " << options.journal << ": " << e.what() << "\n";
    return kUsage;
  }
  Game& g = *runner.game();
  if (failure.empty()) failure = save_final(options, g.io.screen, [&] { return state(g); });
  if (!failure.empty()) {
    std::cerr << "topiary-replay: " << failure << "\n";
    return kCannot;
  }
  if (backend.cursor().ran_out() && !backend.stopped()) {
    std::cerr << "topiary-replay: " << journal::cut_notice(options.journal, backend.cursor()) << "\n";
    status = kDone;
  }
  if (backend.outran_until()) {
    std::cerr << "topiary-replay: " << options.journal << ": " << backend.pumps() - 1 << " pumps by "
              << backend.session_ms() << " ms into the session, more than a window makes in --until's "
              << options.headless.end_ms << " ms: ended there\n";
    status = kDone;
  }
  for (const Runner::Missed& m : runner.not_reached())
    std::cerr << options.script << ":" << m.line << ": not reached: the run ended at " << backend.session_ms()
              << " ms into the session\n";
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = read_options(argc, argv);
  } catch (const BadOption& bad) {
    std::cerr << "topiary-replay: " << bad.message << " (see topiary-replay --help)\n";
    return kUsage;
  }
  if (options.help) {
    std::cout << kHelp;
    return kDone;
  }

  // Past the file size limit a write fails (EFBIG) and is told as a full
  // disk's is, instead of the signal ending the run.
  std::signal(SIGXFSZ, SIG_IGN);

  std::vector<Step> steps;
  if (!options.script.empty()) {
    std::string text;
    try {
      if (!script::read_file(options.script, text)) {
        std::cerr << "topiary-replay: cannot read " << options.script << "\n";
        return kCannot;
      }
      steps = read_replay_script(text);
    } catch (const ScriptError& e) {
      std::cerr << options.script << ":" << e.line << ": " << e.reason << "\n";
      return kUsage;
    }
  }

  try {
    return options.journal.empty() ? replay(options, steps) : replay_journal(options, steps);
  } catch (const std::exception& e) {  // no font, mostly
    std::cerr << "topiary-replay: " << e.what() << "\n";
    return kCannot;
  }
}
