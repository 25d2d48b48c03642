/*
 * Builds chains of errors, each holding the one it wraps, and searches them from the outermost
 * inwards.
 */
#include "common/error.h"

namespace lh {

Error Error::Wrap(std::string_view prefix) const {
  Error wrapped(code_, std::string(prefix) + ": " + message_);
  // The cause is a full copy, so the chain stays valid after this error is gone.
  wrapped.cause_ = std::make_shared<const Error>(*this);
  return wrapped;
}

Error NotFoundError() { return Error(ErrorCode::kNotFound, "not found"); }

bool HasCode(const Error& err, ErrorCode code) {
  for (const Error* e = &err; e != nullptr; e = e->cause()) {
    if (e->code() == code) return true;
  }
  return false;
}

bool is_not_found(const Error& err) {
  for (const Error* e = &err; e != nullptr; e = e->cause()) {
    // The code alone is not enough: a kNotFound error with another message does not match.
    if (e->code() == ErrorCode::kNotFound && e->message() == "not found") return true;
  }
  return false;
}

}  // namespace lh
