// topiary-garden: lays out the three gardens of one SETFD on the headless
// backend and saves each as its first shot shows it, with the layouts as JSON.
//
//   topiary-garden --second S [--seed N] [--coins C] --out DIR
//
// S (0..59) is the second of the time of day that SETFD stirs into the
// generator, N the seed before it (204, the seed of every run, by default),
// C the coins per garden (1..5, default 3).
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "garden/layout.h"
#include "garden/load_layout.h"
#include "inspect/snapshot.h"
#include "inspect/state_dump.h"
#include "palette/palettes.h"
#include "hosts/headless/headless.h"
#include "machine/layer.h"
#include "screens/play_screen.h"
#include "shell/game_start.h"
#include "state/state.h"
#include "state/tables.h"

using namespace topiary;

namespace {

constexpr int kUsageStatus = 2;

int usage(const char* message) {
  std::fprintf(stderr, "topiary-garden: %s\n", message);
  std::fprintf(stderr, "usage: topiary-garden --second S [--seed N] [--coins C] --out DIR\n"
                       "  S: 0..59, the second SETFD reads from the time of day\n"
                       "  N: 0..4294967295, the random seed before SETFD (default 204)\n"
                       "  C: 1..5, gold coins per garden (default 3)\n");
  return kUsageStatus;
}

bool parse(std::string_view text, unsigned long long lo, unsigned long long hi, unsigned long long& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out >= lo && out <= hi;
}

struct Arguments {
  unsigned long long second = 0, seed = 204, coins = 3;
  bool has_second = false;
  std::string out;
};

int run(const Arguments& args) {
  std::error_code ec;
  std::filesystem::create_directories(args.out, ec);
  if (!std::filesystem::is_directory(args.out)) {
    std::fprintf(stderr, "topiary-garden: cannot create the directory %s%s%s\n", args.out.c_str(),
                 ec ? ": " : "", ec ? ec.message().c_str() : "");
    return 1;
  }

  // SETFD reads the time after its one-second message, so the headless day
  // starts a second earlier; the reading is checked below.
  HeadlessOptions options;
  options.start_time = TimeOfDay{12, 0, static_cast<int>((args.second + 59) % 60)};
  HeadlessBackend backend(options);
  NoSoundOut silence;
  Layer io(backend, silence);
  Game g(io);
  set_startup_values(g);  // DFWALL included
  g.CoinNumber = static_cast<float>(args.coins);
  g.CoinChoice = g.CoinNumber;
  io.random.seed = static_cast<uint32_t>(args.seed);

  const float gardens = 3;
  SETFD(g, gardens, g.ObjectCount);
  // Nothing after the stir reads the clock, so the time now is the time read.
  if (text_to_number(right_text(io.time_text(), 2)) != static_cast<double>(args.second)) {
    std::fprintf(stderr, "topiary-garden: internal error: SETFD read %s, not second %llu\n", io.time_text().c_str(),
                 args.second);
    return 1;
  }
  io.clear_screen(ClearMode::all);

  // A game's start, then each garden's start and its first shot's panel.
  start_game(g);
  for (int field = 1; field <= 3; ++field) {
    start_garden(g);
    io.clear_screen(ClearMode::text_only);
    FRESH1(g);
    SCORE(g);
    const std::string path = (std::filesystem::path(args.out) / ("garden" + std::to_string(field) + ".png")).string();
    save_png(io.screen, path);
  }

  const std::string path = (std::filesystem::path(args.out) / "layouts.json").string();
  std::ofstream json(path);
  json << dump_layouts(g).dump() << '\n';
  json.close();
  if (!json) {
    std::fprintf(stderr, "topiary-garden: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    std::string_view option = argv[i];
    if (i + 1 >= argc) return usage(("missing value after " + std::string(option)).c_str());
    std::string_view value = argv[++i];
    if (option == "--second") {
      if (!parse(value, 0, 59, args.second)) return usage("--second takes a whole number 0..59");
      args.has_second = true;
    } else if (option == "--seed") {
      if (!parse(value, 0, 4294967295ull, args.seed)) return usage("--seed takes a whole number 0..4294967295");
    } else if (option == "--coins") {
      if (!parse(value, 1, 5, args.coins)) return usage("--coins takes a whole number 1..5");
    } else if (option == "--out") {
      if (value.empty()) return usage("--out takes a directory");
      args.out = value;
    } else {
      return usage(("unknown option " + std::string(option)).c_str());
    }
  }
  if (!args.has_second) return usage("--second is required");
  if (args.out.empty()) return usage("--out is required");
  try {
    return run(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "topiary-garden: %s\n", e.what());
    return 1;
  }
}
