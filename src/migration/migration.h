// Data migrations: numbered steps that bring stored data from an older data version to the
// current one (version.h), on either back end, and the runner that applies the pending ones.
//
// The runner never writes the settings; the caller stores the version it returns (run.h). Steps
// run on the calling thread. On the database every step of RunInTransaction shares one
// transaction, which holds the one connection until it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "common/fs.h"
#include "settings/settings.h"
#include "storage/sqlite/sqlite.h"

namespace lh::migration {

// Reported before each pending step.
struct Progress {
  int step_index = 0;  // 1-based among the pending steps
  int step_count = 0;
  int64_t version = 0;
  std::string description;
};
using ProgressFn = std::function<void(const Progress&)>;

// What a run reached: the last version fully applied, and the error of the step that failed.
struct Outcome {
  int64_t version = 0;
  Status status;
};

// The store the steps, backups and restores work on.
struct Context {
  std::string storage_type;  // "json" or "sqlite"
  std::string json_data_dir;
  std::shared_ptr<storage::sqlite::Database> db;  // the open database; none on the JSON back end
  std::string sqlite_file;
  // The configured backups folder. A JSON backup leaves it out and a JSON restore keeps it when it
  // lies inside the data directory. Empty: nothing to keep.
  std::string backups_dir;

  // The database statements go to: the transaction's connection when one is open, else db.
  storage::sqlite::Database* executor() const { return tx_ != nullptr ? tx_ : db.get(); }

 private:
  friend Outcome RunInTransaction(const lh::Context&, int64_t, storage::sqlite::Database&,
                                  const ProgressFn&);
  storage::sqlite::Database* tx_ = nullptr;  // set only by RunInTransaction
};

// The context of the store that is really open: "sqlite" with the database when db is given,
// otherwise "json" on the configured data directory.
Context ContextForOpenStore(const settings::Config& config,
                            std::shared_ptr<storage::sqlite::Database> db);

// One row of the step table.
struct Step {
  int64_t version;
  std::string description;
  std::function<Status(const lh::Context&, const Context&, Fs&)> run;
};

// The table, versions 5 to 8 in rising order. The last row's version is kCurrentDataVersion.
const std::vector<Step>& Steps();

// Runs every step whose version is above `from`, in order: calls progress (may be empty), logs
// "migration %d: %s", runs the step. A failing step stops the run with "migration %d (%s): %w"
// and the version reached before it. JSON steps use fs for every file operation.
Outcome RunPending(const lh::Context& ctx, int64_t from, const ProgressFn& progress,
                   const Context& mctx, Fs& fs = RealFs());

// The same on the database with every step inside one transaction: committed when all succeed,
// rolled back (version `from` returned) when one fails or the transaction cannot begin or commit.
Outcome RunInTransaction(const lh::Context& ctx, int64_t from, storage::sqlite::Database& db,
                         const ProgressFn& progress);

// The single steps, exposed for tests. JSON forms read only what the store reads (*.json files
// that are not dotfiles), rewrite files through a temporary file and a rename (0600; folders
// 0700) and name the file in a read or parse failure.
Status MoveRemindersFlat(const Context& mctx, Fs& fs);
Status BackfillTaskStartedAt(const Context& mctx, Fs& fs);
Status BackfillTaskGroupsJSON(const Context& mctx, Fs& fs);
Status PruneDerivedActivityJSON(const Context& mctx, Fs& fs);
// Database forms. Groups are made only from rows whose group_id is null, and only those rows are
// pointed at them, so running the step again creates no further groups.
Status BackfillTaskGroupsDB(const lh::Context& ctx, storage::sqlite::Database& db);
Status PruneDerivedActivityDB(const lh::Context& ctx, storage::sqlite::Database& db);

}  // namespace lh::migration
