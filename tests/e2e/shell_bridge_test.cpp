// The real shell under Xvfb: a WebKit view loads a test page from app://localhost/, calls the
// back end through the bridge, receives events and reports what it saw back to the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "api/bind.h"
#include "api/dispatcher.h"
#include "api/shell_context.h"
#include "e2e/window_xvfb.h"
#include "shell/shell.h"
#include "support/temp_dir.h"

namespace lh::shell {
namespace {

using namespace std::chrono_literals;

// The inline script leaves a mark only if it is allowed to run, which lets the page report whether
// the policy blocked it. The umlaut, the entity and the check mark show whether the bytes were
// decoded as UTF-8.
constexpr std::string_view kIndexHtml = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>bridge test</title>
<script>window.inlineRan = true;</script>
<script type="module" src="/app.js"></script>
</head><body><p id="t">Grüße &amp; ✓</p></body></html>)";

// The page: concurrent calls, argument errors, the ready handshake and queued events, then one
// report with everything it observed.
constexpr std::string_view kAppJs = R"JS(
const bridge = window.webkit.messageHandlers.bridge;
function call(object, method, args) {
  return bridge.postMessage(JSON.stringify({object, method, args})).then((text) => {
    const answer = JSON.parse(text);
    if ('error' in answer) throw new Error(answer.error);
    return answer.result;
  });
}
async function failure(promise) {
  try { await promise; return null; } catch (e) { return e.message; }
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const events = [];
window.__larkhavenEvent = (name, payload) => events.push({name, payload});

(async () => {
  const report = {};
  const mode = await call('Test', 'Mode', []);
  if (mode === 'dialogs') {
    report.save = await call('Test', 'Save', []);
    report.open = await call('Test', 'Open', []);
    report.folder = call('Test', 'Folder', []);  // left open until the window closes
    return;
  }
  // Three calls that only finish when all three run at the same time, and one more beside them.
  report.concurrent = await Promise.all([
    call('Test', 'Rendezvous', ['a']), call('Test', 'Rendezvous', ['b']),
    call('Test', 'Rendezvous', ['c']), call('Test', 'Echo', [{x: [1, 2]}, 'é<&>\u2028'])]);
  report.typeError = await failure(call('Test', 'Rendezvous', [5]));
  report.unknown = await failure(call('Test', 'Missing', []));
  report.emittedBeforeReady = events.length;
  report.readyAnswer = await bridge.postMessage(JSON.stringify({ready: true}));
  await call('Test', 'Poke', []);
  for (let i = 0; i < 200 && events.length < 3; i++) await sleep(20);
  report.events = events;
  report.inlineRan = window.inlineRan === true;
  report.charset = document.characterSet;
  report.text = document.getElementById('t').textContent;
  localStorage.setItem('k', 'v');
  report.storage = localStorage.getItem('k');
  report.missing = (await fetch('/missing.js')).status;
  const route = await fetch('/some/route');
  report.route = [route.status, route.headers.get('content-type')];
  report.popup = window.open('https://example.invalid/') === null;
  location.href = 'http://127.0.0.1:9/';
  await sleep(300);
  report.stayed = location.href;
  await call('Test', 'Report', [report]);
})().catch((e) => call('Test', 'Report', [{fatal: String(e && e.stack || e)}]));
)JS";

// Shares one X server across the suite and gives each test its own options, data directory and
// watchdog. SetUp prepares options_, the test adjusts them and calls shell::Run, which holds the
// main thread until something calls Quit on the context. A test that replaces on_startup must call
// the earlier callback first, since that is what sets ctx_.
class ShellBridgeTest : public ::testing::Test {
 protected:
  // Runs once, before any test calls shell::Run, so the display and rendering settings are in the
  // environment by the time a window is made.
  static void SetUpTestSuite() {
    xvfb_ = new lh::testing::Xvfb();
    setenv("DISPLAY", xvfb_->display().c_str(), 1);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // Without the portal, file choosers are GTK widgets of this process, where AnswerDialogs can
    // find them.
    setenv("GTK_USE_PORTAL", "0", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);  // no dconf: the file chooser saves its state
  }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
    assets_ = {{"index.html", kIndexHtml}, {"app.js", kAppJs}};
    // The options hold a pointer, so the table has to outlive Run; as a fixture member it does.
    options_.assets = &assets_;
    options_.webview_data_dir = dir_.Join("webview");
    options_.console_to_stdout = true;
    options_.on_startup = [this](std::shared_ptr<api::ShellContext> ctx) {
      ctx_ = ctx;
      // Before the page exists: must wait for its ready message.
      ctx->Emit("test:queued", Json{{"n", 1}});
    };
    options_.on_shutdown = [this] { shutdown_called_ = true; };
    // A watchdog so a broken bridge fails the test instead of hanging it.
    watchdog_ = std::jthread([this](std::stop_token stop) {
      // Nobody notifies this condition variable. It serves as a sleep that a stop request can cut
      // short, which needs condition_variable_any.
      std::mutex mu;
      std::condition_variable_any cv;
      std::unique_lock<std::mutex> lock(mu);
      // The predicate is constantly false, so the wait returns false both on timeout and on a stop
      // request; stop_requested tells the two apart.
      if (!cv.wait_for(lock, stop, 90s, [] { return false; }) && !stop.stop_requested()) {
        watchdog_fired_ = true;
        if (ctx_) ctx_->Quit();
      }
    });
  }
  void TearDown() override {
    // The stop request wakes the watchdog at once; a bare join could last the rest of the 90 s.
    // After the join the flag can no longer change.
    watchdog_.request_stop();
    watchdog_.join();
    EXPECT_FALSE(watchdog_fired_) << "the page never reported";
  }

  static lh::testing::Xvfb* xvfb_;
  lh::testing::TempDir dir_;
  std::map<std::string, std::string_view> assets_;
  WindowOptions options_;
  std::shared_ptr<api::ShellContext> ctx_;
  std::atomic<bool> shutdown_called_{false};
  std::atomic<bool> watchdog_fired_{false};
  // Declared last, so it is destroyed first: the thread is stopped and joined before the members
  // it uses go away.
  std::jthread watchdog_;
};

lh::testing::Xvfb* ShellBridgeTest::xvfb_ = nullptr;

TEST_F(ShellBridgeTest, CallsRunConcurrentlyOffTheMainThreadAndEventsWaitForTheReadyPage) {
  // The test thread itself calls Run, so its id is the one that no bound call may show.
  const auto main_thread = std::this_thread::get_id();
  // Guards the counters, the thread set and the report, which call threads write and the test
  // reads after Run.
  std::mutex mu;
  std::condition_variable cv;
  int arrived = 0;
  std::set<std::thread::id> call_threads;
  bool any_on_main = false;
  Json report;

  api::Dispatcher d;
  EXPECT_TRUE(api::Bind(d, "Test", "Mode", [] { return std::string("bridge"); }));
  // A barrier for three calls. Were calls run one after another, the first would wait with arrived
  // at 1 until the 20 s limit and answer with an error, which makes the page's Promise.all reject.
  EXPECT_TRUE(api::Bind(d, "Test", "Rendezvous", [&](const std::string& tag) -> Result<std::string> {
    std::unique_lock<std::mutex> lock(mu);
    call_threads.insert(std::this_thread::get_id());
    any_on_main = any_on_main || std::this_thread::get_id() == main_thread;
    ++arrived;
    cv.notify_all();
    // Waiting releases the mutex, which lets the other calls in. The third caller finds arrived at
    // 3 and returns without sleeping.
    if (!cv.wait_for(lock, 20s, [&] { return arrived >= 3; })) {
      return Fail(ErrorCode::kInternal, "calls did not run at the same time");
    }
    return tag;
  }));
  // The text travels back both as an answer and as an event. Its markup characters and U+2028, a
  // line separator that older JavaScript rejects inside string literals, show whether each path
  // escapes properly.
  EXPECT_TRUE(api::Bind(d, "Test", "Echo", [&](const Json& object, const std::string& text) {
    // Emitted from a call thread while the page is not ready yet: queued behind "test:queued".
    ctx_->Emit("test:from-call", Json{{"text", text}});
    return Json{{"object", object}, {"text", text}};
  }));
  EXPECT_TRUE(api::Bind(d, "Test", "Report", [&](const Json& r) {
    {
      std::lock_guard<std::mutex> lock(mu);
      report = r;
    }
    // Report is the page's last step, so this is the normal way for Run to end. The inner scope
    // has already released the mutex.
    ctx_->Quit();
  }));
  // After the ready message events go straight through.
  EXPECT_TRUE(api::Bind(d, "Test", "Poke", [&] { ctx_->Emit("test:live", Json::array({1, "two"})); }));

  // Blocks until Quit. The bound lambdas hold references to the locals above, which therefore must
  // live through this call.
  auto ran = shell::Run(options_, d);
  ASSERT_TRUE(ran.has_value()) << ran.error().message();
  EXPECT_TRUE(shutdown_called_);
  std::lock_guard<std::mutex> lock(mu);
  // Still null when the watchdog ended the run before the page reported.
  ASSERT_FALSE(report.is_null());
  // The page's catch handler sends "fatal" with the stack when any step of its script throws.
  ASSERT_FALSE(report.contains("fatal")) << report["fatal"];

  // Promise.all keeps the order in which the calls were made, whichever finished first, so a
  // swapped answer would show here.
  EXPECT_EQ(report["concurrent"],
            Json::parse(R"(["a","b","c",{"object":{"x":[1,2]},"text":"é<&>\u2028"}])"));
  EXPECT_FALSE(any_on_main);
  // Each rendezvous call holds its thread until all three have arrived, so no thread can serve
  // two. Echo does not record its thread.
  EXPECT_EQ(call_threads.size(), 3u);
  EXPECT_EQ(report["typeError"], "Test.Rendezvous: argument 1: expected string, got number");
  EXPECT_EQ(report["unknown"], "unknown method: Test.Missing");

  // By now the start-up callback and Echo have both emitted, so zero means the events were held
  // back, not that there were none.
  EXPECT_EQ(report["emittedBeforeReady"], 0);
  EXPECT_EQ(report["readyAnswer"], nullptr);
  // The page polls at most 200 times 20 ms, about 4 s, so a lost event shows up here as a short
  // list.
  ASSERT_GE(report["events"].size(), 3u) << report["events"];
  EXPECT_EQ(report["events"][0], Json::parse(R"({"name":"test:queued","payload":{"n":1}})"));
  EXPECT_EQ(report["events"][1],
            Json::parse(R"({"name":"test:from-call","payload":{"text":"é<&>\u2028"}})"));
  EXPECT_EQ(report["events"][2], Json::parse(R"({"name":"test:live","payload":[1,"two"]})"));

  // The page's own rules: the CSP blocks inline script, text is UTF-8, storage works, unknown
  // files are 404 while extension-less routes get the page, and nothing navigates away.
  EXPECT_EQ(report["inlineRan"], false);
  EXPECT_EQ(report["charset"], "UTF-8");
  EXPECT_EQ(report["text"], "Grüße & ✓");
  EXPECT_EQ(report["storage"], "v");
  EXPECT_EQ(report["missing"], 404);
  EXPECT_EQ(report["route"], Json::parse(R"([200, "text/html; charset=utf-8"])"));
  // True means window.open returned null, so no second window came up.
  EXPECT_EQ(report["popup"], true);
  // Read 300 ms after the script assigned another address, which gives a navigation time to show.
  EXPECT_EQ(report["stayed"], "app://localhost/");
}

// Finds the open file chooser, if any, and answers it by its title.
gboolean AnswerDialogs(gpointer data) {
  // Maps a dialog title to the response to give. An entry is used once and then erased.
  auto* answers = static_cast<std::map<std::string, int>*>(data);
  // GTK passes ownership of the list but not of the windows in it, hence the plain g_list_free
  // below.
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l != nullptr; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (!GTK_IS_FILE_CHOOSER_DIALOG(w) || !gtk_widget_get_visible(w)) continue;
    std::string title = gtk_window_get_title(GTK_WINDOW(w));
    auto it = answers->find(title);
    if (it != answers->end()) {
      int response = it->second;
      if (response == GTK_RESPONSE_ACCEPT) {
        // A dialog still loading its folder refuses to accept; try again at the next poll.
        char* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(w));
        // The entry stays in the map, so the next poll finds the same dialog again.
        if (folder == nullptr) continue;
        g_free(folder);
      }
      // Erased before responding, because the response runs its handlers synchronously and the
      // dialog must not be answered twice.
      answers->erase(it);
      gtk_dialog_response(GTK_DIALOG(w), response);
      break;  // the response may have freed windows of this list
    }
  }
  g_list_free(windows);
  // Keeps the timer alive even when the map is empty; the test removes it by id after Run, which
  // needs the source to exist still.
  return G_SOURCE_CONTINUE;
}

TEST_F(ShellBridgeTest, DialogsAnswerWorkersAndAreReleasedWhenTheWindowCloses) {
  std::mutex mu;
  // The placeholder tells a dialog that never returned from a cancelled one, which yields "".
  Result<std::string> save = std::string("unset");
  Result<std::string> open = std::string("unset");
  Result<std::string> folder = std::string("unset");
  std::atomic<bool> folder_open{false};
  const std::string folder_dir = dir_.path();

  api::Dispatcher d;
  EXPECT_TRUE(api::Bind(d, "Test", "Mode", [] { return std::string("dialogs"); }));
  EXPECT_TRUE(api::Bind(d, "Test", "Save", [&]() -> Result<std::string> {
    api::DialogOptions o;
    o.title = "Save test";
    o.default_directory = folder_dir;
    o.default_filename = "backup.zip";
    o.filters = {{"Zip archives", {"*.zip"}}};
    // Blocks this worker until the dialog is answered. The mutex is taken only afterwards, so a
    // waiting dialog never holds it.
    auto r = ctx_->SaveFileDialog(o);
    std::lock_guard<std::mutex> lock(mu);
    save = r;
    return r;
  }));
  EXPECT_TRUE(api::Bind(d, "Test", "Open", [&]() -> Result<std::string> {
    api::DialogOptions o;
    o.title = "Open test";
    auto r = ctx_->OpenFileDialog(o);
    std::lock_guard<std::mutex> lock(mu);
    open = r;
    return r;
  }));
  EXPECT_TRUE(api::Bind(d, "Test", "Folder", [&]() -> Result<std::string> {
    api::DialogOptions o;
    o.title = "Folder test";
    // Set before the call, because the call does not return while the dialog is open. The flag
    // therefore means "about to open", not "visible".
    folder_open = true;
    auto r = ctx_->OpenDirectoryDialog(o);
    std::lock_guard<std::mutex> lock(mu);
    folder = r;
    return r;
  }));

  // "Folder test" is left out on purpose: nobody answers that dialog, so only closing the window
  // can end it.
  std::map<std::string, int> answers = {{"Save test", GTK_RESPONSE_ACCEPT},
                                        {"Open test", GTK_RESPONSE_CANCEL}};
  guint poll = 0;
  // The capture copies the fixture's callback before the assignment replaces it, and base(c) then
  // sets ctx_, which the bound methods need.
  options_.on_startup = [&, base = options_.on_startup](std::shared_ptr<api::ShellContext> c) {
    base(c);
    // The timer fires from the GLib main loop, so AnswerDialogs touches GTK on the thread that
    // runs the window.
    poll = g_timeout_add(50, AnswerDialogs, &answers);
    // Once the folder dialog is up, close the window with it still open.
    std::thread([&, c] {
      // Waits at most 1000 times 20 ms, about 20 s, and then closes the window even if the folder
      // call never came.
      for (int i = 0; i < 1000 && !folder_open; ++i) std::this_thread::sleep_for(20ms);
      // Covers the gap between the flag being set and the dialog appearing.
      std::this_thread::sleep_for(300ms);
      c->Quit();
    }).detach();
  };

  auto ran = shell::Run(options_, d);
  // The timer points at the local answers map, so it has to go before this function returns.
  g_source_remove(poll);
  ASSERT_TRUE(ran.has_value()) << ran.error().message();
  std::lock_guard<std::mutex> lock(mu);
  ASSERT_TRUE(save.has_value()) << save.error().message();
  // Accepting the dialog untouched joins the default directory and the default filename.
  EXPECT_EQ(*save, dir_.Join("backup.zip"));
  ASSERT_TRUE(open.has_value()) << open.error().message();
  // Cancelling counts as success with an empty path, not as an error.
  EXPECT_EQ(*open, "");
  EXPECT_TRUE(folder_open);
  ASSERT_TRUE(folder.has_value()) << folder.error().message();
  EXPECT_EQ(*folder, "");  // released by the close, not left waiting
}

TEST_F(ShellBridgeTest, DialogsRefuseTheMainThread) {
  api::Dispatcher d;
  // Starts as a success, so the test also fails if the start-up callback never ran.
  Result<std::string> got = std::string("unset");
  options_.assets = nullptr;  // the built-in page is enough here
  options_.on_startup = [&, base = options_.on_startup](std::shared_ptr<api::ShellContext> c) {
    base(c);
    // Called directly in the start-up callback rather than from a bound method. It must come back
    // with an error at once: a dialog needs the main loop to be answered, and waiting here would
    // hold that loop up.
    got = c->OpenFileDialog({});
    // No page script takes part in this test, so the callback itself has to end Run.
    c->Quit();
  };
  ASSERT_TRUE(shell::Run(options_, d).has_value());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "dialogs cannot be opened from the main thread");
}

}  // namespace
}  // namespace lh::shell
