/*
 * Serves HTTP/1.0 and 1.1 on the loopback address with one acceptor thread and one thread per
 * connection. The acceptor admits sockets under two caps; each connection's loop buffers bytes up
 * to a blank line, parses the head, calls the handler and writes its answer, and repeats while the
 * connection can be kept. Through an exchange object the handler reads the body or streams an
 * answer. One mutex guards the connection list, the pending count and the trusted flags. Stopping
 * shuts the sockets down to wake blocked threads, and Reap later joins those threads and closes
 * their descriptors.
 */
#include "devserver/http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace lh::devserver::http {
namespace {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;  // nullopt: no deadline

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding (and '+' as a blank in query values); a broken escape stays as sent.
std::string Decode(std::string_view raw, bool plus_is_space) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 2 < raw.size()) {
      int hi = HexValue(raw[i + 1]);
      int lo = HexValue(raw[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += plus_is_space && raw[i] == '+' ? ' ' : raw[i];
  }
  return out;
}

bool IsTokenChar(char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  // strchr also finds the terminating zero of its list, so without the second test a NUL byte
  // would count as a token character.
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

std::string_view TrimOws(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Milliseconds left until the deadline for poll(): -1 without one, 0 once it passed.
int PollTimeout(const Deadline& deadline) {
  if (!deadline) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return static_cast<int>(std::min<int64_t>(left.count(), 60'000));
}

bool Expired(const Deadline& deadline) { return deadline && Clock::now() >= *deadline; }

// Waits until fd is ready for events; false on time-out or error.
bool WaitFor(int fd, short events, const Deadline& deadline) {
  // A zero from poll is no failure by itself: it may be the one-minute cap of PollTimeout, so the
  // loop decides by Expired. Without a deadline only readiness, a hang-up or an error ends the
  // wait, which is why Stop shuts the sockets down.
  while (true) {
    if (Expired(deadline)) return false;
    pollfd p{fd, events, 0};
    int rc = poll(&p, 1, PollTimeout(deadline));
    if (rc > 0) return true;  // readiness, hang-up or error: the next recv/send tells which
    if (rc < 0 && errno != EINTR) return false;
  }
}

// Reads what is there (at most cap bytes) into out; 0 bytes means the peer closed. -1: error or
// time-out.
ssize_t ReadSome(int fd, char* out, size_t cap, const Deadline& deadline) {
  while (true) {
    // Receives first and waits only if nothing is there, since the sockets are non-blocking. The
    // cap must be above zero, or the result 0 would look like a closed peer.
    ssize_t n = recv(fd, out, cap, 0);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    if (!WaitFor(fd, POLLIN, deadline)) return -1;
  }
}

bool WriteAll(int fd, std::string_view data, const Deadline& deadline) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, which by
    // default ends the process. A send may take only part of the data; the view then shrinks to
    // the rest.
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

enum class ParseResult { kOk, kBad };

// Fills req from a head that still ends with the line break of its last line. Serve passes it that
// way, so the first search finds a line end even without header fields, and line_end + 2 stays
// within the text. On kBad the request may be half filled and must not be used.
ParseResult ParseHead(std::string_view head, Request* req) {
  size_t line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  size_t sp1 = line.find(' ');
  size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  // Exactly two blanks are allowed: "GET /a HTTP/1.1" has them at 3 and 6, while a third one or a
  // missing version is refused.
  if (sp1 == 0 || sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != line.npos) {
    return ParseResult::kBad;
  }
  req->method = std::string(line.substr(0, sp1));
  for (char c : req->method) {
    if (!IsTokenChar(c)) return ParseResult::kBad;
  }
  req->target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  std::string_view version = line.substr(sp2 + 1);
  if (version == "HTTP/1.0") {
    req->http10 = true;
  } else if (version != "HTTP/1.1") {
    return ParseResult::kBad;
  }
  if (req->target.empty() || req->target.front() != '/') return ParseResult::kBad;
  for (char c : req->target) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return ParseResult::kBad;
  }
  std::string_view target = req->target;
  size_t q = target.find('?');
  // The query is cut off before decoding, so an escaped "%3F" stays part of the path. Since the
  // check above saw the raw target, the decoded path can hold blanks and control bytes.
  req->path = Decode(target.substr(0, q), /*plus_is_space=*/false);
  if (q != std::string_view::npos) req->query = std::string(target.substr(q + 1));

  bool have_length = false;
  size_t pos = line_end + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string_view::npos) end = head.size();
    std::string_view field = head.substr(pos, end - pos);
    pos = end + 2;
    if (field.empty()) break;
    size_t colon = field.find(':');
    if (colon == 0 || colon == std::string_view::npos) return ParseResult::kBad;
    std::string_view name = field.substr(0, colon);
    for (char c : name) {
      if (!IsTokenChar(c)) return ParseResult::kBad;  // also refuses folded lines
    }
    std::string_view value = TrimOws(field.substr(colon + 1));
    for (char c : value) {
      if (c == '\0' || c == '\r' || c == '\n') return ParseResult::kBad;
    }
    std::string lower = Lower(name);
    if (lower == "content-length") {
      // One length only, digits only: two disagreeing lengths are a smuggling attempt.
      if (have_length || value.empty()) return ParseResult::kBad;
      size_t n = 0;
      for (char c : value) {
        if (c < '0' || c > '9') return ParseResult::kBad;
        // Tests before multiplying, so that n * 10 + 9 cannot wrap. A longer number becomes
        // SIZE_MAX, which ReadBody refuses under any smaller limit.
        if (n > (SIZE_MAX - 9) / 10) {
          n = SIZE_MAX;
          break;
        }
        n = n * 10 + static_cast<size_t>(c - '0');
      }
      req->content_length = n;
      have_length = true;
    } else if (lower == "transfer-encoding") {
      req->chunked = true;
    }
    req->headers.emplace_back(std::move(lower), std::string(value));
  }
  return ParseResult::kOk;
}

}  // namespace

size_t Request::HeaderCount(std::string_view lower_name) const {
  return static_cast<size_t>(std::count_if(headers.begin(), headers.end(),
                                           [&](const auto& h) { return h.first == lower_name; }));
}

std::string Request::Header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers) {
    if (name == lower_name) return value;
  }
  return "";
}

// Splits the raw query at '&' and '=' first and decodes the pieces afterwards, so an escaped "%26"
// stays inside its value. The first match wins: in "a=1&b=x+y&b=2", b gives "x y". A name without
// '=' gives an empty value, and the output is left alone when nothing matches.
bool Request::QueryParam(std::string_view name, std::string* value) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    size_t eq = pair.find('=');
    if (Decode(pair.substr(0, eq), true) != name) continue;
    *value = eq == std::string_view::npos ? "" : Decode(pair.substr(eq + 1), true);
    return true;
  }
  return false;
}

std::string_view StatusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Unknown";
  }
}

// Held jointly by the server's list and by the thread that serves it. The descriptor stays open
// until Reap has joined that thread, so neither side can touch a number the system has given to
// another file.
struct Server::Conn {
  int fd = -1;
  bool trusted = false;  // guarded by Server::mu_
  std::atomic<bool> done{false};
  std::thread thread;
};

namespace {

class ExchangeImpl final : public Exchange {
 public:
  ExchangeImpl(Server& server, Server::Conn& conn, std::mutex& mu, size_t& pending,
               const Limits& limits, const Request& req, std::string& buffered)
      : server_(server),
        conn_(conn),
        mu_(mu),
        pending_(pending),
        limits_(limits),
        req_(req),
        buffered_(buffered) {}

  bool ReadBody(size_t limit, std::string* body) override {
    // The body can be taken off the connection once; a second call only repeats the first outcome
    // and leaves its argument unchanged.
    if (body_state_ != kUnread) return body_state_ == kRead;
    // Counts as failed until the last byte is in, so each early return below makes BodyConsumed
    // false and Serve closes the connection.
    body_state_ = kFailed;
    if (req_.content_length > limit) return false;
    if (req_.Header("expect") == "100-continue" && buffered_.empty() && req_.content_length > 0) {
      if (!WriteAll(conn_.fd, "HTTP/1.1 100 Continue\r\n\r\n",
                    Clock::now() + limits_.write_deadline)) {
        return false;
      }
    }
    const size_t want = req_.content_length;
    body->clear();
    body->resize(want);
    // Serve may have read part of the body, or even the next request, along with the head. Of 100
    // wanted bytes with 30 buffered, 30 are copied and 70 come from the socket; anything past the
    // body stays buffered for the next head.
    size_t have = std::min(want, buffered_.size());
    std::memcpy(body->data(), buffered_.data(), have);
    buffered_.erase(0, have);
    const Deadline deadline = Clock::now() + limits_.body_deadline;
    while (have < want) {
      ssize_t n = ReadSome(conn_.fd, body->data() + have, want - have, deadline);
      if (n <= 0) return false;
      have += static_cast<size_t>(n);
    }
    body_state_ = kRead;
    return true;
  }

  void MarkTrusted() override {
    std::lock_guard lock(mu_);
    // The flag makes this count once per connection, however many requests call it; a second
    // decrement could wrap the unsigned pending_ and so block new connections. The end of Serve
    // follows the same rule.
    if (!conn_.trusted) {
      conn_.trusted = true;
      --pending_;
    }
  }

  bool Stopping() const override { return server_.stopping(); }

  bool StartStream(int status, std::string_view content_type,
                   const std::vector<std::pair<std::string, std::string>>& headers) override {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " +
                       std::string(StatusText(status)) + "\r\nContent-Type: " +
                       std::string(content_type) + "\r\n";
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    head += "Transfer-Encoding: chunked\r\n\r\n";
    return !Stopping() && WriteAll(conn_.fd, head, Clock::now() + limits_.write_deadline);
  }

  // Each chunk is its size in hex, a line break, the data and another line break: 26 bytes start
  // with "1a". Empty data yields "0" and two line breaks, which ends the body in the chunked
  // format, so it belongs at the end of a stream.
  bool WriteChunk(std::string_view data) override {
    if (Stopping()) return false;
    char size[32];
    int n = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    std::string chunk(size, static_cast<size_t>(n));
    chunk.append(data).append("\r\n");
    return WriteAll(conn_.fd, chunk, Clock::now() + limits_.write_deadline);
  }

  // Whether the connection can carry another request: the body was read or there was none.
  bool BodyConsumed() const { return req_.content_length == 0 || body_state_ == kRead; }

 private:
  enum BodyState { kUnread, kRead, kFailed };
  Server& server_;
  Server::Conn& conn_;
  std::mutex& mu_;
  size_t& pending_;
  const Limits& limits_;
  const Request& req_;
  std::string& buffered_;
  BodyState body_state_ = kUnread;
};

std::string Serialize(const Response& res, bool close) {
  std::string out;
  out.reserve(256 + res.body.size());
  out += "HTTP/1.1 ";
  out += std::to_string(res.status);
  out += ' ';
  out += StatusText(res.status);
  out += "\r\n";
  if (!res.content_type.empty()) out += "Content-Type: " + res.content_type + "\r\n";
  for (const auto& [name, value] : res.headers) out += name + ": " + value + "\r\n";
  out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
  if (close) out += "Connection: close\r\n";
  out += "\r\n";
  out += res.body;
  return out;
}

Response Plain(int status) {
  Response res;
  res.status = status;
  res.content_type = "text/plain; charset=utf-8";
  res.body = std::string(StatusText(status));
  return res;
}

}  // namespace

Result<std::unique_ptr<Server>> Server::Start(int port, Limits limits, Handler handler) {
  std::unique_ptr<Server> server(new Server());
  server->limits_ = limits;
  server->handler_ = std::move(handler);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Fail(ErrorCode::kIo, std::string("socket: ") + std::strerror(errno));
  server->listen_fd_ = fd;
  // SO_REUSEADDR for quick restarts; not SO_REUSEPORT, which would let a second server share
  // the port and take half of the connections.
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd, limits.listen_backlog) != 0) {
    return Fail(ErrorCode::kIo, std::string("bind 127.0.0.1:") + std::to_string(port) + ": " +
                                    std::strerror(errno));
  }
  // With port 0 the system picks the number, so port_ is read back from the bound socket.
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  server->port_ = ntohs(addr.sin_port);
  if (pipe2(server->wake_fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    return Fail(ErrorCode::kIo, std::string("pipe: ") + std::strerror(errno));
  }
  Server* s = server.get();
  server->acceptor_ = std::thread([s] { s->AcceptLoop(); });
  return server;
}

Server::~Server() {
  Stop();
  Wait();
  if (listen_fd_ >= 0) close(listen_fd_);
  for (int fd : wake_fds_) {
    if (fd >= 0) close(fd);
  }
}

void Server::Stop() {
  // The flag is set before mu_ is taken. AcceptLoop tests it under the same mutex, so a new
  // connection is either in the list and shut down here or refused there.
  if (stopping_.exchange(true)) return;
  if (wake_fds_[1] >= 0) {
    char byte = 1;
    // Ends the acceptor's poll at once instead of after up to a second. The byte is not read back,
    // so the pipe stays readable.
    [[maybe_unused]] ssize_t n = write(wake_fds_[1], &byte, 1);
  }
  std::lock_guard lock(mu_);
  for (const auto& conn : conns_) shutdown(conn->fd, SHUT_RDWR);
}

// Joins the acceptor before reaping, so no connection can be added after the list is emptied. It
// returns only once the accept loop has ended, normally through Stop, and must not run in a
// handler, since it would join the handler's own thread.
void Server::Wait() {
  std::call_once(joined_, [this] {
    if (acceptor_.joinable()) acceptor_.join();
    Reap(/*all=*/true);
  });
}

size_t Server::connection_count() const {
  std::lock_guard lock(mu_);
  return static_cast<size_t>(std::count_if(conns_.begin(), conns_.end(),
                                           [](const auto& c) { return !c->done.load(); }));
}

size_t Server::pending_count() const {
  std::lock_guard lock(mu_);
  return pending_;
}

void Server::AcceptLoop() {
  while (!stopping_) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fds_[0], POLLIN, 0}};
    if (poll(fds, 2, 1000) < 0 && errno != EINTR) break;
    if (stopping_) break;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // Out of descriptors: back off rather than spin; the rest is the peer's trouble.
      if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // Collects ended threads whenever a new client arrives; until then they stay in the list
    // marked done. It has to come before the lock below, because Reap takes the same mutex.
    Reap(/*all=*/false);
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    std::lock_guard lock(mu_);
    const size_t open = static_cast<size_t>(std::count_if(
        conns_.begin(), conns_.end(), [](const auto& c) { return !c->done.load(); }));
    if (stopping_ || pending_ >= limits_.max_pending_connections ||
        open >= limits_.max_connections) {
      close(fd);  // over the cap: the client retries once slow ones time out
      continue;
    }
    auto conn = std::make_shared<Conn>();
    conn->fd = fd;
    ++pending_;
    conns_.push_back(conn);
    // mu_ is still held while the thread is stored, so Reap cannot meet an entry whose thread
    // member is not yet set. done is set as the last step, so a join by Reap(false) hardly waits.
    conn->thread = std::thread([this, conn] {
      Serve(conn);
      conn->done = true;
    });
  }
  // Refuse new connections at once rather than leave them queued with nobody to accept them.
  close(listen_fd_);
  listen_fd_ = -1;
  std::lock_guard lock(mu_);
  for (const auto& conn : conns_) shutdown(conn->fd, SHUT_RDWR);
}

void Server::Reap(bool all) {
  std::list<std::shared_ptr<Conn>> finished;
  {
    std::lock_guard lock(mu_);
    for (auto it = conns_.begin(); it != conns_.end();) {
      if (all || (*it)->done) {
        finished.push_back(*it);
        it = conns_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Joining happens without the lock: a thread that is ending takes mu_ in Serve, so waiting for
  // it with the mutex held would deadlock.
  for (auto& conn : finished) {
    if (conn->thread.joinable()) conn->thread.join();
    close(conn->fd);
  }
}

void Server::Serve(const std::shared_ptr<Conn>& conn) {
  const int fd = conn->fd;
  std::string buffered;
  Clock::time_point request_start = Clock::now();
  bool first = true;
  bool linger = false;  // an answer went out while the client may still be sending
  while (!stopping_) {
    bool trusted;
    {
      std::lock_guard lock(mu_);
      trusted = conn->trusted;
    }
    // Idle between requests: a pending connection gets the header deadline, a trusted one waits
    // for the page's next call however long that takes.
    if (buffered.empty()) {
      Deadline idle;
      if (!trusted) idle = (first ? request_start : Clock::now()) + limits_.header_deadline;
      if (!WaitFor(fd, POLLIN, idle)) break;
      if (!first) request_start = Clock::now();
    } else if (!first) {
      request_start = Clock::now();
    }
    first = false;

    // The head, within its size limit and total deadline.
    const Deadline head_deadline = request_start + limits_.header_deadline;
    size_t head_end;
    size_t scanned = 0;
    bool closed = false;
    bool too_large = false;
    // The blank line may be split between two reads, so the search resumes three bytes before the
    // old end: after 100 bytes without it, at 97.
    while ((head_end = buffered.find("\r\n\r\n", scanned > 3 ? scanned - 3 : 0)) ==
           std::string::npos) {
      scanned = buffered.size();
      if (buffered.size() > limits_.max_header_bytes) {
        too_large = true;
        break;
      }
      char chunk[16 * 1024];
      ssize_t n = ReadSome(fd, chunk, sizeof chunk, head_deadline);
      if (n <= 0) {
        closed = true;
        break;
      }
      buffered.append(chunk, static_cast<size_t>(n));
    }
    if (too_large) {
      linger = WriteAll(fd, Serialize(Plain(431), true), Clock::now() + limits_.write_deadline);
      break;
    }
    if (closed) break;  // gone, or too slow: no answer is owed
    // The blank line can arrive in the same read that passes the limit, in which case the loop
    // ends without setting too_large; this catches that head.
    if (head_end > limits_.max_header_bytes) {
      linger = WriteAll(fd, Serialize(Plain(431), true), Clock::now() + limits_.write_deadline);
      break;
    }

    Request req;
    std::string head = buffered.substr(0, head_end + 2);
    buffered.erase(0, head_end + 4);
    if (ParseHead(head, &req) != ParseResult::kOk) {
      linger = WriteAll(fd, Serialize(Plain(400), true), Clock::now() + limits_.write_deadline);
      break;
    }
    if (req.chunked) {
      // Request bodies come with a length (the page's fetch always sends one).
      linger = WriteAll(fd, Serialize(Plain(411), true), Clock::now() + limits_.write_deadline);
      break;
    }

    ExchangeImpl exchange(*this, *conn, mu_, pending_, limits_, req, buffered);
    std::optional<Response> res;
    try {
      // Runs without mu_ held, so the handler may call MarkTrusted. An exception leaving the
      // thread function would end the process, hence the 500 answer.
      res = handler_(req, exchange);
    } catch (const std::exception&) {
      res = Plain(500);
    }
    if (!res) break;  // a stream ended
    const std::string connection = Lower(req.Header("connection"));
    // An unread body would be taken for the next request's head, so it rules out reuse. HTTP/1.1
    // stays open unless told to close, 1.0 only if the client asks for keep-alive.
    const bool keep = !stopping_ && !res->close && exchange.BodyConsumed() &&
                      connection != "close" && (!req.http10 || connection == "keep-alive");
    const bool sent = WriteAll(fd, Serialize(*res, !keep), Clock::now() + limits_.write_deadline);
    if (!sent || !keep) {
      linger = sent && !exchange.BodyConsumed();
      break;
    }
  }
  {
    // No longer pending once it ends, so that a new connection can take its place at once.
    std::lock_guard lock(mu_);
    if (!conn->trusted) {
      conn->trusted = true;
      --pending_;
    }
  }
  // Lingering close: the answer goes out first, then a short, bounded drain of what the client
  // still sends (an unread body), so that the kernel does not reset the connection before the
  // client has read the answer.
  shutdown(fd, SHUT_WR);
  if (linger && !stopping_) {
    const Deadline linger = Clock::now() + std::chrono::milliseconds(500);
    char sink[16 * 1024];
    size_t drained = 0;
    // The time limit applies when nothing is waiting to be read, the 1 MiB limit when data keeps
    // coming, so the drain ends either way.
    while (drained < 1024 * 1024) {
      ssize_t n = ReadSome(fd, sink, sizeof sink, linger);
      if (n <= 0) break;
      drained += static_cast<size_t>(n);
    }
  }
  shutdown(fd, SHUT_RDWR);
}

}  // namespace lh::devserver::http
