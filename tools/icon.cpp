// topiary-icon: the desktop icon, drawn by the game itself (shell/icon.h).
//
//   topiary-icon --out DIR [--name NAME] [SIZE...]
//
// writes DIR/SIZExSIZE/apps/NAME.png for each SIZE (default 64 128 256),
// the layout of an icon theme such as hicolor.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "inspect/snapshot.h"
#include "shell/icon.h"

using namespace topiary;

namespace {

int usage(const char* message) {
  std::fprintf(stderr, "topiary-icon: %s\nusage: topiary-icon --out DIR [--name NAME] [SIZE...]\n", message);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, name = "topiary-run";
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--out" || a == "--name") && i + 1 < argc) {
      (a == "--out" ? out : name) = argv[++i];
    } else {
      char* end = nullptr;
      long n = std::strtol(a.c_str(), &end, 10);
      if (*end != '\0' || n < 16 || n > kIconSourceSize) return usage(("not a size from 16 to 432: " + a).c_str());
      sizes.push_back(static_cast<int>(n));
    }
  }
  if (out.empty()) return usage("--out DIR is missing");
  if (sizes.empty()) sizes = {64, 128, 256};
  try {
    for (int size : sizes) {
      const std::string s = std::to_string(size);
      const std::filesystem::path dir = std::filesystem::path(out) / (s + "x" + s) / "apps";
      std::filesystem::create_directories(dir);
      write_png((dir / (name + ".png")).string(), size, size, 4, draw_icon(size));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "topiary-icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
