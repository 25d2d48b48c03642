#include "devserver/server.h"

#include <httplib.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>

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

constexpr size_t kWorkerThreads = 32;  // each open event stream holds one worker

// Event streams: every open stream has its own queue of frames, filled by Publish and drained by
// the stream's content provider on its worker thread.
class EventHub {
 public:
  struct Stream {
    std::deque<std::string> frames;
    bool greeted = false;
  };

  // A new stream, or nullptr once the hub is closed.
  std::shared_ptr<Stream> Open() {
    std::lock_guard lock(mu_);
    if (closed_) return nullptr;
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

void SendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(json::write(body, json::Style::kCompact), "application/json");
}

Json ErrorBody(std::string message) { return Json{{"error", std::move(message)}}; }

bool IsApiPath(const std::string& path) { return path == "/api" || path.starts_with("/api/"); }

bool HostAllowed(const httplib::Request& req, int port) {
  const std::string suffix = ":" + std::to_string(port);
  const std::string host = req.get_header_value("Host");
  if (host != "127.0.0.1" + suffix && host != "localhost" + suffix) return false;
  if (!req.has_header("Origin")) return true;
  const std::string origin = req.get_header_value("Origin");
  return origin == "http://127.0.0.1" + suffix || origin == "http://localhost" + suffix;
}

bool HasToken(const httplib::Request& req, const std::string& token) {
  constexpr std::string_view kBearer = "Bearer ";
  const std::string auth = req.get_header_value("Authorization");
  if (auth.starts_with(kBearer) &&
      TokenMatches(std::string_view(auth).substr(kBearer.size()), token)) {
    return true;
  }
  // EventSource cannot send headers; only the stream takes the token from the address.
  return req.path == "/api/events" && req.has_param("token") &&
         TokenMatches(req.get_param_value("token"), token);
}

// The page's files by the shared rule (api::LookupPageAsset); the address's path is taken as sent.
void ServePage(const lh::api::AssetTable* assets, const httplib::Request& req,
               httplib::Response& res) {
  std::string_view raw = req.target;
  raw = raw.substr(0, raw.find('?'));
  lh::api::PageResponse page = lh::api::LookupPageAsset(assets, raw);
  res.status = page.status;
  for (const auto& [name, value] : lh::api::kPageHeaders) res.set_header(name, value);
  res.set_content(page.body.data(), page.body.size(), page.content_type.c_str());
}

}  // namespace

struct Server::Shared {
  httplib::Server http;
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
  std::atomic<bool> listener_done{false};

  void RequestStop() {
    events.Close();
    hub.Close();
    http.stop();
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

void RegisterRoutes(Server::Shared& shared, const lh::api::Dispatcher& dispatcher,
                    const ServerOptions& options, int port) {
  auto& http = shared.http;
  const std::string token = options.token;

  http.set_pre_routing_handler([port, token](const httplib::Request& req, httplib::Response& res) {
    if (!HostAllowed(req, port)) {
      SendJson(res, 403, ErrorBody("forbidden"));
      return httplib::Server::HandlerResponse::Handled;
    }
    if (IsApiPath(req.path) && !HasToken(req, token)) {
      res.set_header("WWW-Authenticate", "Bearer");
      SendJson(res, 401, ErrorBody("unauthorized"));
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  Server::Shared* s = &shared;
  http.Post("/api/call", [s, &dispatcher](const httplib::Request& req, httplib::Response& res) {
    auto answer = std::make_shared<std::promise<std::string>>();
    auto ready = answer->get_future();
    bool accepted = s->calls.Submit([&dispatcher, answer, body = req.body] {
      answer->set_value(lh::api::AnswerCall(dispatcher, body));
    });
    if (!accepted) {
      SendJson(res, 503, ErrorBody("server is stopping"));
      return;
    }
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(ready.get(), "application/json");
  });

  const auto keep_alive = options.keep_alive;
  http.Get("/api/events", [s, keep_alive](const httplib::Request&, httplib::Response& res) {
    auto stream = s->hub.Open();
    if (!stream) {
      SendJson(res, 503, ErrorBody("server is stopping"));
      return;
    }
    res.set_header("Cache-Control", "no-store");
    // The stream is registered with the hub first, so the queued events reach it.
    s->events.AddReceiver();
    res.set_chunked_content_provider(
        "text/event-stream",
        [s, stream, keep_alive](size_t, httplib::DataSink& sink) {
          auto chunk = s->hub.Next(*stream, keep_alive);
          if (!chunk) {
            sink.done();
            return true;
          }
          // A failed write means the browser went away: end the stream.
          return sink.write(chunk->data(), chunk->size());
        },
        [s, stream](bool) {
          // Events from here on wait for the next stream rather than going to this one.
          s->events.RemoveReceiver();
          s->hub.Release(stream);
        });
  });

  if (options.test_dialogs) {
    http.Post("/api/test/dialogs", [s](const httplib::Request& req, httplib::Response& res) {
      auto parsed = json::parse(req.body);
      const Json* answers = nullptr;
      if (parsed && parsed->is_object()) {
        auto it = parsed->find("answers");
        if (it != parsed->end() && it->is_array()) answers = &*it;
      }
      if (!answers) {
        SendJson(res, 400, ErrorBody("expected {\"answers\": [texts]}"));
        return;
      }
      for (const auto& answer : *answers) {
        if (!answer.is_string()) {
          SendJson(res, 400, ErrorBody("every answer must be a text"));
          return;
        }
      }
      std::lock_guard lock(s->dialogs_mu);
      for (const auto& answer : *answers) s->dialog_answers.push_back(answer.get<std::string>());
      SendJson(res, 200, Json{{"queued", s->dialog_answers.size()}});
    });
  }

  auto api_not_found = [](const httplib::Request&, httplib::Response& res) {
    SendJson(res, 404, ErrorBody("not found"));
  };
  http.Get("/api(/.*)?", api_not_found);
  http.Post(".*", api_not_found);
  static const lh::api::AssetTable embedded_page =
      lh::api::AssetsUnder(lh::embedded::files(), "frontend/dist/");
  const lh::api::AssetTable* assets = options.assets != nullptr ? options.assets : &embedded_page;
  // Browsers ask for this on their own (the window never does); the program's icon answers it,
  // so a missing-file 404 does not show up in the page's console.
  http.Get("/favicon.ico", [assets](const httplib::Request& req, httplib::Response& res) {
    const auto& files = lh::embedded::files();
    auto icon = files.find("icon/larkhaven.png");
    if (icon == files.end()) return ServePage(assets, req, res);
    res.status = 200;
    res.set_header("Cache-Control", "no-cache");
    res.set_content(icon->second.data(), icon->second.size(), "image/png");
  });
  http.Get(".*", [assets](const httplib::Request& req, httplib::Response& res) {
    ServePage(assets, req, res);
  });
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
  auto& http = server->shared_->http;
  http.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  // httplib's default also sets SO_REUSEPORT, which lets a second server bind the same port and
  // take half of the connections; keep only SO_REUSEADDR (quick restarts).
  http.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });

  int port = options.port;
  if (port == 0) {
    port = http.bind_to_any_port("127.0.0.1");
    if (port < 0) return Fail(ErrorCode::kIo, "devserver: cannot bind 127.0.0.1 to a free port");
  } else if (!http.bind_to_port("127.0.0.1", port)) {
    return Fail(ErrorCode::kIo, "devserver: cannot listen on 127.0.0.1:" + std::to_string(port) +
                                    " (in use? pick another with --port)");
  }
  server->port_ = port;
  RegisterRoutes(*server->shared_, dispatcher, options, port);

  Shared* shared = server->shared_.get();
  server->listener_ = std::thread([shared] {
    shared->http.listen_after_bind();
    shared->listener_done = true;
  });
  // Stop() only reaches a listener that runs; wait for it so an early Stop is not lost.
  while (!shared->http.is_running() && !shared->listener_done) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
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
  if (listener_.joinable()) listener_.join();
}

void Server::Stop() { shared_->RequestStop(); }

size_t Server::stream_count() const { return shared_->hub.size(); }

}  // namespace lh::devserver
