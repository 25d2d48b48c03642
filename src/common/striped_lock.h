// A fixed set of mutexes chosen by the hash of a key, so that load-change-save sequences on one
// record run one at a time while sequences on different records (mostly) run in parallel. There
// is no global lock and no map that grows with the number of keys.
//
// Rules for holders:
// - Never hold two stripes of one StripedLock at once: two keys may share a stripe, and the
//   mutexes are not recursive, so a nested Lock on the same object can deadlock with itself.
// - Lock order across services: a block tree's lock (keyed by context type and id) before the
//   lock of the owning record; never call a peer service while holding a lock that peer takes.
//
// Thread-safe; the object must outlive every guard it hands out.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string_view>

namespace lh {

class StripedLock {
 public:
  static constexpr std::size_t kStripes = 64;

  StripedLock() = default;
  StripedLock(const StripedLock&) = delete;
  StripedLock& operator=(const StripedLock&) = delete;

  // Blocks until the stripe of key is free and returns its guard; the lock is held until the
  // guard is destroyed.
  [[nodiscard]] std::unique_lock<std::mutex> Lock(std::string_view key) {
    return std::unique_lock<std::mutex>(stripes_[Stripe(key)]);
  }

  static std::size_t Stripe(std::string_view key) {
    return std::hash<std::string_view>{}(key) % kStripes;
  }

 private:
  std::array<std::mutex, kStripes> stripes_;
};

}  // namespace lh
