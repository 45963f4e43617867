// SDL's disk audio driver in place of a sound card, and what the tests of
// the whole sound output share.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/sound.h"
#include "sound/soundfont.h"

namespace topiary::test {

// The one line a player without any MIDI output gets.
constexpr const char* kSilent =
    "topiary-run: no MIDI output could be opened, so the game plays silently; the Sound section of the README tells "
    "how to get sound\n";

inline std::string installed_soundfont() { return find_soundfont(DataDirs::from_environment()); }

inline SoundConfig builtin_only(std::string soundfont) {
  SoundConfig c;
  c.use_sequencer = false;  // a synthesizer port on a developer's desktop would take the notes
  if (!soundfont.empty()) c.soundfonts = {std::move(soundfont)};
  return c;
}

// SDL's disk driver writes the stream to a file at the pace of a sound card.
class DiskAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/topiary-audio-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    file = pattern;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    std::remove(file.c_str());
  }
  // The stream as written: interleaved stereo floats.
  std::vector<float> written() const {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
  }
  // The first frame from `from` on whose level passes `level`; -1 if none.
  static long onset(const std::vector<float>& s, double level, long from = 0) {
    for (size_t i = 2 * static_cast<size_t>(from); i < s.size(); i += 2)
      if (std::fabs(s[i]) > level) return static_cast<long>(i / 2);
    return -1;
  }

  // What the game said on stderr: SDL's disk driver announces itself too.
  static std::string our_lines(const std::string& said) {
    std::string ours;
    size_t at = 0;
    while (at < said.size()) {
      size_t end = said.find('\n', at);
      end = end == std::string::npos ? said.size() : end + 1;
      if (said.compare(at, 12, "topiary-run:") == 0) ours += said.substr(at, end - at);
      at = end;
    }
    return ours;
  }

  std::string file;
};

}  // namespace topiary::test
