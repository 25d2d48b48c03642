// The migration run that the page starts before it shows anything: MigrationAPI.NeedsMigration
// maps to MigrationRun::NeedsMigration and MigrationAPI.Run to MigrationRun::Run (with an emitter
// that forwards to the shell's event channel).
//
// Events, in order: "migration:start" (null); JSON only "migration:backed-up" (the archive's
// path); "migration:progress" ({stepIndex, stepCount, version, description}) before each step;
// then exactly one of "migration:done" (the version reached), "migration:rolled-back" or
// "migration:error" (message texts).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "common/error.h"
#include "common/fs.h"
#include "common/json.h"
#include "migration/migration.h"
#include "migration/shared_settings.h"

namespace lh::migration {

using EmitFn = std::function<void(const std::string& event, const Json& payload)>;

// How many pre-migration archives "_backup" keeps; older ones are removed after a new backup.
inline constexpr size_t kKeptMigrationBackups = 5;

class MigrationRun {
 public:
  // mctx describes the store that is really open (ContextForOpenStore). fs serves the file
  // operations of the JSON steps and the rollback.
  MigrationRun(std::shared_ptr<SharedSettings> settings, Context mctx, Fs& fs = RealFs());

  // True when the settings' data version is below kCurrentDataVersion, or when an earlier run
  // could not roll back (a marker in "_backup"). Never fails.
  bool NeedsMigration() const;

  // Applies the pending steps. SQLite: one transaction, rolled back on failure. JSON: a backup
  // into "_backup" first, restored when a step fails. On success the version is stored in the
  // settings (a failed save is logged as "settings: failed to persist data version: %v" and the
  // run still counts as done).
  //
  // Returns an error, with "migration:error", when the backup fails or when the rollback fails
  // (then a marker naming the archive is left in "_backup" and later runs are refused naming
  // it). A second call while one runs is refused with "a migration is already running" and emits
  // nothing.
  Status Run(const EmitFn& emit);

 private:
  Status RunLocked(const EmitFn& emit);
  void PersistVersion(int64_t version);

  std::shared_ptr<SharedSettings> settings_;
  Context mctx_;
  Fs& fs_;
  std::atomic<bool> running_{false};
};

// The archive named by the marker that a failed rollback leaves in "_backup", or "" when there
// is none (or the store is not JSON).
std::string RollbackMarker(const Context& mctx, Fs& fs = RealFs());
// Removes that marker; missing is fine.
void ClearRollbackMarker(const Context& mctx, Fs& fs = RealFs());

}  // namespace lh::migration
