// The settings file: storage choice and paths, preview credentials, view preferences and the
// data version. One JSON file, settings.json, in the user's configuration folder.
//
// There is no cache: every Load reads the file anew. Code that changes a setting goes through
// Update (load, change, save under one process-wide lock) so that two changes made at the same
// time in this process cannot lose each other.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/error.h"
#include "common/fs.h"

namespace lh::settings {

struct OverviewFilters {
  std::string project_filter;  // "projectFilter"
  std::string resource_type;   // "resourceType"
};

struct DueWindows {
  int64_t reminder_days = 0;  // "reminderDays"; 0 or less is read as 7
  int64_t deadline_days = 0;  // "deadlineDays"; 0 or less is read as 7
};

// The settings record. Members are listed in the order their keys are written.
struct Config {
  std::string storage_type;  // "json" or "sqlite"; only "sqlite" selects the database
  std::string json_data_dir;
  std::string sqlite_file;
  std::string attachments_dir;  // carried in the file, otherwise unused
  std::string backups_dir;
  std::string atlassian_email;
  std::string atlassian_jira_token;
  std::string atlassian_confluence_token;
  std::string slack_token;
  OverviewFilters overview_filters;
  std::string reminder_panel_project;
  DueWindows due_windows;
  int64_t data_version = 0;
};

// $XDG_CONFIG_HOME/larkhaven/settings.json, or <home>/.config/larkhaven/settings.json. An empty
// variable counts as unset; without HOME the path is relative to the working directory.
std::string ConfigPath();
// $XDG_DATA_HOME/larkhaven, or <home>/.local/share/larkhaven (same rules as ConfigPath).
std::string DefaultJSONDataDir();
// DefaultJSONDataDir()/data.db.
std::string DefaultSQLiteFile();

// Reads the settings file. A missing file gives Config{storage_type = "json"} and no error (and
// writes nothing). Other read failures return the file system's error unchanged; a settings.json
// that is not a regular file (a FIFO, a link to a device) or is larger than 1 MiB is refused
// without waiting for or reading it whole; malformed JSON
// or a value of the wrong type for its key returns a kParse error and leaves the file alone. An
// empty storage type reads as "json".
Result<Config> Load(Fs& fs = RealFs());

// Writes the settings file: creates its folder (0700, with parents), then writes the JSON (two
// space indent, every key, table order, no trailing newline) to settings.json.tmp (0600) and
// renames it over settings.json, so a failed write leaves the previous file whole. Returns the
// first error unchanged.
Status Save(const Config& config, Fs& fs = RealFs());

// Loads the file, applies `change` to the record and saves it, holding one process-wide mutex
// across the three steps (Save takes it too). A load or save error is returned and, for a load
// error, `change` is not called and nothing is written.
Status Update(const std::function<void(Config&)>& change, Fs& fs = RealFs());

// Fills the four defaulted fields that are empty, in order: storage type "json", the default data
// folder, the default database file, the default data folder + "-backups". Defaults come from the
// environment only, never from other fields. True when any was filled.
bool ApplyDefaults(Config& config);

// Whether due reminders also raise desktop notifications: the file's "desktopNotifications"
// key. The key lives beside the record's keys rather than in Config (Update keeps keys it does
// not know), so the record's own form stays as it is. A missing file or key, or a value that is
// not a boolean, means on; a file that cannot be read or parsed is the error.
Result<bool> DesktopNotifications(Fs& fs = RealFs());
// Sets the key under the same lock as Update, keeping every other key. A load error is returned
// and nothing is written.
Status SetDesktopNotifications(bool enabled, Fs& fs = RealFs());

// The day count when greater than 0, otherwise 7.
int64_t ReminderWindowOrDefault(const DueWindows& windows);
int64_t DeadlineWindowOrDefault(const DueWindows& windows);

// The file's JSON text (indented, every key in table order) and its lenient reading. FromJSON
// applies no defaults (an empty storage type stays empty).
std::string ToJSON(const Config& config);
Result<Config> FromJSON(std::string_view text);

}  // namespace lh::settings
