// Measures, from outside the game's process, how long an input takes to show
// in its window: sends the input through XTest, then reads the window's
// pixels back as fast as the X server answers until they change.
//   latency_probe WINDOW key NAME
//   latency_probe WINDOW click X Y [BUTTON]        (press and release at once)
//   latency_probe WINDOW press X Y [BUTTON]        (press only; nothing timed)
//   latency_probe WINDOW release X Y [BUTTON]      (move there, release, time it)
// Prints the milliseconds from the last event sent to the first changed
// pixel, or "none" after 3 s. Exit status 0 if a change was seen, 1 if not,
// 2 on bad arguments or no display.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Image {
  std::vector<unsigned long> pixels;
};

bool grab(Display* d, Window w, int width, int height, Image& out) {
  XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return false;
  out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = XGetPixel(image, x, y);
  XDestroyImage(image);
  return true;
}

int usage() {
  std::fprintf(stderr, "usage: latency_probe WINDOW key NAME | click|press|release X Y [BUTTON]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "latency_probe: cannot open the display\n");
    return 2;
  }
  const Window w = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  const std::string action = argv[2];
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(d, w, &attributes)) return usage();
  const int width = attributes.width, height = attributes.height;

  auto move_to = [&](int x, int y) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
  };

  Image before;
  if (!grab(d, w, width, height, before)) return usage();
  if (action == "key") {
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(argv[3]));
    if (code == 0) return usage();
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
  } else if (action == "click" || action == "press" || action == "release") {
    if (argc < 5) return usage();
    const unsigned button = argc > 5 ? static_cast<unsigned>(std::atoi(argv[5])) : 1;
    move_to(std::atoi(argv[3]), std::atoi(argv[4]));
    if (action != "release") XTestFakeButtonEvent(d, button, True, CurrentTime);
    if (action != "press") XTestFakeButtonEvent(d, button, False, CurrentTime);
    if (action == "press") {
      XSync(d, False);
      return 0;
    }
  } else {
    return usage();
  }
  XSync(d, False);
  const Clock::time_point sent = Clock::now();
  Image now;
  while (Clock::now() - sent < std::chrono::seconds(3)) {
    if (!grab(d, w, width, height, now)) break;
    if (now.pixels != before.pixels) {
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
      std::printf("%.1f\n", ms);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::printf("none\n");
  return 1;
}
