// What one page call costs in browser mode over real HTTP on loopback: NodeAPI.GetDefinitions
// (the registry's definitions, an answer of about 6.8 KB) sent again and again over one kept-alive
// connection, as the page's fetch does. Nagle's algorithm with delayed ACKs, or a head and body
// sent in separate writes, show up here as a round trip of tens of milliseconds.
//
// Benchmarks:
//   KeptAliveCall   one call per iteration on a single connection; counters give the median and
//                   90th percentile of the round trip in milliseconds
//   NewConnection   a fresh connection per call (what a client without keep-alive pays)
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "api/bind.h"
#include "api/dispatcher.h"
#include "devserver/server.h"
#include "registry/registry.h"

namespace {

constexpr char kToken[] = "0123456789abcdef0123456789abcdef";

struct Served {
  lh::api::Dispatcher dispatcher;
  std::shared_ptr<lh::registry::Registry> registry = std::make_shared<lh::registry::Registry>();
  std::unique_ptr<lh::devserver::Server> server;

  Served() {
    lh::registry::RegisterDefaults(*registry);
    auto bound = lh::api::Bind(dispatcher, "NodeAPI", "GetDefinitions",
                               [r = registry] { return r->All(); });
    if (!bound) std::abort();
    auto started = lh::devserver::Server::Start(dispatcher, {.token = kToken, .port = 0});
    if (!started) std::abort();
    server = std::move(*started);
  }
};

Served& Shared() {
  static Served served;
  return served;
}

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  return fd;
}

std::string Request(int port, bool close) {
  const std::string body = R"({"object":"NodeAPI","method":"GetDefinitions","args":[]})";
  return "POST /api/call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nAuthorization: Bearer " + kToken +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         (close ? "\r\nConnection: close" : "") + "\r\n\r\n" + body;
}

// Sends the request and reads exactly one answer; returns the answer's body size, or 0 when the
// server had closed the connection before answering (the caller reconnects, as a browser does).
size_t RoundTrip(int fd, const std::string& request, std::string& buffer) {
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    return 0;
  }
  buffer.clear();
  size_t head_end = std::string::npos, length = 0;
  char chunk[65536];
  while (true) {
    if (head_end == std::string::npos && (head_end = buffer.find("\r\n\r\n")) != buffer.npos) {
      auto cl = buffer.find("Content-Length: ");
      if (cl == std::string::npos || cl > head_end) std::abort();
      length = std::stoul(buffer.substr(cl + 16));
    }
    if (head_end != std::string::npos && buffer.size() >= head_end + 4 + length) return length;
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0 && buffer.empty()) return 0;
    if (n <= 0) std::abort();
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

void ReportLatencies(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
}

void KeptAliveCall(benchmark::State& state) {
  Served& s = Shared();
  const int port = s.server->port();
  int fd = Connect(port);
  const std::string request = Request(port, false);
  std::string buffer;
  std::vector<double> ms;
  size_t bytes = 0;
  int reconnects = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    while ((bytes = RoundTrip(fd, request, buffer)) == 0) {
      close(fd);
      fd = Connect(port);
      ++reconnects;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  close(fd);
  state.counters["answer_bytes"] = static_cast<double>(bytes);
  // Connections the server closed under the client (a keep-alive limit): each costs a new one.
  state.counters["reconnects"] = reconnects;
  ReportLatencies(state, ms);
}
BENCHMARK(KeptAliveCall)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void NewConnection(benchmark::State& state) {
  Served& s = Shared();
  const int port = s.server->port();
  const std::string request = Request(port, true);
  std::string buffer;
  std::vector<double> ms;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const int fd = Connect(port);
    if (RoundTrip(fd, request, buffer) == 0) std::abort();
    close(fd);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  ReportLatencies(state, ms);
}
BENCHMARK(NewConnection)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
