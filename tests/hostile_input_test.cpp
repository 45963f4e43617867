// Journals and scripts from anyone, given to topiary-replay as users give
// them: files that ask for endless work or memory, outputs that cannot be
// written, a file size limit, a damaged cut block and words no terminal
// should see. Each run is a child process whose status, stderr and peak
// memory are looked at.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/journal/format.h"
#include "shell/program.h"

namespace {

namespace fs = std::filesystem;
using namespace topiary;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

const std::string kTool = TOPIARY_TOOLS_DIR "/topiary-replay";

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Outcome {
  int status = -1;  // the exit status; -1 when a signal ended it
  int signal = 0;
  std::string err;
  long peak_kb = 0;  // the child's largest resident set
};

int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// A header of this build's journals, then one block around each payload.
std::string journal_of(const std::vector<std::string>& payloads) {
  journal::Header header;
  header.program = kProgramVersion;
  std::string bytes = journal::header_bytes(header);
  for (const std::string& p : payloads) {
    const auto length = static_cast<uint32_t>(p.size());
    journal::put_u32(bytes, length);
    journal::put_u32(bytes, ~length);
    journal::put_u32(bytes, journal::crc32(reinterpret_cast<const uint8_t*>(p.data()), p.size()));
    bytes += p;
  }
  return bytes;
}

// The start every session's journal has: one MIDI device, opened.
const std::string kStart = "\x05\x01\x06\x01";

// `record` repeated to fill a block of `size` bytes at most.
std::string filled(const std::string& record, size_t size) {
  std::string out;
  while (out.size() + record.size() <= size) out += record;
  return out;
}

class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kTool)) << kTool << " is not built";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("topiary-hostile-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path path(const std::string& name) const { return dir_ / name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  // Runs topiary-replay with `args` in the test's folder. `file_size`: a
  // limit on the size of the files it writes (0: none).
  Outcome run(const std::vector<std::string>& args, rlim_t file_size = 0) const {
    // Standard error through a pipe: the file size limit would cut a file.
    int err[2];
    if (::pipe(err) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
      if (::chdir(dir_.c_str()) != 0) ::_exit(126);
      const int null = ::open("/dev/null", O_WRONLY);
      if (null < 0) ::_exit(126);
      ::dup2(null, 1);
      ::dup2(err[1], 2);
      ::close(err[0]);
      ::close(err[1]);
      ::signal(SIGXFSZ, SIG_DFL);
      if (file_size > 0) {
        rlimit limit{file_size, file_size};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      // Whatever the tool does wrong must not take the machine with it.
      // (AddressSanitizer reserves far more address space than it uses.)
      if (!kAddressSanitizer) {
        rlimit memory{rlim_t{6} << 30, rlim_t{6} << 30};
        ::setrlimit(RLIMIT_AS, &memory);
      }
      std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(kTool.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(err[1]);
    Outcome o;
    int raw = 0;
    rusage usage{};
    // A run that never ends is a failure; the bound only keeps the suite
    // from hanging on it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (bool open = true; open;) {
      pollfd p{err[0], POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) {
        char piece[4096];
        const ssize_t n = ::read(err[0], piece, sizeof piece);
        if (n > 0) o.err.append(piece, static_cast<size_t>(n));
        else open = false;  // every writer has gone: the child has ended
      }
      if (open && std::chrono::steady_clock::now() > give_up) {
        ::kill(child, SIGKILL);
        ADD_FAILURE() << "topiary-replay did not end within 5 minutes";
        break;
      }
    }
    ::close(err[0]);
    ::wait4(child, &raw, 0, &usage);
    if (WIFEXITED(raw)) o.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) o.signal = WTERMSIG(raw);
    o.peak_kb = usage.ru_maxrss;
    return o;
  }

  fs::path dir_;
};

}  // namespace

// Records that ask for more pumps or more session time than a day of play
// comes near: refused at once, in one line, with status 2, before the game
// is answered from them. And a journal whose clock stands still does not
// outrun --until.
TEST_F(Hostile, JournalsAskingForEndlessWorkAreRefusedAtOnce) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  const std::string ticks = "\x1f\x80\x80\x80\x80\x01";  // 2^28 ticks, the first 15 ms on
  const std::string pumps = "\x01\x80\x80\x80\x80\x01";  // 2^28 empty pumps
  const std::string long_step = "\x03\xff\xff\xff\xff\x0f";  // a clock reading 49 days on
  const Case cases[] = {
      {"4 MiB of tick runs", journal_of({kStart, filled(ticks, journal::kMaxBlock)}), "pumps"},
      {"4 MiB of pump runs", journal_of({kStart, filled(pumps, journal::kMaxBlock)}), "pumps"},
      {"a clock seven weeks on", journal_of({kStart + long_step}), "of session time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("hostile.journal", c.bytes);
    Outcome o = run({"--journal", "hostile.journal", "--until", "1000"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(lines(o.err), 1) << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("limit"), std::string::npos) << o.err;
  }
  // Within the limits, but the clock never moves: --until still ends it,
  // after as many pumps as a window could make in that time, and says so.
  write("still.journal", journal_of({kStart + ticks}));
  Outcome still = run({"--journal", "still.journal", "--until", "100"});
  EXPECT_EQ(still.status, 0);
  EXPECT_EQ(lines(still.err), 1) << still.err;
  EXPECT_NE(still.err.find("--until"), std::string::npos) << still.err;
}

// Memory stays within a few blocks however long the file: a long journal is
// read a block at a time, and a script has a size and a line length limit.
TEST_F(Hostile, LongInputsTakeBoundedMemory) {
  // 16 MiB of records that each hold one poll: the first pump finds one.
  std::vector<std::string> blocks{kStart};
  for (int k = 0; k < 4; ++k) blocks.push_back(std::string(journal::kMaxBlock, '\x0a'));
  write("polls.journal", journal_of(blocks));
  // A script of 5 MiB of comments.
  write("comments.script", filled("# nothing here\n", 5u << 20));
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--journal", "polls.journal"}, "but the journal holds a poll that slept"},
      {{"--journal", "/dev/zero"}, "not a journal"},
      {{"--script", "/dev/zero"}, "longer than"},
      {{"--script", "comments.script"}, "longer than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Outcome o = run(c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(lines(o.err), 1) << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    // The whole program with its font and screens takes some tens of MB;
    // the file as read before this bound took 2 GB and more.
    EXPECT_LT(o.peak_kb, 400 * 1024) << o.peak_kb << " KB at the peak";
  }
}

// Every output that cannot be written is an error: status 1 and one line
// naming it, never a run that reports success. A journal that cannot even
// take its header ends the run before it starts, without promising that
// the game goes on.
TEST_F(Hostile, OutputsThatCannotBeWrittenAreErrors) {
  write("empty.script", "");
  write("shot.script", "0 shot /dev/full\n");
  write("state.script", "0 state /dev/full\n");
  write("game.journal", journal_of({kStart}));  // cut: ends at the first pump
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--script", "empty.script", "--until", "100", "--final-shot", "/dev/full"}, "cannot write /dev/full"},
      {{"--script", "empty.script", "--until", "100", "--final-state", "/dev/full"}, "cannot write /dev/full"},
      {{"--script", "shot.script"}, "cannot write /dev/full"},
      {{"--script", "state.script"}, "cannot write /dev/full"},
      {{"--journal", "game.journal", "--final-shot", "/dev/full"}, "cannot write /dev/full"},
      {{"--script", "empty.script", "--until", "100", "--record", "/dev/full"}, "cannot write the journal /dev/full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    Outcome o = run(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(lines(o.err), 1) << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("goes on"), std::string::npos) << o.err;
  }
}

// Past the file size limit the recording stops as on a full disk: one line,
// the run goes on to its end (status 1, its journal being short), and the
// journal replays up to where it stopped. No signal ends the run.
TEST_F(Hostile, AFileSizeLimitStopsTheRecordingLikeAFullDisk) {
  journal::Header header;
  header.program = kProgramVersion;
  const size_t header_size = journal::header_bytes(header).size();
  fs::copy_file(std::string(TOPIARY_TEST_DATA) + "/games/menus.script", path("menus.script"));
  Outcome o = run({"--script", "menus.script", "--record", "short.journal"}, header_size + journal::kBlockHeader + 1);
  EXPECT_EQ(o.signal, 0) << "ended by signal " << o.signal;
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(lines(o.err), 1) << o.err;
  EXPECT_NE(o.err.find("cannot write the journal short.journal"), std::string::npos) << o.err;
  Outcome again = run({"--journal", "short.journal"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("the journal ends at byte " + std::to_string(header_size)), std::string::npos) << again.err;
}

// A block cut short has no CRC to check it by: none of it is replayed, even
// when its records would read well. The replay ends where the last whole
// block ends, says so, and ends in the same state as the journal cut there.
TEST_F(Hostile, ACutBlockIsNeverReplayed) {
  fs::copy_file(std::string(TOPIARY_TEST_DATA) + "/games/break_in_shot.script", path("game.script"));
  ASSERT_EQ(run({"--script", "game.script", "--record", "whole.journal"}).status, 0);
  const std::string whole = read_all(path("whole.journal"));
  // The blocks' starts.
  journal::Header header;
  header.program = kProgramVersion;
  std::vector<size_t> starts;
  for (size_t at = journal::header_bytes(header).size(); at + journal::kBlockHeader <= whole.size();) {
    starts.push_back(at);
    uint32_t length = 0;
    for (int k = 3; k >= 0; --k) length = length << 8 | static_cast<uint8_t>(whole[at + static_cast<size_t>(k)]);
    at += journal::kBlockHeader + length;
  }
  ASSERT_FALSE(starts.empty());
  const size_t last = starts.back();
  std::string cut = whole.substr(0, whole.size() - 1);
  // A flipped bit in the cut block, in a record's field of no consequence
  // to its reading: the first byte after the block's 12.
  cut[(last + journal::kBlockHeader + cut.size()) / 2] ^= 0x01;
  write("cut.journal", cut);
  write("to_last.journal", whole.substr(0, last));
  Outcome o = run({"--journal", "cut.journal", "--final-state", "cut.json"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(lines(o.err), 1) << o.err;
  EXPECT_NE(o.err.find("the journal ends at byte " + std::to_string(last) + ","), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("not replayed"), std::string::npos) << o.err;
  Outcome to_last = run({"--journal", "to_last.journal", "--final-state", "to_last.json"});
  EXPECT_EQ(to_last.status, 0) << to_last.err;
  EXPECT_TRUE(read_all(path("cut.json")) == read_all(path("to_last.json"))) << "the final states differ";
}

// A bad word of a script is shown cut to a readable length, its unprintable
// bytes escaped: one short line, nothing a terminal would act on.
TEST_F(Hostile, BadScriptWordsAreShownShortAndEscaped) {
  struct Case {
    std::string line;
    const char* says;
  };
  const Case cases[] = {
      {"0 key " + std::string(100000, 'x'), "(100000 bytes)"},
      {"0 ke" + std::string(1, '\0') + "y a", "'ke\\x00y'"},
      {"0 key \xff\x1b[31m", "'\\xff\\x1b[31m'"},
      {"\xfe" "0 key a", "'\\xfe0'"},
      {"0 close " + std::string(5000, '\x07'), "(5000 bytes)"},
      {"0 move 1 " + std::string(300, '9'), "(300 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    write("bad.script", c.line + "\n");
    Outcome o = run({"--script", "bad.script"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(lines(o.err), 1) << o.err.substr(0, 300);
    EXPECT_LT(o.err.size(), 200u) << o.err.substr(0, 300);
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err.substr(0, 300);
    for (char ch : o.err.substr(0, o.err.size() - 1)) {
      const auto b = static_cast<unsigned char>(ch);
      EXPECT_TRUE(b >= 0x20 && b < 0x7F) << "byte " << int(b) << " reaches the terminal";
    }
  }
}
