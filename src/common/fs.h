// File-system access behind a small interface, so tests can inject failures (running as root
// defeats permission-based failure tests). OS errors become lh::Error with code kIo, once, here;
// a missing path is kIo too (IsNotExist tells it apart), never the records' not-found error.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace lh {

struct DirEntry {
  std::string name;  // file name only
  bool is_dir = false;
};

// An error from the file system carries the errno in its message form
// "<op> <path>: <strerror>" (e.g. "open /x/settings.json: No such file or directory").
// IsNotExist tells whether an error came from a missing path (ENOENT).
bool IsNotExist(const Error& err);
// The error of a failed OS call in that form: code kIo, errno kept (Error::os_errno()).
Error OsError(std::string_view op, std::string_view path, int err);

class Fs {
 public:
  virtual ~Fs() = default;

  virtual Result<std::string> ReadFile(const std::string& path) = 0;
  // Writes bytes directly (create or truncate) with the mode for a new file.
  virtual Status WriteFile(const std::string& path, std::string_view bytes, mode_t mode) = 0;
  // Writes to path + ".tmp" (mode applied), then renames it over path. On failure the old file at
  // path is untouched and the temporary file is removed.
  virtual Status WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t mode);
  // Creates the folder and missing parents with the mode; an existing folder is fine.
  virtual Status MkdirAll(const std::string& path, mode_t mode) = 0;
  // Entries of a folder sorted by name (byte order), without "." and "..".
  virtual Result<std::vector<DirEntry>> ListDir(const std::string& path) = 0;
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
