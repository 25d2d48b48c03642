/*
 * Creates backup archives of the open store and restores them. Backup fills a private folder
 * inside the destination with either a vacuumed database copy or the data tree, adds the manifest
 * and renames the finished archive into place. Restore checks manifest, storage type, data version
 * and declared size before it touches any data, then hands over to the JSON or the SQLite path.
 * Both paths unpack next to the live data first and swap by renaming. The JSON path records its
 * moves, so that a failure can be rolled back.
 */
#include "migration/backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/log.h"
#include "migration/archive.h"
#include "migration/version.h"

namespace lh::migration {
namespace {

constexpr mode_t kDirMode = 0700;
// 1 MiB; ManifestOf loads the manifest into memory whole, so its size is capped.
constexpr uint64_t kMaxManifestBytes = 1 << 20;
constexpr const char* kManifest = "manifest.json";
constexpr const char* kDatabaseEntry = "data.db";
// Global record folders that opening the JSON store creates; a restore recreates them.
constexpr const char* kGlobalFolders[] = {"tasks", "reminders", "activity", "statuses",
                                          "task_groups"};

// The path of `path` relative to `root` when it lies strictly inside it, else "".
std::string RelativeInside(const std::string& root, const std::string& path) {
  if (path.empty() || root.empty()) return "";
  const std::string r = fs::Clean(root), p = fs::Clean(path);
  // The slash after the prefix must be there: for root "/d", "/data/x" is outside and "/d/x" gives
  // "x". The length test comes first, which rules out the root itself and keeps p[r.size()] in
  // range.
  if (p.size() <= r.size() + 1 || !p.starts_with(r) || p[r.size()] != '/') return "";
  return p.substr(r.size() + 1);
}

// Paths below the data directory that a JSON backup leaves out and a restore keeps.
std::vector<std::string> KeptPaths(const Context& m) {
  // The backups folder is left out so that archives do not contain earlier archives. The database
  // and its side files belong to the SQLite store and may lie in the same folder. RestoreJSON uses
  // the positions in this list as file names.
  std::vector<std::string> kept;
  if (auto rel = RelativeInside(m.json_data_dir, m.backups_dir); !rel.empty()) {
    kept.push_back(rel);
  }
  if (auto rel = RelativeInside(m.json_data_dir, m.sqlite_file); !rel.empty()) {
    kept.push_back(rel);
    kept.push_back(rel + "-wal");
    kept.push_back(rel + "-shm");
  }
  return kept;
}

// True when rel is one of the kept paths or lies below one.
bool UnderKept(const std::vector<std::string>& kept, std::string_view rel) {
  for (const auto& k : kept) {
    // Matches whole components: with "data.db" kept, "data.db/x" is below it but "data.db2" is
    // not.
    if (rel == k || (rel.size() > k.size() && rel.starts_with(k) && rel[k.size()] == '/')) {
      return true;
    }
  }
  return false;
}

// The prefixes match the temporary names used in this file. Leftovers of an interrupted run are
// thus neither backed up nor replaced by a restore; a new temporary pattern in the data folder
// needs its prefix here.
bool IsWorkName(std::string_view name) {
  return name.starts_with(".lh-restore-") || name.starts_with(".lh-stash-") ||
         name.starts_with(".lh-keep-") || name.starts_with(".lh-backup-");
}

Result<std::string> MakeTempDir(const std::string& pattern) {
  // mkdtemp replaces the X characters in place, so it works on a copy and the pattern stays intact
  // for the error. The folder is created with access for its owner only.
  std::string buf = pattern;
  if (::mkdtemp(buf.data()) == nullptr) return Fail(OsError("mkdtemp", pattern, errno));
  return buf;
}

std::string TempRoot() {
  const char* t = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return (t != nullptr && *t != '\0') ? std::string(t) : std::string("/tmp");
}

// Adds every regular file below dir (depth-first, names sorted by bytes). Symbolic links and
// special files are not data and are skipped.
Status AddTree(ZipWriter& zip, const std::string& root, const std::string& rel,
               const std::vector<std::string>& kept) {
  const std::string dir = rel.empty() ? root : fs::Join({root, rel});
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return Fail(OsError("open", dir, errno));
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; only errno tells them apart, so it is
  // cleared before the loop and saved before closedir can change it.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  int read_errno = errno;
  ::closedir(d);
  if (read_errno != 0) return Fail(OsError("readdir", dir, read_errno));
  // readdir gives no fixed order; sorting makes the entry order depend on the names alone.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const std::string child_rel = rel.empty() ? name : rel + "/" + name;
    // Work folders are created directly in the data folder, so the prefix is tested at the top
    // level only. Deeper names that happen to match are ordinary data.
    if (rel.empty() && IsWorkName(name)) continue;
    if (UnderKept(kept, child_rel)) continue;
    const std::string path = fs::Join({root, child_rel});
    struct stat st {};
    // lstat describes a link itself rather than its target, so a link matches neither branch below
    // and is not followed.
    if (::lstat(path.c_str(), &st) != 0) return Fail(OsError("lstat", path, errno));
    if (S_ISDIR(st.st_mode)) {
      // Left out at any depth, in line with UnsafeEntryName, which refuses entries inside such a
      // folder.
      if (name == "_backup") continue;
      // Folders get no entry of their own, so an empty one leaves no trace in the archive.
      LH_RETURN_IF_ERROR(AddTree(zip, root, child_rel, kept));
    } else if (S_ISREG(st.st_mode)) {
      LH_RETURN_IF_ERROR(zip.AddFile(child_rel, path));
    }
  }
  return Ok();
}

// Checks the header first and then the contents. SQLite accepts an empty file as a new database
// and reads the header only on first use, so opening alone proves little.
Status CheckSqliteFile(const std::string& path) {
  char header[16] = {};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(OsError("open", path, errno));
  ssize_t n = ::read(fd, header, sizeof header);
  ::close(fd);
  // The 15 characters and the terminating zero make up the 16 header bytes.
  if (n != 16 || std::memcmp(header, "SQLite format 3", 16) != 0) {
    return Fail(ErrorCode::kInvalid, "not an SQLite database");
  }
  sqlite3* conn = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error. Opening for writing may leave side
  // files next to the database, which RestoreSQLite clears away.
  int rc = sqlite3_open_v2(path.c_str(), &conn, SQLITE_OPEN_READWRITE, nullptr);
  std::string verdict;
  if (rc == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(conn, "PRAGMA quick_check", -1, &st, nullptr);
    // quick_check returns the single row "ok" for a sound database and otherwise rows describing
    // problems, of which the first is reported.
    if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(st, 0);
      verdict = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    } else {
      verdict = sqlite3_errmsg(conn);
    }
    sqlite3_finalize(st);
  } else {
    verdict = sqlite3_errstr(rc);
  }
  // Even a failed open can return a handle that needs closing. The verdict is already a copy, so
  // it outlives the connection.
  sqlite3_close(conn);
  if (verdict != "ok") return Fail(ErrorCode::kInvalid, "database check failed: " + verdict);
  return Ok();
}

// Creates the folders of rel below root one by one, refusing to pass through anything that is
// not a plain folder (a symbolic link planted by an earlier entry cannot exist in a fresh
// staging folder, but the check costs nothing).
Status MakeParents(Fs& fs, const std::string& root, const std::string& rel) {
  const std::string parent = fs::Dir(fs::Join({root, rel}));
  if (parent == root) return Ok();
  std::string at = root;
  // For root "/s" and rel "a/b/c.json" the inner part is "a/b", and the loop visits "/s/a" and
  // then "/s/a/b". An entry at the top level has returned above.
  const std::string inner = parent.substr(root.size() + 1);
  size_t start = 0;
  for (;;) {
    size_t end = inner.find('/', start);
    at = fs::Join({at, inner.substr(start, end == std::string::npos ? end : end - start)});
    struct stat st {};
    if (::lstat(at.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        return Fail(ErrorCode::kInvalid, "path passes through a file or link: " + at);
      }
    } else {
      LH_RETURN_IF_ERROR(fs.MkdirAll(at, kDirMode));
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return Ok();
}

Status ExtractTo(const ZipReader& zip, int64_t index, const std::string& target, uint64_t* budget) {
  // O_EXCL makes a second entry of the same name fail instead of overwriting the first.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(OsError("create", target, errno));
  ::fchmod(fd, 0600);
  Status st = zip.CopyTo(index, fd, budget);
  // close can report a write error that came late, so it counts as well, but it does not replace
  // an earlier error.
  if (::close(fd) != 0 && st) st = Fail(OsError("close", target, errno));
  return st;
}

// Moves that can be undone in reverse order.
struct Moves {
  Fs& fs;
  std::vector<std::pair<std::string, std::string>> done;  // from, to

  Status Move(const std::string& from, const std::string& to) {
    // A move is recorded only after it has succeeded, so Undo never touches an entry that did not
    // move.
    LH_RETURN_IF_ERROR(fs.Rename(from, to));
    done.emplace_back(from, to);
    return Ok();
  }
  // Puts every moved entry back; false (and a log line) when one could not be moved back.
  bool Undo() {
    // Carries on after a failed move, to bring back as much as possible. The list is cleared at
    // the end, so a second call does nothing.
    bool all = true;
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      if (auto st = fs.Rename(it->second, it->first); !st) {
        Log("restore: could not move " + it->second + " back: " + st.error().message());
        all = false;
      }
    }
    done.clear();
    return all;
  }
};

// Until step 2 the existing entries are untouched. From there on each rename is recorded in one of
// three lists, and a failure up to the end of step 4 runs rollback. In step 5 the new data counts
// as restored, and errors are only logged.
Status RestoreJSON(const Context& m, const ZipReader& zip, Fs& fs) {
  const std::string data = fs::Clean(m.json_data_dir);
  LH_RETURN_IF_ERROR(fs.MkdirAll(data, kDirMode));
  const std::vector<std::string> kept = KeptPaths(m);
  // Staging lies inside the data folder so that its entries can be renamed into place without
  // copying, which needs the same file system.
  LH_ASSIGN_OR_RETURN(const std::string staging, MakeTempDir(data + "/.lh-restore-XXXXXX"));
  auto drop_staging = [&]() { (void)fs.RemoveAll(staging); };

  // 1. Extract everything into the staging folder; nothing of the data is touched yet.
  uint64_t budget = ExtractLimit(zip.archive_bytes());
  for (int64_t i = 0; i < zip.count(); ++i) {
    std::string name = zip.Name(i);
    // The manifest describes the archive and is not part of the data.
    if (name == kManifest) continue;
    // The slash of a folder entry is removed before the name checks, which would refuse the empty
    // last part. Such an entry is checked but creates nothing; folders come from the paths of the
    // files.
    const bool dir_entry = name.ends_with('/');
    std::string clean = dir_entry ? name.substr(0, name.size() - 1) : name;
    Status st = Ok();
    if (auto why = UnsafeEntryName(clean)) {
      st = Fail(ErrorCode::kInvalid, "unsafe entry name (" + *why + ")");
    } else if (zip.IsSymlink(i)) {
      // UnderKept and IsWorkName refuse names that would collide with what stays in the data
      // folder during the swap. For "tasks/1.json" the work name test sees "tasks"; without a
      // slash it sees the whole name.
      st = Fail(ErrorCode::kInvalid, "symbolic link entry");
    } else if (UnderKept(kept, clean) || IsWorkName(clean.substr(0, clean.find('/')))) {
      st = Fail(ErrorCode::kInvalid, "the path is reserved and kept by restores");
    } else if (!dir_entry) {
      st = MakeParents(fs, staging, clean);
      // The budget is shared by all entries, so many small files cannot pass the limit together.
      if (st) st = ExtractTo(zip, i, fs::Join({staging, clean}), &budget);
    }
    if (!st) {
      drop_staging();
      return Fail(st.error().Wrap("restore " + name));
    }
  }

  // 2. Lift nested kept paths out of the way, so that clearing their top-level folder keeps
  //    them; "_backup" and top-level kept entries simply stay.
  auto keep_dir = MakeTempDir(data + "/.lh-keep-XXXXXX");
  // No data has moved yet, so failures here only remove the folders made so far.
  if (!keep_dir) {
    drop_staging();
    return Fail(keep_dir.error());
  }
  auto stash_dir = MakeTempDir(data + "/.lh-stash-XXXXXX");
  if (!stash_dir) {
    drop_staging();
    (void)fs.RemoveAll(*keep_dir);
    return Fail(stash_dir.error());
  }
  Moves lifted{fs, {}}, stashed{fs, {}}, placed{fs, {}};
  auto rollback = [&]() {
    // The order matters: placed entries occupy the names the stashed ones return to, and lifted
    // paths need their parent folders back from the stash. Undo stands left of && so that it runs
    // even when an earlier step failed.
    bool back = placed.Undo();
    back = stashed.Undo() && back;
    back = lifted.Undo() && back;
    drop_staging();
    // Whatever could not be moved back stays in the stash rather than being lost.
    if (back) {
      (void)fs.RemoveAll(*stash_dir);
      (void)fs.RemoveAll(*keep_dir);
    }
  };
  std::vector<std::string> top_kept = {"_backup"};
  for (size_t k = 0; k < kept.size(); ++k) {
    // Step 3 moves whole top-level entries, so "backups" just has to be skipped there, while
    // "var/backups" would go along with "var" and is lifted out first.
    if (kept[k].find('/') == std::string::npos) {
      top_kept.push_back(kept[k]);
      continue;
    }
    const std::string path = fs::Join({data, kept[k]});
    struct stat st {};
    // Nothing at this path, as is common for -wal and -shm, or it already moved along with a kept
    // folder above it.
    if (::lstat(path.c_str(), &st) != 0) continue;
    // The index serves as a flat, unique name, so nested paths need no folders inside keep_dir.
    if (auto s = lifted.Move(path, fs::Join({*keep_dir, std::to_string(k)})); !s) {
      rollback();
      return Fail(s.error().Wrap("restore: clear " + kept[k]));
    }
  }

  // 3. Stash the current entries.
  auto entries = fs.ListDir(data);
  if (!entries) {
    rollback();
    return Fail(entries.error());
  }
  for (const auto& e : *entries) {
    // The staging, keep and stash folders are themselves entries of the data folder and must stay
    // where they are.
    if (IsWorkName(e.name) ||
        std::find(top_kept.begin(), top_kept.end(), e.name) != top_kept.end()) {
      continue;
    }
    if (auto s = stashed.Move(fs::Join({data, e.name}), fs::Join({*stash_dir, e.name})); !s) {
      rollback();
      return Fail(s.error().Wrap("restore: clear " + e.name));
    }
  }

  // 4. Move the staged entries in, then put the lifted kept paths back in place.
  auto staged = fs.ListDir(staging);
  if (!staged) {
    rollback();
    return Fail(staged.error());
  }
  for (const auto& e : *staged) {
    // The target name is free: its old owner is in the stash, and names reserved for kept paths
    // were refused in step 1.
    if (auto s = placed.Move(fs::Join({staging, e.name}), fs::Join({data, e.name})); !s) {
      rollback();
      return Fail(s.error().Wrap("restore " + e.name));
    }
  }
  for (const auto& [from, to] : lifted.done) {
    // The restored data may lack the folder that held the kept path, so it is created first.
    // Recording the move in placed lets a rollback take the path out again before the new entries
    // leave.
    Status s = fs.MkdirAll(fs::Dir(from), kDirMode);
    if (s) s = placed.Move(to, from);
    if (!s) {
      rollback();
      return Fail(s.error().Wrap("restore: keep " + from));
    }
  }
  lifted.done.clear();  // already back in place (recorded in `placed` for a rollback)

  // 5. The new data is in: the old goes. Leftovers here only waste space.
  for (const std::string& dir : {*stash_dir, staging, *keep_dir}) {
    if (auto s = fs.RemoveAll(dir); !s) {
      Log("restore: could not remove " + dir + ": " + s.error().message());
    }
  }
  // The archive has no entries for empty folders, so these are created here.
  for (const char* folder : kGlobalFolders) {
    if (auto s = fs.MkdirAll(fs::Join({data, folder}), kDirMode); !s) {
      Log("restore: could not create " + std::string(folder) + ": " + s.error().message());
    }
  }
  return Ok();
}

// The entry is unpacked and checked in a temporary file while the live database stays open and
// untouched. Only then is the database closed and its file replaced; it is not opened again here.
Status RestoreSQLite(const Context& m, const ZipReader& zip, Fs& fs) {
  auto index = zip.Find(kDatabaseEntry);
  if (!index) {
    return Fail(ErrorCode::kInvalid,
                std::string("restore: archive has no ") + kDatabaseEntry + " entry");
  }
  if (zip.IsSymlink(*index)) {
    return Fail(ErrorCode::kInvalid, "restore data.db: symbolic link entry");
  }
  // The configured file takes precedence; the path of the open database is the fallback.
  const std::string target =
      fs::Clean(!m.sqlite_file.empty() ? m.sqlite_file : (m.db ? m.db->path() : ""));
  if (target.empty() || target == ".") {
    return Fail(ErrorCode::kInvalid, "restore: no database file configured");
  }
  LH_RETURN_IF_ERROR(fs.MkdirAll(fs::Dir(target), kDirMode));
  // The temporary file lies in the target's folder, so the final rename stays on one file system.
  std::string tmp = fs::Dir(target) + "/.lh-restore-XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return Fail(OsError("mkstemp", tmp, errno).Wrap("restore data.db"));
  ::fchmod(fd, 0600);
  uint64_t budget = ExtractLimit(zip.archive_bytes());
  Status st = zip.CopyTo(*index, fd, &budget);
  if (::close(fd) != 0 && st) st = Fail(OsError("close", tmp, errno));
  // Runs after the descriptor is closed and before the live database is, so a damaged entry costs
  // nothing but the temporary file.
  if (st) st = CheckSqliteFile(tmp);
  auto remove_tmp = [&]() {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      (void)::unlink((tmp + suffix).c_str());
  };
  if (!st) {
    remove_tmp();
    return Fail(st.error().Wrap("restore data.db"));
  }
  // The check may have left side files under the temporary name; they would be orphaned once the
  // main file is renamed.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) (void)::unlink((tmp + suffix).c_str());
  if (m.db) {
    // Closing must come before the side files are removed and the file is replaced, or the open
    // connection would go on working with the old ones.
    if (auto c = m.db->Close(); !c) {
      remove_tmp();
      return Fail(c.error().Wrap("restore: close database"));
    }
  }
  (void)fs.Remove(target + "-wal");
  (void)fs.Remove(target + "-shm");
  // The old -wal and -shm are removed before this rename, because SQLite pairs them with a
  // database by name and they do not belong to the new file.
  if (auto r = fs.Rename(tmp, target); !r) {
    remove_tmp();
    return Fail(r.error().Wrap("restore data.db"));
  }
  return Ok();
}

// Three outcomes: nullopt when the archive has no manifest, an error when it is unreadable, too
// large or not a JSON object, and otherwise the object.
Result<std::optional<Json>> ManifestOf(const ZipReader& zip) {
  auto index = zip.Find(kManifest);
  if (!index) return std::optional<Json>();
  LH_ASSIGN_OR_RETURN(std::string bytes, zip.ReadAll(*index, kMaxManifestBytes));
  auto value = json::parse(bytes);
  if (!value) return Fail(value.error().Wrap("manifest.json"));
  if (!value->is_object()) return Fail(ErrorCode::kParse, "manifest.json: not a JSON object");
  return std::optional<Json>(std::move(*value));
}

}  // namespace

Json MakeManifest(int64_t data_version, const std::string& storage_type, const Time& now) {
  Time local = now.Local();
  // Rebuilds the local time with a zero fraction, keeping its offset and zone, so createdAt
  // carries whole seconds.
  Time whole = Time::FromUnixZoned(local.unix_seconds(), 0, local.offset_seconds(),
                                   std::string(local.zone()));
  return Json{{"createdAt", FormatRFC3339(whole)},
              {"dataVersion", data_version},
              {"storageType", storage_type}};
}

std::string BackupFileName(const Time& now) {
  // Uses local time with zero-padded fields, so year 2001, month 2, day 3 at 04:05:06 gives
  // backup-20010203-040506.zip and the names sort by time.
  Time::Civil c = now.Local().ToCivil();
  char buf[64];
  std::snprintf(buf, sizeof buf, "backup-%04d%02d%02d-%02d%02d%02d.zip", c.year, c.month, c.day,
                c.hour, c.minute, c.second);
  return buf;
}

Result<std::string> Backup(const Context& m, const Json& manifest, const std::string& dest_dir,
                           Fs& fs) {
  const std::string dest = fs::Clean(dest_dir);
  LH_RETURN_IF_ERROR(fs.MkdirAll(dest, kDirMode));
  const std::string final_path = fs::Join({dest, BackupFileName(Now())});
  // A private folder holds the archive until it is complete.
  LH_ASSIGN_OR_RETURN(const std::string work, MakeTempDir(dest + "/.lh-backup-XXXXXX"));
  std::string copy_dir;
  // Must run after the archive is finished, since the writer reads the database copy only then.
  // copy_dir stays empty for a JSON backup.
  auto cleanup = [&]() {
    (void)RealFs().RemoveAll(work);
    if (!copy_dir.empty()) (void)RealFs().RemoveAll(copy_dir);
  };
  const std::string tmp_archive = work + "/archive.zip";
  // The steps run in a lambda so that each early return still reaches cleanup below. The writer is
  // also destroyed on leaving it, before its folder is removed.
  Status st = [&]() -> Status {
    LH_ASSIGN_OR_RETURN(auto zip, ZipWriter::Create(tmp_archive));
    if (m.storage_type == "sqlite") {
      if (m.db == nullptr) return Fail(ErrorCode::kUnavailable, "vacuum into: no database is open");
      LH_ASSIGN_OR_RETURN(copy_dir, MakeTempDir(TempRoot() + "/lh-backup-XXXXXX"));
      const std::string copy = copy_dir + "/data.db";
      // VACUUM INTO writes a consistent, compacted copy from the open connection, including
      // changes that are still in the -wal file. The copy goes into a fresh folder because the
      // statement refuses a target that already has content.
      auto vac = m.db->Prepare(lh::Context::background(), "VACUUM INTO ?");
      if (!vac) return Fail(vac.error().Wrap("vacuum into"));
      vac->BindText(copy);
      auto ran = vac->Run();
      if (!ran) return Fail(ran.error().Wrap("vacuum into"));
      LH_RETURN_IF_ERROR(zip->AddFile(kDatabaseEntry, copy));
    } else {
      const std::string data = fs::Clean(m.json_data_dir);
      struct stat info {};
      // A data folder that does not exist yet is no error; the archive then holds just the
      // manifest.
      if (::stat(data.c_str(), &info) == 0) {
        LH_RETURN_IF_ERROR(AddTree(*zip, data, "", KeptPaths(m)));
      } else if (errno != ENOENT) {
        return Fail(OsError("stat", data, errno));
      }
    }
    LH_RETURN_IF_ERROR(zip->AddBytes(kManifest, json::write(manifest)));
    LH_RETURN_IF_ERROR(zip->Finish());
    // The mode is set before the rename, so the archive never appears under its final name with
    // wider access.
    if (::chmod(tmp_archive.c_str(), 0600) != 0) return Fail(OsError("chmod", tmp_archive, errno));
    return fs.Rename(tmp_archive, final_path);
  }();
  cleanup();
  if (!st) return Fail(st.error());
  return final_path;
}

Result<std::optional<Json>> ReadManifest(const std::string& archive) {
  LH_ASSIGN_OR_RETURN(auto zip, ZipReader::Open(archive));
  return ManifestOf(*zip);
}

// Returns nullopt when the field is missing or not a number, and an error when the number is
// outside 0 to 2147483647. Fractions are cut off: 3.7 gives 3, while -1 and 2147483648 are
// refused.
Result<std::optional<int64_t>> ManifestDataVersion(const Json& manifest) {
  auto it = manifest.find("dataVersion");
  if (it == manifest.end() || !it->is_number()) return std::optional<int64_t>();
  if (it->is_number_integer()) {
    // Signed and unsigned JSON integers both compare safely through their own types.
    if (it->is_number_unsigned()) {
      uint64_t v = it->get<uint64_t>();
      if (v <= 2147483647u) return std::optional<int64_t>(static_cast<int64_t>(v));
    } else {
      int64_t v = it->get<int64_t>();
      if (v >= 0 && v <= 2147483647) return std::optional<int64_t>(v);
    }
  } else {
    double v = it->get<double>();
    // The range is tested before the cast, because converting a double that does not fit the
    // integer type is undefined. Below 2147483648.0, even 2147483647.5 is cut to the allowed
    // maximum.
    if (std::isfinite(v) && v >= 0 && v < 2147483648.0) {
      return std::optional<int64_t>(static_cast<int64_t>(v));
    }
  }
  return Fail(ErrorCode::kInvalid, "invalid manifest dataVersion: " + json::write(*it));
}

Result<Json> Restore(const Context& m, const std::string& archive, Fs& fs) {
  LH_ASSIGN_OR_RETURN(auto zip, ZipReader::Open(archive));
  LH_ASSIGN_OR_RETURN(auto manifest, ManifestOf(*zip));
  if (!manifest) {
    return Fail(ErrorCode::kInvalid,
                std::string("restore: archive has no ") + kManifest + " entry");
  }
  const std::string kind = m.storage_type == "sqlite" ? "sqlite" : "json";
  // Any type other than "sqlite" counts as JSON on both sides. A manifest without a storageType
  // string skips the comparison.
  if (auto it = manifest->find("storageType"); it != manifest->end() && it->is_string()) {
    const std::string other = it->get<std::string>() == "sqlite" ? "sqlite" : "json";
    if (other != kind) {
      return Fail(ErrorCode::kInvalid,
                  "restore: archive holds " + other + " data but the open store is " + kind);
    }
  }
  auto version = ManifestDataVersion(*manifest);
  if (!version) return Fail(version.error().Wrap("restore"));
  // An equal or older version is accepted, and so is a manifest without one.
  if (*version && **version > kCurrentDataVersion) {
    return Fail(ErrorCode::kInvalid,
                "restore: archive was created by a newer version (data "
                "version " +
                    std::to_string(**version) + ")");
  }
  uint64_t declared = 0;
  // An early refusal from the declared sizes, before anything is written. The budget in CopyTo
  // enforces the same limit on the bytes actually unpacked.
  for (int64_t i = 0; i < zip->count(); ++i) declared += zip->DeclaredSize(i);
  const uint64_t limit = ExtractLimit(zip->archive_bytes());
  if (declared > limit) {
    return Fail(ErrorCode::kInvalid, "restore: archive expands beyond the extraction limit of " +
                                         std::to_string(limit) + " bytes");
  }
  if (kind == "sqlite") {
    LH_RETURN_IF_ERROR(RestoreSQLite(m, *zip, fs));
  } else {
    LH_RETURN_IF_ERROR(RestoreJSON(m, *zip, fs));
  }
  // The caller gets the manifest of the restored archive, including the data version it was made
  // with, if there is one.
  return std::move(*manifest);
}

}  // namespace lh::migration
