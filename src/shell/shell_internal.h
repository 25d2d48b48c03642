// Shared state of one running window, used by the window, bridge and dialog code. Not part of
// the shell's public interface.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/dispatcher.h"
#include "api/shell_context.h"
#include "api/transport.h"
#include "api/worker_pool.h"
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
  // Events wait here until the page is ready. Used on the main thread only (Emit hops there
  // first), so a reload cannot slip an event into a page that has not said it is ready.
  std::unique_ptr<api::EventQueue> events;
  // Events emitted from any thread wait here for their hop to the main thread. A burst (the
  // poller's events of one tick) shares one hop and reaches the queue as one batch, so the page
  // gets one script evaluation for it instead of one per event.
  std::mutex outbox_mu;
  std::vector<api::EventQueue::Event> outbox;

  // Main thread only: the window's size while not maximised, and whether it is maximised.
  int saved_width = 0;
  int saved_height = 0;
  bool maximized = false;

  // The page's calls run here, never on the main thread.
  api::WorkerPool calls;

  // Callers waiting on dialogs.
  std::mutex dialogs_mu;
  std::vector<std::shared_ptr<DialogWait>> dialogs;
};

class GtkShellContext final : public api::ShellContext {
 public:
  explicit GtkShellContext(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

  void Emit(const std::string& event, const Json& payload) override;
  Result<std::string> OpenFileDialog(const api::DialogOptions& options) override;
  Result<std::string> OpenDirectoryDialog(const api::DialogOptions& options) override;
  Result<std::string> SaveFileDialog(const api::DialogOptions& options) override;
  void Quit() override;
  void Present();

 private:
  Result<std::string> ShowDialog(GtkFileChooserAction action, const api::DialogOptions& options);
  std::shared_ptr<ShellState> state_;
};

// Creates state.events, delivering into state.view.
void CreateEventQueue(ShellState& state);
// Connects the "bridge" script message handler (with reply) of the content manager. holder must
// live as long as the manager.
void InstallBridge(WebKitUserContentManager* manager, std::shared_ptr<ShellState>* holder);
// Main thread: the page started loading anew; events wait for its ready message again.
void PageLoadStarted(ShellState& state);
// Main thread, after the loop ended: wakes every dialog caller with "" and closes the dialogs.
void ReleaseDialogs(ShellState& state);
// After the loop ended: runs the calls still accepted (their answers are dropped) and joins the
// call workers.
void FinishCalls(ShellState& state);

}  // namespace lh::shell::internal
