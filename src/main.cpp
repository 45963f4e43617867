// topiary-run: the game in its window.
#include <cstdio>
#include <cstring>

#include "platform/sdl/backend.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0) {
      std::puts("usage: topiary-run   (no options; the game runs in its window)");
      return 0;
    }
  return topiary::run_with_window(topiary::run_program);
}
