// Browser mode against clients that misbehave on purpose: slow senders, many streams, huge
// bodies, doubled headers, bursts of connections and calls that never end. Raw sockets on
// loopback, so the test controls every byte the server sees.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/dispatcher.h"
#include "common/json.h"
#include "devserver/server.h"

namespace lh::devserver {
namespace {

using namespace std::chrono_literals;

constexpr char kToken[] = "0123456789abcdef0123456789abcdef";

// A client socket with a receive time limit; reads answers with Content-Length or up to close.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() { close(fd_); }
  bool connected() const { return connected_; }

  bool Send(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // True when the server closed the connection (or reset it) within limit.
  bool ClosedWithin(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return true;
    }
    return false;
  }

  struct Answer {
    int status = 0;
    std::string head;
    std::string body;
  };
  // Reads one answer; status 0 when none came within limit.
  Answer Read(std::chrono::milliseconds limit = 5000ms) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    Answer a;
    size_t head_end = std::string::npos;
    size_t length = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (head_end == std::string::npos) {
        head_end = buffer_.find("\r\n\r\n");
        if (head_end != std::string::npos) {
          a.head = buffer_.substr(0, head_end);
          auto cl = a.head.find("Content-Length: ");
          length = cl == std::string::npos ? 0 : std::stoul(a.head.substr(cl + 16));
          a.status = std::stoi(a.head.substr(9, 3));
        }
      }
      if (head_end != std::string::npos && buffer_.size() >= head_end + 4 + length) {
        a.body = buffer_.substr(head_end + 4, length);
        buffer_.erase(0, head_end + 4 + length);
        return a;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[16384];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      buffer_.append(buf, static_cast<size_t>(n));
    }
    return Answer{};
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

class HostileClientsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dispatcher_.Register("Echo", "Args",
                                     [](const Json& args) -> Result<Json> { return args; }));
    ASSERT_TRUE(dispatcher_.Register("Slow", "Wait", [this](const Json&) -> Result<Json> {
      while (!released_) std::this_thread::sleep_for(10ms);
      return Json("done");
    }));
  }
  void TearDown() override {
    released_ = true;
    server_.reset();
  }

  void Start(http::Limits limits = {}, size_t max_streams = 16, size_t max_call_body = 1 << 20) {
    ServerOptions options{.token = kToken, .port = 0, .keep_alive = 100ms};
    options.limits = limits;
    options.max_streams = max_streams;
    options.max_call_body = max_call_body;
    auto server = Server::Start(dispatcher_, options);
    ASSERT_TRUE(server.has_value()) << server.error().message();
    server_ = std::move(*server);
  }

  std::string Host() const { return "127.0.0.1:" + std::to_string(server_->port()); }

  std::string CallText(const std::string& body, bool keep_alive = true) const {
    return "POST /api/call HTTP/1.1\r\nHost: " + Host() + "\r\nAuthorization: Bearer " + kToken +
           "\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + (keep_alive ? "" : "Connection: close\r\n") +
           "\r\n" + body;
  }

  lh::api::Dispatcher dispatcher_;
  std::atomic<bool> released_{false};
  std::unique_ptr<Server> server_;
};

const std::string kEcho = R"({"object":"Echo","method":"Args","args":[1]})";

TEST_F(HostileClientsTest, SlowHeadersAreCutOffAndDoNotStallTheTokenHoldersCalls) {
  http::Limits limits;
  limits.header_deadline = 400ms;
  limits.max_pending_connections = 8;
  Start(limits);

  // The page's connection, kept alive after its first call.
  RawClient page(server_->port());
  ASSERT_TRUE(page.Send(CallText(kEcho)));
  ASSERT_EQ(page.Read().status, 200);

  // Forty clients that never finish their headers, one byte at a time.
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 40; ++i) slow.push_back(std::make_unique<RawClient>(server_->port()));
  std::atomic<bool> dripping{true};
  std::thread drip([&] {
    const std::string head = "GET / HTTP/1.1\r\nHost: " + Host() + "\r\nX-Slow: ";
    for (size_t i = 0; dripping && i < 200; ++i) {
      for (auto& c : slow) c->Send(std::string_view(&head[i % head.size()], 1));
      std::this_thread::sleep_for(50ms);
    }
  });

  // The page keeps getting answers while they drip.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(page.Send(CallText(kEcho)));
    auto answer = page.Read();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"result":[1]})");
  }
  // Every slow client is dropped once its deadline has passed, though it keeps sending.
  for (auto& c : slow) EXPECT_TRUE(c->ClosedWithin(3000ms));
  dripping = false;
  drip.join();
  // And a new connection gets in again.
  RawClient later(server_->port());
  ASSERT_TRUE(later.Send(CallText(kEcho, false)));
  EXPECT_EQ(later.Read().status, 200);
}

TEST_F(HostileClientsTest, EventStreamsAreCappedAndNeverBlockCalls) {
  Start({}, /*max_streams=*/4);
  std::vector<std::unique_ptr<RawClient>> streams;
  int opened = 0, refused = 0;
  for (int i = 0; i < 12; ++i) {
    auto c = std::make_unique<RawClient>(server_->port());
    ASSERT_TRUE(c->Send("GET /api/events?token=" + std::string(kToken) + " HTTP/1.1\r\nHost: " +
                        Host() + "\r\n\r\n"));
    // A stream's head has no length: Read returns once the head is in.
    auto answer = c->Read(1000ms);
    if (answer.status == 503) {
      ++refused;
      EXPECT_NE(answer.body.find("too many event streams"), std::string::npos) << answer.body;
    } else {
      ++opened;
    }
    streams.push_back(std::move(c));
  }
  EXPECT_EQ(opened, 4);
  EXPECT_EQ(refused, 8);
  EXPECT_EQ(server_->stream_count(), 4u);
  for (int i = 0; i < 20; ++i) {
    RawClient call(server_->port());
    ASSERT_TRUE(call.Send(CallText(kEcho, false)));
    EXPECT_EQ(call.Read().status, 200);
  }
}

TEST_F(HostileClientsTest, LargeOrMisplacedBodiesAreRefusedBeforeTheyAreSent) {
  Start({}, 16, /*max_call_body=*/1 << 20);
  const std::string hundred_mb = std::to_string(100 * 1024 * 1024);
  struct Case {
    std::string name;
    std::string head;
    int status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"post elsewhere",
       "POST /upload HTTP/1.1\r\nHost: " + Host() + "\r\nContent-Length: " + hundred_mb +
           "\r\n\r\n",
       404, R"({"error":"not found"})"},
      {"call without token",
       "POST /api/call HTTP/1.1\r\nHost: " + Host() + "\r\nContent-Length: " + hundred_mb +
           "\r\n\r\n",
       401, R"({"error":"unauthorized"})"},
      {"call over the limit",
       "POST /api/call HTTP/1.1\r\nHost: " + Host() + "\r\nAuthorization: Bearer " + kToken +
           "\r\nContent-Length: " + hundred_mb + "\r\n\r\n",
       413, R"x({"error":"request body too large (limit 1 MiB)"})x"},
      {"two hosts",
       "GET / HTTP/1.1\r\nHost: " + Host() + "\r\nHost: evil.example\r\n\r\n", 400,
       R"({"error":"bad request"})"},
      {"two hosts, bad one first",
       "POST /api/call HTTP/1.1\r\nHost: evil.example\r\nHost: " + Host() +
           "\r\nAuthorization: Bearer " + kToken + "\r\nContent-Length: 2\r\n\r\n[]",
       400, R"({"error":"bad request"})"},
      {"chunked body",
       "POST /api/call HTTP/1.1\r\nHost: " + Host() + "\r\nAuthorization: Bearer " + kToken +
           "\r\nTransfer-Encoding: chunked\r\n\r\n",
       411, "Length Required"},
      {"two lengths",
       "POST /api/call HTTP/1.1\r\nHost: " + Host() + "\r\nContent-Length: 2\r\n" +
           "Content-Length: 5\r\n\r\n[]",
       400, "Bad Request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(server_->port());
    ASSERT_TRUE(client.Send(c.head));  // only the head: the body is never sent
    auto answer = client.Read(3000ms);
    EXPECT_EQ(answer.status, c.status) << answer.head;
    EXPECT_EQ(answer.body, c.body);
    // A refused body is not read to its end: the connection closes.
    EXPECT_TRUE(client.ClosedWithin(3000ms));
  }
}

TEST_F(HostileClientsTest, OneConnectionCarriesManyCallsAndBurstsAreAllAccepted) {
  Start();
  RawClient one(server_->port());
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(one.Send(CallText(kEcho)));
    auto answer = one.Read();
    ASSERT_EQ(answer.status, 200) << "call " << i;
    EXPECT_EQ(answer.head.find("Connection: close"), std::string::npos);
  }

  // 64 clients connect at once (a browser's burst), each with one call.
  constexpr int kClients = 64;
  std::latch go(kClients);
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&] {
      go.arrive_and_wait();
      RawClient c(server_->port());
      if (c.connected() && c.Send(CallText(kEcho, false)) && c.Read(10000ms).status == 200) {
        ++answered;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(answered.load(), kClients);
}

TEST_F(HostileClientsTest, StopIsPromptWhileACallHangs) {
  Start();
  RawClient client(server_->port());
  ASSERT_TRUE(client.Send(CallText(R"({"object":"Slow","method":"Wait"})")));
  // The call is running (and will not end by itself) before the server is stopped.
  std::this_thread::sleep_for(100ms);
  auto stopped = std::async(std::launch::async, [&] {
    server_->Stop();
    server_->Wait();
  });
  EXPECT_EQ(stopped.wait_for(5s), std::future_status::ready);
  // The call's connection is closed rather than kept waiting for an answer that never comes.
  EXPECT_TRUE(client.ClosedWithin(1000ms));
  released_ = true;
  stopped.wait();
}

}  // namespace
}  // namespace lh::devserver
