// Cuts a SoundFont 2 file down to a few presets: the browser build downloads
// its SoundFont, and the game plays one preset of a 6 MB General MIDI set.
// The copy keeps the INFO list as it is, the chosen presets with every zone,
// generator and modulator, the instruments and samples they reach (a stereo
// sample with its partner), and of the sample data only what those samples
// span, so a synthesizer plays those presets exactly as from the whole file.
// Everything read from the file is checked: a damaged file is an Error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace topiary::sf2 {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PresetId {
  unsigned bank = 0, program = 0;
  bool operator==(const PresetId&) const = default;
};

// "BANK:PROGRAM", both decimal; bank up to 65535, program up to 127.
PresetId parse_preset(std::string_view text);

// What a file holds, for the command's report and for tests.
struct SampleInfo {
  std::string name;
  uint32_t start, end, loop_start, loop_end;
  uint16_t link, type;
};
struct Contents {
  std::vector<PresetId> presets;        // in file order, without the terminal record
  std::vector<std::string> instruments;  // names, likewise
  std::vector<SampleInfo> samples;       // likewise
  std::vector<std::string> info;         // the INFO list's chunk ids, in order
  size_t sample_points = 0;              // 16-bit points in smpl
  bool has_sm24 = false;
};

// Parses and checks the whole structure (every chunk size, record count and
// index); throws Error saying what is wrong.
Contents read_contents(std::span<const uint8_t> file);

// The subset holding the presets of `wanted` (every record with that bank
// and program); throws Error for a damaged file or a preset it lacks.
std::vector<uint8_t> subset(std::span<const uint8_t> file, std::span<const PresetId> wanted);

// Reads `input`, writes the subset to `output`. The output appears whole or
// not at all: it is written beside, as OUTPUT.part, and renamed.
void subset_file(const std::string& input, const std::string& output, std::span<const PresetId> wanted);

}  // namespace topiary::sf2
