// The call context passed first to every repository and service operation. It carries a
// cancellation flag; SQLite statements abort when it is cancelled.
#pragma once

#include <stop_token>

namespace lh {

class Context {
 public:
  // A context that never cancels.
  static Context background() { return Context(); }
  // A context that is cancelled when the source's stop is requested.
  static Context WithStop(std::stop_token token) {
    Context ctx;
    ctx.token_ = std::move(token);
    return ctx;
  }

  bool cancelled() const { return token_.stop_requested(); }
  const std::stop_token& stop_token() const { return token_; }

 private:
  Context() = default;
  std::stop_token token_;
};

}  // namespace lh
