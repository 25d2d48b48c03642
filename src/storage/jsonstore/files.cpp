/*
 * Reads, writes, lists, purges and finds record files through lh::Fs, with no locking or caching
 * of its own. Records lie at root/<folder>/<sub>/<id>.json, and a lookup by id alone tries the
 * folders in turn through Search, on which the three public Find functions rest. A missing file is
 * turned into the store's not-found error where a single record is meant, and into an empty result
 * where a folder is listed or purged by the tolerant functions. Other file errors mostly pass
 * through unchanged.
 */
#include "storage/jsonstore/files.h"

#include "common/strings.h"

namespace lh::storage::jsonstore {

// For writes, where an unusable id is the caller's mistake and is reported as kInvalid. Lookups
// treat the same id as not found instead.
lh::Error UnsafeIdError(std::string_view what, std::string_view id) {
  return lh::Error(lh::ErrorCode::kInvalid, "invalid " + std::string(what) + " " + lh::Quote(id) +
                                                ": not usable as a file name");
}

lh::Status WriteBytes(lh::Fs& fs, const std::string& path, std::string_view bytes) {
  return fs.WriteFileAtomic(path, bytes, kFileMode);
}

lh::Result<std::string> ReadBytes(lh::Fs& fs, const std::string& path) {
  // Files above kMaxRecordFileBytes are not read as records.
  auto bytes = fs.ReadRegularFile(path, kMaxRecordFileBytes);
  if (!bytes) {
    if (IsNotExist(bytes.error())) return lh::FailNotFound();
    return std::unexpected(std::move(bytes).error());
  }
  return bytes;
}

lh::Result<std::vector<std::string>> ListRecordPaths(lh::Fs& fs, const std::string& dir) {
  LH_ASSIGN_OR_RETURN(std::vector<DirEntry> entries, fs.ListDir(dir));
  std::vector<std::string> paths;
  paths.reserve(entries.size());
  for (const auto& entry : entries) {
    // Subfolders and dot files are not records.
    if (entry.is_dir || entry.name.starts_with('.')) continue;
    std::string_view name = entry.name;
    // A name without ".json" (a leftover temporary file, say) is looked up as name + ".json",
    // which normally does not exist: strict lists then fail, lenient ones skip it.
    if (name.ends_with(kExt)) name.remove_suffix(kExt.size());
    paths.push_back(RecordPath(dir, name));
  }
  return paths;
}

lh::Result<std::vector<std::string>> ListRecordPathsIfAny(lh::Fs& fs, const std::string& dir) {
  auto paths = ListRecordPaths(fs, dir);
  if (!paths && IsNotExist(paths.error())) return std::vector<std::string>{};
  return paths;
}

// Removes plain files whatever their extension and keeps the folder. The first failed removal ends
// the call, leaving the remaining files in place.
lh::Status PurgeDir(lh::Fs& fs, const std::string& dir) {
  auto entries = fs.ListDir(dir);
  if (!entries) {
    if (IsNotExist(entries.error())) return {};
    return std::unexpected(std::move(entries).error());
  }
  for (const auto& entry : *entries) {
    if (entry.is_dir || entry.name.starts_with('.')) continue;
    LH_RETURN_IF_ERROR(fs.Remove(PathIn(dir, entry.name)));
  }
  return {};
}

bool IsProjectDir(lh::Fs& fs, const std::string& dir) {
  return fs.Exists(PathIn(dir, kProjectFile));
}

namespace {

// The first folder of root (in name order) that holds <sub>/<id>.json. A root that cannot be
// listed or an unsafe id yields nothing; the callers pick the error.
struct Found {
  std::string folder;
  std::string path;
};
// Kept apart so that FindProjectFor can word its error; FindFileAcrossProjects answers both the
// same way.
enum class SearchFailure { kRootUnlisted, kNoMatch };

std::expected<Found, SearchFailure> Search(lh::Fs& fs, const std::string& root,
                                           std::string_view sub, const std::string& id) {
  // Tested before the id becomes part of a path.
  if (!SafeId(id)) return std::unexpected(SearchFailure::kNoMatch);
  auto entries = fs.ListDir(root);
  if (!entries) return std::unexpected(SearchFailure::kRootUnlisted);
  // The same for each folder, so built once: sub "topics" and id "t1" give "/topics/t1.json".
  std::string tail;
  tail.append("/").append(sub).append("/").append(id).append(kExt);
  for (auto& entry : *entries) {
    if (!entry.is_dir) continue;
    std::string path = PathIn(root, entry.name) + tail;
    // The first match ends the search, so if two folders hold the same id, the later one is not
    // seen.
    if (fs.Exists(path)) return Found{std::move(entry.name), std::move(path)};
  }
  return std::unexpected(SearchFailure::kNoMatch);
}

// Gives the folder name rather than the path. Only a completed search or an unsafe id yields the
// message with kind and id, such as a topic not found in any project.
lh::Result<std::string> FindProjectFor(lh::Fs& fs, const std::string& root, std::string_view sub,
                                       std::string_view kind, const std::string& id) {
  auto found = Search(fs, root, sub, id);
  if (found) return std::move(found->folder);
  if (found.error() == SearchFailure::kRootUnlisted) return lh::FailNotFound();
  return lh::Fail(lh::ErrorCode::kNotFound,
                  std::string(kind) + " " + lh::Quote(id) + " not found in any project");
}

}  // namespace

lh::Result<std::string> FindFileAcrossProjects(lh::Fs& fs, const std::string& root,
                                               std::string_view sub, const std::string& id) {
  auto found = Search(fs, root, sub, id);
  if (!found) return lh::FailNotFound();
  return std::move(found->path);
}

lh::Result<std::string> FindProjectForTopic(lh::Fs& fs, const std::string& root,
                                            const std::string& topic_id) {
  return FindProjectFor(fs, root, "topics", "topic", topic_id);
}

lh::Result<std::string> FindProjectForThread(lh::Fs& fs, const std::string& root,
                                             const std::string& thread_id) {
  return FindProjectFor(fs, root, "threads", "thread", thread_id);
}

// Removing a record that is already gone is an error here, not a success, so a second Delete
// reports not found.
lh::Status RemoveRecordFile(lh::Fs& fs, const std::string& path) {
  auto removed = fs.Remove(path);
  if (!removed && IsNotExist(removed.error())) return lh::FailNotFound();
  return removed;
}

}  // namespace lh::storage::jsonstore
