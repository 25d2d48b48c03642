// The one outgoing HTTP operation of the link previews: a GET with a few headers, made with a
// fresh libcurl handle per call. Safety rules that hold for every request:
//   - TLS peer and host verification on;
//   - redirects are never followed (a 3xx comes back as its status), so the credentials in the
//     headers only ever reach the host the address names;
//   - a total time limit for the whole exchange (connect, send, receive);
//   - the body is capped at kMaxBodyBytes; a larger one is an error, never truncated data;
//   - only http and https are spoken.
// Error texts name the method, scheme, host and path of the address, never its query, the headers
// or the body. Safe to call from several threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/context.h"
#include "common/error.h"

namespace lh::previews {

inline constexpr size_t kMaxBodyBytes = 8u << 20;  // 8 MiB

struct HttpRequest {
  std::string url;
  // Name and value pairs. A value holding a CR, LF or NUL is refused before anything is sent
  // (it would smuggle a header of its own).
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds timeout{10000};
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// Sends the GET and reads the whole body. Any status is a response, not an error. Errors (code
// kHttp; kCancelled when ctx is cancelled during the exchange):
//   "get <address>: <what libcurl reports>" for transport failures and time-outs,
//   "get <address>: response body larger than 8 MiB" for an oversized body,
//   "invalid header value for <name>" for a value with a line break.
// When timed_out is given it is set to whether the request ended at its time limit.
Result<HttpResponse> HttpGet(const Context& ctx, const HttpRequest& request,
                             bool* timed_out = nullptr);

// The address without its query and fragment, for messages: "https://host/path".
std::string AddressForMessages(const std::string& url);

// Query encoding of one key or value (RFC 3986 unreserved characters stay, the rest %XX).
std::string QueryEscape(std::string_view text);

}  // namespace lh::previews
