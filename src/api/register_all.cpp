#include "api/register_all.h"

#include <string>

#include "api/arg_types.h"
#include "api/backup_api.h"
#include "api/bind.h"
#include "api/migration_api.h"
#include "common/context.h"
#include "migration/backups.h"
#include "migration/run.h"

namespace lh::api {

namespace {

using domain::Reminder;

lh::Status RegisterProjectAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "ProjectAPI";
  LH_RETURN_IF_ERROR(BindService(d, o, "List", b.projects, &service::ProjectListing::List));
  return Ok();
}

lh::Status RegisterNodeAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "NodeAPI";
  // Never fails: the registry is filled at start-up and only read afterwards.
  LH_RETURN_IF_ERROR(Bind(d, o, "GetDefinitions", [registry = b.registry] {
    return registry->All();
  }));
  return Ok();
}

lh::Status RegisterReminderAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "ReminderAPI";
  using S = service::ReminderService;
  auto svc = b.reminders;
  LH_RETURN_IF_ERROR(Bind(d, o, "Create",
                          [svc](const OptionalId& project_id, const OptionalId& node_id,
                                const OptionalId& context_id, const OptionalId& context_type,
                                const std::string& message,
                                const RfcTime& trigger_at) -> Result<Reminder> {
                            return svc->Create(Context::background(),
                                               {.project_id = project_id,
                                                .node_id = node_id,
                                                .context_id = context_id,
                                                .context_type = context_type,
                                                .message = message,
                                                .trigger_at = trigger_at});
                          }));
  // The page shows the reminder as stored, so the update answers with it read back.
  LH_RETURN_IF_ERROR(Bind(d, o, "Update",
                          [svc](const std::string& id, const std::string& message,
                                const RfcTime& trigger_at) -> Result<Reminder> {
                            auto ctx = Context::background();
                            LH_RETURN_IF_ERROR(svc->Update(ctx, id, message, trigger_at));
                            return svc->GetByID(ctx, id);
                          }));
  LH_RETURN_IF_ERROR(BindService(d, o, "GetByID", svc, &S::GetByID));
  LH_RETURN_IF_ERROR(BindService(d, o, "ListByProject", svc, &S::ListByProject));
  LH_RETURN_IF_ERROR(BindService(d, o, "ListAllByProject", svc, &S::ListAllByProject));
  LH_RETURN_IF_ERROR(BindService(d, o, "ListPending", svc, &S::ListPending));
  LH_RETURN_IF_ERROR(BindService(d, o, "ListAllUndismissed", svc, &S::ListAllUndismissed));
  LH_RETURN_IF_ERROR(BindService(d, o, "ListAll", svc, &S::ListAll));
  LH_RETURN_IF_ERROR(BindService(d, o, "Dismiss", svc, &S::Dismiss));
  LH_RETURN_IF_ERROR(BindService(d, o, "Undismiss", svc, &S::Undismiss));
  LH_RETURN_IF_ERROR(BindService(d, o, "Delete", svc, &S::Delete));
  return Ok();
}

lh::Status RegisterMigrationAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "MigrationAPI";
  auto api = std::make_shared<MigrationAPI>(
      b.shell, std::make_shared<migration::MigrationRun>(b.settings, b.migration_context));
  LH_RETURN_IF_ERROR(Bind(d, o, "NeedsMigration", [api] { return api->NeedsMigration(); }));
  LH_RETURN_IF_ERROR(Bind(d, o, "Run", [api] { return api->Run(); }));
  return Ok();
}

lh::Status RegisterBackupAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "BackupAPI";
  auto backups = std::make_shared<migration::Backups>(b.settings, b.migration_context,
                                                      RelaunchThrough(b.shell));
  LH_RETURN_IF_ERROR(Bind(d, o, "Create", [backups] { return backups->Create(); }));
  LH_RETURN_IF_ERROR(Bind(d, o, "List", [backups]() -> Result<BackupList> {
    LH_ASSIGN_OR_RETURN(auto rows, backups->List());
    return BackupList{std::move(rows)};
  }));
  LH_RETURN_IF_ERROR(Bind(d, o, "Restore", [backups](const std::string& name) {
    return backups->Restore(name);
  }));
  LH_RETURN_IF_ERROR(Bind(d, o, "Delete", [backups](const std::string& name) {
    return backups->Delete(name);
  }));
  LH_RETURN_IF_ERROR(
      Bind(d, o, "Rename", [backups](const std::string& name, const std::string& new_name) {
        return backups->Rename(name, new_name);
      }));
  LH_RETURN_IF_ERROR(
      Bind(d, o, "PickBackupsFolder", [shell = b.shell] { return PickBackupsFolder(shell); }));
  LH_RETURN_IF_ERROR(Bind(d, o, "SaveBackupsDir", [backups](const std::string& folder) {
    return backups->SaveBackupsDir(folder);
  }));
  return Ok();
}

}  // namespace

lh::Status RegisterAll(Dispatcher& d, const ApiBundle& b) {
  // In the order of the page's API table; objects without methods yet are added with them.
  LH_RETURN_IF_ERROR(RegisterProjectAPI(d, b));    // 2
  LH_RETURN_IF_ERROR(RegisterNodeAPI(d, b));       // 8
  LH_RETURN_IF_ERROR(RegisterReminderAPI(d, b));   // 9
  LH_RETURN_IF_ERROR(RegisterMigrationAPI(d, b));  // 15
  LH_RETURN_IF_ERROR(RegisterBackupAPI(d, b));     // 16
  return Ok();
}

}  // namespace lh::api
