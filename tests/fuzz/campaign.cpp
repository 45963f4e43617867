// A short fixed-seed campaign for any compiler: every file of the regression
// corpus, then random inputs from a seeded generator. Each run is checked by
// run_one, which aborts on a broken rule. Reports the share of random runs
// that finished at least one garden and at least one whole game; with
// --min-game-share P (percent) fails when fewer than P% finished a game, so
// that the rules checked after a game keep being reached.
//   fuzz_campaign [--seed N] [--runs N] [--max-bytes N] [--min-game-share P] [CORPUS_DIR...]
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "run_one.h"

namespace {

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 1;
  long runs = 100, max_bytes = 400, min_game_share = 0;
  std::vector<std::filesystem::path> corpora;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--seed" || arg == "--runs" || arg == "--max-bytes" || arg == "--min-game-share") && i + 1 < argc) {
      char* end = nullptr;
      const long long v = std::strtoll(argv[++i], &end, 10);
      if (*end != '\0' || v < 0) {
        std::fprintf(stderr, "fuzz_campaign: %s takes a whole number\n", arg.c_str());
        return 2;
      }
      if (arg == "--seed") seed = static_cast<uint64_t>(v);
      else if (arg == "--runs") runs = static_cast<long>(v);
      else if (arg == "--min-game-share") min_game_share = static_cast<long>(v);
      else max_bytes = static_cast<long>(v);
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "usage: fuzz_campaign [--seed N] [--runs N] [--max-bytes N] [--min-game-share P] [CORPUS_DIR...]\n");
      return 2;
    } else {
      corpora.emplace_back(arg);
    }
  }

  long corpus_runs = 0, games = 0, started = 0;
  std::vector<std::vector<uint8_t>> journals;
  for (const auto& dir : corpora) {
    if (!std::filesystem::is_directory(dir)) {
      std::fprintf(stderr, "fuzz_campaign: no corpus folder %s\n", dir.c_str());
      return 2;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      const std::vector<uint8_t> bytes = read_file(entry.path());
      const auto result = topiary::fuzz::run_one(bytes.data(), bytes.size());
      games += result.games_finished;
      started += result.games_started;
      ++corpus_runs;
      if (bytes.size() > 8 && std::string(bytes.begin(), bytes.begin() + 8) == "TOPIARYJ") journals.push_back(bytes);
    }
  }

  std::mt19937_64 random(seed);
  // Each journal of the corpus cut short and with bytes flipped; and its
  // records alone, changed, behind a block whose CRC fits.
  long journal_runs = 0;
  for (const std::vector<uint8_t>& journal : journals) {
    for (int k = 0; k < 40; ++k) {
      std::vector<uint8_t> bytes = journal;
      if (k % 2 == 0) bytes.resize(static_cast<size_t>(random() % bytes.size()));
      else bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
      topiary::fuzz::run_one(bytes.data(), bytes.size());
      ++journal_runs;
    }
    // Its records: every block's payload, after the header (27 bytes and the
    // text whose length is at byte 10), each block's 12 bytes left out.
    std::vector<uint8_t> records;
    for (size_t at = std::min<size_t>(27 + journal[10], journal.size()); at + 12 <= journal.size();) {
      size_t length = 0;
      for (size_t i = 0; i < 4; ++i) length |= size_t{journal[at + i]} << (8 * i);
      const size_t from = at + 12, to = std::min(from + length, journal.size());
      records.insert(records.end(), journal.begin() + static_cast<long>(from), journal.begin() + static_cast<long>(to));
      at = to;
    }
    for (int k = 0; k < 60; ++k) {
      std::vector<uint8_t> bytes(topiary::fuzz::kRecordsMagic, topiary::fuzz::kRecordsMagic + 8);
      bytes.insert(bytes.end(), records.begin(), records.end());
      for (int flips = 1 + static_cast<int>(random() % 4); flips > 0 && bytes.size() > 8; --flips)
        bytes[8 + random() % (bytes.size() - 8)] = static_cast<uint8_t>(random());
      topiary::fuzz::run_one(bytes.data(), bytes.size());
      ++journal_runs;
    }
  }
  uint64_t virtual_ms = 0;
  long with_garden = 0, with_game = 0;
  for (long r = 0; r < runs; ++r) {
    std::vector<uint8_t> bytes(static_cast<size_t>(random() % static_cast<uint64_t>(max_bytes + 1)));
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    const auto result = topiary::fuzz::run_one(bytes.data(), bytes.size());
    virtual_ms += result.ended_at;
    if (result.gardens_finished > 0) ++with_garden;
    if (result.games_finished > 0) ++with_game;
    games += result.games_finished;
    started += result.games_started;
  }
  const auto share = [&](long n) { return runs > 0 ? 100.0 * static_cast<double>(n) / static_cast<double>(runs) : 0.0; };
  std::printf("fuzz_campaign: %ld corpus inputs, %ld changed journals and %ld random inputs (seed %llu), %.0f virtual s, "
              "%ld games started, %ld finished; of the random runs %.0f%% finished a garden and %.0f%% a whole game\n",
              corpus_runs, journal_runs, runs, static_cast<unsigned long long>(seed),
              static_cast<double>(virtual_ms) / 1000.0, started, games, share(with_garden), share(with_game));
  if (share(with_game) < static_cast<double>(min_game_share)) {
    std::fprintf(stderr, "fuzz_campaign: fewer than %ld%% of the runs finished a game\n", min_game_share);
    return 1;
  }
  return 0;
}
