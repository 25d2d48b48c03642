// A clock for tests: "now" is whatever the test set, until it sets or advances it again.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>

#include "common/time.h"

namespace lh::testing {

// Thread-safe: the code under test may read Now() from other threads while the test moves it.
class FakeClock final : public lh::Clock {
 public:
  // Starts at 2024-01-15T10:00:00Z unless given another instant.
  FakeClock() : now_(lh::Time::FromCivil(2024, 1, 15, 10, 0, 0, 0, 0, "UTC")) {}
  explicit FakeClock(lh::Time now) : now_(std::move(now)) {}

  lh::Time Now() const override {
    std::lock_guard<std::mutex> lock(mu_);
    return now_;
  }
  void Set(lh::Time now) {
    std::lock_guard<std::mutex> lock(mu_);
    now_ = std::move(now);
  }
  void Advance(int64_t seconds) {
    std::lock_guard<std::mutex> lock(mu_);
    now_ = now_.AddSeconds(seconds);
  }

 private:
  mutable std::mutex mu_;
  lh::Time now_;
};

}  // namespace lh::testing
