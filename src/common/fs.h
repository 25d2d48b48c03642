// File-system access behind a small interface, so tests can inject failures (running as root
// defeats permission-based failure tests). OS errors become lh::Error with code kIo, once, here;
// a missing path is kIo too (IsNotExist tells it apart), never the records' not-found error.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace lh {

// Identifies one version of a file's content: a file replaced by rename has a new inode, one
// rewritten in place a new modification time (and change time, which no one can set back).
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  bool regular = false;  // a regular file (not a folder, FIFO, socket or device)

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

struct DirEntry {
  std::string name;  // file name only
  bool is_dir = false;  // a folder itself, not a link to one
  // Only from ListDirStamped, for entries that are not folders: the stamp of what the entry names
  // (links followed). Absent when the file system keeps none or stat failed (a dangling link).
  std::optional<FileStamp> stamp;
};

// An error from the file system carries the errno in its message form
// "<op> <path>: <strerror>" (e.g. "open /x/settings.json: No such file or directory").
// IsNotExist tells whether an error came from a missing path (ENOENT).
bool IsNotExist(const Error& err);
// The error of a failed OS call in that form: code kIo, errno kept (Error::os_errno()).
Error OsError(std::string_view op, std::string_view path, int err);
// The refusals of ReadRegularFile, code kIo: "read <path>: not a regular file" and
// "read <path>: larger than <limit>" (for example "larger than 64 MiB").
Error NotRegularFileError(std::string_view path);
Error FileTooLargeError(std::string_view path, size_t max_bytes);

class Fs {
 public:
  virtual ~Fs() = default;

  // Reads a whole file. The real file system reads regular files only (links followed), with the
  // same refusal as ReadRegularFile, and never blocks on a FIFO or device.
  virtual Result<std::string> ReadFile(const std::string& path) = 0;
  // Reads a whole regular file of at most max_bytes, following links. A FIFO, socket or device is
  // refused without being read (NotRegularFileError), a folder with the system's EISDIR error, and so is a file larger than
  // max_bytes (FileTooLargeError, also when it grows while being read); nothing is allocated
  // beyond the limit, and the call never waits for a writer. A missing file fails as ReadFile
  // does (IsNotExist). When stamp is given it receives the file's stamp taken when it was opened,
  // before reading, or stays empty where the file system keeps none. The default composes
  // ReadFile (so faults injected there apply) with the size check, and gives no stamp.
  virtual Result<std::string> ReadRegularFile(const std::string& path, size_t max_bytes,
                                              std::optional<FileStamp>* stamp = nullptr);
  // The stamp of what path names, links followed. A missing path fails with IsNotExist. The
  // default fails with kUnavailable: a file system without stamps; callers then read afresh.
  virtual Result<FileStamp> Stat(const std::string& path);
  // Writes bytes directly (create or truncate) with the mode for a new file.
  virtual Status WriteFile(const std::string& path, std::string_view bytes, mode_t mode) = 0;
  // Writes to path + ".tmp" (mode applied), then renames it over path. On failure the old file at
  // path is untouched and the temporary file is removed.
  virtual Status WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t mode);
  // Creates the folder and missing parents with the mode; an existing folder is fine.
  virtual Status MkdirAll(const std::string& path, mode_t mode) = 0;
  // Entries of a folder sorted by name (byte order), without "." and "..".
  virtual Result<std::vector<DirEntry>> ListDir(const std::string& path) = 0;
  // As ListDir, and every entry that is not a folder carries its stamp (stat of the entry within
  // the open folder, links followed). The default is ListDir, without stamps.
  virtual Result<std::vector<DirEntry>> ListDirStamped(const std::string& path);
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  // Removes a file or an empty folder.
  virtual Status Remove(const std::string& path) = 0;
  // Removes a tree; a missing path is no error.
  virtual Status RemoveAll(const std::string& path) = 0;
  virtual bool Exists(const std::string& path) = 0;
  virtual bool IsDir(const std::string& path) = 0;
};

// The real file system. Shared, thread-safe, lives forever.
Fs& RealFs();

namespace fs {
// Joins with single separators and cleans the result ("a//b/" -> "a/b", "a/./b" -> "a/b",
// "a/x/../b" -> "a/b"); an empty result is ".", a leading "/" is kept.
std::string Join(std::initializer_list<std::string_view> parts);
std::string Clean(std::string_view path);
std::string Dir(std::string_view path);   // parent folder of a cleaned path
std::string Base(std::string_view path);  // last element
// An id may become part of a path only when it is a single safe component: not empty, not "." or
// "..", no "/" and no NUL.
bool IsSafeComponent(std::string_view id);
}  // namespace fs

}  // namespace lh
