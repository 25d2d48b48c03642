/*
 * Keeps a second process from using the same lock file by holding an exclusive flock on an open
 * descriptor. Acquire wraps the descriptor in an InstanceLock before trying the lock, so a failed
 * attempt closes it on return. The process id in the file serves just to tell whether the holder
 * is the caller's parent.
 */
#include "app/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "common/fs.h"
#include "settings/settings.h"

namespace lh::app {
namespace {

// The id the holder wrote, or 0.
pid_t HolderPid(int fd) {
  char buf[32] = {};
  ssize_t n = pread(fd, buf, sizeof(buf) - 1, 0);
  if (n <= 0) return 0;
  // strtol stops at the newline that Acquire writes after the id; text that starts with no number
  // gives 0.
  return static_cast<pid_t>(std::strtol(buf, nullptr, 10));
}

bool TryLock(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

}  // namespace

std::string InstanceLockPath() { return fs::Join({fs::Dir(settings::ConfigPath()), "instance.lock"}); }

Result<InstanceLock> InstanceLock::Acquire(const std::string& path, int parent_wait_ms) {
  LH_RETURN_IF_ERROR(RealFs().MkdirAll(fs::Dir(path), 0700));
  // No O_TRUNC here: the file may carry a running holder's id, which HolderPid still has to read.
  // O_NOFOLLOW makes the open fail if the path is a symbolic link.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return Fail(OsError("open", path, errno));
  }
  InstanceLock lock(fd);
  if (!TryLock(fd)) {
    if (errno != EWOULDBLOCK) {
      return Fail(OsError("flock", path, errno));
    }
    bool locked = false;
    if (HolderPid(fd) == getppid()) {
      const auto until =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(parent_wait_ms);
      while (!locked && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        locked = TryLock(fd);
      }
    }
    if (!locked) return Fail(ErrorCode::kUnavailable, "already running");
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    // The id only helps a relaunch wait; the lock itself holds.
  }
  return lock;
}

// The source is left with -1, so its destructor does not close the descriptor that now carries the
// lock.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace lh::app
