// One suite over both transports of the page: the real window under Xvfb (a test page drives the
// WebKit bridge) and browser mode over loopback HTTP (driven from here). Each run produces the
// same report (wire answers, page files, events, a burst of calls), checked by the same
// expectations, so the two cannot drift apart again.
#include "api/transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "api/bind.h"
#include "api/dispatcher.h"
#include "api/shell_context.h"
#include "api/worker_pool.h"
#include "common/json.h"
#include "common/mime.h"
#include "devserver/server.h"
#include "e2e/window_xvfb.h"
#include "shell/shell.h"
#include "support/temp_dir.h"

namespace lh {
namespace {

using namespace std::chrono_literals;
using ::testing::StartsWith;

constexpr char kToken[] = "0123456789abcdef0123456789abcdef";
constexpr int kBurst = 200;
// Like one poller tick with many pending reminders: events emitted back to back from one thread.
constexpr int kEventBurst = 500;

// ---- What both transports are asked ------------------------------------------------------------

struct WireCase {
  std::string request;  // sent as is
  Json answer;          // expected answer, or null when only error_prefix is checked
  std::string error_prefix;
};

const std::vector<WireCase>& WireCases() {
  static const std::vector<WireCase> cases = {
      {R"({"object":"Probe","method":"Echo","args":[1,"a<b",{"k":null}]})",
       Json::parse(R"({"result":[1,"a<b",{"k":null}]})"), ""},
      {R"({"object":"Probe","method":"Echo"})", Json::parse(R"({"result":[]})"), ""},
      {R"({"object":"Probe","method":"Echo","args":null})", Json::parse(R"({"result":[]})"), ""},
      {R"({"object":"Probe","method":)", nullptr, "malformed call: "},
      {"", nullptr, "malformed call: "},
      {"[1]", Json{{"error", "malformed call: expected an object"}}, ""},
      {R"({"object":"Probe","method":"Echo","args":{"a":1}})",
       Json{{"error", "malformed call: \"args\" must be an array"}}, ""},
      {R"({"object":"Probe","method":"Missing","args":[]})",
       Json{{"error", "unknown method: Probe.Missing"}}, ""},
      {R"({"object":"Probe","method":"Check","args":[true]})", Json::parse(R"({"result":null})"),
       ""},
      {R"({"object":"Probe","method":"Check","args":[false]})",
       Json{{"error", "title cannot be empty"}}, ""},
      {R"({"object":"Probe","method":"Check","args":["yes"]})",
       Json{{"error", "Probe.Check: argument 1: expected boolean, got string"}}, ""},
  };
  return cases;
}

constexpr std::string_view kInfoJson = R"({"name":"info"})";

struct AssetCase {
  std::string path;
  int status;
  std::string type;
  std::string body_key;  // the table entry whose bytes come back; "" for the 404 text
};

const std::vector<AssetCase>& AssetCases() {
  static const std::vector<AssetCase> cases = {
      {"/", 200, "text/html; charset=utf-8", "index.html"},
      {"/data/info.json", 200, MimeTypeForPath("info.json"), "data/info.json"},
      {"/projects/p1/wiki", 200, "text/html; charset=utf-8", "index.html"},
      {"/missing.js", 404, "text/plain; charset=utf-8", ""},
  };
  return cases;
}

// ---- The back end both transports carry --------------------------------------------------------

// Bound methods of the probe; shared by both runs. Thread-safe.
struct Probe {
  std::mutex mu;
  std::condition_variable cv;
  std::shared_ptr<api::ShellContext> ctx;
  bool released = false;
  bool blocking = false;
  int counted = 0;
  std::set<std::thread::id> count_threads;
  std::thread::id main_thread = std::this_thread::get_id();
  bool on_main = false;
  Json report;  // the window's page reports here

  std::shared_ptr<api::ShellContext> Context() {
    std::lock_guard lock(mu);
    return ctx;
  }

  void BindTo(api::Dispatcher& d) {
    EXPECT_TRUE(d.Register("Probe", "Echo", [](const Json& args) -> Result<Json> { return args; }));
    EXPECT_TRUE(api::Bind(d, "Probe", "Check", [](bool ok) -> Status {
      if (!ok) return Fail(ErrorCode::kInvalid, "title cannot be empty");
      return Ok();
    }));
    // Any JSON payload, so registered without the typed binding (which takes objects only).
    EXPECT_TRUE(d.Register("Probe", "Emit", [this](const Json& args) -> Result<Json> {
      Context()->Emit(args.at(0).get<std::string>(), args.at(1));
      return Json();
    }));
    // Emits a burst of n events from this call's worker thread, as fast as it can.
    EXPECT_TRUE(api::Bind(d, "Probe", "EmitBurst", [this](int n) {
      auto ctx = Context();
      for (int i = 0; i < n; ++i) ctx->Emit("ev:burst", Json{{"i", i}});
    }));
    // Holds its worker until Release, like a call waiting on a dialog; answers how many Count
    // calls finished meanwhile.
    EXPECT_TRUE(api::Bind(d, "Probe", "Block", [this]() -> Result<int> {
      std::unique_lock lock(mu);
      blocking = true;
      if (!cv.wait_for(lock, 60s, [this] { return released; })) {
        return Fail(ErrorCode::kInternal, "never released");
      }
      return counted;
    }));
    EXPECT_TRUE(api::Bind(d, "Probe", "Release", [this] {
      std::lock_guard lock(mu);
      released = true;
      cv.notify_all();
    }));
    EXPECT_TRUE(api::Bind(d, "Probe", "Count", [this](int i) {
      std::lock_guard lock(mu);
      count_threads.insert(std::this_thread::get_id());
      on_main = on_main || std::this_thread::get_id() == main_thread;
      ++counted;
      return i;
    }));
    EXPECT_TRUE(api::Bind(d, "Probe", "Report", [this](const Json& r) {
      {
        std::lock_guard lock(mu);
        report = r;
      }
      Context()->Quit();
    }));
  }
};

// The report both drivers fill in:
//   answers: [answer JSON per wire case]
//   assets: [{status, type, csp, nosniff, body} per asset case]
//   eventsBeforeReady: events the page saw before it was ready
//   events: [{name, payload}] in arrival order
//   blocked: Block's answer; burst: Count's answers
//   eventBurst: the payloads of a burst of events, in arrival order
//   eventDeliveries (window only): how many script evaluations carried the burst
Json BurstAndEventsExpected() {
  return Json::parse(R"([{"name":"ev:startup","payload":{"n":1}},
                         {"name":"ev:call","payload":[2]},
                         {"name":"ev:live","payload":"a<b"}])");
}

// ---- The window --------------------------------------------------------------------------------

std::string WindowDriverScript() {
  Json requests = Json::array();
  for (const auto& c : WireCases()) requests.push_back(c.request);
  Json paths = Json::array();
  for (const auto& c : AssetCases()) paths.push_back(c.path);
  return "const REQUESTS = " + json::write(requests, json::Style::kCompact) +
         ";\nconst PATHS = " + json::write(paths, json::Style::kCompact) + ";\n" + R"JS(
const bridge = window.webkit.messageHandlers.bridge;
const raw = (text) => bridge.postMessage(text).then((t) => JSON.parse(t));
const call = (object, method, args) => raw(JSON.stringify({object, method, args})).then((a) => {
  if ('error' in a) throw new Error(a.error);
  return a.result;
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const events = [];
window.__larkhavenEvent = (name, payload) => events.push({name, payload});
(async () => {
  const report = {answers: [], assets: []};
  for (const text of REQUESTS) report.answers.push(await raw(text));
  for (const path of PATHS) {
    const r = await fetch(path);
    report.assets.push({status: r.status, type: r.headers.get('content-type'),
      csp: r.headers.get('content-security-policy'),
      nosniff: r.headers.get('x-content-type-options'), body: await r.text()});
  }
  await call('Probe', 'Emit', ['ev:call', [2]]);
  await sleep(200);
  report.eventsBeforeReady = events.length;
  await bridge.postMessage(JSON.stringify({ready: true}));
  await call('Probe', 'Emit', ['ev:live', 'a<b']);
  for (let i = 0; i < 250 && events.length < 3; i++) await sleep(20);
  report.events = events.slice();
  const burstEvents = [];
  let deliveries = 0;
  let inDelivery = false;
  const plain = window.__larkhavenEvent;
  window.__larkhavenEvent = (name, payload) => {
    if (name !== 'ev:burst') return plain(name, payload);
    burstEvents.push(payload);
    // Microtasks run when the evaluation that delivered the event has finished.
    if (!inDelivery) {
      inDelivery = true;
      deliveries++;
      queueMicrotask(() => { inDelivery = false; });
    }
  };
  await call('Probe', 'EmitBurst', [)JS" +
         std::to_string(kEventBurst) + R"JS(]);
  for (let i = 0; i < 500 && burstEvents.length < )JS" +
         std::to_string(kEventBurst) +
         R"JS(; i++) await sleep(20);
  report.eventBurst = burstEvents;
  report.eventDeliveries = deliveries;
  const blocked = call('Probe', 'Block', []);
  const burst = [];
  for (let i = 0; i < )JS" +
         std::to_string(kBurst) + R"JS(; i++) burst.push(call('Probe', 'Count', [i]));
  report.burst = await Promise.all(burst);
  await call('Probe', 'Release', []);
  report.blocked = await blocked;
  await call('Probe', 'Report', [report]);
})().catch((e) => call('Probe', 'Report', [{fatal: String(e && e.stack || e)}]));
)JS";
}

constexpr std::string_view kWindowIndex = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>transport</title>
<script type="module" src="/driver.js"></script></head><body>transport</body></html>)";

Json RunWindow(Probe& probe, const api::AssetTable& assets, const std::string& data_dir) {
  shell::WindowOptions options;
  options.assets = &assets;
  options.webview_data_dir = data_dir;
  options.console_to_stdout = true;
  options.on_startup = [&probe](std::shared_ptr<api::ShellContext> ctx) {
    {
      std::lock_guard lock(probe.mu);
      probe.ctx = ctx;
    }
    ctx->Emit("ev:startup", Json{{"n", 1}});  // before the page exists
  };
  // A watchdog so a broken bridge fails the test instead of hanging it.
  std::atomic<bool> fired{false};
  std::jthread watchdog([&](std::stop_token stop) {
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock lock(mu);
    if (!cv.wait_for(lock, stop, 120s, [] { return false; }) && !stop.stop_requested()) {
      fired = true;
      if (auto ctx = probe.Context()) ctx->Quit();
    }
  });
  api::Dispatcher d;
  probe.BindTo(d);
  auto ran = shell::Run(options, d);
  watchdog.request_stop();
  watchdog.join();
  EXPECT_TRUE(ran.has_value()) << ran.error().message();
  EXPECT_FALSE(fired) << "the page never reported";
  std::lock_guard lock(probe.mu);
  return probe.report;
}

// ---- Browser mode ------------------------------------------------------------------------------

// Reads one event stream on its own thread until destroyed.
class StreamReader {
 public:
  StreamReader(int port, std::string path) {
    thread_ = std::thread([this, port, path] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(30, 0);
      client.Get(path, [&](const char* data, size_t len) {
        std::lock_guard lock(mu_);
        received_.append(data, len);
        return !stop_;
      });
    });
  }
  ~StreamReader() {
    stop_ = true;
    thread_.join();
  }
  // The event frames so far as [{name, payload}].
  Json Events() {
    std::lock_guard lock(mu_);
    Json out = Json::array();
    size_t pos = 0;
    for (size_t end; (end = received_.find("\n\n", pos)) != std::string::npos; pos = end + 2) {
      std::string_view frame(received_.data() + pos, end - pos);
      if (!frame.starts_with("event: ")) continue;
      size_t nl = frame.find('\n');
      std::string name(frame.substr(7, nl - 7));
      auto data = frame.substr(nl + 1);
      if (!data.starts_with("data: ")) continue;
      auto payload = json::parse(data.substr(6));
      out.push_back(Json{{"name", name}, {"payload", payload ? *payload : Json("<bad json>")}});
    }
    return out;
  }

 private:
  std::mutex mu_;
  std::string received_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 10s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

Json RunBrowser(Probe& probe, const api::AssetTable& assets) {
  api::Dispatcher d;
  probe.BindTo(d);
  auto started = devserver::Server::Start(
      d, {.token = kToken, .port = 0, .keep_alive = 100ms, .assets = &assets});
  if (!started) {
    ADD_FAILURE() << started.error().message();
    return nullptr;
  }
  auto& server = *started;
  {
    std::lock_guard lock(probe.mu);
    probe.ctx = server->shell_context();
  }
  probe.Context()->Emit("ev:startup", Json{{"n", 1}});  // before any page exists

  const httplib::Headers auth = {{"Authorization", std::string("Bearer ") + kToken}};
  auto post_on = [&](httplib::Client& client, const std::string& body) -> Json {
    auto res = client.Post("/api/call", auth, body, "application/json");
    if (!res) return Json{{"transport failure", httplib::to_string(res.error())}};
    if (res->status != 200) return Json{{"transport failure", res->status}};
    auto parsed = json::parse(res->body);
    return parsed ? *parsed : Json("<bad json>");
  };
  auto connect = [&] {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    client->set_read_timeout(60, 0);
    client->set_keep_alive(true);
    return client;
  };
  auto post = [&](const std::string& body) { return post_on(*connect(), body); };
  auto encode = [](const std::string& method, const Json& args) {
    return json::write(Json{{"object", "Probe"}, {"method", method}, {"args", args}},
                       json::Style::kCompact);
  };
  auto call = [&](const std::string& method, Json args) { return post(encode(method, args)); };

  Json report = {{"answers", Json::array()}, {"assets", Json::array()}};
  for (const auto& c : WireCases()) report["answers"].push_back(post(c.request));
  httplib::Client client("127.0.0.1", server->port());
  for (const auto& c : AssetCases()) {
    auto res = client.Get(c.path);
    if (!res) {
      report["assets"].push_back(nullptr);
      continue;
    }
    report["assets"].push_back(Json{{"status", res->status},
                                    {"type", res->get_header_value("Content-Type")},
                                    {"csp", res->get_header_value("Content-Security-Policy")},
                                    {"nosniff", res->get_header_value("X-Content-Type-Options")},
                                    {"body", res->body}});
  }

  // The page is ready once its event stream is open.
  call("Emit", Json::array({"ev:call", Json::array({2})}));
  report["eventsBeforeReady"] = server->stream_count();  // no stream, so nothing delivered
  {
    StreamReader reader(server->port(), std::string("/api/events?token=") + kToken);
    WaitFor([&] { return reader.Events().size() >= 2; });
    call("Emit", Json::array({"ev:live", "a<b"}));
    WaitFor([&] { return reader.Events().size() >= 3; });
    report["events"] = reader.Events();
    call("EmitBurst", Json::array({kEventBurst}));
    WaitFor([&] { return reader.Events().size() >= 3 + kEventBurst; });
    report["eventBurst"] = Json::array();
    for (const auto& event : reader.Events()) {
      if (event["name"] == "ev:burst") report["eventBurst"].push_back(event["payload"]);
    }
  }

  Json blocked;
  std::thread blocker([&] { blocked = call("Block", Json::array()); });
  WaitFor([&] {
    std::lock_guard lock(probe.mu);
    return probe.blocking;
  });
  std::vector<Json> burst(kBurst);
  std::vector<std::thread> clients;
  // A browser keeps at most six connections to one host and sends its calls over them.
  constexpr int kClients = 6;
  for (int t = 0; t < kClients; ++t) {
    clients.emplace_back([&, t] {
      auto client = connect();
      for (int i = t; i < kBurst; i += kClients) {
        burst[i] = post_on(*client, encode("Count", Json::array({i})));
      }
    });
  }
  for (auto& c : clients) c.join();
  report["burst"] = Json::array();
  for (const auto& answer : burst) {
    report["burst"].push_back(answer.contains("result") ? answer["result"] : answer);
  }
  call("Release", Json::array());
  blocker.join();
  report["blocked"] = blocked.value("result", Json());
  return report;
}

// ---- The suite ---------------------------------------------------------------------------------

enum class Transport { kWindow, kBrowser };

void PrintTo(Transport t, std::ostream* os) {
  *os << (t == Transport::kWindow ? "window" : "browser mode");
}

class TransportTest : public ::testing::TestWithParam<Transport> {
 protected:
  static void SetUpTestSuite() {
    xvfb_ = new lh::testing::Xvfb();
    setenv("DISPLAY", xvfb_->display().c_str(), 1);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
  }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
  }

  Json Run() {
    if (GetParam() == Transport::kWindow) {
      EXPECT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
      return RunWindow(probe_, assets_, dir_.Join("webview"));
    }
    return RunBrowser(probe_, assets_);
  }

  static lh::testing::Xvfb* xvfb_;
  lh::testing::TempDir dir_;
  const std::string driver_ = WindowDriverScript();
  const api::AssetTable assets_ = {
      {"index.html", kWindowIndex}, {"driver.js", driver_}, {"data/info.json", kInfoJson}};
  Probe probe_;
};

lh::testing::Xvfb* TransportTest::xvfb_ = nullptr;

TEST_P(TransportTest, CarriesCallsFilesAndEventsTheSameWay) {
  Json report = Run();
  ASSERT_TRUE(report.is_object()) << report;
  ASSERT_FALSE(report.contains("fatal")) << report["fatal"];

  // Calls: results, the one malformed-call wording, unknown methods, error-only methods.
  const auto& wire = WireCases();
  ASSERT_EQ(report["answers"].size(), wire.size()) << report["answers"];
  for (size_t i = 0; i < wire.size(); ++i) {
    SCOPED_TRACE(wire[i].request);
    const Json& got = report["answers"][i];
    if (!wire[i].answer.is_null()) {
      EXPECT_EQ(got, wire[i].answer);
    } else {
      ASSERT_TRUE(got.contains("error") && got["error"].is_string()) << got;
      EXPECT_FALSE(got.contains("result"));
      EXPECT_THAT(got["error"].get<std::string>(), StartsWith(wire[i].error_prefix));
    }
  }

  // Page files: hits with their type, routes get index.html, missing files 404; the security
  // headers on every answer.
  const auto& files = AssetCases();
  ASSERT_EQ(report["assets"].size(), files.size()) << report["assets"];
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].path);
    const Json& got = report["assets"][i];
    ASSERT_TRUE(got.is_object()) << got;
    EXPECT_EQ(got["status"], files[i].status);
    EXPECT_EQ(got["type"], files[i].type);
    const std::string body =
        files[i].body_key.empty() ? "not found" : std::string(assets_.at(files[i].body_key));
    EXPECT_EQ(got["body"], body);
    EXPECT_EQ(got["csp"], embedded::kPageContentSecurityPolicy);
    EXPECT_EQ(got["nosniff"], "nosniff");
  }

  // Events emitted before the page was ready (from start-up and from a call) arrive once it is,
  // in order, followed by live ones.
  EXPECT_EQ(report["eventsBeforeReady"], 0);
  EXPECT_EQ(report["events"], BurstAndEventsExpected());

  // A burst of events all arrives, in order; the window carries it in a few script evaluations
  // rather than one per event.
  ASSERT_EQ(report["eventBurst"].size(), static_cast<size_t>(kEventBurst));
  for (int i = 0; i < kEventBurst; ++i) EXPECT_EQ(report["eventBurst"][i], (Json{{"i", i}}));
  if (GetParam() == Transport::kWindow) {
    EXPECT_GE(report["eventDeliveries"], 1);
    EXPECT_LE(report["eventDeliveries"], kEventBurst / 10) << "events are not batched";
  }

  // A burst of calls while one call holds its worker: all answered, on a bounded set of threads
  // other than the window's main thread.
  ASSERT_EQ(report["burst"].size(), static_cast<size_t>(kBurst));
  for (int i = 0; i < kBurst; ++i) EXPECT_EQ(report["burst"][i], i);
  EXPECT_EQ(report["blocked"], kBurst);
  std::lock_guard lock(probe_.mu);
  EXPECT_LE(probe_.count_threads.size(), api::kCallWorkers);
  EXPECT_GE(probe_.count_threads.size(), 1u);
  EXPECT_FALSE(probe_.on_main);
}

INSTANTIATE_TEST_SUITE_P(BothTransports, TransportTest,
                         ::testing::Values(Transport::kWindow, Transport::kBrowser),
                         [](const auto& info) {
                           return info.param == Transport::kWindow ? "Window" : "Browser";
                         });

}  // namespace
}  // namespace lh
