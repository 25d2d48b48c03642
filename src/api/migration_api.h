// MigrationAPI: whether the stored data must be migrated before the page shows anything, and the
// run itself with its "migration:" events sent to the page.
#pragma once

#include <memory>

#include "api/shell_context.h"
#include "common/error.h"
#include "migration/run.h"

namespace lh::api {

class MigrationAPI {
 public:
  // run holds the settings record shared with BackupAPI and the store that is really open; shell
  // gives the window's context for the events.
  MigrationAPI(ShellContextAccessor shell, std::shared_ptr<migration::MigrationRun> run);

  // True when the stored data is older than the program's data version. Never fails.
  bool NeedsMigration() const;

  // Applies the pending steps (migration::MigrationRun::Run), sending each event through the
  // shell context current when the run starts. Without one (no window yet) the events go nowhere
  // and the run still happens. Returns the run's error (backup or rollback failed).
  Status Run() const;

 private:
  ShellContextAccessor shell_;
  std::shared_ptr<migration::MigrationRun> run_;
};

}  // namespace lh::api
