// topiary-replay, run as users run it: a subprocess on scripts written to a
// temporary folder, its dumps read back as JSON.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test runs the replay tool through the shell in a folder of its own and judges it by exit
// status, error text and the files it leaves behind. replay() writes script.txt and hands over to
// run(), which captures both output streams; dump() then parses a state file the script asked for.
// The longest test works in two passes: a first run dumps the garden layouts, and a second script
// is computed from them, so it relies on equal settings giving equal gardens.
const std::string kTool = TOPIARY_TOOLS_DIR "/topiary-replay";

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Binary mode keeps PNG bytes exact for comparison. A file that cannot be opened reads as an empty
// string, not as an error.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing tool is a broken build, not a reason to skip.
    ASSERT_TRUE(fs::exists(kTool)) << kTool << " is not built";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id, suite and test name together keep tests that run at the same time out of each
    // other's folders.
    dir_ = fs::temp_directory_path() /
           ("topiary-replay-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    // Process ids are reused, so a folder left by an interrupted run could still hold old dumps.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path path(const std::string& name) const { return dir_ / name; }

  // Runs the tool with `args` (already quoted) in the test's folder.
  Outcome run(const std::string& args) {
    // The cd comes first so that relative names in the options and in the script, as well as the
    // two capture files, land in the test's folder. The shell parses `args`, which is how ''
    // reaches the tool as an empty argument.
    std::string command = "cd '" + dir_.string() + "' && '" + kTool + "' " + args + " >out.txt 2>err.txt";
    int raw = std::system(command.c_str());
    Outcome r;
    // std::system returns a wait status, not an exit code, so it has to be unpacked before
    // comparing with 0, 1 or 2. An abnormal end becomes -1, which no test accepts.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_all(path("out.txt"));
    r.err = read_all(path("err.txt"));
    return r;
  }
  // Writes script.txt and replays it with `options`.
  Outcome replay(const std::string& script, const std::string& options = "") {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool opens it.
    std::ofstream(path("script.txt")) << script;
    return run("--script script.txt " + options);
  }
  // Parsing throws if the file is missing or malformed, which fails the calling test.
  json dump(const std::string& name) const { return json::parse(std::ifstream(path(name))); }

  fs::path dir_;
};

// Counts newline characters, so expecting 1 also demands that the message ends with a newline.
int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

TEST_F(Replay, HelpNamesEveryOption) {
  Outcome r = run("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The newline and two spaces in the search make sure the option heads its own line in the help
  // and is not just mentioned in another one's text.
  for (const char* option : {"--script FILE", "--until MS", "--start-clock N", "--time HH:MM:SS", "--no-midi", "--help",
                             "--journal FILE", "--final-shot PNG", "--final-state JSON", "--record FILE"})
    EXPECT_NE(r.out.find("\n  " + std::string(option)), std::string::npos) << option;
}

TEST_F(Replay, BadOptionsSayWhichInOneLineAndExit2) {
  // `says` need only occur somewhere in the message. 4294967296 is one more than the largest
  // accepted clock value, and 9:00:00 fails for its one-digit hour.
  struct Case {
    const char* args;
    const char* says;
  } cases[] = {
      {"--speed 3", "unknown option '--speed'"},
      {"extra", "unknown option 'extra'"},
      {"--until", "--until takes a value"},
      {"--until -5", "--until takes a whole number"},
      {"--until 1.5", "--until takes a whole number"},
      {"--start-clock 4294967296", "--start-clock takes a whole number 0..4294967295"},
      {"--start-clock x", "--start-clock takes"},
      {"--time 24:00:00", "--time takes HH:MM:SS"},
      {"--time 12:60:00", "--time takes HH:MM:SS"},
      {"--time 9:00:00", "--time takes HH:MM:SS"},
      {"--time 12-00-00", "--time takes HH:MM:SS"},
      {"--no-midi --no-midi", "--no-midi is given twice"},
      {"--script ''", "--script takes a file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
  }
  // A well-formed command whose file cannot be read exits with 1; status 2 is for bad options and
  // bad script lines.
  Outcome missing = run("--script no-such.txt");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read no-such.txt"), std::string::npos) << missing.err;
}

TEST_F(Replay, BadScriptLinesNameTheirLineAndNothingRuns) {
  struct Case {
    const char* line;
    const char* says;
  } cases[] = {
      {"x key a", "bad time 'x'"},
      {"100 key Nope", "unknown key 'Nope'"},
      {"100 move 1", "move takes X and Y"},
      {"100 down middle", "no button 'middle'"},
      {"100 jump", "unknown event 'jump'"},
      {"100 shot", "shot takes one file name"},
      {"100 state a.json b.json", "words left over after the state file name"},
      {"100 key Up extra", "words left over after the key event: 'extra'"},
      {"0 key Up", "time 0 is before the previous line's 1"},
      {"100 shot \"a.png", "unterminated quote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The cases share one folder, so a picture written in one case would otherwise fail the later
    // ones too.
    fs::remove(path("early.png"));
    // The tested line is the fourth because the comment and the blank line count as well. The shot
    // at time 1 is also what makes "0 key Up" run backwards in time.
    Outcome r = replay(std::string("# snapshots first\n1 shot early.png\n\n") + c.line + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("script.txt:4: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_FALSE(fs::exists(path("early.png"))) << "the script is read whole before the run";
  }
}

TEST_F(Replay, ARunWithNoInputEndsAtUntilAndDumpsTheState) {
  // Two events may share a time. Only the third lies past the end at 5000, and being left over is
  // reported without changing the exit status.
  Outcome r = replay("2500 state s.json\n2500 shot s.png\n6000 state late.json\n", "--until 5000");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "script.txt:3: not reached: the run ended at 5000 ms\n");
  EXPECT_FALSE(fs::exists(path("late.json")));
  ASSERT_TRUE(fs::exists(path("s.png")));

  json d = dump("s.json");
  EXPECT_EQ(d["clock_ms"], 2500);
  // Looking up a missing key in a non-const json yields null, so an absent field fails here by
  // name.
  for (const char* key : {"MenuChoice", "CoinNumber", "CoinChoice", "TimeChoice", "TimeLimit", "SpeedChoice",
                          "StepDelayMs", "FieldNo", "Side", "CoinsThisField", "MidiReady", "MoverX", "MoverY",
                          "MoverR", "MoverVX", "MoverVY", "MoverActive", "ShotClock", "text_colour"})
    EXPECT_TRUE(d[key].is_number()) << key;
  EXPECT_EQ(d["SideScore"].size(), 3u);
  EXPECT_EQ(d["beeps"], json::array());
  EXPECT_TRUE(d["midi"].is_array());
  // Asserted, not expected, because the next checks index into the array. Positions count from 0
  // and k from 1, so position 99 holds k 100.
  ASSERT_EQ(d["objects"].size(), 100u);
  EXPECT_EQ(d["objects"][99]["k"], 100);
  for (const char* key : {"ObjX", "ObjY", "ObjR", "ObjColour", "ObjState"})
    EXPECT_TRUE(d["objects"][0][key].is_number()) << key;
  ASSERT_EQ(d["layouts"].size(), 3u);
  EXPECT_EQ(d["layouts"][2].size(), 100u);
  EXPECT_EQ(d["layouts"][0][0].size(), 4u);  // x, y, r, colour
  EXPECT_EQ(d["palette"].size(), 16u);
  EXPECT_EQ(d["text_rows"].size(), 24u);
  EXPECT_EQ(d["text_colours"].size(), 24u);
  EXPECT_EQ(d["cursor"].size(), 2u);
}

TEST_F(Replay, TheSameRunGivesTheSameBytesAndTheTimeOfDayChangesTheGardens) {
  // By 20 s the program has laid out its gardens and waits for a key.
  const std::string script = "20000 state s.json\n20000 shot s.png\n";
  ASSERT_EQ(replay(script, "--until 21000").status, 0);
  // Moving the first results away lets the same script run again and forces the second run to
  // write its own files.
  fs::rename(path("s.json"), path("first.json"));
  fs::rename(path("s.png"), path("first.png"));
  ASSERT_EQ(replay(script, "--until 21000").status, 0);
  EXPECT_EQ(read_all(path("s.json")), read_all(path("first.json")));
  EXPECT_EQ(read_all(path("s.png")), read_all(path("first.png")));

  ASSERT_EQ(replay(script, "--until 21000 --time 12:00:30").status, 0);
  EXPECT_NE(dump("s.json")["layouts"], dump("first.json")["layouts"]) << "the layouts stir in the second";
  // Rules out that the layouts differ merely because the first one was still blank.
  EXPECT_NE(dump("first.json")["layouts"][0][10]["r"], 0) << "laid out";
}

TEST_F(Replay, TheClockStartsWhereAskedAndWraps) {
  ASSERT_EQ(replay("1000 state s.json\n", "--start-clock 4294967000 --until 1500").status, 0);
  // The clock is 32 bits wide: 4294967000 + 1000 - 4294967296 = 704. Script times and --until keep
  // counting from the start of the run.
  EXPECT_EQ(dump("s.json")["clock_ms"], 704);
}

TEST_F(Replay, ACloseInTheScriptEndsTheRunThere) {
  Outcome r = replay("299 state before.json\n300 close\n301 state after.json\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(path("before.json")));
  EXPECT_FALSE(fs::exists(path("after.json")));
  EXPECT_NE(r.err.find("script.txt:3: not reached: the run ended at 300 ms"), std::string::npos) << r.err;
}

TEST_F(Replay, ASnapshotThatCannotBeWrittenEndsTheRunWithStatus1) {
  // The state at 100 ms could be written, so its absence shows that the run stopped at the
  // failure.
  for (const char* line : {"50 shot no-such-dir/a.png", "50 state no-such-dir/a.json"}) {
    SCOPED_TRACE(line);
    Outcome r = replay(std::string(line) + "\n100 state later.json\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no-such-dir/a."), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("later.json")));
  }
}

namespace {

struct Spot {
  int x = 0, y = 0;        // where the rover goes down, graphics y up
  int aim_x = 0, aim_y = 0;  // the end of the drag: the stone's centre
};

// A free place for the rover 2 pixels from stone 6 of a stored layout, so
// that a drag towards the stone's centre digs it within two steps.
Spot beside_stone_6(const json& garden) {
  const double x6 = garden[5]["x"], y6 = garden[5]["y"], r6 = garden[5]["r"];
  for (int degrees = 0; degrees < 360; degrees += 5) {
    const double a = degrees * 3.14159265358979 / 180;
    // The centres are r6 + 12 apart: 10 for the rover's radius and 2 for the gap. Rounding moves
    // the spot by at most about 0.7, which stays inside the 0.5 to 3 gap accepted below.
    Spot s{static_cast<int>(std::lround(x6 + (r6 + 12) * std::cos(a))),
           static_cast<int>(std::lround(y6 + (r6 + 12) * std::sin(a))), static_cast<int>(std::lround(x6)),
           static_cast<int>(std::lround(y6))};
    // Keeps the rover's centre 12 pixels inside the floor, which spans x 80..540 and y 16..416.
    if (s.x < 92 || s.x > 528 || s.y < 28 || s.y > 404) continue;
    bool free = true;
    for (size_t k = 0; k < garden.size() && free; ++k) {
      const double dx = static_cast<double>(garden[k]["x"]) - s.x, dy = static_cast<double>(garden[k]["y"]) - s.y;
      const double d = std::sqrt(dx * dx + dy * dy), touch = static_cast<double>(garden[k]["r"]) + 10;
      // Stone 6 must be close but not touching; anything else needs more than 4 pixels of
      // clearance so it does not block the drag.
      free = k == 5 ? d > touch + 0.5 && d < touch + 3 : d > touch + 4;
    }
    if (free) return s;
  }
  // This records the failure without stopping, so the caller carries on with an all-zero Spot and
  // the test still fails.
  ADD_FAILURE() << "no free place beside stone 6";
  return {};
}

}  // namespace

TEST_F(Replay, AThreeGardenGameWithOneCoinEachReplaysBackToTheMenuAndEnd) {
  // One coin per garden (a new set of gardens comes with the choice), then
  // the layouts are read back to aim every shot at the coin stone.
  const std::string settings =
      "4000 key Down\n4100 key Enter\n4200 key Left\n4300 key Left\n4400 key Enter\n"
      "6900 state menu.json\n7000 key Up\n";
  Outcome first = replay(settings, "--until 7000");
  ASSERT_EQ(first.status, 0) << first.err;
  const json menu = dump("menu.json");
  // Confirms that the keys reached the intended settings. The highlight is on item 2, so the Up at
  // 7000 moves it to Start for the Enter at 7100.
  ASSERT_EQ(menu["CoinNumber"], 1.0);
  ASSERT_EQ(menu["MenuChoice"], 2.0);

  std::string script = settings + "7100 key Enter\n";  // Start
  int slot = 8000;
  // Gardens begin at 8000, 19000 and 30000, which leaves slot at 41000 for the closing steps.
  for (int garden = 0; garden < 3; ++garden, slot += 11000) {
    Spot s = beside_stone_6(menu["layouts"][garden]);
    auto at = [&](int ms) { return std::to_string(slot + ms) + " "; };
    // Script rows count downwards while graphics y counts upwards: y 200 becomes row 232.
    auto row = [](int y) { return std::to_string(432 - y); };
    script += at(0) + "move " + std::to_string(s.x) + " " + row(s.y) + "\n" + at(10) + "down left\n" + at(20) +
              "up left\n";  // placed; a second later the drag is read
    script += at(1500) + "down left\n" + at(1510) + "move " + std::to_string(s.aim_x) + " " + row(s.aim_y) + "\n" +
              at(1520) + "up left\n";
    // Taken 100 ms before Space, while the prompt is still on the screen.
    script += at(9900) + "state garden" + std::to_string(garden + 1) + ".json\n";
    script += at(10000) + "key Space\n";  // after the prompt: the next garden, or the menu
  }
  script += std::to_string(slot) + " state final.json\n" + std::to_string(slot) + " shot final.png\n" +
            std::to_string(slot + 100) + " key Up\n" + std::to_string(slot + 200) + " key Enter\n" +  // End
            std::to_string(slot + 300) + " state after.json\n";

  Outcome r = replay(script);
  EXPECT_EQ(r.status, 0) << r.err;
  for (int garden = 1; garden <= 3; ++garden) {
    SCOPED_TRACE(garden);
    json d = dump("garden" + std::to_string(garden) + ".json");
    EXPECT_EQ(d["FieldNo"], garden);
    EXPECT_EQ(d["CoinsThisField"], 1.0);
    EXPECT_EQ(d["objects"][5]["ObjState"], 1.0) << "the coin stone is dug";
    EXPECT_EQ(d["text_rows"][22].get<std::string>().substr(29, 16), "* Push any key *");
  }
  json d = dump("final.json");
  EXPECT_EQ(d["text_rows"][3].get<std::string>().find("メ ニ ュ"), 33u) << "back in the menu";
  // With item 1 highlighted, the single Up in the script wraps round to the last item, End.
  EXPECT_EQ(d["MenuChoice"], 1.0);
  // Either side may have dug a given coin, so only the sum is fixed.
  EXPECT_EQ(d["SideScore"][1].get<double>() + d["SideScore"][2].get<double>(), 3.0);
  EXPECT_EQ(d["beeps"].size(), 3u) << "one beep a coin";
  EXPECT_FALSE(d["midi"].empty()) << "every bounce sounds a note";
  EXPECT_NE(r.err.find("not reached: the run ended at " + std::to_string(slot + 200)), std::string::npos)
      << "End ends the run at once: " << r.err;
}

TEST_F(Replay, WithoutMidiTheProgramRunsTheSameAndSilently) {
  const std::string script = "3900 state s.json\n3900 shot s.png\n";
  ASSERT_EQ(replay(script, "--until 4000").status, 0);
  EXPECT_EQ(dump("s.json")["MidiReady"], 1.0);
  // The second run writes s.png again, so the first picture is kept under another name. Only
  // pictures are compared, since the state dumps differ in MidiReady.
  fs::rename(path("s.png"), path("with.png"));
  ASSERT_EQ(replay(script, "--until 4000 --no-midi").status, 0);
  EXPECT_EQ(dump("s.json")["MidiReady"], -1.0);
  EXPECT_EQ(read_all(path("s.png")), read_all(path("with.png"))) << "the menu looks the same";
}
