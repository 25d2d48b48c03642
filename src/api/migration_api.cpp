#include "api/migration_api.h"

#include <utility>

#include "api/bind.h"

namespace lh::api {

MigrationAPI::MigrationAPI(ShellContextAccessor shell, std::shared_ptr<settings::Config> config)
    : shell_(std::move(shell)), config_(std::move(config)) {}

bool MigrationAPI::NeedsMigration() const { return config_->data_version < kCurrentDataVersion; }

void Register(Dispatcher& d, std::shared_ptr<MigrationAPI> api) {
  Bind(d, "MigrationAPI", "NeedsMigration", [api]() { return api->NeedsMigration(); });
}

}  // namespace lh::api
