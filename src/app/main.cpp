// The desktop program. Reads no command line: the settings file decides everything.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/application.h"
#include "common/embedded.h"
#include "shell/shell.h"

int main() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
    std::fputs(
        "larkhaven: no display found (DISPLAY and WAYLAND_DISPLAY are unset), so the window "
        "cannot open.\nRun 'make serve' to use Larkhaven in a browser instead.\n",
        stderr);
    return 1;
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
  options.on_startup = [application](std::shared_ptr<lh::api::ShellContext> ctx) {
    application->Startup(std::move(ctx));
  };
  options.on_shutdown = [application] { application->Shutdown(); };

  if (auto ran = lh::shell::Run(options, application->dispatcher()); !ran) {
    std::fprintf(stderr, "Error: %s\n", ran.error().message().c_str());
  }
  return 0;
}
