#include "storage/jsonstore/folder_watch.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace lh::storage::jsonstore {

namespace {

// Everything that can change what a folder's listing or its files hold, and the folder's own end.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                           IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                           IN_ONLYDIR;

// File systems whose content can change without this kernel seeing it.
bool Remote(long type) {
  switch (static_cast<unsigned long>(type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE
    case V9FS_MAGIC:
    case CEPH_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case CODA_SUPER_MAGIC:
    case 0x013111A8UL:  // IBRIX
    case 0x47504653UL:  // GPFS
    case 0x0BD00BD0UL:  // Lustre
      return true;
    default:
      return false;
  }
}

}  // namespace

struct FolderWatch::State {
  std::mutex mu;
  int fd = -1;
  uint64_t epoch = 0;
  std::unordered_map<int, uint64_t> generations;  // by watch

  // Takes in every queued event. Called with mu held.
  void Drain() {
    alignas(inotify_event) char buf[16 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        return;  // EAGAIN: nothing more queued
      }
      for (ssize_t at = 0; at < n;) {
        inotify_event event;
        std::memcpy(&event, buf + at, sizeof event);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        if (event.mask & IN_Q_OVERFLOW) {
          ++epoch;
          continue;
        }
        if (event.mask & IN_IGNORED) {
          // The watch is gone (folder removed); a later token watches it afresh under a new wd
          // or with a new generation.
          generations.erase(event.wd);
          ++epoch;
          continue;
        }
        ++generations[event.wd];
      }
    }
  }
};

FolderWatch& FolderWatch::Shared() {
  static auto* watch = new FolderWatch();  // lives for the process; never destroyed
  return *watch;
}

FolderWatch::FolderWatch() : state_(new State) {
  state_->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

FolderWatch::~FolderWatch() {
  if (state_->fd >= 0) ::close(state_->fd);
  delete state_;
}

std::optional<WatchToken> FolderWatch::Token(const std::string& dir) {
  if (state_->fd < 0) return std::nullopt;
  struct statfs fs_info {};
  if (::statfs(dir.c_str(), &fs_info) != 0 || Remote(fs_info.f_type)) return std::nullopt;
  struct stat before {};
  if (::stat(dir.c_str(), &before) != 0 || !S_ISDIR(before.st_mode)) return std::nullopt;

  std::lock_guard lock(state_->mu);
  const int wd = ::inotify_add_watch(state_->fd, dir.c_str(), kMask);
  if (wd < 0) return std::nullopt;  // e.g. the limit of watches is reached
  // The watch must be on the folder that was stat'ed: a folder swapped in between is not trusted.
  struct stat after {};
  if (::stat(dir.c_str(), &after) != 0 || after.st_dev != before.st_dev ||
      after.st_ino != before.st_ino) {
    return std::nullopt;
  }
  state_->Drain();
  WatchToken token;
  token.wd = wd;
  token.generation = state_->generations[wd];
  token.epoch = state_->epoch;
  token.device = static_cast<uint64_t>(after.st_dev);
  token.inode = static_cast<uint64_t>(after.st_ino);
  return token;
}

}  // namespace lh::storage::jsonstore
