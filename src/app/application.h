// The application object: start-up (settings, storage, services, bound objects), the link to the
// shell, and the reminder poller. Shared by the desktop executable and browser mode.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/dispatcher.h"
#include "api/shell_context.h"
#include "common/error.h"
#include "domain/records.h"

namespace lh::app {

struct StartOptions {
  std::chrono::seconds poll_interval{30};  // reminder poller period
};

class Application {
 public:
  // Loads the settings (defaults filled in and saved, with their log lines), then starts in three
  // steps: (a) opens the back end the settings name, (b) wires the services, (c) registers the
  // bound objects on the dispatcher. When storage cannot be opened it logs "storage:<message>"
  // itself and returns the error; a method registered twice logs "bind: <message>" and fails the
  // same way. The caller exits with status 1.
  static lh::Result<std::unique_ptr<Application>> Create(const StartOptions& options = {});
  ~Application();  // stops the poller and the search index build if running
  lh::api::Dispatcher& dispatcher();
  // Desktop notifications for the next Startup: `notify` is called on the poller thread once per
  // due reminder and trigger time (remembered across runs in <state_dir>/notified.json; empty
  // state_dir: DefaultStateDir() of app/announced.h), and only while the settings' desktop
  // notifications are on. Reminders that come due while they are off count as announced. Not
  // set: no notifications (browser mode). Call before Startup.
  void SetNotifier(std::function<void(const domain::Reminder&)> notify,
                   std::string state_dir = "");
  // startup: keeps the shell context, starts the reminder poller (check at once, then every
  // poll_interval; emits one "reminder:due" per pending reminder through ctx->Emit).
  void Startup(std::shared_ptr<lh::api::ShellContext> ctx);
  // shutdown: cancels the poller and joins it; no event is emitted afterwards. Stops the JSON
  // search index build if it is still running and waits for it.
  void Shutdown();
  // The folders whose files the page may ask the desktop to open: the JSON data directory, or
  // on SQLite the attachment store's private copies folder (once it exists). Read at the time of
  // the call; safe from any thread.
  std::vector<std::string> OpenableRoots() const;

 private:
  struct State;
  explicit Application(std::unique_ptr<State> state);
  void StopPoller();
  std::unique_ptr<State> state_;
};

}  // namespace lh::app
