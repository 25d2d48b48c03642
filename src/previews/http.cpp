/*
 * Performs single HTTP GET requests through a libcurl that is loaded at run time. HttpGet checks
 * the headers and the cancel state, obtains the function table from Curl(), sets up one handle and
 * runs the transfer on the calling thread. While it runs, libcurl calls back into OnBody to
 * collect the body and OnProgress to poll for cancellation, both working on one Transfer owned by
 * the call. Failures are then sorted into too large, cancelled, timed out or other.
 */
#include "previews/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>
#include <string>
#include <type_traits>

namespace lh::previews {

namespace {

// libcurl is loaded on the first request rather than linked: with the TLS, SSH, LDAP and RTMP
// libraries it brings, loading it at start-up cost about 10 ms before the window could map, for
// a client that most sessions never use.
struct CurlLibrary {
  // Taking the types from curl.h keeps each pointer in step with the real declaration, including
  // the variadic one of curl_easy_setopt.
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  std::string error;  // why it could not be loaded; empty when it was
};

// Loaded and initialised once (curl_global_init is not thread-safe); never unloaded.
const CurlLibrary& Curl() {
  // The language runs this initialiser once even when several threads arrive together. A failed
  // load is remembered too: later requests report the same error without another attempt.
  static const CurlLibrary* library = [] {
    auto* lib = new CurlLibrary();
    void* handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      lib->error = std::string("could not load libcurl: ") + (why != nullptr ? why : "unknown");
      return lib;
    }
    auto bind = [&](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(handle, name));
      // Only the first missing name is recorded. Any missing name leaves error set, which skips
      // global_init and makes HttpGet stop before it uses the table.
      if (slot == nullptr && lib->error.empty()) {
        lib->error = std::string("libcurl lacks ") + name;
      }
    };
    bind(lib->global_init, "curl_global_init");
    bind(lib->easy_init, "curl_easy_init");
    bind(lib->easy_cleanup, "curl_easy_cleanup");
    bind(lib->easy_setopt, "curl_easy_setopt");
    bind(lib->easy_perform, "curl_easy_perform");
    bind(lib->easy_getinfo, "curl_easy_getinfo");
    bind(lib->easy_strerror, "curl_easy_strerror");
    bind(lib->slist_append, "curl_slist_append");
    bind(lib->slist_free_all, "curl_slist_free_all");
    if (lib->error.empty()) lib->global_init(CURL_GLOBAL_DEFAULT);
    return lib;
  }();
  return *library;
}

// State of one request, reached by both callbacks through their user pointer.
struct Transfer {
  const Context* ctx = nullptr;
  std::string body;
  bool too_large = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Tested before appending, so the body never grows past the limit; the chunk that would cross it
  // is dropped whole. The flag lets HttpGet tell this stop from other write errors.
  if (t->body.size() + n > kMaxBodyBytes) {
    t->too_large = true;
    return 0;  // makes libcurl stop with CURLE_WRITE_ERROR
  }
  t->body.append(data, n);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->ctx->cancelled() ? 1 : 0;  // non-zero aborts the transfer
}

bool HasLineBreakOrNul(const std::string& s) {
  // The explicit length 3 is needed, as a plain literal would end at the NUL and leave it out of
  // the set.
  return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

struct CurlDeleter {
  void operator()(CURL* c) const { Curl().easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { Curl().slist_free_all(l); }
};

}  // namespace

std::string AddressForMessages(const std::string& url) {
  return url.substr(0, url.find_first_of("?#"));
}

std::string QueryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a byte above 127 could otherwise be negative and index outside
  // kHex. "a b&c" becomes "a+b%26c", and the two UTF-8 bytes C3 A9 become "%C3%A9".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Result<HttpResponse> HttpGet(const Context& ctx, const HttpRequest& request, bool* timed_out) {
  // Cleared first, so that true afterwards can only mean that this call timed out.
  if (timed_out != nullptr) *timed_out = false;
  for (const auto& [name, value] : request.headers) {
    // A line break would start a new header line, and a NUL would cut the line short at c_str().
    // The message gives the header's name but not its value, which may be a credential.
    if (HasLineBreakOrNul(name) || HasLineBreakOrNul(value)) {
      return Fail(ErrorCode::kInvalid, "invalid header value for " + name);
    }
  }
  const std::string where = "get " + AddressForMessages(request.url);
  // Checked ahead of Curl(), so a request cancelled early does not load the library.
  if (ctx.cancelled()) return Fail(ErrorCode::kCancelled, where + ": cancelled");

  const CurlLibrary& lib = Curl();
  if (!lib.error.empty()) return Fail(ErrorCode::kHttp, where + ": " + lib.error);
  std::unique_ptr<CURL, CurlDeleter> curl(lib.easy_init());
  if (!curl) return Fail(ErrorCode::kHttp, where + ": could not start an HTTP client");

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    // libcurl copies the text, so line may go out of scope. On failure the list built so far still
    // belongs to headers and is freed on return.
    curl_slist* next = lib.slist_append(headers.get(), line.c_str());
    if (next == nullptr) return Fail(ErrorCode::kHttp, where + ": out of memory");
    (void)headers.release();  // curl_slist_append returns the same list, now longer
    headers.reset(next);
  }

  Transfer transfer;
  transfer.ctx = &ctx;
  char error_text[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  // setopt is variadic and converts nothing, so each number must be passed with the exact type
  // libcurl reads: long for most options, curl_off_t for the _LARGE one.
  lib.easy_setopt(c, CURLOPT_URL, request.url.c_str());
  lib.easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // libcurl keeps this pointer without copying the list, so headers must live until the transfer
  // has ended.
  lib.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // With redirects off, the Authorization header goes to no address but the one requested, and
  // callers see the 3xx status themselves.
  lib.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  lib.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  lib.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Limits the whole transfer, connecting included. To libcurl a value of 0 means no limit.
  lib.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // signals and worker threads do not mix
  // Stops early when the server announces too large a body; OnBody catches the case where no
  // length was announced.
  lib.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
  lib.easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
  lib.easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  lib.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  lib.easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  // Progress reporting is off by default, and OnProgress would not be called without this.
  lib.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  lib.easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode rc = lib.easy_perform(c);
  if (rc != CURLE_OK) {
    // The flag must be consulted first, because a stop by OnBody arrives as a plain write error.
    if (transfer.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
      return Fail(ErrorCode::kHttp, where + ": response body larger than 8 MiB");
    }
    if (rc == CURLE_ABORTED_BY_CALLBACK) return Fail(ErrorCode::kCancelled, where + ": cancelled");
    if (rc == CURLE_OPERATION_TIMEDOUT) {
      if (timed_out != nullptr) *timed_out = true;
      return Fail(ErrorCode::kHttp,
                  where + ": timed out after " + std::to_string(request.timeout.count()) + " ms");
    }
    // libcurl's own detail names hosts and system errors, never headers.
    std::string what = error_text[0] != '\0' ? error_text : lib.easy_strerror(rc);
    return Fail(ErrorCode::kHttp, where + ": " + what);
  }
  HttpResponse response;
  // Statuses such as 404 or 500 also get here, since libcurl counts any completed exchange as a
  // success; judging the status is up to the caller.
  lib.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace lh::previews
