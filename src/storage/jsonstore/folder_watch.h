// Tells whether a record folder may have changed since an earlier moment, without looking at its
// files: one inotify instance for the whole process watches the folders that JSON lists scan, and
// each change reported inside a folder bumps that folder's generation. A list that finds the
// folder's token unchanged since its last complete scan can answer from the parsed records it
// kept, with no folder scan and no stat per file.
//
// What inotify cannot see is never trusted: folders on network or user-space file systems (their
// changes may come from elsewhere) are not watched, a lost event queue (overflow) changes every
// token, and a folder swapped for another under the same path (a restore renaming the data
// folder) changes its identity, which is part of the token. A record reached through a symbolic
// link to a file outside its folder is read again when the folder changes, not when only the
// target does.
//
// Internal to the JSON back end. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lh::storage::jsonstore {

struct WatchToken {
  int wd = -1;              // the watch of the folder
  uint64_t generation = 0;  // changes reported in it so far
  uint64_t epoch = 0;       // overflows of the event queue so far
  uint64_t device = 0;      // the folder's identity
  uint64_t inode = 0;

  friend bool operator==(const WatchToken&, const WatchToken&) = default;
};

class FolderWatch {
 public:
  // The process-wide watcher; it reports nothing (every Token is empty) when inotify cannot be
  // had, for example when the limit of instances is reached.
  static FolderWatch& Shared();

  // Watches dir from now on (if not yet) and returns its current token, after taking in every
  // change reported so far. Empty when dir cannot be watched or is not trusted to report.
  std::optional<WatchToken> Token(const std::string& dir);

  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

 private:
  FolderWatch();
  ~FolderWatch();
  struct State;
  State* state_;
};

}  // namespace lh::storage::jsonstore
