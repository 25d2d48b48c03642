// A fake Slack or Atlassian peer: a real HTTP server on 127.0.0.1 (cpp-httplib) that answers GETs
// through one handler and records every request it saw.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lh::testing {

struct SeenRequest {
  std::string path;
  std::string query;  // the raw query text after "?", as sent
  std::string authorization;
  std::string accept;
  std::multimap<std::string, std::string> params;
  std::string Param(const std::string& key) const {
    auto it = params.find(key);
    return it != params.end() ? it->second : "";
  }
};

struct FakeAnswer {
  FakeAnswer(int status_code = 200, std::string body_text = "", std::string location_header = "")
      : status(status_code), body(std::move(body_text)), location(std::move(location_header)) {}
  // A slow or silent server: answers only after `wait` (or when the peer shuts down).
  static FakeAnswer After(std::chrono::milliseconds wait, int status_code = 200) {
    FakeAnswer a(status_code, "{}");
    a.delay = wait;
    return a;
  }

  // Sent in chunks without a Content-Length, so the client learns the size only while reading.
  static FakeAnswer Chunked(std::string body_text) {
    FakeAnswer a(200, std::move(body_text));
    a.chunked = true;
    return a;
  }

  int status;
  std::string body;
  bool chunked = false;
  std::string location;  // sets a Location header when not empty
  std::chrono::milliseconds delay{0};
};

class FakePeer {
 public:
  using Handler = std::function<FakeAnswer(const SeenRequest&)>;

  explicit FakePeer(Handler handler) : handler_(std::move(handler)) {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      SeenRequest seen;
      seen.path = req.path;
      const auto q = req.target.find('?');
      if (q != std::string::npos) seen.query = req.target.substr(q + 1);
      seen.authorization = req.get_header_value("Authorization");
      seen.accept = req.get_header_value("Accept");
      for (const auto& [k, v] : req.params) seen.params.emplace(k, v);
      {
        std::lock_guard<std::mutex> lock(mu_);
        seen_.push_back(seen);
      }
      FakeAnswer answer = handler_(seen);
      Stall(answer.delay);
      res.status = answer.status;
      if (!answer.location.empty()) res.set_header("Location", answer.location);
      if (!answer.chunked) {
        res.set_content(answer.body, "application/json");
        return;
      }
      auto body = std::make_shared<std::string>(std::move(answer.body));
      res.set_chunked_content_provider(
          "application/json", [body](size_t offset, httplib::DataSink& sink) {
            if (offset < body->size()) {
              const size_t n = std::min<size_t>(body->size() - offset, 1u << 20);
              return sink.write(body->data() + offset, n);
            }
            sink.done();
            return true;
          });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The socket listens from here on; connections wait in its backlog until the loop runs.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the accept loop runs would be lost and leave the loop running for ever.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~FakePeer() {
    released_ = true;
    server_.stop();
    thread_.join();
  }

  // "http://127.0.0.1:<port>"
  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<SeenRequest> Seen() const {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
  }
  std::vector<std::string> SeenPaths() const {
    std::vector<std::string> out;
    for (const auto& r : Seen()) out.push_back(r.path);
    return out;
  }

  void Stall(std::chrono::milliseconds most) const {
    const auto until = std::chrono::steady_clock::now() + most;
    while (!released_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  Handler handler_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::vector<SeenRequest> seen_;
  std::atomic<bool> released_{false};
};

}  // namespace lh::testing
