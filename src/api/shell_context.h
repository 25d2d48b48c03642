// What the window (or the browser-mode server) offers to the bound objects: events to the page,
// native dialogs and quitting. Implemented by src/shell (GTK/WebKit) and src/devserver.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"

namespace lh::api {

struct FileFilter {
  std::string display_name;           // "Zip archives"
  std::vector<std::string> patterns;  // {"*.zip"}
};

struct DialogOptions {
  std::string title;
  std::string default_directory;  // "" for the toolkit's choice
  std::string default_filename;   // save dialogs only
  std::vector<FileFilter> filters;
};

class ShellContext {
 public:
  virtual ~ShellContext() = default;

  // Delivers the event to the page's subscribers of that name. Callable from any thread; events
  // emitted before the page is ready are queued. No reply.
  virtual void Emit(const std::string& event, const Json& payload) = 0;

  // Native dialogs, callable from a worker thread (never the GTK main thread); they block the
  // caller until the user answers. The chosen path, or "" when cancelled.
  virtual Result<std::string> OpenFileDialog(const DialogOptions& options) = 0;
  virtual Result<std::string> OpenDirectoryDialog(const DialogOptions& options) = 0;
  virtual Result<std::string> SaveFileDialog(const DialogOptions& options) = 0;

  // Ends the application's main loop (from any thread).
  virtual void Quit() = 0;
};

// Returns the shell context as it is at the moment of the call (null before start-up).
using ShellContextAccessor = std::function<std::shared_ptr<ShellContext>()>;

}  // namespace lh::api
