// One running program per settings file (and so per data location): an exclusive flock on a lock
// file beside settings.json, taken before the data is opened. The desktop program and browser mode
// take the same lock, so a window and `make serve` never write the same data at once.
#pragma once

#include <string>

#include "common/error.h"

namespace lh::app {

// The message a second start prints when it cannot hand over to the running window.
inline constexpr char kAlreadyRunning[] = "Larkhaven is already running";

class InstanceLock {
 public:
  // Opens (creating, 0600, folder 0700) `path` and takes an exclusive, non-blocking flock on it,
  // then writes this process's id into it. The descriptor is close-on-exec, so the lock ends with
  // this process and never leaks into children (the desktop opener, a relaunch).
  // A lock held by another process: kUnavailable "already running", unless the holder is this
  // process's parent (a relaunch after a restore starts the new program while the old one quits):
  // then it waits up to `parent_wait_ms` for the parent to let go. Other failures: kIo naming
  // the path.
  static Result<InstanceLock> Acquire(const std::string& path, int parent_wait_ms = 10000);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();  // releases the lock (the file stays)

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// "<folder of settings.json>/instance.lock".
std::string InstanceLockPath();

}  // namespace lh::app
