// Starts a window program on the X display and reports when its window mapped and when its first
// screen settled, in milliseconds from the start, as one JSON line on standard output:
//   {"pid": 123, "mapped_ms": 412.3, "settled_ms": 1063.0}
// The program keeps running; the caller measures it further and ends it.
//
//   lh-startprobe [--settle-ms N] [--timeout-ms N] [--changes] -- PROGRAM [ARGS...]
//
// Mapped: the MapNotify of the first top-level window of at least 300 x 200 pixels. Settled: the
// last change of that window's pixels (the scrollbar strip aside) before they stayed the same for
// --settle-ms (default 1500).
// Changes are found through the DAMAGE extension; each damage report is checked against a hash of
// the window's pixels, so repaints that draw the same picture do not count. Nothing polls while
// the screen is still.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// FNV-1a over the window's pixels; 0 when the window is gone.
// The web view's overlay scrollbar shows for a moment when a long page appears and fades out
// seconds later; that strip along the right edge is left out, so the fade does not count as the
// screen still changing.
constexpr int kScrollbarStrip = 24;

uint64_t HashWindow(Display* dpy, Window w, int width, int height) {
  XImage* image =
      XGetImage(dpy, w, 0, 0, std::max(1, width - kScrollbarStrip), height, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  uint64_t h = 1469598103934665603ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(image->data);
  size_t size = static_cast<size_t>(image->bytes_per_line) * image->height;
  for (size_t i = 0; i < size; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + i, std::min<size_t>(8, size - i));
    h = (h ^ word) * 1099511628211ull;
  }
  XDestroyImage(image);
  return h;
}

int Fail(const char* why) {
  std::fprintf(stderr, "lh-startprobe: %s\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  double settle_ms = 1500;
  double timeout_ms = 60'000;
  bool changes = false;  // --changes: each pixel change's time on standard error
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--changes") {
      changes = true;
      continue;
    }
    if (i + 1 >= argc)
      return Fail("usage: lh-startprobe [--settle-ms N] [--timeout-ms N] [--changes] -- PROGRAM");
    if (a == "--settle-ms") {
      settle_ms = std::atof(argv[++i]);
    } else if (a == "--timeout-ms") {
      timeout_ms = std::atof(argv[++i]);
    } else {
      return Fail("unknown flag");
    }
  }
  if (i >= argc) return Fail("no program given");

  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return Fail("cannot open the display");
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
    return Fail("the display has no DAMAGE extension");
  }
  Window root = DefaultRootWindow(dpy);
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XSync(dpy, False);

  const Clock::time_point start = Clock::now();
  // The start on the monotonic clock, so the changes can be set beside a program's own trace.
  if (changes) {
    std::fprintf(stderr, "start %.1f\n",
                 std::chrono::duration<double, std::milli>(start.time_since_epoch()).count());
  }
  pid_t pid = 0;
  // The program outlives the probe: it must not hold the probe's output open, or a caller
  // reading that output would wait for the program to end.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  int spawned = posix_spawnp(&pid, argv[i], &actions, nullptr, argv + i, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return Fail("cannot start the program");

  Window window = 0;
  int width = 0, height = 0;
  Damage damage = 0;
  double mapped_ms = -1;
  double settled_ms = -1;
  uint64_t last_hash = 0;
  Clock::time_point last_change = start;
  const int fd = ConnectionNumber(dpy);

  while (true) {
    const auto now = Clock::now();
    if (Ms(start, now) > timeout_ms) break;
    if (window != 0 && Ms(last_change, now) >= settle_ms) {
      settled_ms = Ms(start, last_change);
      break;
    }
    if (XPending(dpy) == 0) {
      pollfd p = {fd, POLLIN, 0};
      poll(&p, 1, 20);
      continue;
    }
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (window == 0 && ev.type == MapNotify && ev.xmap.event == root) {
      XWindowAttributes attrs;
      if (!XGetWindowAttributes(dpy, ev.xmap.window, &attrs) || attrs.override_redirect ||
          attrs.width < 300 || attrs.height < 200) {
        continue;
      }
      window = ev.xmap.window;
      width = attrs.width;
      height = attrs.height;
      mapped_ms = Ms(start, Clock::now());
      damage = XDamageCreate(dpy, window, XDamageReportNonEmpty);
      last_hash = HashWindow(dpy, window, width, height);
      last_change = Clock::now();
    } else if (window != 0 && ev.type == damage_event + XDamageNotify) {
      XDamageSubtract(dpy, damage, None, None);
      uint64_t h = HashWindow(dpy, window, width, height);
      if (h != last_hash) {
        last_hash = h;
        last_change = Clock::now();
        if (changes) std::fprintf(stderr, "change %.1f\n", Ms(start, last_change));
      }
    } else if (window != 0 && ev.type == DestroyNotify && ev.xdestroywindow.window == window) {
      break;
    }
  }
  std::printf("{\"pid\": %d, \"mapped_ms\": %.1f, \"settled_ms\": %.1f}\n", static_cast<int>(pid),
              mapped_ms, settled_ms);
  std::fflush(stdout);
  if (damage != 0) XDamageDestroy(dpy, damage);
  XCloseDisplay(dpy);
  return mapped_ms < 0 || settled_ms < 0 ? 1 : 0;
}
