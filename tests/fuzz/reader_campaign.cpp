// A short fixed-seed campaign of a reader target for any compiler: every
// file of the corpus folders, then each changed at random (bits flipped,
// bytes set, cut, a piece repeated, two files spliced) and random bytes.
// The reader's checks abort on a broken rule.
//   reader_campaign journal|script|relay [--seed N] [--runs N] CORPUS_DIR...
// With --keep FILE each input is written there before it runs, so that the
// one that aborted is left for the corpus.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "readers.h"
#include "relay_messages.h"

namespace {

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> changed(std::vector<uint8_t> bytes, const std::vector<uint8_t>& other, std::mt19937_64& random) {
  const auto at = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(random() % n); };
  for (int k = 1 + static_cast<int>(random() % 3); k > 0; --k) {
    switch (random() % 5) {
      case 0:
        if (!bytes.empty()) bytes[at(bytes.size())] ^= static_cast<uint8_t>(1u << (random() % 8));
        break;
      case 1:
        if (!bytes.empty()) bytes[at(bytes.size())] = static_cast<uint8_t>(random());
        break;
      case 2:
        bytes.resize(at(bytes.size() + 1));
        break;
      case 3: {  // a piece repeated in place
        if (bytes.empty()) break;
        const size_t from = at(bytes.size()), n = 1 + at(std::min<size_t>(64, bytes.size() - from));
        const std::vector<uint8_t> piece(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + n));
        for (int r = 1 + static_cast<int>(random() % 8); r > 0; --r)
          bytes.insert(bytes.begin() + static_cast<long>(from), piece.begin(), piece.end());
        break;
      }
      default:  // the start of one, the end of the other
        bytes.resize(at(bytes.size() + 1));
        if (!other.empty()) bytes.insert(bytes.end(), other.begin() + static_cast<long>(at(other.size())), other.end());
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc < 2 ? "" : argv[1];
  if (kind != "journal" && kind != "script" && kind != "relay") {
    std::fprintf(stderr, "usage: reader_campaign journal|script|relay [--seed N] [--runs N] [--keep FILE] CORPUS_DIR...\n");
    return 2;
  }
  const bool journal = kind == "journal";
  auto target = journal ? topiary::fuzz::read_journal_bytes
                        : kind == "script" ? topiary::fuzz::read_script_bytes : topiary::fuzz::read_relay_bytes;
  uint64_t seed = 1;
  long runs = 1000;
  std::string keep;
  std::vector<std::vector<uint8_t>> corpus;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else if ((arg == "--seed" || arg == "--runs") && i + 1 < argc) {
      char* end = nullptr;
      const long long v = std::strtoll(argv[++i], &end, 10);
      if (*end != '\0' || v < 0) {
        std::fprintf(stderr, "reader_campaign: %s takes a whole number\n", arg.c_str());
        return 2;
      }
      if (arg == "--seed") seed = static_cast<uint64_t>(v);
      else runs = static_cast<long>(v);
    } else if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) corpus.push_back(read_file(entry.path()));
    } else {
      std::fprintf(stderr, "reader_campaign: no corpus folder %s\n", arg.c_str());
      return 2;
    }
  }
  if (corpus.empty()) {
    std::fprintf(stderr, "reader_campaign: an empty corpus\n");
    return 2;
  }
  auto run = [&](const std::vector<uint8_t>& bytes) {
    if (!keep.empty()) std::ofstream(keep, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                    static_cast<std::streamsize>(bytes.size()));
    target(bytes.data(), bytes.size());
  };
  for (const auto& bytes : corpus) run(bytes);
  std::mt19937_64 random(seed);
  for (long r = 0; r < runs; ++r) {
    std::vector<uint8_t> bytes;
    if (r % 10 == 9) {
      bytes.resize(random() % 300);
      for (auto& b : bytes) b = static_cast<uint8_t>(random());
    } else {
      bytes = changed(corpus[random() % corpus.size()], corpus[random() % corpus.size()], random);
      // Half the changed journals with their CRCs made to fit, so that the
      // changes reach the records.
      if (journal && random() % 2 == 0) bytes.resize(topiary::fuzz::repair_journal(bytes.data(), bytes.size()));
    }
    run(bytes);
  }
  std::printf("reader_campaign %s: %zu corpus files and %ld changed or random inputs (seed %llu)\n", argv[1],
              corpus.size(), runs, static_cast<unsigned long long>(seed));
  return 0;
}
