// The desktop's synthesizer playing one bounce note, for the browser's to be
// compared with: note-on at velocity 127, its end 1 ms later (as MON sends
// them), then the rest of the time; interleaved stereo floats on stdout.
//   topiary_render_notes SOUNDFONT RATE SECONDS KEY
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/synth.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: topiary_render_notes SOUNDFONT RATE SECONDS KEY\n");
    return 2;
  }
  const int rate = std::atoi(argv[2]), key = std::atoi(argv[4]);
  const double seconds = std::atof(argv[3]);
  if (rate < 8000 || rate > 192000 || key < 0 || key > 127 || !(seconds > 0 && seconds < 60)) {
    std::fprintf(stderr, "topiary_render_notes: a rate of 8000 to 192000, a key of 0 to 127, under 60 seconds\n");
    return 2;
  }
  auto synth = topiary::Synth::load(argv[1], rate);
  if (!synth) {
    std::fprintf(stderr, "topiary_render_notes: cannot load %s\n", argv[1]);
    return 1;
  }
  const int frames = static_cast<int>(seconds * rate), first = rate / 1000;
  std::vector<float> out(2 * static_cast<size_t>(frames));
  const auto k = static_cast<uint32_t>(key) << 8;
  synth->apply(0x7F0090u | k);
  synth->render(out.data(), first);
  synth->apply(0x000090u | k);
  synth->render(out.data() + 2 * first, frames - first);
  return std::fwrite(out.data(), sizeof(float), out.size(), stdout) == out.size() ? 0 : 1;
}
