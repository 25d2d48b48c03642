#include "api/migration_api.h"

#include <utility>

#include "migration/version.h"

namespace lh::api {

MigrationAPI::MigrationAPI(ShellContextAccessor shell, std::shared_ptr<settings::Config> config)
    : shell_(std::move(shell)), config_(std::move(config)) {}

bool MigrationAPI::NeedsMigration() const {
  return config_->data_version < migration::kCurrentDataVersion;
}

}  // namespace lh::api
