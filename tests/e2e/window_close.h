// Closing a window from outside, kept apart from the tests because Xlib's macros (None, Status)
// clash with GoogleTest and lh::Status.
#pragma once

#include <string>

namespace lh::testing {

// Sends WM_DELETE_WINDOW to the window, as a window manager does when the user closes it.
// False when the display cannot be opened or the event not sent.
bool CloseWindow(const std::string& display_name, unsigned long window);

}  // namespace lh::testing
