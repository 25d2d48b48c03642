// Error values shared by every module. No exception crosses a module boundary: operations return
// lh::Result<T> (a [[nodiscard]] std::expected<T, lh::Error>) or lh::Status.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace lh {

enum class ErrorCode {
  kNotFound,     // a record that does not exist; message "not found"
  kInvalid,      // bad input from a caller
  kIo,           // file-system or OS failure
  kDb,           // SQLite failure
  kParse,        // malformed JSON, time, date or similar text
  kHttp,         // an HTTP peer failed or answered with an error
  kUnavailable,  // a facility that is switched off (no attachment store, no display, ...)
  kCancelled,    // the call's context was cancelled
  kInternal,     // anything else
};

// A plain error value: a code, the full message, and optionally the error it wraps.
class Error {
 public:
  Error(ErrorCode code, std::string message) : code_(code), message_(std::move(message)) {}

  ErrorCode code() const { return code_; }
  const std::string& message() const { return message_; }
  // The wrapped error, or nullptr.
  const Error* cause() const { return cause_.get(); }
  // The errno of a failed OS call (0 when the error did not come from one); see IsNotExist.
  int os_errno() const { return os_errno_; }
  Error& set_os_errno(int value) {
    os_errno_ = value;
    return *this;
  }

  // "prefix: cause.message", keeping this error as the cause and its code.
  Error Wrap(std::string_view prefix) const;

 private:
  ErrorCode code_;
  std::string message_;
  std::shared_ptr<const Error> cause_;
  int os_errno_ = 0;
};

// std::expected with [[nodiscard]]: an error that nobody looks at is a bug, so the compiler (with
// warnings as errors) refuses a call whose Result is dropped. Drop one on purpose only with a
// comment and a cast to void.
template <typename T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result() = default;
  Result(const std::expected<T, Error>& other) : std::expected<T, Error>(other) {}
  Result(std::expected<T, Error>&& other) : std::expected<T, Error>(std::move(other)) {}
};
using Status = Result<void>;

inline std::unexpected<Error> Fail(ErrorCode code, std::string message) {
  return std::unexpected(Error(code, std::move(message)));
}
inline std::unexpected<Error> Fail(Error error) { return std::unexpected(std::move(error)); }

// The shared not-found error: code kNotFound, message "not found".
Error NotFoundError();
inline std::unexpected<Error> FailNotFound() { return std::unexpected(NotFoundError()); }

// True when the error or any error it wraps is the not-found error.
bool is_not_found(const Error& err);
// True when the error or any error it wraps has this code.
bool HasCode(const Error& err, ErrorCode code);

// Wraps "prefix: %w".
inline Error Wrap(const Error& err, std::string_view prefix) { return err.Wrap(prefix); }

inline Status Ok() { return {}; }

}  // namespace lh

// Early-return helpers in the abseil style.
#define LH_CONCAT_INNER(a, b) a##b
#define LH_CONCAT(a, b) LH_CONCAT_INNER(a, b)

// LH_RETURN_IF_ERROR(expr): expr yields a Status or Result; on error, return its error.
#define LH_RETURN_IF_ERROR(expr)                              \
  do {                                                        \
    auto&& lh_status_ = (expr);                               \
    if (!lh_status_) return ::std::unexpected(lh_status_.error()); \
  } while (0)

// LH_ASSIGN_OR_RETURN(decl, expr): decl = *expr, or return the error.
#define LH_ASSIGN_OR_RETURN(decl, expr) \
  LH_ASSIGN_OR_RETURN_IMPL(LH_CONCAT(lh_result_, __LINE__), decl, expr)
#define LH_ASSIGN_OR_RETURN_IMPL(tmp, decl, expr)           \
  auto tmp = (expr);                                        \
  if (!tmp) return ::std::unexpected(std::move(tmp).error()); \
  decl = std::move(*tmp)
