// MigrationAPI: tells the page whether the stored data must be migrated before anything else is
// shown.
#pragma once

#include <cstdint>
#include <memory>

#include "api/dispatcher.h"
#include "api/shell_context.h"
#include "settings/settings.h"

namespace lh::api {

// The data version this program writes; stored data with a lower version must be migrated.
inline constexpr int64_t kCurrentDataVersion = 8;

class MigrationAPI {
 public:
  // config is the settings record loaded at start-up, shared with the backup object; shell gives
  // the window's context for the migration events.
  MigrationAPI(ShellContextAccessor shell, std::shared_ptr<settings::Config> config);

  // True when the settings' data version is below kCurrentDataVersion. Never fails.
  bool NeedsMigration() const;

 private:
  ShellContextAccessor shell_;
  std::shared_ptr<settings::Config> config_;
};

// Binds the methods above as "MigrationAPI.<Method>".
void Register(Dispatcher& dispatcher, std::shared_ptr<MigrationAPI> api);

}  // namespace lh::api
