// MigrationAPI: tells the page whether the stored data must be migrated before anything else is
// shown.
#pragma once

#include <memory>

#include "api/shell_context.h"
#include "settings/settings.h"

namespace lh::api {

class MigrationAPI {
 public:
  // config is the settings record loaded at start-up, shared with the backup object; shell gives
  // the window's context for the migration events.
  MigrationAPI(ShellContextAccessor shell, std::shared_ptr<settings::Config> config);

  // True when the settings' data version is below migration::kCurrentDataVersion. Never fails.
  bool NeedsMigration() const;

 private:
  ShellContextAccessor shell_;
  std::shared_ptr<settings::Config> config_;
};

}  // namespace lh::api
