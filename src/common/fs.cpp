/*
 * Implements file access behind the Fs interface and, apart from it, path handling on plain text.
 * The Fs methods defined here are simple fallbacks; PosixFs overrides them to check sizes before
 * reading, fill in stamps and sync data before a rename. RealFs hands out the one PosixFs object,
 * which has no state of its own. Failed system calls become kIo errors that keep their errno, so
 * IsNotExist can still recognise a missing file after the error has been wrapped. The functions in
 * namespace fs do not touch the disk.
 */
#include "common/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

namespace lh {

bool IsNotExist(const Error& err) {
  // Wrap leaves errno at 0 on the outer error, so the search has to go down to the cause that
  // carries it.
  for (const Error* e = &err; e != nullptr; e = e->cause()) {
    if (e->code() == ErrorCode::kIo && e->os_errno() == ENOENT) return true;
  }
  return false;
}

// Takes errno as an argument so that callers can save it before a cleanup call such as close
// overwrites it.
Error OsError(std::string_view op, std::string_view path, int err) {
  std::string message(op);
  message += ' ';
  message += path;
  message += ": ";
  message += std::strerror(err);
  return Error(ErrorCode::kIo, std::move(message)).set_os_errno(err);
}

// Carries no errno, since no system call failed; IsNotExist is therefore false for it.
Error NotRegularFileError(std::string_view path) {
  std::string message = "read ";
  message += path;
  message += ": not a regular file";
  return Error(ErrorCode::kIo, std::move(message));
}

Error FileTooLargeError(std::string_view path, size_t max_bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  std::string message = "read ";
  message += path;
  message += ": larger than ";
  // The first test makes a limit of 0 read "0 bytes" instead of "0 MiB".
  if (max_bytes >= kMiB && max_bytes % kMiB == 0) {
    message += std::to_string(max_bytes / kMiB) + " MiB";
  } else {
    message += std::to_string(max_bytes) + " bytes";
  }
  return Error(ErrorCode::kIo, std::move(message));
}

Result<std::string> Fs::ReadRegularFile(const std::string& path, size_t max_bytes,
                                        std::optional<FileStamp>* stamp) {
  // The stamp stays empty because ReadFile returns bytes only. This fallback also checks the limit
  // after the whole file is in memory.
  if (stamp != nullptr) stamp->reset();
  LH_ASSIGN_OR_RETURN(std::string bytes, ReadFile(path));
  if (bytes.size() > max_bytes) return Fail(FileTooLargeError(path, max_bytes));
  return bytes;
}

Result<FileStamp> Fs::Stat(const std::string& path) {
  return Fail(ErrorCode::kUnavailable, "stat " + path + ": not kept by this file system");
}

// Passes on what ListDir gives, so callers cannot count on every entry having a stamp.
Result<std::vector<DirEntry>> Fs::ListDirStamped(const std::string& path) { return ListDir(path); }

// Composed from the primitives so that a wrapper injecting faults into them (tests) exercises
// the same sequence. RealFs overrides it to add fsync.
Status Fs::WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t mode) {
  // The temporary file sits beside the target because a rename cannot cross file systems. The
  // target keeps its old content until the rename replaces it.
  const std::string tmp = path + ".tmp";
  if (Status st = WriteFile(tmp, bytes, mode); !st) {
    (void)Remove(tmp);
    return st;
  }
  if (Status st = Rename(tmp, path); !st) {
    (void)Remove(tmp);
    return st;
  }
  return Ok();
}

namespace {

int64_t Nanos(const struct timespec& t) {
  // 2 seconds and 5 nanoseconds give 2000000005.
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Device and inode reveal a file that was replaced by a rename, and ctime moves even when a
// program sets mtime back.
FileStamp StampOf(const struct stat& st) {
  FileStamp s;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<int64_t>(st.st_size);
  s.mtime_ns = Nanos(st.st_mtim);
  s.ctime_ns = Nanos(st.st_ctim);
  s.regular = S_ISREG(st.st_mode);
  return s;
}

int Close(int fd) {
  // Linux closes the descriptor even when close reports EINTR; never retry.
  return ::close(fd);
}

Status WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(OsError("write", path, errno));
    }
    // write may take fewer bytes than it was offered, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

// Opens for writing, creating with the mode (applied with fchmod, so the umask does not narrow
// or widen it) or truncating an existing file, whose mode is kept unless force_mode is set.
Result<int> OpenForWrite(const std::string& path, mode_t mode, bool force_mode) {
  int fd;
  bool created = true;
  do {
    // O_EXCL makes the call fail on an existing file, which tells whether this call created it and
    // so whether the mode is to be applied.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    do {
      // Without O_CREAT, a file that disappears between the two opens gives an ENOENT error
      // instead of being created with an unset mode.
      fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) return Fail(OsError("open", path, errno));
  if ((created || force_mode) && ::fchmod(fd, mode) != 0) {
    // Saved first because Close may overwrite errno.
    int err = errno;
    Close(fd);
    return Fail(OsError("chmod", path, err));
  }
  return fd;
}

Status RemoveTree(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link is removed itself and its target is left alone. ENOENT
  // counts as success here and below, as something else may delete entries at the same time.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Ok();
    return Fail(OsError("lstat", path, errno));
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return Fail(OsError("unlink", path, errno));
    }
    return Ok();
  }
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT) return Ok();
    return Fail(OsError("open", path, errno));
  }
  // The names are collected and the folder closed before descending, so a deep tree does not hold
  // one open descriptor per level and no entry is removed while the folder is being read.
  std::vector<std::string> names;
  errno = 0;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    LH_RETURN_IF_ERROR(RemoveTree(path + "/" + name));
  }
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return Fail(OsError("rmdir", path, errno));
  return Ok();
}

// Opens without blocking (a FIFO without a writer would wait forever, a device may never end)
// and refuses anything but a regular file before reading. stat comes first so that a device is
// not even opened; fstat on the open file closes the gap of a swap in between.
Result<std::string> ReadRegular(const std::string& path, size_t max_bytes,
                                std::optional<FileStamp>* stamp) {
  if (stamp != nullptr) stamp->reset();
  struct stat st {};
  // stat follows links, so a link to a regular file is accepted.
  if (::stat(path.c_str(), &st) != 0) return Fail(OsError("open", path, errno));
  // A folder keeps the system's own error, as reading one always gave.
  if (S_ISDIR(st.st_mode)) return Fail(OsError("read", path, EISDIR));
  if (!S_ISREG(st.st_mode)) return Fail(NotRegularFileError(path));
  if (static_cast<uint64_t>(st.st_size) > max_bytes) return Fail(FileTooLargeError(path, max_bytes));
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(OsError("open", path, errno));
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    Close(fd);
    return Fail(OsError("stat", path, err));
  }
  if (!S_ISREG(st.st_mode)) {
    Close(fd);
    return Fail(NotRegularFileError(path));
  }
  // Repeated on the open file, which may have grown or been swapped since the first check.
  if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    Close(fd);
    return Fail(FileTooLargeError(path, max_bytes));
  }
  // Taken before the first read, so a write during the read can show up as a difference from a
  // later Stat. It stays set if reading then fails, so use it only with a successful result.
  if (stamp != nullptr) *stamp = StampOf(st);
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  while (true) {
    // One byte past the limit tells a file that grew beyond it while being read.
    const size_t room = max_bytes - std::min(max_bytes, data.size());
    // With a limit of 10 and 10 bytes read, room is 0 and one byte is asked for: getting it means
    // the file is too large, getting none means it ended at the limit. The + 1 cannot overflow, as
    // room is below the buffer size there.
    const size_t want = room >= sizeof buf ? sizeof buf : room + 1;
    ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      Close(fd);
      return Fail(OsError("read", path, err));
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > room) {
      Close(fd);
      return Fail(FileTooLargeError(path, max_bytes));
    }
    data.append(buf, static_cast<size_t>(n));
  }
  Close(fd);
  return data;
}

class PosixFs final : public Fs {
 public:
  Result<std::string> ReadFile(const std::string& path) override {
    // The largest size_t stands for no limit.
    return ReadRegular(path, std::numeric_limits<size_t>::max(), nullptr);
  }

  Result<std::string> ReadRegularFile(const std::string& path, size_t max_bytes,
                                      std::optional<FileStamp>* stamp) override {
    return ReadRegular(path, max_bytes, stamp);
  }

  Result<FileStamp> Stat(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Fail(OsError("stat", path, errno));
    return StampOf(st);
  }

  Status WriteFile(const std::string& path, std::string_view bytes, mode_t mode) override {
    // An existing file is truncated at once and keeps its mode, so a failed write can leave it
    // partly written; WriteFileAtomic avoids that.
    LH_ASSIGN_OR_RETURN(int fd, OpenForWrite(path, mode, /*force_mode=*/false));
    Status st = WriteAll(fd, bytes, path);
    // close can report a delayed write error. It counts only if nothing failed before, so that the
    // first error is the one returned.
    if (Close(fd) != 0 && st) st = Fail(OsError("close", path, errno));
    return st;
  }

  Status WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t mode) override {
    const std::string tmp = path + ".tmp";
    // A temporary file left by a crash may carry another mode; the new file gets this one.
    LH_ASSIGN_OR_RETURN(int fd, OpenForWrite(tmp, mode, /*force_mode=*/true));
    Status st = WriteAll(fd, bytes, tmp);
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an empty or incomplete file.
    if (st && ::fsync(fd) != 0) st = Fail(OsError("sync", tmp, errno));
    if (Close(fd) != 0 && st) st = Fail(OsError("close", tmp, errno));
    if (st && ::rename(tmp.c_str(), path.c_str()) != 0) {
      st = Fail(OsError("rename", tmp + " " + path, errno));
    }
    // Any failure removes the temporary file, and the target still has its old content.
    if (!st) ::unlink(tmp.c_str());
    return st;
  }

  Status MkdirAll(const std::string& path, mode_t mode) override {
    struct stat st {};
    // An existing folder, or a link to one, ends the recursion with success.
    if (::stat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return Ok();
      return Fail(OsError("mkdir", path, ENOTDIR));
    }
    const std::string clean = fs::Clean(path);
    const std::string parent = fs::Dir(clean);
    // Creates missing parents first: for "a/b/c" with only "a" present, "a/b" is made, then
    // "a/b/c". The tests stop at the top, as Dir gives "." for "a" and "/" for "/a".
    if (parent != clean && parent != "." && parent != "/") {
      LH_RETURN_IF_ERROR(MkdirAll(parent, mode));
    }
    // Unlike the mode of files created by OpenForWrite, this one is narrowed by the umask.
    if (::mkdir(clean.c_str(), mode) != 0) {
      int err = errno;
      // Another thread or process may have created it meanwhile.
      if (err == EEXIST && IsDir(clean)) return Ok();
      return Fail(OsError("mkdir", path, err));
    }
    return Ok();
  }

  Result<std::vector<DirEntry>> ListDir(const std::string& path) override {
    return List(path, /*stamped=*/false);
  }

  Result<std::vector<DirEntry>> ListDirStamped(const std::string& path) override {
    return List(path, /*stamped=*/true);
  }

  static Result<std::vector<DirEntry>> List(const std::string& path, bool stamped) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return Fail(OsError("open", path, errno));
    std::vector<DirEntry> entries;
    while (true) {
      // readdir returns null both at the end and on failure; only an errno cleared beforehand
      // tells them apart.
      errno = 0;
      struct dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        if (errno != 0) {
          int err = errno;
          ::closedir(dir);
          return Fail(OsError("readdir", path, err));
        }
        break;
      }
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      DirEntry out{std::string(name), entry->d_type == DT_DIR, std::nullopt};
      if (stamped && !out.is_dir) {
        // Relative to the open folder: no path walk per entry. Links are followed, so a link
        // to a folder is not listed as one (as in ListDir) but its stamp says "not regular".
        struct stat st {};
        // A link whose target is missing fails here and is listed without a stamp.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0) {
          out.stamp = StampOf(st);
          // Some file systems do not report the entry type. A second look that does not follow
          // links decides it, and a folder loses its stamp so that it looks like folders
          // recognised at once.
          if (entry->d_type == DT_UNKNOWN) {
            struct stat lst {};
            out.is_dir = ::fstatat(::dirfd(dir), entry->d_name, &lst, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISDIR(lst.st_mode);
            if (out.is_dir) out.stamp.reset();
          }
        }
      } else if (!stamped && entry->d_type == DT_UNKNOWN) {
        struct stat st {};
        out.is_dir = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(st.st_mode);
      }
      entries.push_back(std::move(out));
    }
    ::closedir(dir);
    // readdir gives no defined order. Names are compared byte by byte, so "B" comes before "a".
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
  }

  Status Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) {
      return Fail(OsError("rename", from + " " + to, errno));
    }
    return Ok();
  }

  Status Remove(const std::string& path) override {
    if (::unlink(path.c_str()) == 0) return Ok();
    int unlink_err = errno;
    if (::rmdir(path.c_str()) == 0) return Ok();
    // Report the error that fits what the path is.
    int err = unlink_err == EISDIR || unlink_err == EPERM ? errno : unlink_err;
    return Fail(OsError("remove", path, err));
  }

  Status RemoveAll(const std::string& path) override {
    if (path.empty()) return Ok();
    return RemoveTree(path);
  }

  bool Exists(const std::string& path) override {
    struct stat st {};
    // Follows links, so a link with a missing target does not exist. Any other stat failure, such
    // as a denied folder on the way, also gives false.
    return ::stat(path.c_str(), &st) == 0;
  }

  bool IsDir(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
};

}  // namespace

Fs& RealFs() {
  static PosixFs* const instance = new PosixFs();  // never destroyed: used until exit
  return *instance;
}

namespace fs {

// Resolves ".", ".." and repeated slashes by text alone: "/a/./b//../c" becomes "/a/c". Links are
// not consulted, so ".." after a linked folder may differ from what the system would open.
std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." cancels the part before it. With nothing to cancel it is dropped at the root ("/../a"
      // gives "/a") but kept in a relative path ("../a" stays).
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  // "a/.." leaves no parts and becomes ".".
  return out.empty() ? "." : out;
}

// A later part with a leading slash does not start over: "a" and "/b" give "a/b". A ".." is
// resolved across parts, so "a" and "../b" give "b". Only empty parts give ".".
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return Clean(joined);
}

std::string Dir(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept so that "/a" gives "/" and not ".". A trailing slash counts as the last
  // separator: "a/b/" gives "a/b".
  return Clean(path.substr(0, slash + 1));
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // A path of slashes only has been cut down to one by now; without this test it would give an
  // empty name.
  if (path == "/") return "/";
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Accepts a name that stands for exactly one entry within a folder. NUL is refused because the
// path would end there once passed to the system as a C string.
bool IsSafeComponent(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

}  // namespace fs

}  // namespace lh
