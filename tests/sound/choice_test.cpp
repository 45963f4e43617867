// How the sound output is chosen, as plain code: the SoundFont search
// order, TOPIARY_MIDI_PORT, and the ranking of sequencer ports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sound/alsa_seq.h"
#include "sound/soundfont.h"

using namespace topiary;

namespace {

// ------------------------------------------------------------ SoundFont search

// The folders searched for one name, in order.
std::vector<std::string> folders_for(const DataDirs& dirs, const std::string& name) {
  std::vector<std::string> out;
  // Keeps the candidates that end in the name and cuts off the name and the slash before it:
  // "/a/soundfonts/default-GM.sf2" gives "/a/soundfonts". The size test comes first because the
  // sizes are unsigned and the subtraction would wrap around for a path shorter than the name.
  for (const std::string& f : soundfont_candidates(dirs))
    if (f.size() > name.size() && f.compare(f.size() - name.size(), name.size(), name) == 0)
      out.push_back(f.substr(0, f.size() - name.size() - 1));
  return out;
}

// The full candidate list repeats the folders for each font name, so the expected lists look at
// default-GM.sf2 alone.
TEST(SoundFontSearch, FoldersFollowTheXdgDataDirectories) {
  const struct {
    // In order: the user's data folder, the colon-separated list of system data folders, and HOME.
    // A null pointer stands for a variable that is not set.
    DataDirs dirs;
    // Each data folder contributes soundfonts and then sounds/sf2. With "rel:/c::" only /c is left
    // of the list, and the empty first field falls back to /h/.local/share. A relative data folder
    // without HOME adds nothing.
    std::vector<std::string> folders;
  } cases[] = {
      // Nothing set but HOME: the XDG defaults.
      {{nullptr, nullptr, "/home/u"},
       {"/home/u/.local/share/soundfonts", "/home/u/.local/share/sounds/sf2", "/usr/local/share/soundfonts",
        "/usr/local/share/sounds/sf2", "/usr/share/soundfonts", "/usr/share/sounds/sf2"}},
      // Set: in their order, trailing slashes dropped, duplicates once.
      {{"/d/", "/a:/b/:/a", nullptr},
       {"/d/soundfonts", "/d/sounds/sf2", "/a/soundfonts", "/a/sounds/sf2", "/b/soundfonts", "/b/sounds/sf2"}},
      // Empty counts as not set; relative entries are ignored.
      {{"", "rel:/c::", "/h"},
       {"/h/.local/share/soundfonts", "/h/.local/share/sounds/sf2", "/c/soundfonts", "/c/sounds/sf2"}},
      {{"relative", "/c", nullptr}, {"/c/soundfonts", "/c/sounds/sf2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(folders_for(c.dirs, "default-GM.sf2"), c.folders);
}

TEST(SoundFontSearch, DebiansDefaultAlternativeComesFirstInEveryFolder) {
  std::vector<std::string> files = soundfont_candidates({"/home/u/.local/share", "/usr/share", nullptr});
  // Stops the test here, since front() on an empty vector is undefined.
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(files.front(), "/home/u/.local/share/soundfonts/default-GM.sf2");
  // A path that is not in the list gets the index files.size(), one past the last.
  auto index = [&](const std::string& f) { return std::find(files.begin(), files.end(), f) - files.begin(); };
  // The alternative in the last folder before the named font in the first.
  EXPECT_LT(index("/usr/share/sounds/sf2/default-GM.sf2"), index("/home/u/.local/share/soundfonts/TimGM6mb.sf2"));
  // Below files.size() means the path was found, so the last folder is searched for the named font
  // too. The cast keeps the comparison between signed numbers.
  EXPECT_LT(index("/usr/share/sounds/sf2/TimGM6mb.sf2"), static_cast<long>(files.size()));
}

// Builds a real folder tree for each test, with one font folder under the user's data folder and
// one under the system's. The other places the search tries do not exist.
class SoundFontFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/topiary-sf-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    home = root + "/home";
    system_dir = root + "/share";
    // Parents stand before their children, because mkdir makes one level at a time.
    for (const std::string& d : {home, home + "/soundfonts", system_dir, system_dir + "/sounds", system_dir + "/sounds/sf2"})
      ASSERT_EQ(mkdir(d.c_str(), 0700), 0) << d;
  }
  void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }
  // Four bytes will do: the search goes by the file being there and readable, and does not load
  // it.
  void file(const std::string& path) { std::ofstream(path) << "sfbk"; }
  // The pointers lead into the fixture's own strings, so they hold only as long as home and
  // system_dir are left unchanged.
  DataDirs dirs() const { return {home.c_str(), system_dir.c_str(), nullptr}; }

  std::string root, home, system_dir;
};

TEST_F(SoundFontFolders, TheAlternativeWinsOverANamedFontEarlierInTheSearch) {
  file(home + "/soundfonts/TimGM6mb.sf2");
  file(system_dir + "/sounds/sf2/TimGM6mb.sf2");
  // The target comes first, the link's own path second.
  ASSERT_EQ(symlink((system_dir + "/sounds/sf2/TimGM6mb.sf2").c_str(), (system_dir + "/sounds/sf2/default-GM.sf2").c_str()), 0);
  EXPECT_EQ(find_soundfont(dirs()), system_dir + "/sounds/sf2/default-GM.sf2");
  // The font it points at is not tried a second time under its own name.
  EXPECT_EQ(find_soundfonts(dirs()),
            (std::vector<std::string>{system_dir + "/sounds/sf2/default-GM.sf2", home + "/soundfonts/TimGM6mb.sf2"}));
}

TEST_F(SoundFontFolders, ADanglingAlternativeOrAFolderOfThatNameIsPassedOver) {
  ASSERT_EQ(symlink("/nonexistent/font.sf2", (system_dir + "/sounds/sf2/default-GM.sf2").c_str()), 0);
  // A folder can pass a plain check for existence or read permission, so the search has to tell it
  // from a file.
  ASSERT_EQ(mkdir((home + "/soundfonts/default-GM.sf2").c_str(), 0700), 0);
  EXPECT_EQ(find_soundfont(dirs()), "");
  // With a real font added, the same search goes on past both bad entries and finds it.
  file(system_dir + "/sounds/sf2/TimGM6mb.sf2");
  EXPECT_EQ(find_soundfont(dirs()), system_dir + "/sounds/sf2/TimGM6mb.sf2");
}

TEST_F(SoundFontFolders, EveryReadableFontIsFoundInTheOrderOfTheSearch) {
  // A damaged one first must not hide the others: they are tried in turn.
  file(home + "/soundfonts/default-GM.sf2");
  // Expected before the FluidR3_GM.sf2 of the earlier folder: the font name ranks above the
  // folder.
  file(system_dir + "/sounds/sf2/TimGM6mb.sf2");
  file(home + "/soundfonts/FluidR3_GM.sf2");
  ASSERT_EQ(mkdir((system_dir + "/sounds/sf2/FluidR3_GM.sf2").c_str(), 0700), 0);
  file(system_dir + "/sounds/sf2/default-GM.sf2");
  // Mode 0 takes away the read permission, so the file exists but is left out for an ordinary
  // user.
  ASSERT_EQ(chmod((system_dir + "/sounds/sf2/default-GM.sf2").c_str(), 0), 0);
  std::vector<std::string> expected = {home + "/soundfonts/default-GM.sf2", system_dir + "/sounds/sf2/TimGM6mb.sf2",
                                       home + "/soundfonts/FluidR3_GM.sf2"};
  if (access((system_dir + "/sounds/sf2/default-GM.sf2").c_str(), R_OK) == 0)  // root reads it all the same
    expected.insert(expected.begin() + 1, system_dir + "/sounds/sf2/default-GM.sf2");
  EXPECT_EQ(find_soundfonts(dirs()), expected);
  EXPECT_EQ(find_soundfont(dirs()), expected.front());
}

// ------------------------------------------------------------ TOPIARY_MIDI_PORT

TEST(PortSetting, ParsedStrictly) {
  // The form is judged before the range: "99999:-1" is invalid for its sign, while "99999:0" is
  // well formed but above 253. The twenty-digit number does not fit in 64 bits and must still come
  // out as out_of_range, not wrap to some valid client.
  const struct {
    const char* text;
    PortSetting::Kind kind;
    SeqAddress port;
  } cases[] = {
      {nullptr, PortSetting::automatic, {}}, {"", PortSetting::automatic, {}},
      {"none", PortSetting::none, {}},       {"128:0", PortSetting::address, {128, 0}},
      {"14:0", PortSetting::address, {14, 0}}, {"0:0", PortSetting::address, {0, 0}},
      {"253:253", PortSetting::address, {253, 253}}, {"007:01", PortSetting::address, {7, 1}},
      // everything else is refused, not guessed at
      {"None", PortSetting::invalid, {}},    {"none ", PortSetting::invalid, {}},
      {" 128:0", PortSetting::invalid, {}},  {"128:0 ", PortSetting::invalid, {}},
      {"128", PortSetting::invalid, {}},     {"128:", PortSetting::invalid, {}},
      {":0", PortSetting::invalid, {}},      {"128.0", PortSetting::invalid, {}},
      {"128:0:1", PortSetting::invalid, {}}, {"-1:0", PortSetting::invalid, {}},
      {"+128:0", PortSetting::invalid, {}},  {"128:x", PortSetting::invalid, {}},
      {"FLUID Synth:0", PortSetting::invalid, {}}, {"99999:-1", PortSetting::invalid, {}},
      // two numbers, but not of a port: said so, not "neither client:port"
      {"254:0", PortSetting::out_of_range, {}},   {"128:255", PortSetting::out_of_range, {}},
      {"99999:0", PortSetting::out_of_range, {}}, {"99999999999999999999:0", PortSetting::out_of_range, {}},
      {"0:1000", PortSetting::out_of_range, {}},
      // leading zeros are the same number
      {"0128:0", PortSetting::address, {128, 0}}, {"0000253:0", PortSetting::address, {253, 0}},
  };
  for (const auto& c : cases) {
    PortSetting s = parse_port_setting(c.text);
    EXPECT_EQ(s.kind, c.kind) << (c.text ? c.text : "(unset)");
    // The port is compared only when both kinds are address; for the other kinds the table's port
    // is just a filler.
    if (c.kind == PortSetting::address && s.kind == PortSetting::address) {
      EXPECT_EQ(s.port, c.port) << c.text;
    }
  }
}

// ------------------------------------------------------------ port ranking

SeqPortInfo port(int client, int port_number, const char* name, bool kernel, bool writable, bool synth) {
  // Filled by position, so the order of the three flags must match the struct. The one name serves
  // for both text fields.
  return {{client, port_number}, name, name, kernel, writable, synth};
}

const SeqPortInfo kSystemTimer = port(0, 0, "System", true, false, false);
const SeqPortInfo kMidiThrough = port(14, 0, "Midi Through", true, true, false);
const SeqPortInfo kUsbKeyboard = port(24, 0, "USB Keyboard", true, true, false);
// Writable and a synthesizer, so only its kernel flag keeps it from being chosen.
const SeqPortInfo kCardSynth = port(17, 0, "Emu10k1 WaveTable", true, true, true);
const SeqPortInfo kPipeWire = port(128, 0, "PipeWire-System", false, false, false);  // no write subscription
const SeqPortInfo kKeyboardApp = port(129, 0, "Virtual Keyboard", false, true, false);
const SeqPortInfo kKeyboardApp1 = port(129, 1, "Virtual Keyboard", false, true, false);
const SeqPortInfo kReadOnlyApp = port(130, 0, "Sequencer out", false, false, false);
const SeqPortInfo kFluid = port(131, 0, "FLUID Synth", false, true, true);
const SeqPortInfo kTimidity0 = port(133, 0, "TiMidity", false, true, true);
const SeqPortInfo kTimidity1 = port(133, 1, "TiMidity", false, true, true);
// Has the highest client number here and is a writable synthesizer, so it would win if the
// program's own client were not left out.
const SeqPortInfo kOwn = port(135, 0, "Topiary-Run", false, true, true);

// Newest means the highest client number: 133 beats 131, and then port 0 beats port 1. Among plain
// ports the lowest address wins, so 129:0 is taken although 129:1 is listed first and 130:0 cannot
// be written to. Several lists are out of order to show that the position in the list does not
// count.
TEST(ChoosePort, SynthesizerNewestFirstElseFirstUserPortNeverKernel) {
  const struct {
    const char* what;
    std::vector<SeqPortInfo> ports;
    std::optional<SeqAddress> chosen;
  } cases[] = {
      {"nothing at all", {}, std::nullopt},
      {"only kernel clients", {kSystemTimer, kMidiThrough, kUsbKeyboard, kCardSynth}, std::nullopt},
      {"kernel ports and PipeWire's bridge", {kSystemTimer, kMidiThrough, kPipeWire, kReadOnlyApp}, std::nullopt},
      {"one synthesizer", {kSystemTimer, kMidiThrough, kPipeWire, kFluid}, SeqAddress{131, 0}},
      {"the newer of two", {kFluid, kTimidity1, kTimidity0, kMidiThrough}, SeqAddress{133, 0}},
      {"a synthesizer over an earlier plain port", {kKeyboardApp, kKeyboardApp1, kFluid}, SeqAddress{131, 0}},
      {"first port of the first user client", {kMidiThrough, kReadOnlyApp, kKeyboardApp1, kKeyboardApp}, SeqAddress{129, 0}},
      {"never our own", {kOwn, kMidiThrough}, std::nullopt},
      {"our own is not the newest synthesizer", {kFluid, kOwn}, SeqAddress{131, 0}},
  };
  // 135 is the client number of kOwn, passed as the program's own.
  for (const auto& c : cases) EXPECT_EQ(choose_port(c.ports, 135), c.chosen) << c.what;
}

}  // namespace
