#include "sound/soundfont.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace topiary {
namespace {

// default-GM.sf2 is the alternative Debian points at the preferred GM
// font; the others are the GM fonts Debian ships, smallest first.
constexpr const char* kNames[] = {"default-GM.sf2", "TimGM6mb.sf2", "FluidR3_GM.sf2"};
constexpr const char* kSubfolders[] = {"soundfonts", "sounds/sf2"};

bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

// XDG paths must be absolute; relative entries are ignored.
void add_base(std::vector<std::string>& bases, std::string_view dir) {
  if (dir.empty() || dir.front() != '/') return;
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  std::string base(dir);
  for (const std::string& b : bases)
    if (b == base) return;
  bases.push_back(std::move(base));
}

std::vector<std::string> data_bases(const DataDirs& d) {
  std::vector<std::string> bases;
  if (is_set(d.data_home))
    add_base(bases, d.data_home);
  else if (is_set(d.home))
    add_base(bases, std::string(d.home) + "/.local/share");
  std::string_view dirs = is_set(d.data_dirs) ? d.data_dirs : "/usr/local/share/:/usr/share/";
  while (!dirs.empty()) {
    size_t colon = dirs.find(':');
    add_base(bases, dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
  }
  return bases;
}

}  // namespace

DataDirs DataDirs::from_environment() {
  return {std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS"), std::getenv("HOME")};
}

std::vector<std::string> soundfont_candidates(const DataDirs& dirs) {
  const std::vector<std::string> bases = data_bases(dirs);
  std::vector<std::string> files;
  for (const char* name : kNames)
    for (const std::string& base : bases)
      for (const char* sub : kSubfolders) files.push_back(base + "/" + sub + "/" + name);
  return files;
}

std::vector<std::string> find_soundfonts(const DataDirs& dirs) {
  std::vector<std::string> found;
  std::vector<std::pair<dev_t, ino_t>> seen;
  for (const std::string& file : soundfont_candidates(dirs)) {
    struct stat st {};
    // stat follows the alternatives symlink; a dangling one is skipped.
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(file.c_str(), R_OK) != 0) continue;
    // The alternative names a font found again under its own name: once.
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    found.push_back(file);
  }
  return found;
}

std::string find_soundfont(const DataDirs& dirs) {
  std::vector<std::string> found = find_soundfonts(dirs);
  return found.empty() ? std::string() : found.front();
}

}  // namespace topiary
