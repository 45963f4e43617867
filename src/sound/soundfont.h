// Where the built-in synthesizer finds its General MIDI SoundFont: the
// usual SoundFont folders under the XDG data folders, Debian's
// default-GM.sf2 alternative first.
#pragma once
#include <string>
#include <vector>

namespace topiary {

// The XDG settings the search depends on, as the environment gives them
// (null: not set).
struct DataDirs {
  const char* data_home = nullptr;  // XDG_DATA_HOME
  const char* data_dirs = nullptr;  // XDG_DATA_DIRS
  const char* home = nullptr;       // HOME
  static DataDirs from_environment();
};

// Every file tried, in order: each name in turn through every folder.
std::vector<std::string> soundfont_candidates(const DataDirs& dirs);

// The candidates that are readable files, in order: the first that loads
// plays, so a damaged one earlier in the search does not silence the game.
std::vector<std::string> find_soundfonts(const DataDirs& dirs);

// The first of them; empty when there is none.
std::string find_soundfont(const DataDirs& dirs);

}  // namespace topiary
