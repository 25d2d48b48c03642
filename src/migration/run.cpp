/*
 * Decides when stored data must be migrated, runs the pending steps and undoes them when one
 * fails. On SQLite the transaction does the undoing. On JSON the order is fixed: look for a marker
 * of an earlier failed rollback, back up, prune old archives, run the steps, then store the
 * version or restore the archive. If the restore fails too, a marker file is written, and it
 * blocks later runs until it is removed.
 */
#include "migration/run.h"

#include <algorithm>
#include <vector>

#include "common/log.h"
#include "common/time.h"
#include "migration/backup.h"
#include "migration/version.h"

namespace lh::migration {
namespace {

constexpr const char* kMarkerName = "rollback-failed.json";

// Any storage type other than "sqlite", the empty string included, takes the JSON path.
bool IsJSON(const Context& m) { return m.storage_type != "sqlite"; }

std::string BackupDir(const Context& m) { return fs::Join({m.json_data_dir, "_backup"}); }

Json ProgressJson(const Progress& p) {
  return Json{{"stepIndex", p.step_index},
              {"stepCount", p.step_count},
              {"version", p.version},
              {"description", p.description}};
}

// Keeps the newest archives of "_backup" (their names carry the time) and never the one just
// written or the one a failed rollback points at.
void PruneMigrationBackups(const Context& m, Fs& fs, const std::string& keep_path) {
  auto entries = fs.ListDir(BackupDir(m));
  if (!entries) return;
  std::vector<std::string> names;
  for (const auto& e : *entries) {
    if (!e.is_dir && e.name.starts_with("backup-") && e.name.ends_with(".zip")) {
      names.push_back(e.name);
    }
  }
  // Sorting through reverse iterators gives descending order, so the newest archive comes first.
  std::sort(names.rbegin(), names.rend());
  const std::string marked = RollbackMarker(m, fs);
  size_t kept = 0;
  for (const auto& name : names) {
    const std::string path = fs::Join({BackupDir(m), name});
    // Exempt archives count towards the limit as well. With seven archives and the new one first,
    // the first five stay and the last two go; a marked archive in last place would stay as a
    // sixth.
    if (path == keep_path || path == marked || kept < kKeptMigrationBackups) {
      ++kept;
      continue;
    }
    if (auto st = fs.Remove(path); !st)
      Log("migration: prune " + name + ": " + st.error().message());
  }
}

}  // namespace

std::string RollbackMarker(const Context& m, Fs& fs) {
  if (!IsJSON(m)) return "";
  auto bytes = fs.ReadFile(fs::Join({BackupDir(m), kMarkerName}));
  if (!bytes) return "";
  // Only an object with a non-empty string under "archive" yields a path; other content falls
  // through to the folder name below.
  auto value = json::parse(*bytes);
  if (value && value->is_object()) {
    auto it = value->find("archive");
    if (it != value->end() && it->is_string() && !it->get<std::string>().empty()) {
      return it->get<std::string>();
    }
  }
  // A marker that cannot be read still blocks the run; name the folder instead.
  return BackupDir(m);
}

void ClearRollbackMarker(const Context& m, Fs& fs) {
  if (!IsJSON(m)) return;
  const std::string path = fs::Join({BackupDir(m), kMarkerName});
  if (fs.Exists(path)) (void)fs.Remove(path);
}

// fs is kept by reference, so it must outlive this object.
MigrationRun::MigrationRun(std::shared_ptr<SharedSettings> settings, Context mctx, Fs& fs)
    : settings_(std::move(settings)), mctx_(std::move(mctx)), fs_(fs) {}

// The marker makes this true even when the version is already current, so that Run is reached and
// can report the failed rollback.
bool MigrationRun::NeedsMigration() const {
  if (settings_->Get().data_version < kCurrentDataVersion) return true;
  return !RollbackMarker(mctx_, fs_).empty();
}

Status MigrationRun::Run(const EmitFn& emit) {
  // exchange reads and sets the flag in one step, so of two simultaneous callers only one gets
  // past. Reset is created after this check; a refused call therefore cannot clear the flag of the
  // run in progress.
  if (running_.exchange(true)) {
    return Fail(ErrorCode::kUnavailable, "a migration is already running");
  }
  struct Reset {
    std::atomic<bool>& flag;
    ~Reset() { flag = false; }
  } reset{running_};
  return RunLocked(emit);
}

// A failed save still leaves the new version in memory, so this process does not ask for the
// migration again.
void MigrationRun::PersistVersion(int64_t version) {
  auto st = settings_->Update([version](settings::Config& c) { c.data_version = version; });
  if (!st) Log("settings: failed to persist data version: " + st.error().message());
}

Status MigrationRun::RunLocked(const EmitFn& emit) {
  emit("migration:start", nullptr);
  const lh::Context ctx = lh::Context::background();
  const ProgressFn progress = [&emit](const Progress& p) {
    emit("migration:progress", ProgressJson(p));
  };
  const int64_t from = settings_->Get().data_version;

  if (!IsJSON(mctx_)) {
    Outcome out = mctx_.db ? RunInTransaction(ctx, from, *mctx_.db, progress)
                           : Outcome{from, Fail(ErrorCode::kUnavailable, "no database is open")};
    if (!out.status) {
      // A rollback counts as a handled outcome: the event carries the error, and the caller gets
      // Ok.
      emit("migration:rolled-back", "migration failed: " + out.status.error().message() +
                                        " \u2014 no changes were made (transaction rolled back)");
      return Ok();
    }
    PersistVersion(out.version);
    emit("migration:done", out.version);
    return Ok();
  }

  // This must come before the backup, or half-restored data would be archived as if it were a good
  // state.
  if (std::string marked = RollbackMarker(mctx_, fs_); !marked.empty()) {
    std::string text =
        "an earlier migration could not be rolled back \u2014 restore the backup at " + marked;
    emit("migration:error", text);
    return Fail(ErrorCode::kInvalid, text);
  }

  // The backups folder as configured now: the backup leaves it out, a rollback keeps it.
  Context mctx = mctx_;
  mctx.backups_dir = settings_->Get().backups_dir;
  const Json manifest = MakeManifest(from, "json", Now());
  // No step may run without an archive to return to, so a failed backup ends the run here.
  auto archive = Backup(mctx, manifest, BackupDir(mctx), fs_);
  if (!archive) {
    emit("migration:error", archive.error().message());
    return Fail(archive.error());
  }
  emit("migration:backed-up", *archive);
  PruneMigrationBackups(mctx, fs_, *archive);

  Outcome out = RunPending(ctx, from, progress, mctx, fs_);
  if (out.status) {
    PersistVersion(out.version);
    emit("migration:done", out.version);
    return Ok();
  }
  const std::string step_error = out.status.error().message();
  // The version is not stored on this path, because the restore also undoes the steps that
  // succeeded. Starting from 5, if step 6 succeeds and step 7 fails, out.version is 6 but the data
  // goes back to 5.
  auto restored = Restore(mctx, *archive, fs_);
  if (restored) {
    emit("migration:rolled-back",
         "migration failed: " + step_error + " \u2014 data restored from backup at " + *archive);
    return Ok();
  }
  const std::string text = "migration failed (" + step_error + ") and rollback failed (" +
                           restored.error().message() + ") \u2014 backup preserved at " + *archive;
  // Remember the good archive so that later starts refuse to run on half-restored data.
  Json marker = {{"archive", *archive}, {"error", text}};
  if (auto st =
          fs_.WriteFileAtomic(fs::Join({BackupDir(mctx), kMarkerName}), json::write(marker), 0600);
      !st) {
    Log("migration: could not write the rollback marker: " + st.error().message());
  }
  emit("migration:error", text);
  return Fail(ErrorCode::kIo, text);
}

}  // namespace lh::migration
