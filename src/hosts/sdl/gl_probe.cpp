/*
 * Finds out which GL renderer SDL gets by forking a child that makes the context and writes the
 * renderer's name into a pipe. The parent gathers the name until end of file or a deadline, ends
 * and reaps the child, and sorts the name into a kind. A failure in the parent's steps leaves the
 * name empty, which classify_gl_renderer maps to none.
 */
#include "hosts/sdl/gl_probe.h"

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "hosts/sdl/clock.h"

namespace topiary {
namespace {

constexpr unsigned kGlRenderer = 0x1F01;

// The child's whole life: it writes the renderer's name (nothing if there is
// no GL) and ends without running the parent's exit handlers.
[[noreturn]] void probe_in_child(int out) {
  // Without this SDL would turn SIGINT and SIGTERM into quit events, which nothing in the child
  // reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::string name;
  if (SDL_Init(SDL_INIT_VIDEO) == 0) {
    SDL_Window* window = SDL_CreateWindow("GL probe", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context) {
      using GetString = const unsigned char* (*)(unsigned);
      auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
      const unsigned char* s = get_string ? get_string(kGlRenderer) : nullptr;
      if (s) name = reinterpret_cast<const char*>(s);
    }
  }
  size_t done = 0;
  while (done < name.size()) {
    ssize_t n = write(out, name.data() + done, name.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  _exit(0);
}

}  // namespace

GlKind classify_gl_renderer(const std::string& name) {
  if (name.empty()) return GlKind::none;
  // Matched as a substring, since drivers add details: "llvmpipe (LLVM, 256 bits)" is software. A
  // name with none of these words counts as hardware.
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
    if (name.find(soft) != std::string::npos) return GlKind::software;
  return GlKind::hardware;
}

GlKind probe_gl(int timeout_ms, std::string* renderer_name) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return GlKind::none;
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    probe_in_child(pipe_fds[1]);
  }
  // The parent's own write end must go: read reports end of file only once no writer is left.
  close(pipe_fds[1]);
  if (child < 0) {
    close(pipe_fds[0]);
    return GlKind::none;
  }
  std::string name;
  bool finished = false;
  const int64_t deadline = monotonic_ns() + static_cast<int64_t>(timeout_ms) * 1'000'000;
  for (;;) {
    // Worked out afresh each round, so signals and partial reads do not extend the deadline. Less
    // than 1 ms left rounds down to 0 and ends the wait.
    int64_t left_ms = (deadline - monotonic_ns()) / 1'000'000;
    if (left_ms <= 0) break;
    pollfd p{pipe_fds[0], POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left_ms));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[256];
    ssize_t n = read(pipe_fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Only end of file makes the answer complete; a timeout or a read error leaves `finished`
      // false.
      finished = n == 0;
      break;
    }
    name.append(buf, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  if (!finished) {
    kill(child, SIGKILL);  // a driver that hangs must not hang the game
    name.clear();
  }
  int status = 0;
  // Reaps the child so that no zombie stays, starting again when a signal interrupts the wait.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) name.clear();  // a crash says nothing
  if (renderer_name) *renderer_name = name;
  return classify_gl_renderer(name);
}

}  // namespace topiary
