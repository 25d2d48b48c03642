// The desktop program. Reads no command line: the settings file decides everything.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "api/events.h"
#include "app/announced.h"
#include "app/application.h"
#include "app/instance_lock.h"
#include "app/open_file.h"
#include "common/embedded.h"
#include "common/fs.h"
#include "common/log.h"
#include "shell/desktop.h"
#include "shell/shell.h"

int main() {
  // The page's calls run on up to eight workers, and glibc would give each thread a heap arena of
  // its own (up to eight per core); what a large list leaves free in one arena is never reused by
  // the others. One arena per core keeps about ten megabytes less resident after large lists.
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
#endif
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
    std::fputs(
        "larkhaven: no display found (DISPLAY and WAYLAND_DISPLAY are unset), so the window "
        "cannot open.\nRun 'make serve' to use Larkhaven in a browser instead.\n",
        stderr);
    return 1;
  }

  // One program per settings file: a second start hands over to the running window.
  auto lock = lh::app::InstanceLock::Acquire(lh::app::InstanceLockPath());
  if (!lock) {
    if (lock.error().code() == lh::ErrorCode::kUnavailable) {
      if (lh::shell::ActivateRunningInstance()) return 0;
      std::fprintf(stderr, "%s\n", lh::app::kAlreadyRunning);
      return 1;
    }
    lh::Log("instance lock: " + lock.error().message() + " (running without it)");
  }

  auto app = lh::app::Application::Create();
  if (!app) return 1;  // Create has logged "storage:<message>"

  const auto& files = lh::embedded::files();
  const auto assets = lh::shell::AssetsUnder(files, "frontend/dist/");
  lh::shell::WindowOptions options;
  options.assets = &assets;
  if (auto icon = files.find("icon/larkhaven.png"); icon != files.end()) {
    options.icon_png = icon->second;
  }
  lh::app::Application* application = app->get();
  const std::string state_dir = lh::app::DefaultStateDir();
  options.window_state_file = lh::fs::Join({state_dir, "window.json"});
  options.bus_name = lh::shell::kBusName;
  options.may_open_file = [application](const std::string& uri) {
    return lh::app::OpenableFile(uri, application->OpenableRoots());
  };

  // Due reminders also become desktop notifications; clicking one raises the window and asks
  // the page to open the reminder's source.
  auto shell_ctx = std::make_shared<std::shared_ptr<lh::api::ShellContext>>();
  std::shared_ptr<lh::shell::DesktopNotifier> notifier = lh::shell::DesktopNotifier::Create();
  if (notifier) {
    notifier->SetOnActivate([shell_ctx](const lh::Json& reminder) {
      if (auto ctx = *shell_ctx) {
        lh::shell::PresentWindow(*ctx);
        ctx->Emit(std::string(lh::api::events::kReminderOpen), reminder);
      }
    });
    application->SetNotifier(
        [notifier](const lh::domain::Reminder& reminder) {
          notifier->Notify("Reminder", reminder.message.empty() ? "No message" : reminder.message,
                           lh::Json(lh::domain::ToJson(reminder)));
        },
        state_dir);
  }
  options.on_startup = [application, shell_ctx](std::shared_ptr<lh::api::ShellContext> ctx) {
    *shell_ctx = ctx;
    application->Startup(std::move(ctx));
  };
  options.on_shutdown = [application] { application->Shutdown(); };

  if (auto ran = lh::shell::Run(options, application->dispatcher()); !ran) {
    std::fprintf(stderr, "Error: %s\n", ran.error().message().c_str());
  }
  return 0;
}
