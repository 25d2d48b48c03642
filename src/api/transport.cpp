/*
 * Turns the JSON text of a call into an encoded answer, picks the response for a page address, and
 * buffers events until a receiver exists. A call passes through ParseCall, the dispatcher and one
 * of the two encoders, and a failure on the way comes back as error text. Page bodies are views
 * into the asset table or a constant, so the bytes behind the table must outlive the response. The
 * event queue guards its state with one mutex, also held while delivering.
 */
#include "api/transport.h"

#include <exception>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "common/mime.h"

namespace lh::api {

namespace {

Error Malformed(std::string_view reason) {
  return Error(ErrorCode::kInvalid, std::string(kMalformedCallPrefix) + std::string(reason));
}

constexpr std::string_view kNotBuiltPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Larkhaven</title></head>"
    "<body style=\"background:#0a0a0a;color:#e5e5e5;font-family:sans-serif;padding:48px\">"
    "<h1>Larkhaven</h1><p>The page of this program was not built into it. Build the front end "
    "(make build) and start the program again.</p></body></html>";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding of a path; nullopt for a broken escape or an escaped NUL.
std::optional<std::string> DecodePath(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      out += raw[i];
      continue;
    }
    // An escape needs two more characters. In "a%4" the percent sign is at index 1 and 1 + 2
    // reaches the size 3, so it is refused before raw[i + 2] could read past the end.
    if (i + 2 >= raw.size()) return std::nullopt;
    int hi = HexValue(raw[i + 1]);
    int lo = HexValue(raw[i + 2]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

PageResponse NotFound() { return {404, "text/plain; charset=utf-8", "not found"}; }

}  // namespace

Result<CallRequest> ParseCall(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::unexpected(Malformed(parsed.error().message()));
  Json& request = *parsed;
  if (!request.is_object()) return std::unexpected(Malformed("expected an object"));
  auto object = request.find("object");
  auto method = request.find("method");
  if (object == request.end() || !object->is_string() || method == request.end() ||
      !method->is_string()) {
    return std::unexpected(Malformed("\"object\" and \"method\" must be strings"));
  }
  CallRequest call{object->get<std::string>(), method->get<std::string>(), Json::array()};
  if (auto args = request.find("args"); args != request.end() && !args->is_null()) {
    if (!args->is_array()) return std::unexpected(Malformed("\"args\" must be an array"));
    call.args = std::move(*args);
  }
  return call;
}

std::string EncodeResult(std::string_view written) {
  // Written around the result rather than from a {"result": ...} object, which would hold a deep
  // copy of it (a long list costs as much to copy as to write). The compact style puts no blanks
  // between the key and the value, so the bytes are the same.
  constexpr std::string_view kOpen = "{\"result\":";
  std::string out;
  out.reserve(kOpen.size() + written.size() + 1);
  out.append(kOpen).append(written).push_back('}');
  return out;
}

std::string EncodeError(std::string_view message) {
  return json::write(Json{{"error", std::string(message)}}, json::Style::kCompact);
}

std::string AnswerCall(const Dispatcher& dispatcher, std::string_view text) noexcept {
  try {
    auto call = ParseCall(text);
    if (!call) return EncodeError(call.error().message());
    auto result = dispatcher.CallText(call->object, call->method, call->args);
    if (!result) return EncodeError(result.error().message());
    return EncodeResult(*result);
  } catch (const std::exception& e) {
    // Building this message allocates and may throw again; without the inner try that exception
    // would leave a noexcept function and end the program.
    try {
      return EncodeError(std::string("internal error: ") + e.what());
    } catch (...) {
    }
  } catch (...) {
  }
  // Out of memory even for the message: a fixed answer still resolves the page's promise.
  return R"({"error":"internal error"})";
}

AssetTable AssetsUnder(const std::map<std::string, std::string_view>& files,
                       std::string_view prefix) {
  AssetTable out;
  for (const auto& [path, bytes] : files) {
    if (path.size() > prefix.size() && path.starts_with(prefix)) {
      out.emplace(path.substr(prefix.size()), bytes);
    }
  }
  return out;
}

PageResponse LookupPageAsset(const AssetTable* assets, std::string_view raw_path) {
  auto decoded = DecodePath(raw_path);
  if (!decoded) return NotFound();
  std::string path = std::move(*decoded);
  size_t start = path.find_first_not_of('/');
  path.erase(0, start == std::string::npos ? path.size() : start);
  if (path.empty()) path = "index.html";

  if (assets != nullptr) {
    if (auto it = assets->find(path); it != assets->end()) {
      return {200, MimeTypeForPath(path), it->second};
    }
  }
  // A path without an extension is a route of the page: the single page answers it.
  std::string_view last = std::string_view(path).substr(path.rfind('/') + 1);
  // index.html has a dot but is exempt, so that a table without it reaches the built-in page
  // below. A missing "projects/42" passes as a route, a missing "assets/old.js" gets the 404.
  if (path != "index.html" && last.find('.') != std::string_view::npos) return NotFound();
  if (assets == nullptr || !assets->contains("index.html")) {
    return {200, "text/html; charset=utf-8", kNotBuiltPage};
  }
  return {200, MimeTypeForPath("index.html"), assets->at("index.html")};
}

// A capacity of 0 becomes 1, because QueueLocked would otherwise call pop_front on an empty deque.
EventQueue::EventQueue(DeliverBatch deliver, size_t capacity)
    : deliver_(std::move(deliver)), capacity_(capacity == 0 ? 1 : capacity) {}

EventQueue::EventQueue(Deliver deliver, size_t capacity)
    : EventQueue(DeliverBatch([deliver = std::move(deliver)](std::span<const Event> batch) {
                   for (const Event& event : batch) deliver(event.name, event.payload);
                 }),
                 capacity) {}

// The caller holds mu_. Room is made before adding, so pending_ never exceeds capacity_: with a
// capacity of 2 and events A and B held, C pushes out A and dropped_ rises by one.
void EventQueue::QueueLocked(Event event) {
  if (pending_.size() >= capacity_) {
    pending_.pop_front();
    ++dropped_;
  }
  pending_.push_back(std::move(event));
}

void EventQueue::Emit(std::string name, Json payload) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  Event event{std::move(name), std::move(payload)};
  if (receivers_ > 0) {
    // The span covers a local event and is valid only during this call; a receiver that needs the
    // event later has to copy it.
    deliver_(std::span<const Event>(&event, 1));
    return;
  }
  QueueLocked(std::move(event));
}

void EventQueue::EmitBatch(std::vector<Event> events) {
  if (events.empty()) return;
  std::lock_guard lock(mu_);
  if (closed_) return;
  if (receivers_ > 0) {
    deliver_(events);
    return;
  }
  for (Event& event : events) QueueLocked(std::move(event));
}

void EventQueue::AddReceiver() {
  std::lock_guard lock(mu_);
  if (closed_) return;
  ++receivers_;
  if (pending_.empty()) return;
  // Only a receiver that joins when there was none can find a backlog, since nothing is queued
  // while receivers_ is above zero. The events move into a vector because a span needs contiguous
  // storage, which a deque does not give.
  std::vector<Event> batch(std::make_move_iterator(pending_.begin()),
                           std::make_move_iterator(pending_.end()));
  pending_.clear();
  // Still under the lock, so an Emit on another thread cannot overtake the backlog.
  deliver_(batch);
}

void EventQueue::RemoveReceiver() {
  std::lock_guard lock(mu_);
  // The guard keeps the unsigned count from wrapping to a huge value, which would make Emit
  // deliver with nobody there.
  if (receivers_ > 0) --receivers_;
}

void EventQueue::Close() {
  // Taking the lock waits for a delivery in progress, so once Close has returned deliver_ is not
  // called again.
  std::lock_guard lock(mu_);
  closed_ = true;
  pending_.clear();
}

size_t EventQueue::pending() const {
  std::lock_guard lock(mu_);
  return pending_.size();
}

size_t EventQueue::dropped() const {
  std::lock_guard lock(mu_);
  return dropped_;
}

}  // namespace lh::api
