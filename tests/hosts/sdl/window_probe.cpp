// Draws a known picture through the layer in the real window, then reports
// on stdout every key-queue entry and every change of the pointer state it
// receives, until the window is closed or the process is told to stop. The
// key g paints a box over the text of row 12.
//   window_probe --note   also starts a note and never ends it, on a sound
//                         output that reports on stdout how it was closed
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "machine/errors.h"
#include "machine/held_notes.h"
#include "machine/layer.h"
#include "hosts/sdl/backend.h"

using namespace topiary;

namespace {

void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::putchar('\n');
  std::fflush(stdout);
}

void draw_picture(Layer& io) {
  io.fill_box(10, 300, 109, 399, 5);   // red, upper left
  io.fill_box(500, 0, 639, 59, 3);     // blue, the lower-right corner
  io.set_palette_rgb(9, 10, 200, 30);  // a colour of our own
  io.fill_box(200, 100, 299, 199, 9);
  io.set_text_colour(13);              // reverse video: two cyan cells
  io.set_cursor(40, 2);
  io.print_text("  ", Ending::none);
  io.set_text_colour(7);
  io.set_cursor(34, 12);
  io.print_text("Topiary-Run", Ending::new_line);
}

// Stands in for the sound output: says what close ends, as "sound closed"
// and the messages, in hexadecimal.
class ReportingSound : public NoSoundOut {
 public:
  int device_count() override { return 1; }
  bool open_default() override { return true; }
  void send_short(uint32_t message) override { held_.track(message); }
  void close() override {
    std::string line = "sound closed";
    char hex[16];
    for (uint32_t m : held_.endings()) {
      std::snprintf(hex, sizeof hex, " %06x", m);
      line += hex;
    }
    say("%s", line.c_str());
  }

 private:
  HeldNotes held_;
};

int probe(Layer& io) {
  draw_picture(io);
  say("ready");
  // The pointer state as the poll left it, all of it from one handling of
  // the window's events (pointer_x and pointer_y would each handle events).
  Pointer seen;
  try {
    for (;;) {
      std::string k = io.poll_key();
      if (!k.empty()) say("key %d", static_cast<unsigned char>(k[0]));
      // g: a box over the text of row 12, which stays in the text layer and
      // shows again only when the window is repainted.
      if (k == "g") io.fill_box(272, 198, 359, 215, 8);
      const Pointer& p = io.pointer;
      if (p.x != seen.x || p.y != seen.y) say("move %d %d", p.x, p.y);
      if (p.left != seen.left) say("button 0 %s", p.left ? "down" : "up");
      if (p.right != seen.right) say("button 1 %s", p.right ? "down" : "up");
      seen = p;
    }
  } catch (const WindowClosed&) {
    say("closed");
  }
  return 0;
}

// The game's MOPEN and the first half of a MON, cut off by a stop.
int probe_with_note(Layer& io) {
  io.sound().open_default();
  io.sound().send_short(0x7F3C90);
  return probe(io);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--note") == 0)
    return run_with_window(probe_with_note, [] { return std::make_unique<ReportingSound>(); });
  return run_with_window(probe);
}
