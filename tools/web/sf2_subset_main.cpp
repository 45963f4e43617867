// Writes a SoundFont holding only the given presets of another, for the
// browser build, which downloads its SoundFont.
//   sf2_subset INPUT OUTPUT BANK:PROGRAM...
#include <cstdio>
#include <vector>

#include "sf2_subset.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: sf2_subset INPUT OUTPUT BANK:PROGRAM...\n");
    return 2;
  }
  try {
    std::vector<topiary::sf2::PresetId> presets;
    for (int i = 3; i < argc; ++i) presets.push_back(topiary::sf2::parse_preset(argv[i]));
    topiary::sf2::subset_file(argv[1], argv[2], presets);
  } catch (const topiary::sf2::Error& e) {
    std::fprintf(stderr, "sf2_subset: %s\n", e.what());
    return 1;
  }
  return 0;
}
