// The settings screen's rules: field-group reads and saves of the settings file, where the data
// live, the demo seed and the erase of all data.
//
// Saves: every save goes through settings::Update (load, change, save under the process-wide
// settings lock, written to a temporary file and renamed), so concurrent saves of different field
// groups never lose each other, and keys of the file that the record does not know are kept.
// Values are stored exactly as given (no trimming), apart from the data-location checks of
// SaveConfig. A load failure (unreadable or malformed file) is returned and nothing is written.
//
// Threads: all operations may be called from any thread. SeedDemo and PurgeAll on the SQLite back
// end hold the database's connection for their whole transaction.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "common/context.h"
#include "common/error.h"
#include "common/fs.h"
#include "common/time.h"
#include "settings/settings.h"
#include "storage/repositories.h"
#include "storage/sqlite/sqlite.h"

namespace lh::service {

// What the start-up really opened; fixed for the life of the process.
struct OpenedStore {
  std::string storage_type;  // "sqlite" or "json"
  // The SQLite file when storage_type is "sqlite", else the JSON data directory.
  std::string data_location;
  std::shared_ptr<storage::sqlite::Database> db = nullptr;  // SQLite only: atomic seed, purge
};

class SettingsService {
 public:
  SettingsService(storage::Stores stores, OpenedStore opened, const Clock& clock = SystemClock(),
                  Fs& fs = RealFs());

  const std::string& CurrentStorage() const { return opened_.storage_type; }
  const std::string& CurrentDataDir() const { return opened_.data_location; }

  // The settings file as it is now (defaults with storage type "json" when there is none).
  Result<settings::Config> LoadConfig() const;

  // Stores the three fields as given. Refused (kInvalid, nothing written) when the JSON data
  // directory exists and is not empty but holds nothing that looks like this program's data (no
  // "<project>/project.json", no "tasks" or "reminders" folder): restores, migrations and purges
  // clear that folder. Also refused: an existing SQLite file whose first 16 bytes are not the
  // SQLite header, and either path naming something of the wrong kind (a file as data directory,
  // a folder as database).
  Status SaveConfig(const std::string& storage_type, const std::string& json_data_dir,
                    const std::string& sqlite_file);
  Status SaveAtlassianConfig(const std::string& email, const std::string& jira_token,
                             const std::string& confluence_token);
  Status SaveSlackConfig(const std::string& token);

  Result<settings::OverviewFilters> GetOverviewFilters() const;
  Status SaveOverviewFilters(const std::string& project_filter, const std::string& resource_type);
  // Each window as stored when above 0, else 7.
  Result<settings::DueWindows> GetDueWindows() const;
  Status SaveDueWindows(int64_t reminder_days, int64_t deadline_days);
  Result<std::string> GetReminderPanelProject() const;
  Status SaveReminderPanelProject(const std::string& project_id);

  // Writes the demo data (SeedDemo in seeder.h) with "now" from the clock. SQLite: one
  // transaction, so a failure leaves nothing behind; when the demo project is already there the
  // call fails with "demo data already present" and writes nothing. JSON: the demo records are
  // written again over the earlier ones. One seed at a time in this process.
  Status SeedDemo(const Context& ctx);

  // Erases every task, then every project with what belongs to it. Activity entries, statuses,
  // task groups and the settings stay; reminders without a project stay. SQLite: both steps in
  // one transaction (cascades remove the projects' records and reminders). JSON: the reminders
  // whose project no longer exists are deleted too, and a project folder that could not be
  // removed fails the call ("purge: project %q could not be removed").
  Status PurgeAll(const Context& ctx);

 private:
  Status Save(const std::function<void(settings::Config&)>& change);

  storage::Stores stores_;
  OpenedStore opened_;
  const Clock& clock_;
  Fs& fs_;
  std::mutex seed_mu_;
};

}  // namespace lh::service
