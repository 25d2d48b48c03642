// The HTTP/1.1 engine of browser mode: accepts loopback connections and reads requests under
// limits that hold against hostile clients, leaving routing and the guards to server.cpp.
//
// What it promises:
//   - Each connection has a thread of its own; the call workers are never held by a connection.
//     Connections that have not yet shown the run's token ("pending") are capped; past the cap
//     a new connection is closed at once. All connections together are capped as well.
//   - A request's headers must arrive within a total deadline, however slowly the bytes drip,
//     and within a size limit; a request body within its own deadline. A pending connection
//     that stays idle between requests is closed after the same header deadline; a connection
//     that showed the token stays open for the page's life.
//   - The body is read only when the handler asks for it, with a limit the handler chooses, so
//     a request can be refused (404, 401, 413) before its body is read; the connection is then
//     closed rather than read to its end.
//   - Sockets are no-delay and each answer goes out in one write (headers and body together),
//     so a small answer costs one round trip on a kept-alive connection.
//   - The listen backlog fits a browser's bursts.
// Threading: Start and Stop may be called from any thread, Stop also from a handler; the
// destructor stops and joins every thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/error.h"

namespace lh::devserver::http {

struct Limits {
  std::chrono::milliseconds header_deadline{10000};  // whole request line and headers
  std::chrono::milliseconds body_deadline{120000};   // whole body, once asked for
  std::chrono::milliseconds write_deadline{30000};   // one answer or stream chunk
  size_t max_header_bytes = 64 * 1024;
  size_t max_pending_connections = 64;  // connections that have not shown the token
  size_t max_connections = 256;
  int listen_backlog = 128;
};

struct Request {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // percent-decoded, without the query
  std::string query;   // raw, after '?'
  bool http10 = false;
  // In the order sent; names lower-cased.
  std::vector<std::pair<std::string, std::string>> headers;
  size_t content_length = 0;
  bool chunked = false;  // Transfer-Encoding in the request (refused by the server)

  size_t HeaderCount(std::string_view lower_name) const;
  // The first value of the header, or "".
  std::string Header(std::string_view lower_name) const;
  bool HasHeader(std::string_view lower_name) const { return HeaderCount(lower_name) > 0; }
  // The first value of the query parameter, percent- and plus-decoded; false when absent.
  bool QueryParam(std::string_view name, std::string* value) const;
};

struct Response {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool close = false;  // close the connection after this answer
};

// One request's exchange with its connection, handed to the handler.
class Exchange {
 public:
  virtual ~Exchange() = default;
  // Reads the whole body if it is at most limit bytes (sends "100 Continue" first when asked
  // for). False when it is larger (nothing read), arrives too slowly or the peer goes away; the
  // connection is then closed after the answer.
  virtual bool ReadBody(size_t limit, std::string* body) = 0;
  // The connection showed the token: it is no longer pending and may stay idle without limit.
  virtual void MarkTrusted() = 0;
  // True once the server is stopping.
  virtual bool Stopping() const = 0;
  // Streaming answer: sends the status line and headers with chunked transfer, then each chunk.
  // False when the peer went away or the server stops.
  virtual bool StartStream(int status, std::string_view content_type,
                           const std::vector<std::pair<std::string, std::string>>& headers) = 0;
  virtual bool WriteChunk(std::string_view data) = 0;
};

// Answers one request. Returns the response to send, or nothing after a streamed answer (the
// connection then closes).
using Handler = std::function<std::optional<Response>(const Request&, Exchange&)>;

class Server {
 public:
  ~Server();

  // Binds 127.0.0.1:port (0 picks a free one) and starts accepting. kIo when the port cannot be
  // bound.
  static Result<std::unique_ptr<Server>> Start(int port, Limits limits, Handler handler);

  int port() const { return port_; }
  // Stops accepting, wakes every connection (their sockets are shut down) and returns at once.
  void Stop();
  // Blocks until Stop and until every connection thread has ended.
  void Wait();
  bool stopping() const { return stopping_; }

  // Counts for diagnostics and tests.
  size_t connection_count() const;
  size_t pending_count() const;

  struct Conn;

 private:
  Server() = default;
  void AcceptLoop();
  void Serve(const std::shared_ptr<Conn>& conn);
  void Reap(bool all);

  Limits limits_;
  Handler handler_;
  int port_ = 0;
  int listen_fd_ = -1;
  int wake_fds_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::list<std::shared_ptr<Conn>> conns_;
  size_t pending_ = 0;
  std::thread acceptor_;
  std::once_flag joined_;
};

// The reason phrase of a status code ("OK", "Not Found", ...).
std::string_view StatusText(int status);

}  // namespace lh::devserver::http
