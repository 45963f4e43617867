/*
 * Runs the program on a Layer of its own, whose backend and sound stand before the window's and
 * either record their answers or play a journal back. Results the program announces go on to the
 * window's layer, and a ProgramEnd counts as a normal end with status 0. load_journal() checks a
 * file and fills the Journal that show_session() takes.
 */
#include "hosts/journal/session.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>

#include "machine/errors.h"
#include "hosts/journal/cursor.h"
#include "hosts/journal/player.h"
#include "hosts/journal/recorder.h"
#include "hosts/journal/writer.h"
#include "machine/layer.h"

namespace topiary::journal {

int record_session(Layer& window, const std::string& path, std::string_view program_version,
                   const std::function<int(Layer&)>& program) {
  Header header;
  header.program = std::string(program_version);
  header.wall_ms = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
  // The writer stores clock readings as steps, the first counted from here: origin 1000 and a
  // first reading of 1003 give step 3.
  header.clock_origin = window.backend().clock();
  std::unique_ptr<Writer> writer;
  try {
    writer = std::make_unique<Writer>(path, header);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "topiary-run: %s\n", e.what());
    return 1;
  }
  // The recording backend and sound keep references to the writer, so it is declared before them
  // and destroyed after.
  RecordingBackend backend(window.backend(), *writer);
  RecordingSound sound(window.sound(), *writer);
  Layer layer(backend, sound);
  layer.on_result([&window](const std::string& text) { window.announce_result(text); });
  int status = 0;
  try {
    status = program(layer);
  } catch (const ProgramEnd&) {
    status = 0;
  }
  // Anything else escaping the program leaves the journal without its end,
  // as a crash does: it replays up to there.
  writer->end(status);
  return status;
}

std::string cut_notice(const std::string& path, Cursor& cursor) {
  std::string line = path + ": the journal ends at byte " + std::to_string(cursor.position()) + ", " +
                     std::to_string(cursor.session_ms()) + " ms into the session, before the session ended: replayed up to there";
  if (const uint64_t unchecked = cursor.journal().unchecked)
    line += " (the " + std::to_string(unchecked) + " bytes after it, a block cut short, are not replayed: no CRC checks them)";
  return line;
}

int show_session(Layer& window, const Journal& journal, const std::string& path,
                 const std::function<int(Layer&)>& program) {
  PlaybackBackend backend(journal, window.backend());
  PlaybackSound sound(backend, window.sound());
  Layer layer(backend, sound);
  layer.on_result([&window](const std::string& text) { window.announce_result(text); });
  int status = 0;
  try {
    try {
      status = program(layer);
    } catch (const ProgramEnd&) {
      status = 0;
    }
    // A viewer who leaves early has not reached the journal's end, so finish() is passed over,
    // unless the cursor already holds a failure.
    if (backend.ended_by_viewer() && backend.cursor().failure().empty()) return 0;
    // Outside the inner try, so it also runs after a ProgramEnd, yet inside the outer one, which
    // reports a JournalMismatch from here as from play.
    backend.cursor().finish(status);
  } catch (const JournalMismatch& e) {
    std::fprintf(stderr, "topiary-run: %s: %s\n", path.c_str(), e.what());
    return 2;
  }
  if (backend.cursor().ran_out()) std::fprintf(stderr, "topiary-run: %s\n", cut_notice(path, backend.cursor()).c_str());
  return 0;
}

int load_journal(const std::string& path, std::string_view program_version, const char* who, Journal& out) {
  // Takes the path by value: the journal opens its file again for each replay, when the caller's
  // string may be gone.
  auto open = [path]() -> std::unique_ptr<ByteSource> {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot read the journal " + path + ": " + std::strerror(errno));
    return std::make_unique<FileSource>(file, path);
  };
  std::error_code error;
  try {
    // fopen() can open a folder for reading on Linux, so one is refused here. With the error_code
    // form a missing path just gives false, and the open then reports why.
    if (std::filesystem::is_directory(path, error)) throw std::runtime_error("cannot read the journal " + path + ": a folder");
    out = check_journal(open, program_version);
  } catch (const JournalError& e) {
    // The path is added here; the messages thrown above already carry it.
    std::fprintf(stderr, "%s: %s: %s\n", who, path.c_str(), e.what());
    return 2;
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "%s: %s\n", who, e.what());
    return 1;
  }
  return 0;
}

}  // namespace topiary::journal
