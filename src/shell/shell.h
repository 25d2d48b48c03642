// The desktop shell: a GTK 3 window holding a WebKitGTK web view that shows the page served from
// app://localhost/ and carries the page's calls to the dispatcher.
//
// The page side of the bridge:
//   - a call is window.webkit.messageHandlers.bridge.postMessage(JSON.stringify(
//     {"object": O, "method": M, "args": [...]})); the promise resolves with the answer as JSON
//     text, {"result": value} or {"error": message};
//   - events: the page defines window.__larkhavenEvent(name, payload) and then posts
//     JSON.stringify({"ready": true}) once (answer null); events emitted before that are queued
//     and delivered in order once it arrives (again after every page load).
// The wire form, the page-file rule and the event queue are the shared ones of api/transport.h.
// Calls run on the bounded worker pool of api/worker_pool.h, never on the GTK main thread;
// answers, events and dialogs hop to the main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "api/dispatcher.h"
#include "api/shell_context.h"
#include "common/error.h"

namespace lh::shell {

struct WindowOptions {
  std::string title = "Larkhaven";
  int width = 1280;
  int height = 800;
  int min_width = 900;
  int min_height = 600;
  // Background colour, 0-255 per channel, shown before the page paints.
  int background_red = 10;
  int background_green = 10;
  int background_blue = 10;
  int background_alpha = 255;
  std::string program_name = "larkhaven";  // g_set_prgname; the first Run of a process sets it
  // PNG bytes of the window icon; empty: none. Decoded off the main thread once the window is
  // shown, so the bytes must stay valid until Run returns.
  std::string_view icon_png;
  // The page's files by path relative to the site root ("index.html", "assets/app.js"), served
  // by the rule of api::LookupPageAsset. Null or without index.html: a short built-in page
  // saying the page is not built.
  const std::map<std::string, std::string_view>* assets = nullptr;
  // The web view's own storage (local storage, caches). Empty: $XDG_DATA_HOME/larkhaven-webview,
  // else ~/.local/share/larkhaven-webview.
  std::string webview_data_dir;
  // Copies the page's console messages to standard output (tests and diagnosis).
  bool console_to_stdout = false;
  // The one way the page opens a local file. WebKit lets a page on app:// navigate to no file://
  // address, so the page navigates, from a click (a link, target="_blank" or window.open), to
  //   app://localhost/open-file?uri=<encodeURIComponent(file:// address)>
  // and the shell hands the decoded file:// address here; a path in the result is opened with
  // the desktop's default application, an error refuses it (logged with the address). Requests
  // made by script alone are refused before this is asked. Null: every request is refused.
  // Called on the main thread.
  std::function<Result<std::string>(const std::string& uri)> may_open_file;
  // A small JSON file that keeps the window's size and maximised state between runs; empty:
  // nothing is kept. The saved size is kept within the minimum size and the current screen.
  std::string window_state_file;
  // A session-bus name to own while the window runs, with an org.freedesktop.Application object
  // at desktop.h's kBusObjectPath whose Activate raises the window. Empty, no bus or the name
  // taken: none.
  std::string bus_name;
  // Called once on the main thread with the shell context after the window is shown but before
  // the page loads (so before any call), and once after the window has closed (before Run
  // returns).
  std::function<void(std::shared_ptr<api::ShellContext>)> on_startup;
  std::function<void()> on_shutdown;
};

// Opens the window and runs the GTK main loop until the window is closed or the shell context's
// Quit is called. Must be called on the process's main thread. Before returning it calls
// on_shutdown, releases callers waiting on dialogs (they get "") and lets the call workers run
// what was accepted (their answers are dropped). Errors: kUnavailable when GTK cannot open the
// display. dispatcher must outlive the call.
lh::Status Run(const WindowOptions& options, const api::Dispatcher& dispatcher);

// Raises the window of a shell context that Run handed out (deiconified, in front); does nothing
// for another kind of context or after the window closed. Callable from any thread.
void PresentWindow(api::ShellContext& ctx);

// Strips a prefix ("frontend/dist/") from the keys of the embedded file table: the page's assets
// (api::AssetsUnder).
std::map<std::string, std::string_view> AssetsUnder(
    const std::map<std::string, std::string_view>& files, std::string_view prefix);

// The folder for the web view's storage when WindowOptions leaves it empty.
std::string DefaultWebviewDataDir();

}  // namespace lh::shell
