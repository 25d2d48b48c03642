// File mechanics shared by the JSON repositories: writing and reading one record file, the
// listing rule, purging a folder, and locating records across project folders. Internal to the
// JSON back end. None of these take locks; the calling repository holds its own.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/fs.h"
#include "common/json.h"
#include "common/time.h"
#include "domain/record_fields.h"
#include "domain/records.h"

namespace lh::storage::jsonstore {

inline constexpr mode_t kFileMode = 0600;
inline constexpr mode_t kDirMode = 0700;
inline constexpr std::string_view kExt = ".json";
inline constexpr std::string_view kProjectFile = "project.json";
// Larger record files are refused as damaged: lenient lists skip them, strict reads report them.
inline constexpr size_t kMaxRecordFileBytes = size_t{64} << 20;

// What a repository needs besides its lock: where its files are, "now", and the file system.
// The clock and file system are borrowed; NewStores' caller keeps them alive.
struct Env {
  std::string dir;  // the data root (project-scoped repositories) or the record folder (global)
  const lh::Clock* clock;
  lh::Fs* fs;
};

// Whether an id may become a file or folder name (see fs::IsSafeComponent).
inline bool SafeId(std::string_view id) { return fs::IsSafeComponent(id); }
// The error with which a create refuses an id that cannot be a file name.
lh::Error UnsafeIdError(std::string_view what, std::string_view id);

// dir + "/" + name; both already clean.
inline std::string PathIn(std::string_view dir, std::string_view name) {
  std::string out;
  out.reserve(dir.size() + name.size() + 1);
  out.append(dir).push_back('/');
  out.append(name);
  return out;
}
// dir/id.json
inline std::string RecordPath(std::string_view dir, std::string_view id) {
  std::string out;
  out.reserve(dir.size() + id.size() + 1 + kExt.size());
  out.append(dir).push_back('/');
  out.append(id).append(kExt);
  return out;
}

// Serialises bytes of a record and writes them to path + ".tmp" (mode 0600), then renames it over
// path. A failure of any step is returned unchanged and leaves the old file as it was.
lh::Status WriteBytes(lh::Fs& fs, const std::string& path, std::string_view bytes);

template <typename T>
lh::Status WriteJSON(lh::Fs& fs, const std::string& path, const T& record) {
  // A time the reader would refuse must not reach the file: it would fail every later read.
  LH_RETURN_IF_ERROR(domain::CheckStorableTimes(record));
  return WriteBytes(fs, path, domain::WriteRecord(record));
}

// Reads the whole file: an absent file gives the not-found error, another read failure is
// returned unchanged. Anything but a regular file (a FIFO, a device, a link to one) and a file
// larger than kMaxRecordFileBytes are refused without waiting or reading them whole.
lh::Result<std::string> ReadBytes(lh::Fs& fs, const std::string& path);

// Parses file bytes into a record.
template <typename T>
lh::Status ParseInto(std::string_view bytes, T* record, std::string_view path) {
  // The text only: a damaged file's error names the file, so the user can find it.
  auto parsed = lh::json::parse(bytes);
  if (!parsed) return lh::Fail(parsed.error().Wrap(path));
  return domain::FromJson(*parsed, record);
}

template <typename T>
lh::Result<T> ReadJSON(lh::Fs& fs, const std::string& path) {
  LH_ASSIGN_OR_RETURN(std::string bytes, ReadBytes(fs, path));
  T record{};
  LH_RETURN_IF_ERROR(ParseInto(bytes, &record, path));
  return record;
}

// The listing rule: the folder's entries in name order, folders and names beginning with "."
// skipped; each other name with one trailing ".json" removed and ".json" appended, as a path in
// dir. A listing failure is returned unchanged (IsNotExist tells a missing folder).
lh::Result<std::vector<std::string>> ListRecordPaths(lh::Fs& fs, const std::string& dir);
// The same, but a missing folder gives no paths instead of its error.
lh::Result<std::vector<std::string>> ListRecordPathsIfAny(lh::Fs& fs, const std::string& dir);

// What a list does with a file that cannot be read or parsed.
enum class Damaged {
  kFail,  // strict: the list fails with that error
  kSkip,  // lenient: the file is left out
};

// Reads the files at paths, in order, and appends every record for which keep(record) is true.
// keep may change the record before it is kept (for example drop its nodes).
template <typename T, typename Keep>
lh::Status ReadRecords(lh::Fs& fs, const std::vector<std::string>& paths, Damaged damaged,
                       Keep&& keep, std::vector<T>& out) {
  out.reserve(out.size() + paths.size());
  for (const auto& path : paths) {
    auto record = ReadJSON<T>(fs, path);
    if (!record) {
      if (damaged == Damaged::kSkip) continue;
      return std::unexpected(std::move(record).error());
    }
    if (keep(*record)) out.push_back(std::move(*record));
  }
  return {};
}

// Lists dir with the listing rule and reads its records. A missing folder gives an empty list when
// missing_is_empty, otherwise its error; another listing failure is returned.
template <typename T, typename Keep>
lh::Result<std::vector<T>> ListFolder(lh::Fs& fs, const std::string& dir, bool missing_is_empty,
                                      Damaged damaged, Keep&& keep) {
  std::vector<T> out;
  auto paths = ListRecordPaths(fs, dir);
  if (!paths) {
    if (missing_is_empty && IsNotExist(paths.error())) return out;
    return std::unexpected(std::move(paths).error());
  }
  LH_RETURN_IF_ERROR(ReadRecords<T>(fs, *paths, damaged, std::forward<Keep>(keep), out));
  return out;
}

inline constexpr auto kKeepAll = [](const auto&) { return true; };

// Lists the folder and removes every entry that is not a folder and whose name does not begin
// with "."; a missing folder is success, another listing failure is returned; stops at and
// returns the first removal failure.
lh::Status PurgeDir(lh::Fs& fs, const std::string& dir);

// True when dir/project.json exists.
bool IsProjectDir(lh::Fs& fs, const std::string& dir);

// Searches every folder of root, in name order and project folder or not, for
// root/<folder>/<sub>/<id>.json and returns the first path that exists. An unsafe id, a root that
// cannot be listed, or no match: the not-found error.
lh::Result<std::string> FindFileAcrossProjects(lh::Fs& fs, const std::string& root,
                                               std::string_view sub, const std::string& id);

// The project folder name holding topics/<topic id>.json. A root that cannot be listed gives the
// not-found error; no match (an unsafe id included) gives "topic %q not found in any project".
lh::Result<std::string> FindProjectForTopic(lh::Fs& fs, const std::string& root,
                                            const std::string& topic_id);
// The same for threads/<thread id>.json: "thread %q not found in any project".
lh::Result<std::string> FindProjectForThread(lh::Fs& fs, const std::string& root,
                                             const std::string& thread_id);

// Removes the file at path: its absence gives the not-found error, another failure is returned.
lh::Status RemoveRecordFile(lh::Fs& fs, const std::string& path);

}  // namespace lh::storage::jsonstore
