// BackupAPI's own behaviour on top of migration::Backups: the list result that stays a list when
// empty, the folder dialog, and the relaunch after a database restore. The other methods are bound
// straight to migration::Backups in register_all.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/shell_context.h"
#include "common/error.h"
#include "common/json.h"
#include "migration/backups.h"

namespace lh::api {

// BackupAPI.List's result. Unlike the repositories' lists it is [] when empty, never null, so it
// is a record of its own rather than a std::vector (which the binder sends as null when empty).
struct BackupList {
  std::vector<migration::BackupInfo> rows;

  static constexpr std::string_view kTsName = "BackupInfoList";
  static constexpr std::string_view kTsFields =
      "{ filename: string; size: number; createdAt: string }[]";
};
Json ToJson(const BackupList& list);

inline constexpr char kPickBackupsFolderTitle[] = "Select backups folder";

// Opens the shell's folder dialog titled "Select backups folder" with no default folder and
// returns the chosen path, "" when cancelled, or the dialog's error. Nothing is stored. Without a
// shell context (no window yet) fails with kUnavailable.
Result<std::string> PickBackupsFolder(const ShellContextAccessor& shell);

// The relaunch used after a database restore: starts the program anew (api::Relaunch) and asks
// the shell context current at that moment to quit. With no shell context the new process still
// starts; nothing is quit.
migration::RelaunchFn RelaunchThrough(ShellContextAccessor shell);

}  // namespace lh::api
