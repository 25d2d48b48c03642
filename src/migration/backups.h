// The operations behind the settings screen's backup list: one call per bound method.
//
//   BackupAPI.Create()              -> Backups::Create
//   BackupAPI.List()                -> Backups::List (then BackupInfoListToJson)
//   BackupAPI.Rename(name, newName) -> Backups::Rename
//   BackupAPI.Delete(name)          -> Backups::Delete
//   BackupAPI.Restore(name)         -> Backups::Restore
//   BackupAPI.SaveBackupsDir(dir)   -> Backups::SaveBackupsDir
//   BackupAPI.PickBackupsFolder()   -> the shell's folder dialog alone; nothing here
//
// The backups folder is read from the shared settings on every call, so a saved folder takes
// effect at once. Calls may run on several threads; each works on files only, and the shared
// settings have their own lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/fs.h"
#include "common/json.h"
#include "migration/migration.h"
#include "migration/shared_settings.h"

namespace lh::migration {

// One row of the list sent to the page.
struct BackupInfo {
  std::string filename;
  int64_t size = 0;
  std::string created_at;  // the manifest's createdAt as stored, else the file's mtime in UTC
};
// [{"filename", "size", "createdAt"}, ...]; an empty list is [], never null.
Json BackupInfoListToJson(const std::vector<BackupInfo>& list);

// Starts the program anew after a database restore (api::Relaunch in the application).
using RelaunchFn = std::function<Status()>;

class Backups {
 public:
  // mctx describes the open store (ContextForOpenStore); its backups folder is replaced by the
  // settings' on each call.
  Backups(std::shared_ptr<SharedSettings> settings, Context mctx, RelaunchFn relaunch,
          Fs& fs = RealFs());

  // Backs up into the backups folder with a manifest of the current data version and returns
  // the archive's file name.
  Result<std::string> Create();

  // The backups folder's "*.zip" files (regular files, extension compared with its case), newest
  // first by the instant of createdAt (texts that are not RFC 3339 last). A missing folder gives
  // an empty list; another listing failure (such as a file in the folder's place) is returned.
  Result<std::vector<BackupInfo>> List();

  // Renames a listed archive; ".zip" is appended to a new name without it. An existing target
  // is refused ("backup %q already exists"). Names: "invalid backup filename: %q".
  Status Rename(const std::string& name, const std::string& new_name);

  // Removes a listed archive. A missing file gives the file system's error.
  Status Delete(const std::string& name);

  // Restores a listed archive into the open store (see Restore in backup.h), then stores the
  // manifest's data version in the settings ("restore succeeded but failed to persist
  // dataVersion: %w"). JSON: returns false, the data is live at once. SQLite: calls the relaunch
  // function and returns true, or its error.
  Result<bool> Restore(const std::string& name);

  // Sets the settings' backupsDir to folder as given (empty accepted) and saves it.
  Status SaveBackupsDir(const std::string& folder);

 private:
  // The archive's path when name is one List would show; "invalid backup filename: %q" when it
  // is not a bare .zip name, or the file system's error when it cannot be examined.
  Result<std::string> Resolve(const std::string& name);
  Context CurrentContext() const;

  std::shared_ptr<SharedSettings> settings_;
  Context mctx_;
  RelaunchFn relaunch_;
  Fs& fs_;
};

// Whether name is a bare file name: not empty, not "." or "..", no "/" and no NUL.
bool IsBareName(std::string_view name);

}  // namespace lh::migration
