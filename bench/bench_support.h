// What the benchmark programs share: stopping with a message when set-up fails, unwrapping
// results, one background context, and a file system for filling data sets quickly.
#pragma once

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/context.h"
#include "common/fs.h"

namespace lh::bench {

// Set-up that fails leaves nothing worth measuring.
[[noreturn]] inline void Die(const std::string& what, const std::string& message) {
  std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, what.c_str(), message.c_str());
  std::exit(1);
}

template <typename R>
auto Must(R&& result, const std::string& what) {
  if (!result) Die(what, result.error().message());
  if constexpr (!std::is_void_v<typename std::decay_t<R>::value_type>) return std::move(*result);
}

inline const lh::Context& Ctx() {
  static const lh::Context ctx = lh::Context::background();
  return ctx;
}

// The real file system without the sync of atomic writes (the base class composes them from
// WriteFile and Rename); only for filling data sets.
class NoSyncFs final : public lh::Fs {
 public:
  lh::Result<std::string> ReadFile(const std::string& p) override { return real().ReadFile(p); }
  lh::Status WriteFile(const std::string& p, std::string_view b, mode_t m) override {
    return real().WriteFile(p, b, m);
  }
  lh::Status MkdirAll(const std::string& p, mode_t m) override { return real().MkdirAll(p, m); }
  lh::Result<std::vector<lh::DirEntry>> ListDir(const std::string& p) override {
    return real().ListDir(p);
  }
  lh::Status Rename(const std::string& a, const std::string& b) override {
    return real().Rename(a, b);
  }
  lh::Status Remove(const std::string& p) override { return real().Remove(p); }
  lh::Status RemoveAll(const std::string& p) override { return real().RemoveAll(p); }
  bool Exists(const std::string& p) override { return real().Exists(p); }
  bool IsDir(const std::string& p) override { return real().IsDir(p); }

 private:
  static lh::Fs& real() { return lh::RealFs(); }
};

}  // namespace lh::bench
