// The start-up sequence as the player sees it, step by step on the virtual
// clock, with and without a MIDI output, and the state it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>
#include <string>
#include <vector>

#include "inspect/snapshot.h"
#include "inspect/state_dump.h"
#include "garden_fixture.h"
#include "machine/codepage.h"
#include "machine/errors.h"
#include "machine/font.h"
#include "hosts/headless/sound_capture.h"
#include "pump_probe.h"
#include "shell/startup.h"

using namespace topiary;

namespace {

Rgb plane_at(const Screen& s, int x, int y) { return s.plane_pixel(x, Screen::kHeight - 1 - y); }

bool text_at(const Screen& s, int row, int column, const std::string& utf8) {
  const std::string want = to_cp932(utf8);
  for (size_t i = 0; i < want.size(); ++i)
    if (s.cell(column + static_cast<int>(i), row).byte != static_cast<unsigned char>(want[i])) return false;
  return true;
}

bool text_blank(const Screen& s) {
  for (int row = 0; row < Screen::kRows; ++row)
    for (int c = 0; c < Screen::kColumns; ++c)
      if (s.cell(c, row).byte != ' ') return false;
  return true;
}

bool plane_blank_except_text(const Screen& s) {
  for (int row = 0; row < Screen::kHeight; ++row)
    for (int x = 0; x < Screen::kWidth; ++x)
      if (s.plane_pixel(x, row) != kBackground) return false;
  return true;
}

// What the screen shows at the first pump at which each stage is seen.
struct Timeline {
  std::map<std::string, uint64_t> first;
  bool midi_message_seen = false;
  bool title_left_on_layout_message = false;
  void saw(const std::string& stage, uint64_t t) { first.emplace(stage, t); }
  bool has(const std::string& stage) const { return first.count(stage) > 0; }
};

struct StartUp {
  explicit StartUp(int midi_devices) : t("5000 key Up\n5100 key Enter\n", {}, midi_devices), midi(t.sound) {
    t.backend.on_pump = [this](uint64_t now, const Screen& s) { watch(now, s); };
    try {
      start_up(t.g);
      ADD_FAILURE() << "start-up returned";
    } catch (const WindowClosed&) {
      ADD_FAILURE() << "the menu never took End";
    } catch (const ProgramEnd&) {
    }
    t.backend.on_pump = nullptr;
  }

  void watch(uint64_t now, const Screen& s) {
    if (text_at(s, 0, 0, "midi---no")) line.midi_message_seen = true;
    if (text_at(s, 12, 36, "Hedgerow")) line.saw("title", now);
    if (text_at(s, 15, 32, "Version 5.0")) line.saw("version", now);
    // The first emblem of the ring, at (410, 203), and the last, 8 degrees
    // above it.
    if (plane_at(s, 410, 203) != kBackground) line.saw("ring starts", now);
    if (plane_at(s, 409, 218) != kBackground) line.saw("ring closes", now);
    if (text_at(s, 20, 24, kCreditLine)) line.saw("credit", now);
    if (plane_at(s, 291, 63) == s.palette[15] && plane_at(s, 276, 63) == s.palette[15]) line.saw("circle", now);
    if (text_at(s, 15, 30, " Lay out Gardens ")) {
      if (!line.has("layouts")) {
        at_layouts = dump_every_field(t.g);
        Screen rest = s;
        for (int c = 30; c < 47; ++c) rest.cell(c, 15).byte = ' ';
        line.title_left_on_layout_message = !(text_blank(rest) && plane_blank_except_text(s));
      }
      line.saw("layouts", now);
    }
    if (text_at(s, 3, 33, "メ ニ ュ")) line.saw("menu", now);
  }

  test::ProbedGame t;
  SoundCapture& midi;
  Timeline line;
  nlohmann::json at_layouts;  // the whole state when SETFD shows its message
};

}  // namespace

TEST(StartUp, ShowsTheTitleStagesInOrderThenTheLayoutsThenTheMenu) {
  StartUp run(1);
  const auto& at = run.line.first;
  for (const char* stage :
       {"title", "version", "ring starts", "ring closes", "credit", "circle", "layouts", "menu"})
    ASSERT_TRUE(run.line.has(stage)) << stage << " never seen";

  // The word comes with the last emblem after 8 frames of 17 ms, and stays
  // alone for its 500 ms pause; the version and the first emblem of the ring
  // both come after it, before the next clock reading.
  EXPECT_EQ(at.at("title"), 8u * 17 + 1);
  EXPECT_EQ(at.at("version"), at.at("title") + 502);
  EXPECT_EQ(at.at("ring starts"), at.at("version"));
  EXPECT_LT(at.at("ring starts"), at.at("ring closes"));
  EXPECT_EQ(at.at("credit"), at.at("ring starts") + 135u * 7) << "after the third pass";
  EXPECT_EQ(at.at("circle"), at.at("credit"));
  // One second of the finished title, then, on a cleared screen, the layout
  // message for one second.
  EXPECT_EQ(at.at("layouts"), at.at("credit") + 1002);
  EXPECT_FALSE(run.line.title_left_on_layout_message) << "the title is cleared before the layouts";
  EXPECT_EQ(at.at("menu"), at.at("layouts") + 1002);
}

TEST(StartUp, WithoutMidiEverythingGoesAsWithIt) {
  StartUp with(1), without(0);
  EXPECT_EQ(with.t.g.MidiReady, 1);
  EXPECT_EQ(without.t.g.MidiReady, -1);
  EXPECT_TRUE(with.midi.is_open());
  EXPECT_EQ(without.midi.opens, 0) << "no device: nothing to open";
  EXPECT_FALSE(with.line.midi_message_seen);
  EXPECT_FALSE(without.line.midi_message_seen) << "cleared before the title's first pause";
  EXPECT_EQ(with.line.first, without.line.first);
  EXPECT_EQ(dump_text_layer(with.t.layer.screen), dump_text_layer(without.t.layer.screen));
  EXPECT_TRUE(test::same_plane(with.t.layer.screen, without.t.layer.screen));
  EXPECT_TRUE(with.midi.messages.empty() && without.midi.messages.empty()) << "no notes before a game";
}

TEST(StartUp, LeavesTheStartUpValuesAndThreeLaidOutGardens) {
  StartUp run(1);
  // When the layouts begin, the state is every start-up value, as the tools
  // and tests start from it, apart from what MOPEN and the title leave and
  // the menu's choice, set after the layouts.
  test::GameOnHeadless reference;
  nlohmann::json want = dump_every_field(reference.g);
  for (const char* own : {"MidiReady", "MidiHandle", "MenuChoice"}) {
    want.erase(own);
    run.at_layouts.erase(own);
  }
  ASSERT_FALSE(run.at_layouts.empty()) << "the layouts never began";
  for (const auto& [name, value] : want.items()) EXPECT_EQ(run.at_layouts[name], value) << name;
  EXPECT_EQ(run.at_layouts.size(), want.size());

  const Game& g = run.t.g;
  EXPECT_EQ(g.MenuChoice, 6) << "End was taken";
  EXPECT_EQ(g.ObjectCount, 100);
  for (float garden = 1; garden <= 3; ++garden)
    for (float k = 1; k <= 100; ++k) ASSERT_GT(g.LayoutR(garden, k), 0) << garden << ", " << k;
  EXPECT_EQ(g.LayoutR(4, 1), 0) << "three gardens only";
}

TEST(StartUp, CreditLineHasACapitalUnderItsCircle) {
  const std::string credit = kCreditLine;
  ASSERT_LE(24 + credit.size(), 80u);
  const char c = credit.at(35 - 24);
  EXPECT_TRUE(c >= 'A' && c <= 'Z') << c;
  EXPECT_NE(credit.find("Topiary-Run"), std::string::npos);
}

// A font the program cannot use stops it before it starts, with the reason.
TEST(StartUp, UnusableFontFilesAreRefusedWithTheirReason) {
  const std::string dir = testing::TempDir() + "startup_font_test/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "a_directory");
  auto write = [&](const std::string& name, const std::string& content) {
    std::ofstream(dir + name, std::ios::binary) << content;
    return dir + name;
  };
  const std::string a_line = "0041:0000000018242442427E424242420000\n";
  const std::string good = "0020:00000000000000000000000000000000\n" + a_line;
  struct Case {
    std::string path;
    const char* reason;  // nullptr: the font is usable
  };
  std::vector<Case> cases = {
      {write("good.hex", good), nullptr},
      {dir + "missing.hex", "no font file at"},
      {dir + "a_directory", "is not a regular file"},
      {write("empty.hex", ""), "is empty"},
      {write("text.hex", "this is not a font\n"), "is not a hex font"},
      {write("binary.hex", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)), "is not a hex font"},
      {write("cut.hex", good + "0042:000000007C42427C"), "is not a hex font"},
      {write("no_a.hex", "0020:00000000000000000000000000000000\n"), "is not a hex font"},
  };
  if (::geteuid() != 0) {  // root reads it anyway
    const std::string locked = write("locked.hex", good);
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    cases.push_back({locked, "cannot be read: Permission denied"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HeadlessBackend backend;
    NoSoundOut silence;
    LayerOptions options;
    options.font_path = c.path;
    try {
      Layer layer(backend, silence, options);
      EXPECT_EQ(c.reason, nullptr) << "accepted";
      layer.print_text("A");
      EXPECT_NE(layer.screen.screen_pixel(3, 5), kBackground) << "the A shows";
    } catch (const FontMissing& e) {
      ASSERT_NE(c.reason, nullptr) << e.what();
      const std::string message = e.what();
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
      EXPECT_NE(message.find(c.path), std::string::npos) << message;
      EXPECT_NE(message.find("apt-get install"), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << "one line";
    }
  }
  std::filesystem::remove_all(dir);
}
