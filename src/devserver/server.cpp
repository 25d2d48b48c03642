#include "devserver/server.h"

#include <signal.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <list>
#include <mutex>
#include <optional>
#include <span>

#include "api/transport.h"
#include "api/worker_pool.h"
#include "common/embedded.h"
#include "common/json.h"

namespace lh::devserver {
namespace {

// Event streams: every open stream has its own queue of frames, filled by Publish and drained by
// the stream's content provider on its worker thread.
class EventHub {
 public:
  struct Stream {
    std::deque<std::string> frames;
    bool greeted = false;
  };

  // A new stream, or nullptr once the hub is closed or holds max streams (*full tells which).
  std::shared_ptr<Stream> Open(size_t max, bool* full) {
    std::lock_guard lock(mu_);
    *full = !closed_ && streams_.size() >= max;
    if (closed_ || *full) return nullptr;
    streams_.push_back(std::make_shared<Stream>());
    return streams_.back();
  }

  void Release(const std::shared_ptr<Stream>& stream) {
    std::lock_guard lock(mu_);
    streams_.remove(stream);
  }

  void Publish(const std::string& frame) {
    std::lock_guard lock(mu_);
    for (auto& stream : streams_) stream->frames.push_back(frame);
    cv_.notify_all();
  }

  // The next bytes to send on the stream: a greeting first (so the client sees the stream open
  // at once), then every queued frame, or a keep-alive comment after `idle` without one.
  // nullopt once the hub is closed.
  std::optional<std::string> Next(Stream& stream, std::chrono::milliseconds idle) {
    std::unique_lock lock(mu_);
    if (closed_) return std::nullopt;
    if (!stream.greeted) {
      stream.greeted = true;
      return std::string(": connected\n\n");
    }
    cv_.wait_for(lock, idle, [&] { return closed_ || !stream.frames.empty(); });
    if (closed_) return std::nullopt;
    if (stream.frames.empty()) return std::string(": keep-alive\n\n");
    std::string out;
    for (auto& frame : stream.frames) out += frame;
    stream.frames.clear();
    return out;
  }

  void Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    cv_.notify_all();
  }

  size_t size() const {
    std::lock_guard lock(mu_);
    return streams_.size();
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::list<std::shared_ptr<Stream>> streams_;
  bool closed_ = false;
};

// One server-sent-events frame. The payload is compact JSON, which never holds a raw line break;
// line breaks are dropped from the name so it cannot start a field of its own.
std::string Frame(std::string_view event, const Json& payload) {
  std::string name;
  for (char c : event) {
    if (c != '\n' && c != '\r') name += c;
  }
  return "event: " + name + "\ndata: " + json::write(payload, json::Style::kCompact) + "\n\n";
}

http::Response JsonAnswer(int status, const Json& body) {
  http::Response res;
  res.status = status;
  res.content_type = "application/json";
  res.headers.emplace_back("Cache-Control", "no-store");
  res.body = json::write(body, json::Style::kCompact);
  return res;
}

Json ErrorBody(std::string message) { return Json{{"error", std::move(message)}}; }

bool IsApiPath(const std::string& path) { return path == "/api" || path.starts_with("/api/"); }

bool HostAllowed(const http::Request& req, int port) {
  const std::string suffix = ":" + std::to_string(port);
  const std::string host = req.Header("host");
  if (host != "127.0.0.1" + suffix && host != "localhost" + suffix) return false;
  if (!req.HasHeader("origin")) return true;
  const std::string origin = req.Header("origin");
  return origin == "http://127.0.0.1" + suffix || origin == "http://localhost" + suffix;
}

bool HasToken(const http::Request& req, const std::string& token) {
  constexpr std::string_view kBearer = "Bearer ";
  const std::string auth = req.Header("authorization");
  if (auth.starts_with(kBearer) &&
      TokenMatches(std::string_view(auth).substr(kBearer.size()), token)) {
    return true;
  }
  // EventSource cannot send headers; only the stream takes the token from the address.
  std::string presented;
  return req.path == "/api/events" && req.QueryParam("token", &presented) &&
         TokenMatches(presented, token);
}

// The page's files by the shared rule (api::LookupPageAsset); the address's path is taken as sent.
http::Response ServePage(const lh::api::AssetTable* assets, const http::Request& req) {
  std::string_view raw = req.target;
  raw = raw.substr(0, raw.find('?'));
  lh::api::PageResponse page = lh::api::LookupPageAsset(assets, raw);
  http::Response res;
  res.status = page.status;
  for (const auto& [name, value] : lh::api::kPageHeaders) res.headers.emplace_back(name, value);
  res.content_type = page.content_type;
  res.body = std::string(page.body);
  return res;
}

std::string MiB(size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

}  // namespace

struct Server::Shared {
  std::unique_ptr<http::Server> http;
  EventHub hub;
  // Events wait here until an event stream is open (the page is then ready), and go to every
  // open stream after that.
  // A batch (a burst of events) becomes one chunk, so it goes out in one write.
  lh::api::EventQueue events{
      lh::api::EventQueue::DeliverBatch([this](std::span<const lh::api::EventQueue::Event> batch) {
        std::string frames;
        for (const auto& event : batch) frames += Frame(event.name, event.payload);
        hub.Publish(frames);
      })};
  // Calls run here, as in the window.
  lh::api::WorkerPool calls;
  bool test_dialogs = false;
  std::mutex dialogs_mu;
  std::deque<std::string> dialog_answers;

  void RequestStop() {
    events.Close();
    hub.Close();
    if (http) http->Stop();
  }

  std::string NextDialogAnswer() {
    std::lock_guard lock(dialogs_mu);
    if (!test_dialogs || dialog_answers.empty()) return "";
    std::string answer = std::move(dialog_answers.front());
    dialog_answers.pop_front();
    return answer;
  }
};

namespace {

class BrowserShellContext final : public lh::api::ShellContext {
 public:
  explicit BrowserShellContext(std::weak_ptr<Server::Shared> shared) : shared_(std::move(shared)) {}

  void Emit(const std::string& event, const Json& payload) override {
    if (auto shared = shared_.lock()) shared->events.Emit(event, payload);
  }
  Result<std::string> OpenFileDialog(const lh::api::DialogOptions&) override { return Answer(); }
  Result<std::string> OpenDirectoryDialog(const lh::api::DialogOptions&) override {
    return Answer();
  }
  Result<std::string> SaveFileDialog(const lh::api::DialogOptions&) override { return Answer(); }
  void Quit() override {
    if (auto shared = shared_.lock()) shared->RequestStop();
  }

 private:
  std::string Answer() {
    auto shared = shared_.lock();
    return shared ? shared->NextDialogAnswer() : "";
  }

  std::weak_ptr<Server::Shared> shared_;
};

http::Response CallRoute(Server::Shared& s, const lh::api::Dispatcher& dispatcher,
                         const ServerOptions& options, const http::Request& req,
                         http::Exchange& exchange) {
  std::string body;
  if (!exchange.ReadBody(options.max_call_body, &body)) {
    if (req.content_length > options.max_call_body) {
      return JsonAnswer(413, ErrorBody("request body too large (limit " +
                                       MiB(options.max_call_body) + ")"));
    }
    return JsonAnswer(408, ErrorBody("request body incomplete"));
  }
  auto answer = std::make_shared<std::promise<std::string>>();
  auto ready = answer->get_future();
  bool accepted = s.calls.Submit([&dispatcher, answer, body = std::move(body)] {
    answer->set_value(lh::api::AnswerCall(dispatcher, body));
  });
  if (!accepted) return JsonAnswer(503, ErrorBody("server is stopping"));
  // A stop does not wait for a call that hangs; the call still ends on its worker.
  while (ready.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    if (exchange.Stopping()) return JsonAnswer(503, ErrorBody("server is stopping"));
  }
  http::Response res;
  res.content_type = "application/json";
  res.headers.emplace_back("Cache-Control", "no-store");
  res.body = ready.get();
  return res;
}

std::optional<http::Response> EventsRoute(Server::Shared& s, const ServerOptions& options,
                                          http::Exchange& exchange) {
  bool full = false;
  auto stream = s.hub.Open(options.max_streams, &full);
  if (!stream) {
    return JsonAnswer(503, ErrorBody(full ? "too many event streams (limit " +
                                                std::to_string(options.max_streams) + ")"
                                          : "server is stopping"));
  }
  // The stream is registered with the hub first, so the queued events reach it.
  s.events.AddReceiver();
  if (exchange.StartStream(200, "text/event-stream", {{"Cache-Control", "no-store"}})) {
    while (auto chunk = s.hub.Next(*stream, options.keep_alive)) {
      // A failed write means the browser went away: end the stream.
      if (!exchange.WriteChunk(*chunk)) break;
    }
  }
  // Events from here on wait for the next stream rather than going to this one.
  s.events.RemoveReceiver();
  s.hub.Release(stream);
  return std::nullopt;
}

http::Response DialogsRoute(Server::Shared& s, http::Exchange& exchange) {
  std::string body;
  if (!exchange.ReadBody(64 * 1024, &body)) {
    return JsonAnswer(413, ErrorBody("request body too large (limit 64 KiB)"));
  }
  auto parsed = json::parse(body);
  const Json* answers = nullptr;
  if (parsed && parsed->is_object()) {
    auto it = parsed->find("answers");
    if (it != parsed->end() && it->is_array()) answers = &*it;
  }
  if (!answers) return JsonAnswer(400, ErrorBody("expected {\"answers\": [texts]}"));
  for (const auto& answer : *answers) {
    if (!answer.is_string()) return JsonAnswer(400, ErrorBody("every answer must be a text"));
  }
  std::lock_guard lock(s.dialogs_mu);
  for (const auto& answer : *answers) s.dialog_answers.push_back(answer.get<std::string>());
  return JsonAnswer(200, Json{{"queued", s.dialog_answers.size()}});
}

// Guards first (Host, Origin, token), then routes. Nothing reads a body before the guards and
// the route have accepted the request.
std::optional<http::Response> Route(Server::Shared& s, const lh::api::Dispatcher& dispatcher,
                                    const ServerOptions& options, int port,
                                    const http::Request& req, http::Exchange& exchange) {
  // One Host and one Origin: with two, a check of the first could pass while a proxy or the
  // browser acts on the other.
  if (req.HeaderCount("host") > 1 || req.HeaderCount("origin") > 1 ||
      req.HeaderCount("authorization") > 1) {
    http::Response res = JsonAnswer(400, ErrorBody("bad request"));
    res.close = true;
    return res;
  }
  if (!HostAllowed(req, port)) return JsonAnswer(403, ErrorBody("forbidden"));
  const bool api = IsApiPath(req.path);
  if (api) {
    if (!HasToken(req, options.token)) {
      http::Response res = JsonAnswer(401, ErrorBody("unauthorized"));
      res.headers.emplace_back("WWW-Authenticate", "Bearer");
      return res;
    }
    exchange.MarkTrusted();
  }
  if (req.method == "POST") {
    if (req.path == "/api/call") return CallRoute(s, dispatcher, options, req, exchange);
    if (req.path == "/api/test/dialogs" && options.test_dialogs) return DialogsRoute(s, exchange);
    return JsonAnswer(404, ErrorBody("not found"));
  }
  if (req.method != "GET") {
    http::Response res = JsonAnswer(405, ErrorBody("method not allowed"));
    res.headers.emplace_back("Allow", "GET, POST");
    return res;
  }
  if (req.path == "/api/events") return EventsRoute(s, options, exchange);
  if (api) return JsonAnswer(404, ErrorBody("not found"));
  static const lh::api::AssetTable embedded_page =
      lh::api::AssetsUnder(lh::embedded::files(), "frontend/dist/");
  const lh::api::AssetTable* assets = options.assets != nullptr ? options.assets : &embedded_page;
  if (req.path == "/favicon.ico") {
    // Browsers ask for this on their own (the window never does); the program's icon answers
    // it, so a missing-file 404 does not show up in the page's console.
    const auto& files = lh::embedded::files();
    auto icon = files.find("icon/larkhaven.png");
    if (icon == files.end()) return ServePage(assets, req);
    http::Response res;
    res.content_type = "image/png";
    res.headers.emplace_back("Cache-Control", "no-cache");
    res.body = std::string(icon->second);
    return res;
  }
  return ServePage(assets, req);
}

}  // namespace

bool TokenMatches(std::string_view presented, std::string_view expected) {
  if (presented.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    diff |= static_cast<unsigned char>(presented[i] ^ expected[i]);
  }
  // Read through a volatile so the loop is not turned into an early-exit comparison.
  volatile unsigned char result = diff;
  return result == 0;
}

Result<std::string> RandomToken() {
  unsigned char bytes[16];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(ErrorCode::kIo, std::string("getrandom: ") + std::strerror(errno));
    }
    filled += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 0xf];
  }
  return token;
}

Result<std::unique_ptr<Server>> Server::Start(const lh::api::Dispatcher& dispatcher,
                                              ServerOptions options) {
  if (options.token.empty()) return Fail(ErrorCode::kInvalid, "devserver: empty token");
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<Server> server(new Server());
  server->shared_ = std::make_shared<Shared>();
  server->token_ = options.token;
  server->shared_->test_dialogs = options.test_dialogs;
  Shared* shared = server->shared_.get();
  // The handler needs the port for the Host check, which is known only once bound.
  auto bound_port = std::make_shared<std::atomic<int>>(0);
  auto route_options = std::make_shared<const ServerOptions>(options);
  auto started = http::Server::Start(
      options.port, options.limits,
      [shared, &dispatcher, route_options, bound_port](const http::Request& req,
                                                       http::Exchange& exchange) {
        return Route(*shared, dispatcher, *route_options, bound_port->load(), req, exchange);
      });
  if (!started) {
    if (options.port == 0) {
      return Fail(ErrorCode::kIo, "devserver: cannot bind 127.0.0.1 to a free port");
    }
    return Fail(ErrorCode::kIo, "devserver: cannot listen on 127.0.0.1:" +
                                    std::to_string(options.port) +
                                    " (in use? pick another with --port)");
  }
  server->port_ = (*started)->port();
  bound_port->store(server->port_);
  shared->http = std::move(*started);
  return server;
}

Server::~Server() {
  Stop();
  Wait();
  // The HTTP workers are gone, so nobody waits on a call any more.
  shared_->calls.Shutdown();
}

std::string Server::url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

std::shared_ptr<lh::api::ShellContext> Server::shell_context() const {
  return std::make_shared<BrowserShellContext>(shared_);
}

void Server::Wait() {
  if (shared_->http) shared_->http->Wait();
}

void Server::Stop() { shared_->RequestStop(); }

size_t Server::stream_count() const { return shared_->hub.size(); }

}  // namespace lh::devserver
