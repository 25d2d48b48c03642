// Browser mode: the back end's dispatcher and the embedded page served over HTTP on 127.0.0.1,
// for development and for end-to-end tests in a real browser.
//
// Routes:
//   POST /api/call          body {"object", "method", "args"}; always 200 with {"result": ...} or
//                           {"error": "message"} (unknown methods and malformed bodies included);
//                           the wire form of api/transport.h, run on its worker pool.
//   GET  /api/events        server-sent events, one "event: NAME\ndata: JSON\n\n" frame per
//                           ShellContext::Emit, fanned out to every open stream; a comment line
//                           every keep-alive period. An open stream counts as the page being
//                           ready: events emitted while none is open are queued (bounded, as in
//                           the window) and go to the next stream that opens.
//   POST /api/test/dialogs  only with test_dialogs: {"answers": ["path", ""]} queues answers for
//                           the next dialogs.
//   GET  /favicon.ico       the program's icon (PNG), which browsers ask for unprompted.
//   GET  anything else      the page's files by the rule of api::LookupPageAsset: index.html
//                           for "/" and for routes without an extension, 404 for a missing
//                           file with one.
//
// Guards, checked before routing and before any body is read:
//   - More than one Host, Origin or Authorization header: 400.
//   - Host must be exactly 127.0.0.1:PORT or localhost:PORT, and Origin, when sent, exactly
//     http://127.0.0.1:PORT or http://localhost:PORT; otherwise 403. This keeps other web sites
//     (including DNS-rebinding tricks) away from the server.
//   - Every /api/ path needs the run's token, compared in constant time: "Authorization: Bearer
//     TOKEN", or for /api/events (EventSource cannot send headers) the query parameter token=TOKEN;
//     otherwise 401. Static files are served without the token so that the page loads from the
//     printed address; the page then carries the token on every call.
//   - Bodies: POST is read only on /api/call (up to max_call_body, else 413) and, with
//     test_dialogs, /api/test/dialogs (64 KiB); any other POST is 404 before its body is read.
// Limits (http.h): header and body deadlines, a cap on connections that have not shown the token,
// at most max_streams event streams (503 beyond). Connections that showed the token are kept
// alive for the page's life; every answer is one write on a no-delay socket.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "api/dispatcher.h"
#include "api/shell_context.h"
#include "api/transport.h"
#include "common/error.h"
#include "devserver/http.h"

namespace lh::devserver {

struct ServerOptions {
  std::string token;  // required, not empty
  int port = 0;       // 0 picks a free port
  bool test_dialogs = false;
  // Period of the comment lines that keep an idle event stream open.
  std::chrono::milliseconds keep_alive{15000};
  // The page's files; null: the page built into the program. Must outlive the server.
  const lh::api::AssetTable* assets = nullptr;
  // Deadlines and connection caps of the HTTP engine.
  http::Limits limits{};
  // Event streams open at once; each holds a connection thread, none holds a call worker.
  size_t max_streams = 16;
  // The largest call body: an attachment upload of 256 MiB travels as Base64 (4/3 of that) plus
  // the call's JSON around it.
  size_t max_call_body = size_t{384} * 1024 * 1024;
};

class Server {
 public:
  // Binds 127.0.0.1:options.port and starts serving (a thread per connection, see http.h);
  // calls run on the shared call pool (api::WorkerPool), several at once. The dispatcher must outlive the
  // server. Fails (kInvalid) for an empty token and (kIo) when the port cannot be bound. Ignores
  // SIGPIPE for the process: a browser that goes away mid-stream must not end the program.
  static Result<std::unique_ptr<Server>> Start(const lh::api::Dispatcher& dispatcher,
                                               ServerOptions options);

  // Stops serving, joins the listener and lets the calls already accepted finish.
  ~Server();

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/?token=TOKEN": the address to open in a browser.
  std::string url() const;

  // The shell context of browser mode: Emit goes to the event streams; dialogs answer the next
  // queued test answer, or "" (cancelled) without test_dialogs or when none is queued; Quit stops
  // the server. Thread-safe; stays valid (as a no-op sink) after the server is gone.
  std::shared_ptr<lh::api::ShellContext> shell_context() const;

  // Blocks until the server stops (Stop, Quit, or a failure of the listener). Call it from one
  // thread only (the destructor also waits).
  void Wait();
  // Asks the server to stop; returns at once and may be called from any thread, also from a
  // request handler. Open event streams end.
  void Stop();

  // Number of open event streams (for diagnostics and tests).
  size_t stream_count() const;

  struct Shared;

 private:
  Server() = default;

  int port_ = 0;
  std::string token_;
  std::shared_ptr<Shared> shared_;
};

// Constant-time comparison of a presented token with the expected one; a length difference is
// the only thing that ends it early.
bool TokenMatches(std::string_view presented, std::string_view expected);

// 32 lower-case hex characters from the kernel's random source.
Result<std::string> RandomToken();

}  // namespace lh::devserver
