/*
 * Serves the backup list by creating, listing, renaming, deleting and restoring zip archives in
 * the configured backups folder. Rename, Delete and Restore first pass the given name through
 * Resolve, which yields the path of an existing regular file or fails before anything is changed.
 * Create and Restore build a context with the folder currently in the settings and leave the
 * archive work to Backup and migration::Restore. After a restore the archive's data version goes
 * into the settings, and the storage type decides between a relaunch and going on at once.
 */
#include "migration/backups.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "common/strings.h"
#include "common/time.h"
#include "migration/backup.h"
#include "migration/run.h"

namespace lh::migration {
namespace {

Error InvalidName(std::string_view name) {
  return Error(ErrorCode::kInvalid, "invalid backup filename: " + Quote(name));
}

// The last "."-segment, as a file extension, compared with its letter case.
bool HasZipExtension(std::string_view name) {
  // "a.zip" passes, "a.ZIP" and "a.zip.bak" do not. The npos test must come first, since
  // substr(npos) throws.
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && name.substr(dot) == ".zip";
}

}  // namespace

bool IsBareName(std::string_view name) { return fs::IsSafeComponent(name); }

Json BackupInfoListToJson(const std::vector<BackupInfo>& list) {
  Json out = Json::array();
  for (const auto& b : list) {
    out.push_back(Json{{"filename", b.filename}, {"size", b.size}, {"createdAt", b.created_at}});
  }
  return out;
}

Backups::Backups(std::shared_ptr<SharedSettings> settings, Context mctx, RelaunchFn relaunch,
                 Fs& fs)
    : settings_(std::move(settings)),
      mctx_(std::move(mctx)),
      relaunch_(std::move(relaunch)),
      fs_(fs) {}

Context Backups::CurrentContext() const {
  // Works on a copy, so calls on several threads never write to mctx_.
  Context c = mctx_;
  c.backups_dir = settings_->Get().backups_dir;
  return c;
}

Result<std::string> Backups::Resolve(const std::string& name) {
  // Checked before the join: a name with "/" or ".." could lead out of the backups folder.
  if (!IsBareName(name) || !HasZipExtension(name)) return Fail(InvalidName(name));
  const std::string path = fs::Join({settings_->Get().backups_dir, name});
  struct stat st {};
  // lstat does not follow a symbolic link, so a link fails the regular-file test below.
  if (::lstat(path.c_str(), &st) != 0) return Fail(OsError("lstat", path, errno));
  if (!S_ISREG(st.st_mode)) return Fail(InvalidName(name));
  return path;
}

Result<std::string> Backups::Create() {
  const Context c = CurrentContext();
  const Json manifest = MakeManifest(settings_->Get().data_version,
                                     c.storage_type == "sqlite" ? "sqlite" : "json", Now());
  LH_ASSIGN_OR_RETURN(std::string path, Backup(c, manifest, c.backups_dir, fs_));
  return fs::Base(path);
}

Result<std::vector<BackupInfo>> Backups::List() {
  const std::string dir = settings_->Get().backups_dir;
  std::vector<BackupInfo> list;
  auto entries = fs_.ListDir(dir);
  if (!entries) {
    if (IsNotExist(entries.error())) return list;
    return Fail(entries.error());
  }
  // Keeps the parsed instant beside the text, so sorting does not parse on each comparison; at is
  // empty when the text is not RFC 3339.
  struct Row {
    BackupInfo info;
    std::optional<Time> at;
  };
  std::vector<Row> rows;
  for (const auto& e : *entries) {
    if (e.is_dir || !HasZipExtension(e.name)) continue;
    const std::string path = fs::Join({dir, e.name});
    struct stat st {};
    // A file that vanished since the listing is skipped instead of failing the whole list.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    Row row;
    row.info.filename = e.name;
    row.info.size = static_cast<int64_t>(st.st_size);
    // The fallback time stays when the manifest is missing, unreadable or has no usable createdAt,
    // so such an archive is still listed.
    row.info.created_at = FormatUTCText(Time::FromUnix(st.st_mtim.tv_sec));
    if (auto manifest = ReadManifest(path); manifest && *manifest) {
      auto it = (*manifest)->find("createdAt");
      if (it != (*manifest)->end() && it->is_string() && !it->get<std::string>().empty()) {
        row.info.created_at = it->get<std::string>();
      }
    }
    if (auto t = ParseRFC3339(row.info.created_at)) row.at = *t;
    rows.push_back(std::move(row));
  }
  // Compares instants, not texts: "2024-05-01T10:00:00+02:00" is 08:00 UTC and sorts after
  // "2024-05-01T09:00:00Z", though its text is greater. Equal instants fall back to the text, then
  // to the file name, both descending.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.at.has_value() != b.at.has_value()) return a.at.has_value();
    if (a.at && *a.at != *b.at) return *a.at > *b.at;
    if (a.info.created_at != b.info.created_at) return a.info.created_at > b.info.created_at;
    return a.info.filename > b.info.filename;
  });
  for (auto& r : rows) list.push_back(std::move(r.info));
  return list;
}

Status Backups::Rename(const std::string& name, const std::string& new_name) {
  LH_ASSIGN_OR_RETURN(const std::string from, Resolve(name));
  if (!IsBareName(new_name)) return Fail(InvalidName(new_name));
  std::string target = new_name;
  if (!HasZipExtension(target)) target += ".zip";
  // Without this, RENAME_NOREPLACE would report the archive's own name as already existing.
  if (target == name) return Ok();
  const std::string to = fs::Join({settings_->Get().backups_dir, target});
  // No-replace rename: another archive of that name is never overwritten, even by a race.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST)
      return Fail(ErrorCode::kInvalid, "backup " + Quote(target) + " already exists");
    return Fail(OsError("rename", from, errno));
  }
  return Ok();
}

Status Backups::Delete(const std::string& name) {
  LH_ASSIGN_OR_RETURN(const std::string path, Resolve(name));
  return fs_.Remove(path);
}

Result<bool> Backups::Restore(const std::string& name) {
  LH_ASSIGN_OR_RETURN(const std::string path, Resolve(name));
  const Context c = CurrentContext();
  // Once this succeeds the data is replaced; a later error no longer means that the old data is
  // still there.
  LH_ASSIGN_OR_RETURN(Json manifest, migration::Restore(c, path, fs_));
  // Restore already refused a data version that is not a valid number.
  auto version = ManifestDataVersion(manifest);
  if (version && *version) {
    const int64_t v = **version;
    auto saved = settings_->Update([v](settings::Config& cfg) { cfg.data_version = v; });
    if (!saved) {
      return Fail(saved.error().Wrap("restore succeeded but failed to persist dataVersion"));
    }
  }
  // The version is saved before the relaunch so that the new process reads it. Without a relaunch
  // function, true still tells the caller that a restart is due.
  if (c.storage_type == "sqlite") {
    if (!relaunch_) return true;
    LH_RETURN_IF_ERROR(relaunch_());
    return true;
  }
  // The data now comes from a known-good archive: a failed rollback no longer blocks the run.
  ClearRollbackMarker(c, fs_);
  return false;
}

Status Backups::SaveBackupsDir(const std::string& folder) {
  return settings_->Update([&folder](settings::Config& cfg) { cfg.backups_dir = folder; });
}

}  // namespace lh::migration
