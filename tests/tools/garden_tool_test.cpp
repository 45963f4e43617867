// topiary-garden, run as a subprocess: its layouts read back exactly and its
// pictures are the gardens' first shots as a game shows them.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "garden/layout.h"
#include "garden/load_layout.h"
#include "garden_fixture.h"
#include "palette/palettes.h"
#include "screens/play_screen.h"
#include "shell/game_start.h"

using namespace topiary;
namespace fs = std::filesystem;

namespace {

const std::string kTool = std::string(TOPIARY_TOOLS_DIR) + "/topiary-garden";

// The arguments go through the shell unquoted, so a path with a space would be split in two. A
// child that did not exit normally, or a failed system call, gives -1, which matches none of the
// statuses expected below.
int run(const std::string& arguments) {
  int status = std::system((kTool + " " + arguments + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct TempDir {
  // Clears the path but does not create the folder: the first test leaves that to the tool, and
  // the second relies on its absence.
  TempDir() : path(fs::temp_directory_path() / ("topiary-garden-test-" + std::to_string(::getpid()))) {
    fs::remove_all(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// Any failure, a picture of the wrong size included, comes back as an empty vector, so callers
// must check the size before indexing.
std::vector<Rgb> read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(image));
  if (image.width != Screen::kWidth || image.height != Screen::kHeight ||
      !png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
    return {};
  std::vector<Rgb> out(bytes.size() / 3);
  for (size_t i = 0; i < out.size(); ++i) out[i] = rgb(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
  return out;
}

}  // namespace

TEST(GardenTool, SavesTheLayoutsAndTheFirstShotOfEachGarden) {
  // Without this check a missing program would show up only as the shell's status 127.
  ASSERT_TRUE(fs::exists(kTool)) << kTool << " is not built";
  TempDir dir;
  ASSERT_EQ(run("--second 24 --seed 1234 --coins 2 --out " + dir.path.string()), 0);

  // The same layout made here: seed 1234, SETFD reading second 24.
  test::GameOnHeadless t(HeadlessOptions{0, {12, 0, 23}});
  Game& g = t.g;
  // Coins and seed repeat the command line above and have to be set before SETFD makes the
  // layouts.
  g.CoinNumber = 2;
  t.h.layer.random.seed = 1234;
  SETFD(g, 3, g.ObjectCount);

  std::ifstream in(dir.path / "layouts.json");
  const nlohmann::json layouts = nlohmann::json::parse(in);
  ASSERT_EQ(layouts.size(), 3u);
  for (int garden = 1; garden <= 3; ++garden) {
    // The JSON arrays count from 0 and the game from 1: garden 3, object 100 is layouts[2][99].
    const auto& objects = layouts[static_cast<size_t>(garden - 1)];
    ASSERT_EQ(objects.size(), 100u);
    for (int i = 1; i <= 100; ++i) {
      const auto& o = objects[static_cast<size_t>(i - 1)];
      // Compared as floats without tolerance, so the written decimals must convert back to the
      // identical value.
      ASSERT_EQ(o.at("x").get<float>(), g.LayoutX(garden, i)) << garden << " " << i;
      ASSERT_EQ(o.at("y").get<float>(), g.LayoutY(garden, i)) << garden << " " << i;
      ASSERT_EQ(o.at("r").get<float>(), g.LayoutR(garden, i));
      ASSERT_EQ(o.at("colour").get<float>(), g.LayoutColour(garden, i));
    }
  }

  // Each garden as a game starts it and its first shot up to the panel.
  t.h.layer.clear_screen(ClearMode::all);
  start_game(g);
  for (int garden = 1; garden <= 3; ++garden) {
    SCOPED_TRACE(garden);
    // No garden number is passed, so the state kept in g decides which garden starts, and the loop
    // has to run in order.
    start_garden(g);
    t.h.layer.clear_screen(ClearMode::text_only);
    FRESH1(g);
    SCORE(g);
    std::vector<Rgb> want(static_cast<size_t>(Screen::kWidth * Screen::kHeight));
    t.h.layer.screen.compose(want.data());
    std::vector<Rgb> got = read_png(dir.path / ("garden" + std::to_string(garden) + ".png"));
    // Stops here on an unreadable picture, before got is indexed.
    ASSERT_EQ(got.size(), want.size());
    size_t differing = 0;
    // Adds 1 per unequal pixel, giving one failure with a total instead of thousands.
    for (size_t k = 0; k < want.size(); ++k) differing += got[k] != want[k];
    EXPECT_EQ(differing, 0u);
  }
}

TEST(GardenTool, RejectsBadArgumentsWithStatus2AndAnUnwritableFolderOtherwise) {
  ASSERT_TRUE(fs::exists(kTool)) << kTool << " is not built";
  TempDir dir;
  const std::string out = " --out " + dir.path.string();
  // In turn: nothing at all, no --second, second 60, 6 coins, a seed that is no number, an unknown
  // option, no --out.
  for (const std::string& bad : {std::string(""), out, "--second 60" + out, "--second 5 --coins 6" + out,
                                 "--second 5 --seed x" + out, "--second 5 --frame 2" + out, std::string("--second 5")}) {
    EXPECT_EQ(run(bad), 2) << bad;
  }
  // A rejected command line must not even create the output folder.
  EXPECT_FALSE(fs::exists(dir.path));
  fs::create_directories(dir.path);
  // A regular file stands where a folder is needed, so creating one at or below it fails whatever
  // the user's permissions.
  std::ofstream(dir.path / "file") << "x";
  EXPECT_EQ(run("--second 5 --out " + (dir.path / "file").string()), 1);
  EXPECT_EQ(run("--second 5 --out " + (dir.path / "file" / "below").string()), 1);
}
