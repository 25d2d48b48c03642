/*
 * Turns backup lists into JSON and links backup work to the shell for choosing a folder and
 * restarting.
 */
#include "api/backup_api.h"

#include <memory>
#include <utility>

#include "api/relaunch.h"

namespace lh::api {

Json ToJson(const BackupList& list) { return migration::BackupInfoListToJson(list.rows); }

Result<std::string> PickBackupsFolder(const ShellContextAccessor& shell) {
  std::shared_ptr<ShellContext> ctx = shell ? shell() : nullptr;
  if (ctx == nullptr) return Fail(ErrorCode::kUnavailable, "no window to show the folder dialog");
  DialogOptions options;
  options.title = kPickBackupsFolderTitle;
  return ctx->OpenDirectoryDialog(options);
}

migration::RelaunchFn RelaunchThrough(ShellContextAccessor shell) {
  return [shell = std::move(shell)]() -> Status {
    // Looked up when the relaunch runs, not when it is set up; ctx then keeps the context alive
    // until Relaunch returns.
    std::shared_ptr<ShellContext> ctx = shell ? shell() : nullptr;
    return Relaunch(ctx.get());
  };
}

}  // namespace lh::api
