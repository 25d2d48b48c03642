// The parsed records of one JSON repository, keyed by file (folder and name) and validated by the
// file's stamp (device, inode, size, modification and change time in nanoseconds) on every read,
// so a list of unchanged files costs a folder scan and one stat per file, while a file changed
// behind the program's back (edited by hand, rewritten by a migration, replaced by a restore) is
// read again. Internal to the JSON back end.
//
// Racy files: a file whose modification time lies within kRacyWindow of the moment it was read
// may still be written to within the same timestamp tick without its stamp changing (file systems
// stamp with a coarse clock). Such an entry is kept but not trusted: the next read parses the file
// again, until it has been left alone long enough. The repository's own writes are trusted at once:
// the cache holds exactly the bytes that were just renamed into place.
//
// Memory: each entry holds the record once (its node list apart, so lists that drop nodes copy
// none) with its JSON values packed as compact text. A file is found by its name without ".json",
// which for the files the store writes is the record's own id: the key is a view of that id, and
// only a file named otherwise keeps a copy of its name. Names without ".json" are not cached.
// Entries of files that a complete folder scan no longer finds are dropped.
//
// Thread-safe: lists under the repository's shared lock may fill it concurrently; one internal
// mutex guards the map, never held while a file is read or parsed. A file system without stamps
// (Fs::Stat reports kUnavailable, as test wrappers do) gets no caching: every read goes to it.
#pragma once

#include <time.h>

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstring>
#include <system_error>
#include <thread>
#include <type_traits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <deque>
#include <optional>

#include "common/error.h"
#include "common/fs.h"
#include "domain/record_fields.h"
#include "domain/records.h"
#include "storage/jsonstore/files.h"
#include "storage/jsonstore/folder_watch.h"

namespace lh::storage::jsonstore {

template <typename T>
concept HasNodes = requires(T record) { record.nodes; };

template <typename T>
concept HasId = requires(const T& record) {
  { record.id } -> std::convertible_to<std::string_view>;
};

struct NoNodes {};

// A parsed record with its node list held apart.
template <typename T>
struct CachedRecord {
  T head;  // the record without its node list
  [[no_unique_address]] std::conditional_t<HasNodes<T>, std::vector<domain::Node>, NoNodes> nodes;

  // The complete record.
  T Full() const {
    T out = head;
    if constexpr (HasNodes<T>) out.nodes = nodes;
    return out;
  }
  // The record without its node list (what most lists return).
  T WithoutNodes() const { return head; }

  // Keeps the record's JSON values packed (SharedJson::Pack): copies handed out write them as
  // they stand and parse them only where a caller reads them.
  static std::shared_ptr<const CachedRecord> Make(T record) {
    domain::PackJsonValues(record);
    auto made = std::make_shared<CachedRecord>();
    if constexpr (HasNodes<T>) made->nodes = std::move(record.nodes);
    made->head = std::move(record);
    if constexpr (HasNodes<T>) made->head.nodes.clear();
    return made;
  }
};

template <typename T>
class RecordCache {
 public:
  using Entry = CachedRecord<T>;
  using EntryPtr = std::shared_ptr<const Entry>;

  // watch_folders: lists of whole folders may be answered from their last scan while a
  // FolderWatch reports no change. Meant for the few large flat folders (each watched folder
  // takes one of the user's inotify watches).
  explicit RecordCache(bool watch_folders = false) : watch_folders_(watch_folders) {}

  bool watches_folders() const { return watch_folders_; }

  // How long after its last modification a file's stamp is trusted (see the file comment). Two
  // seconds covers the coarsest common timestamps (FAT); ext4 and tmpfs tick every few ms.
  static constexpr int64_t kRacyWindowNs = 2'000'000'000;

  // The record in dir/name. listed is the stamp the folder scan gave for that name, or nullptr to
  // stat the file. A missing file gives the not-found error; a file that is not regular or is
  // larger than kMaxRecordFileBytes is refused; read and parse failures are returned unchanged
  // (and forget the entry).
  lh::Result<EntryPtr> Load(lh::Fs& fs, const std::string& dir, std::string_view name,
                            const lh::FileStamp* listed = nullptr) {
    lh::FileStamp stat_stamp;
    if (listed == nullptr) {
      const std::string path = Join(dir, name);
      auto stamp = fs.Stat(path);
      if (!stamp) {
        if (stamp.error().code() == lh::ErrorCode::kUnavailable) return ReadUncached(fs, path);
        if (lh::IsNotExist(stamp.error())) {
          Forget(dir, name);
          return lh::FailNotFound();
        }
        return std::unexpected(std::move(stamp).error());
      }
      stat_stamp = *stamp;
      listed = &stat_stamp;
    }
    if (!listed->regular) {
      Forget(dir, name);
      return lh::Fail(lh::NotRegularFileError(Join(dir, name)));
    }
    if (auto key = KeyOf(name)) {
      std::lock_guard lock(mu_);
      if (auto folder = folders_.find(dir); folder != folders_.end()) {
        if (auto slot = folder->second.find(*key); slot != folder->second.end()) {
          if (slot->second.trusted && slot->second.stamp == *listed) return slot->second.entry;
        }
      }
    }
    const std::string path = Join(dir, name);
    const int64_t read_at = RealNowNs();
    std::optional<lh::FileStamp> opened;
    auto bytes = fs.ReadRegularFile(path, kMaxRecordFileBytes, &opened);
    if (!bytes) {
      Forget(dir, name);
      if (lh::IsNotExist(bytes.error())) return lh::FailNotFound();
      return std::unexpected(std::move(bytes).error());
    }
    T record{};
    if (auto parsed = ParseInto(*bytes, &record, path); !parsed) {
      Forget(dir, name);
      return std::unexpected(std::move(parsed).error());
    }
    EntryPtr entry = Entry::Make(std::move(record));
    if (opened) {
      Remember(dir, name, *opened, opened->mtime_ns < read_at - kRacyWindowNs, entry);
    } else {
      Forget(dir, name);
    }
    return entry;
  }

  // After the repository wrote record to dir/name: keeps it, trusted, under the file's new stamp.
  // Where the stamp cannot be had the entry is dropped instead.
  void Stored(lh::Fs& fs, const std::string& dir, std::string_view name, T record) {
    auto stamp = fs.Stat(Join(dir, name));
    if (!stamp || !stamp->regular) {
      Forget(dir, name);
      return;
    }
    Remember(dir, name, *stamp, true, Entry::Make(std::move(record)));
  }

  void Forget(const std::string& dir, std::string_view name) {
    const auto key = KeyOf(name);
    std::lock_guard lock(mu_);
    snapshots_.erase(dir);
    auto folder = folders_.find(dir);
    if (folder == folders_.end() || !key) return;
    if (auto slot = folder->second.find(*key); slot != folder->second.end()) {
      folder->second.erase(slot);
    }
  }

  // Drops every entry in dir and in the folders below it.
  void ForgetUnder(const std::string& dir) {
    std::lock_guard lock(mu_);
    std::erase_if(snapshots_, [&](const auto& item) {
      const std::string& d = item.first;
      return d == dir || (d.size() > dir.size() && d.starts_with(dir) && d[dir.size()] == '/');
    });
    std::erase_if(folders_, [&](const auto& item) {
      const std::string& d = item.first;
      return d == dir || (d.size() > dir.size() && d.starts_with(dir) && d[dir.size()] == '/');
    });
  }

  void Clear() {
    std::lock_guard lock(mu_);
    folders_.clear();
    snapshots_.clear();
  }

  // The records of a complete scan of dir, in name order, kept with the folder's watch token as
  // it was before the scan began: while the token stays the same nothing in the folder changed.
  using Listing = std::shared_ptr<const std::vector<EntryPtr>>;

  void KeepListing(const std::string& dir, const WatchToken& token, std::vector<EntryPtr> entries) {
    auto listing = std::make_shared<const std::vector<EntryPtr>>(std::move(entries));
    std::lock_guard lock(mu_);
    snapshots_[dir] = Snapshot{token, std::move(listing)};
  }

  // The kept listing of dir if it was taken under this token, else null.
  Listing ListingAt(const std::string& dir, const WatchToken& token) const {
    std::lock_guard lock(mu_);
    auto found = snapshots_.find(dir);
    if (found == snapshots_.end() || !(found->second.token == token)) return nullptr;
    return found->second.listing;
  }

  // Held while a watched folder is scanned for a listing: lists of the same folder that come
  // meanwhile wait for that scan and answer from it rather than each reading every file again
  // (the first screen asks for several lists of one cold folder at once).
  std::mutex& ScanLock(const std::string& dir) {
    std::lock_guard lock(mu_);
    auto& slot = scan_locks_[dir];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
  }

  // A file name's key in its folder: the name without ".json"; none for other names.
  static std::optional<std::string_view> KeyOf(std::string_view name) {
    if (name.size() <= kExt.size() || !name.ends_with(kExt)) return std::nullopt;
    return name.substr(0, name.size() - kExt.size());
  }

  // After a complete scan of dir: drops the entries whose names it did not meet. seen holds the
  // keys (KeyOf) of the names it met, sorted.
  void Retain(const std::string& dir, const std::vector<std::string_view>& seen) {
    std::lock_guard lock(mu_);
    auto folder = folders_.find(dir);
    if (folder == folders_.end()) return;
    std::erase_if(folder->second, [&](const auto& item) {
      return !std::binary_search(seen.begin(), seen.end(), item.first);
    });
    if (folder->second.empty()) folders_.erase(folder);
  }

  // Drops every folder that is not in dirs (sorted): what a scan of all folders did not meet.
  void RetainFolders(const std::vector<std::string>& dirs) {
    std::lock_guard lock(mu_);
    std::erase_if(folders_, [&](const auto& item) {
      return !std::binary_search(dirs.begin(), dirs.end(), item.first);
    });
  }

  // True when dir/name is held, trusted, under exactly this stamp (a list would not read it).
  bool Holds(const std::string& dir, std::string_view name, const lh::FileStamp& stamp) const {
    const auto key = KeyOf(name);
    if (!key) return false;
    std::lock_guard lock(mu_);
    auto folder = folders_.find(dir);
    if (folder == folders_.end()) return false;
    auto slot = folder->second.find(*key);
    return slot != folder->second.end() && slot->second.trusted && slot->second.stamp == stamp;
  }

  // Number of records held (tests).
  size_t size() const {
    std::lock_guard lock(mu_);
    size_t n = 0;
    for (const auto& [dir, files] : folders_) n += files.size();
    return n;
  }

 private:
  struct Slot {
    lh::FileStamp stamp;
    bool trusted = false;
    EntryPtr entry;
    std::unique_ptr<char[]> own_key;  // the key, where it is not the record's id
  };
  // Keyed by a view of the slot's record id or own_key, which move with the slot unchanged.
  using Folder = std::unordered_map<std::string_view, Slot>;

  static std::string Join(const std::string& dir, std::string_view name) {
    std::string path;
    path.reserve(dir.size() + 1 + name.size());
    path.append(dir).push_back('/');
    path.append(name);
    return path;
  }

  // The wall clock as file systems stamp with it (not the injectable clock of "now").
  static int64_t RealNowNs() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  }

  // Reads without a stamp: the file system keeps none, so nothing is cached.
  static lh::Result<EntryPtr> ReadUncached(lh::Fs& fs, const std::string& path) {
    auto bytes = fs.ReadRegularFile(path, kMaxRecordFileBytes);
    if (!bytes) {
      if (lh::IsNotExist(bytes.error())) return lh::FailNotFound();
      return std::unexpected(std::move(bytes).error());
    }
    T record{};
    LH_RETURN_IF_ERROR(ParseInto(*bytes, &record, path));
    return Entry::Make(std::move(record));
  }

  void Remember(const std::string& dir, std::string_view name, const lh::FileStamp& stamp,
                bool trusted, EntryPtr entry) {
    const auto key = KeyOf(name);
    Slot slot{stamp, trusted, std::move(entry), nullptr};
    std::string_view view;
    bool viewed = false;
    if (key) {
      if constexpr (HasId<T>) {
        if (std::string_view(slot.entry->head.id) == *key) {
          view = slot.entry->head.id;
          viewed = true;
        }
      }
      if (!viewed) {
        slot.own_key = std::make_unique_for_overwrite<char[]>(key->size());
        std::memcpy(slot.own_key.get(), key->data(), key->size());
        view = std::string_view(slot.own_key.get(), key->size());
      }
    }
    typename Folder::node_type replaced;  // freed after the lock is released
    std::lock_guard lock(mu_);
    // A write of the repository's own also changes the folder's token; dropping the listing here
    // keeps that true where no watch reports it.
    if (trusted) snapshots_.erase(dir);
    if (!key) return;
    Folder& folder = folders_[dir];
    // Replaced whole: the old key may view the old record.
    if (auto old = folder.find(view); old != folder.end()) replaced = folder.extract(old);
    folder.emplace(view, std::move(slot));
  }

  struct Snapshot {
    WatchToken token;
    Listing listing;
  };

  const bool watch_folders_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, Folder> folders_;
  std::unordered_map<std::string, Snapshot> snapshots_;
  std::unordered_map<std::string, std::unique_ptr<std::mutex>> scan_locks_;  // never erased
};

// "<id>.json".
inline std::string FileOf(std::string_view id) {
  std::string name;
  name.reserve(id.size() + kExt.size());
  name.append(id).append(kExt);
  return name;
}

// A record file's path split into its folder and name.
struct FileRef {
  std::string dir;
  std::string name;
};
inline FileRef SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// WriteJSON to dir/name; on success the cache keeps the record as written, on failure it forgets
// the file (the old content may or may not be there).
template <typename T>
lh::Status WriteCached(RecordCache<T>& cache, lh::Fs& fs, const std::string& dir,
                       std::string_view name, const T& record) {
  if (auto written = WriteJSON(fs, PathIn(dir, name), record); !written) {
    cache.Forget(dir, name);
    return written;
  }
  cache.Stored(fs, dir, name, record);
  return {};
}

// What a list hands out of each cached record.
enum class Copy {
  kFull,          // the complete record
  kWithoutNodes,  // the record with its node list left out
};

template <typename T>
T CopyOut(const CachedRecord<T>& entry, Copy copy) {
  return copy == Copy::kFull ? entry.Full() : entry.WithoutNodes();
}

// A folder read for the first time (or mostly changed) holds thousands of files to read and parse:
// they are read on a few threads at once, into the cache, before the list walks them in order. A
// failure here is left for that walk to meet and handle by its own rule.
inline constexpr size_t kParallelReadMin = 512;
inline constexpr size_t kMaxReadThreads = 4;

template <typename T>
void PreloadInParallel(RecordCache<T>& cache, lh::Fs& fs, const std::string& dir,
                       const std::vector<DirEntry>& entries) {
  if (entries.size() < kParallelReadMin) return;
  std::vector<const DirEntry*> misses;
  for (const auto& entry : entries) {
    if (entry.is_dir || entry.name.starts_with('.') || !entry.name.ends_with(kExt) || !entry.stamp) {
      continue;
    }
    if (!cache.Holds(dir, entry.name, *entry.stamp)) misses.push_back(&entry);
  }
  const size_t workers =
      std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), kMaxReadThreads);
  if (misses.size() < kParallelReadMin || workers < 2) return;
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next.fetch_add(64); i < misses.size(); i = next.fetch_add(64)) {
      for (size_t j = i; j < std::min(i + 64, misses.size()); ++j) {
        (void)cache.Load(fs, dir, misses[j]->name, &*misses[j]->stamp);
      }
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (size_t t = 1; t < workers; ++t) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // No thread to be had: the helpers that started and this one share the work.
  }
  work();
  for (auto& helper : helpers) helper.join();
}

// The listing rule of ListFolder over entries of dir (from ListDirStamped), through the cache:
// calls visit(file name, cached record pointer) for every record file in name order. A file that
// cannot be read or parsed fails the call (kFail) or is passed over (kSkip). On a complete scan
// the cache forgets the files that are gone. Answers whether every record file was read.
template <typename T, typename Visit>
lh::Result<bool> ScanListed(RecordCache<T>& cache, lh::Fs& fs, const std::string& dir,
                            const std::vector<DirEntry>& entries, Damaged damaged, Visit&& visit) {
  PreloadInParallel(cache, fs, dir, entries);
  bool complete = true;
  std::vector<std::string_view> seen;
  seen.reserve(entries.size());
  std::deque<std::string> renamed;  // stable storage for names that gained ".json"
  for (const auto& entry : entries) {
    if (entry.is_dir || entry.name.starts_with('.')) continue;
    std::string_view file = entry.name;
    const lh::FileStamp* listed = nullptr;
    if (file.ends_with(kExt)) {
      if (entry.stamp) listed = &*entry.stamp;
    } else {
      // Looked up as name + ".json", whose stamp the scan did not give (see ListRecordPaths).
      file = renamed.emplace_back(entry.name + std::string(kExt));
    }
    if (auto key = RecordCache<T>::KeyOf(file)) seen.push_back(*key);
    auto loaded = cache.Load(fs, dir, file, listed);
    if (!loaded) {
      if (damaged == Damaged::kSkip) {
        complete = false;
        continue;
      }
      return std::unexpected(std::move(loaded).error());
    }
    visit(file, *loaded);
  }
  std::sort(seen.begin(), seen.end());
  cache.Retain(dir, seen);
  return complete;
}

// ScanListed with the visitor given the cached record itself.
template <typename T, typename Visit>
lh::Status VisitListed(RecordCache<T>& cache, lh::Fs& fs, const std::string& dir,
                       const std::vector<DirEntry>& entries, Damaged damaged, Visit&& visit) {
  LH_RETURN_IF_ERROR(ScanListed(cache, fs, dir, entries, damaged,
                                [&](std::string_view file, const auto& entry) {
                                  visit(file, *entry);
                                }));
  return {};
}

// Appends a copy of every listed record for which keep(record without nodes) is true.
template <typename T, typename Keep>
lh::Status ReadListed(RecordCache<T>& cache, lh::Fs& fs, const std::string& dir,
                      const std::vector<DirEntry>& entries, Damaged damaged, Copy copy,
                      Keep&& keep, std::vector<T>& out) {
  return VisitListed(cache, fs, dir, entries, damaged,
                     [&](std::string_view, const CachedRecord<T>& entry) {
                       if (keep(entry.head)) out.push_back(CopyOut(entry, copy));
                     });
}

// Lists dir (ListDirStamped); a missing folder gives no entries, and the cache forgets it.
template <typename T>
lh::Result<std::vector<DirEntry>> ListStampedIfAny(RecordCache<T>& cache, lh::Fs& fs,
                                                   const std::string& dir) {
  auto entries = fs.ListDirStamped(dir);
  if (!entries && IsNotExist(entries.error())) {
    cache.ForgetUnder(dir);
    return std::vector<DirEntry>{};
  }
  return entries;
}

// ListFolder through the cache. A missing folder gives an empty list when missing_is_empty,
// otherwise its error; another listing failure is returned. On the real file system the folder is
// watched (FolderWatch): while nothing in it changed since the last complete scan, the list is
// answered from that scan's records without touching the disk.
//
// ListFolderCachedAs hands each kept entry to make and lists what it returns; ListFolderCached
// lists copies of the records.
template <typename T, typename Keep, typename Make,
          typename Out = std::invoke_result_t<Make&, const typename RecordCache<T>::EntryPtr&>>
lh::Result<std::vector<Out>> ListFolderCachedAs(RecordCache<T>& cache, lh::Fs& fs,
                                                const std::string& dir, bool missing_is_empty,
                                                Damaged damaged, Keep&& keep, Make&& make) {
  std::vector<Out> out;
  std::optional<WatchToken> token;
  if (cache.watches_folders() && &fs == &lh::RealFs()) token = FolderWatch::Shared().Token(dir);
  auto from_listing = [&]() {
    auto listing = cache.ListingAt(dir, *token);
    if (!listing) return false;
    out.reserve(listing->size());
    for (const auto& entry : *listing) {
      if (keep(entry->head)) out.push_back(make(entry));
    }
    return true;
  };
  std::unique_lock<std::mutex> scanning;
  if (token) {
    if (from_listing()) return out;
    scanning = std::unique_lock(cache.ScanLock(dir));
    if (from_listing()) return out;  // a scan that finished while this list waited
  }
  auto entries = fs.ListDirStamped(dir);
  if (!entries) {
    if (IsNotExist(entries.error())) {
      cache.ForgetUnder(dir);
      if (missing_is_empty) return out;
    }
    return std::unexpected(std::move(entries).error());
  }
  out.reserve(entries->size());
  std::vector<typename RecordCache<T>::EntryPtr> kept;
  if (token) kept.reserve(entries->size());
  LH_ASSIGN_OR_RETURN(
      bool complete,
      ScanListed(cache, fs, dir, *entries, damaged, [&](std::string_view, const auto& entry) {
        if (keep(entry->head)) out.push_back(make(entry));
        if (token) kept.push_back(entry);
      }));
  if (token && complete) cache.KeepListing(dir, *token, std::move(kept));
  return out;
}

template <typename T, typename Keep>
lh::Result<std::vector<T>> ListFolderCached(RecordCache<T>& cache, lh::Fs& fs,
                                            const std::string& dir, bool missing_is_empty,
                                            Damaged damaged, Copy copy, Keep&& keep) {
  return ListFolderCachedAs(cache, fs, dir, missing_is_empty, damaged, std::forward<Keep>(keep),
                            [copy](const typename RecordCache<T>::EntryPtr& entry) {
                              return CopyOut(*entry, copy);
                            });
}

// A cached record with its node list, lent out (see domain::SharedRecord).
template <typename T>
  requires HasNodes<T>
domain::SharedRecord<T> LendOut(const typename RecordCache<T>::EntryPtr& entry) {
  return {entry, &entry->head, &entry->nodes};
}

// GetByID through the cache: the complete record in dir/name.
template <typename T>
lh::Result<T> ReadCached(RecordCache<T>& cache, lh::Fs& fs, const std::string& dir,
                         std::string_view name) {
  LH_ASSIGN_OR_RETURN(auto entry, cache.Load(fs, dir, name));
  return entry->Full();
}

}  // namespace lh::storage::jsonstore
