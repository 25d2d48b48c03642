// Shared state of one running window, used by the window, bridge and dialog code. Not part of
// the shell's public interface.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/dispatcher.h"
#include "api/shell_context.h"
#include "common/error.h"
#include "shell/shell.h"

namespace lh::shell::internal {

// Runs fn on the GTK main thread at the next turn of its loop. Callable from any thread.
void RunOnMain(std::function<void()> fn);

// One caller blocked in a dialog. Finish is idempotent: the first result wins.
struct DialogWait {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  Result<std::string> result = std::string();
  GtkFileChooserNative* native = nullptr;  // main thread only

  void Finish(Result<std::string> r);
};

struct ShellState {
  const api::Dispatcher* dispatcher = nullptr;
  WindowOptions options;
  std::thread::id main_thread;
  std::atomic<bool> closing{false};

  // Main thread only.
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool page_ready = false;
  std::deque<std::string> pending_events;  // scripts waiting for the page to be ready

  // Calls still running on their threads.
  std::mutex calls_mu;
  std::condition_variable calls_cv;
  int calls_in_flight = 0;

  // Callers waiting on dialogs.
  std::mutex dialogs_mu;
  std::vector<std::shared_ptr<DialogWait>> dialogs;
};

// Events queued while the page is not ready; the oldest are dropped beyond this.
inline constexpr size_t kMaxPendingEvents = 1000;

class GtkShellContext final : public api::ShellContext {
 public:
  explicit GtkShellContext(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

  void Emit(const std::string& event, const Json& payload) override;
  Result<std::string> OpenFileDialog(const api::DialogOptions& options) override;
  Result<std::string> OpenDirectoryDialog(const api::DialogOptions& options) override;
  Result<std::string> SaveFileDialog(const api::DialogOptions& options) override;
  void Quit() override;

 private:
  Result<std::string> ShowDialog(GtkFileChooserAction action, const api::DialogOptions& options);
  std::shared_ptr<ShellState> state_;
};

// Connects the "bridge" script message handler (with reply) of the content manager. holder must
// live as long as the manager.
void InstallBridge(WebKitUserContentManager* manager, std::shared_ptr<ShellState>* holder);
// Main thread: the page started loading anew; events wait for its ready message again.
void PageLoadStarted(ShellState& state);
// Main thread, after the loop ended: wakes every dialog caller with "" and closes the dialogs.
void ReleaseDialogs(ShellState& state);
// Blocks until no call is running.
void WaitForCalls(ShellState& state);

}  // namespace lh::shell::internal
