// What the two transports of the page (the desktop window, src/shell, and browser mode,
// src/devserver) share, so that both behave alike: the wire form of a call and its answer, the
// rule that maps a page address to an embedded file, and the queue that holds events until the
// page can receive them. No GTK and no HTTP here; the adapters only move bytes.
//
// Wire form of a call: the JSON text {"object": "ProjectAPI", "method": "List", "args": [...]};
// "args" missing or null means no arguments. The answer is the compact JSON text
// {"result": value} or {"error": "message"}.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/dispatcher.h"
#include "common/embedded.h"
#include "common/error.h"
#include "common/json.h"

namespace lh::api {

// ---- Calls -------------------------------------------------------------------------------------

struct CallRequest {
  std::string object;
  std::string method;
  Json args = Json::array();  // always an array
};

// Every refusal of a malformed call starts with this text, on both transports.
inline constexpr std::string_view kMalformedCallPrefix = "malformed call: ";

// Parses one call. Fails (kInvalid) with "malformed call: " followed by the reason: the JSON
// reader's message, "expected an object", "\"object\" and \"method\" must be strings" or
// "\"args\" must be an array".
Result<CallRequest> ParseCall(std::string_view text);

// {"result": value} around a value written as compact JSON text / {"error": message}.
std::string EncodeResult(std::string_view written);
std::string EncodeError(std::string_view message);

// Parses, runs the method through the dispatcher and encodes the answer. Never throws: a
// malformed call, an unknown method, a failing method and even an exception escaping a handler
// all become {"error": ...}. Thread-safe as Dispatcher::Call is.
std::string AnswerCall(const Dispatcher& dispatcher, std::string_view text) noexcept;

// ---- Page assets -------------------------------------------------------------------------------

// The page's files by path relative to the site root ("index.html", "assets/app.js").
using AssetTable = std::map<std::string, std::string_view>;

// The entries of files under prefix ("frontend/dist/"), with the prefix taken off.
AssetTable AssetsUnder(const std::map<std::string, std::string_view>& files,
                       std::string_view prefix);

// Headers that go with every page response (found or not), on both transports.
inline constexpr std::pair<const char*, const char*> kPageHeaders[] = {
    {"Content-Security-Policy", embedded::kPageContentSecurityPolicy},
    {"X-Content-Type-Options", "nosniff"},
    {"Cache-Control", "no-cache"},
};

struct PageResponse {
  int status = 200;
  std::string content_type;  // with "; charset=utf-8" for text types
  std::string_view body;     // points into the table or static text
};

// The answer for a page address. raw_path is the address's path as sent (percent escapes not yet
// decoded, no query). The rule:
//   - "/" (or empty) is index.html; a path naming a file of the table serves it with the type
//     of its extension (lh::MimeTypeForPath);
//   - a missing path whose last segment has no extension is a route of the page: index.html;
//   - a missing path with an extension, an invalid percent escape or an escaped NUL: 404
//     "not found" as text/plain.
// A table without index.html (null, or the page was not built) answers with a short page saying
// so wherever index.html would have been served.
PageResponse LookupPageAsset(const AssetTable* assets, std::string_view raw_path);

// ---- Events ------------------------------------------------------------------------------------

// Events held while the page is not ready; past this the oldest are dropped.
inline constexpr size_t kMaxPendingEvents = 1000;

// Holds events until the page can receive them, then delivers them in the order emitted.
// Readiness counts receivers: the window has one (its page after the ready message), browser mode
// one per open event stream. With at least one receiver, Emit delivers at once; with none it
// queues (bounded). Adding the first receiver delivers the queue, oldest first.
//
// Delivery is by batch, so that a burst (the poller's events of one tick, the queue released to a
// page that just became ready) costs the transport one script evaluation or one stream write
// rather than one per event: EmitBatch hands its events over as one batch, AddReceiver the whole
// queue as one batch, Emit a batch of one. Every event is still delivered, in order.
//
// Threading: every operation may be called from any thread. deliver is called with the queue's
// lock held, which keeps the order across emitting threads; it must be quick and must not call
// back into the queue.
class EventQueue {
 public:
  struct Event {
    std::string name;
    Json payload;
  };
  using DeliverBatch = std::function<void(std::span<const Event> batch)>;
  // Per-event delivery, for receivers that have nothing to gain from batches.
  using Deliver = std::function<void(const std::string& name, const Json& payload)>;

  explicit EventQueue(DeliverBatch deliver, size_t capacity = kMaxPendingEvents);
  explicit EventQueue(Deliver deliver, size_t capacity = kMaxPendingEvents);

  void Emit(std::string name, Json payload);
  // Delivers (or queues) the events in their order as one batch. Queued beyond the bound, the
  // oldest are dropped as with Emit.
  void EmitBatch(std::vector<Event> events);
  void AddReceiver();
  // With the last receiver gone, events queue again. Ignored when there is none.
  void RemoveReceiver();
  // Drops the queue; later calls do nothing. For the end of the program.
  void Close();

  size_t pending() const;
  size_t dropped() const;  // events dropped for the bound since construction

 private:
  void QueueLocked(Event event);

  const DeliverBatch deliver_;
  const size_t capacity_;
  mutable std::mutex mu_;
  std::deque<Event> pending_;
  size_t receivers_ = 0;
  size_t dropped_ = 0;
  bool closed_ = false;
};

}  // namespace lh::api
