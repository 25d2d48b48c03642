/*
 * Runs the data migration and forwards its events to the window.
 */
#include "api/migration_api.h"

#include <string>
#include <utility>

namespace lh::api {

MigrationAPI::MigrationAPI(ShellContextAccessor shell, std::shared_ptr<migration::MigrationRun> run)
    : shell_(std::move(shell)), run_(std::move(run)) {}

bool MigrationAPI::NeedsMigration() const { return run_->NeedsMigration(); }

Status MigrationAPI::Run() const {
  std::shared_ptr<ShellContext> ctx = shell_ ? shell_() : nullptr;
  // Capturing ctx by value keeps that one context alive for every event of the run.
  return run_->Run([ctx](const std::string& event, const Json& payload) {
    if (ctx != nullptr) ctx->Emit(event, payload);
  });
}

}  // namespace lh::api
