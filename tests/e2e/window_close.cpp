/*
 * Posts one close request over its own short-lived X connection; true means sent, not that the
 * window has closed.
 */
#include "e2e/window_close.h"

#include <X11/Xlib.h>

namespace lh::testing {

bool CloseWindow(const std::string& display_name, unsigned long window) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  // 32 selects the longs in data.l.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // An empty mask routes the event to the client that created the window.
  int sent = XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return sent != 0;
}

}  // namespace lh::testing
