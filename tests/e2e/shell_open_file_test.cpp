// The shell's one way of opening a local file, in the real WebKit view under Xvfb: open-file
// requests the user clicked (a link, a link into a new window, window.open from a click) hand
// their file:// address to the application's rule; the same requests made by script alone never
// do, and none of them leaves the page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "api/bind.h"
#include "api/dispatcher.h"
#include "api/shell_context.h"
#include "e2e/window_xvfb.h"
#include "shell/shell.h"
#include "support/temp_dir.h"

namespace lh::shell {
namespace {

using namespace std::chrono_literals;
using ::testing::UnorderedElementsAre;

constexpr std::string_view kIndexHtml = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>open file test</title>
<style>body{margin:0} .hit{display:block;position:absolute;left:0;width:400px;height:100px}</style>
<script type="module" src="/app.js"></script>
</head><body>
<a class="hit" style="top:0" href="/open-file?uri=file%3A%2F%2F%2Fsrv%2Fdata%2Flink.txt">link</a>
<a class="hit" style="top:150px" target="_blank"
   href="app://localhost/open-file?uri=file%3A%2F%2F%2Fsrv%2Fdata%2Fnew%2520window.txt">new</a>
<button class="hit" style="top:300px" id="open">open</button>
</body></html>)";

// Script-made requests first (no user gesture), then the page says it is ready for clicks.
constexpr std::string_view kAppJs = R"JS(
const bridge = window.webkit.messageHandlers.bridge;
const call = (object, method, args) =>
  bridge.postMessage(JSON.stringify({object, method, args}));
const request = (file) => '/open-file?uri=' + encodeURIComponent(file);
document.getElementById('open').addEventListener('click', () => {
  window.open(request('file:///srv/data/opened.txt'));
});
window.open(request('file:///srv/data/script-open.txt'));
const a = document.createElement('a');
a.href = request('file:///srv/data/script-click.txt');
document.body.appendChild(a);
a.click();
setTimeout(() => call('Test', 'Ready', [location.href]), 300);
)JS";

std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST(ShellOpenFileTest, OnlyClickedFileAddressesReachTheRule) {
  lh::testing::Xvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  lh::testing::TempDir dir;

  std::map<std::string, std::string_view> assets = {{"index.html", kIndexHtml},
                                                     {"app.js", kAppJs}};
  std::mutex mu;
  std::vector<std::string> asked;
  std::shared_ptr<api::ShellContext> ctx;
  WindowOptions options;
  options.assets = &assets;
  options.webview_data_dir = dir.Join("webview");
  options.title = "open file test";
  options.console_to_stdout = true;
  options.on_startup = [&](std::shared_ptr<api::ShellContext> c) { ctx = std::move(c); };
  // Refuses everything, so nothing is launched; the test only sees what reached the rule.
  options.may_open_file = [&](const std::string& uri) -> Result<std::string> {
    std::lock_guard<std::mutex> lock(mu);
    asked.push_back(uri);
    return Fail(ErrorCode::kInvalid, "refused by the test");
  };

  std::jthread clicker;
  api::Dispatcher d;
  std::string page_at_ready;
  ASSERT_TRUE(api::Bind(d, "Test", "Ready", [&](const std::string& href) {
    page_at_ready = href;
    clicker = std::jthread([&] {
      std::string window;
      std::istringstream(Capture("DISPLAY=" + xvfb.display() +
                                 " xdotool search --onlyvisible --name '^open file test$'")) >>
          window;
      for (int y : {350, 50, 200}) {
        [[maybe_unused]] int rc = std::system(("DISPLAY=" + xvfb.display() + " xdotool mousemove --window " + window +
                     " 200 " + std::to_string(y) + " click 1")
                        .c_str());
        std::this_thread::sleep_for(300ms);
      }
      for (int i = 0; i < 50; ++i) {
        {
          std::lock_guard<std::mutex> lock(mu);
          if (asked.size() >= 3) break;
        }
        std::this_thread::sleep_for(100ms);
      }
      std::this_thread::sleep_for(300ms);
      ctx->Quit();
    });
  }));
  // A watchdog: a page that never gets ready ends the test instead of hanging it.
  std::jthread watchdog([&](std::stop_token stop) {
    for (int i = 0; i < 600 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(100ms);
    if (!stop.stop_requested() && ctx) ctx->Quit();
  });

  ASSERT_TRUE(shell::Run(options, d).has_value());
  watchdog.request_stop();
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(page_at_ready, "app://localhost/");
  EXPECT_THAT(asked, UnorderedElementsAre("file:///srv/data/link.txt",
                                          "file:///srv/data/new%20window.txt",
                                          "file:///srv/data/opened.txt"));
}

}  // namespace
}  // namespace lh::shell
