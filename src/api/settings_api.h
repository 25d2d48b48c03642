// SettingsAPI's own pieces on top of service::SettingsService: the result records the page reads,
// the two pickers and the desktop opener. The other methods are bound straight to the service in
// register_all.cpp.
#pragma once

#include <string>
#include <string_view>

#include "api/shell_context.h"
#include "common/error.h"
#include "common/json.h"
#include "service/settings_service.h"
#include "settings/settings.h"

namespace lh::api {

// GetInfo's result: the file's settings with every key, the default locations, the settings path
// and the storage the running application opened at start-up (which later saves do not change).
struct SettingsInfo {
  settings::Config config;
  std::string default_json_dir;
  std::string default_sqlite;
  std::string config_path;
  std::string current_data_dir;
  std::string current_storage;

  static constexpr std::string_view kTsName = "SettingsInfo";
  static constexpr std::string_view kTsFields =
      "{ config: { storageType: string; jsonDataDir: string; sqliteFile: string; "
      "attachmentsDir: string; backupsDir: string; atlassianEmail: string; "
      "atlassianJiraToken: string; atlassianConfluenceToken: string; slackToken: string; "
      "overviewFilters: { projectFilter: string; resourceType: string }; "
      "reminderPanelProject: string; dueWindows: { reminderDays: number; deadlineDays: number }; "
      "dataVersion: number }; defaultJsonDir: string; defaultSqlite: string; configPath: string; "
      "currentDataDir: string; currentStorage: string }";
};
OrderedJson ToJson(const SettingsInfo& info);

struct OverviewFiltersResult {
  settings::OverviewFilters value;
  static constexpr std::string_view kTsName = "OverviewFilters";
  static constexpr std::string_view kTsFields = "{ projectFilter: string; resourceType: string }";
};
OrderedJson ToJson(const OverviewFiltersResult& filters);

struct DueWindowsResult {
  settings::DueWindows value;
  static constexpr std::string_view kTsName = "DueWindows";
  static constexpr std::string_view kTsFields = "{ reminderDays: number; deadlineDays: number }";
};
OrderedJson ToJson(const DueWindowsResult& windows);

// Loads the settings (a load failure is the call's error) and fills the record.
Result<SettingsInfo> GetSettingsInfo(const service::SettingsService& service);

inline constexpr char kPickDataFolderTitle[] = "Select data directory";
inline constexpr char kPickSQLiteTitle[] = "Choose SQLite database location";
inline constexpr char kPickSQLiteDefaultName[] = "larkhaven.db";

// The open-directory dialog "Select data directory" (no default folder) and the save-file dialog
// for a database ("larkhaven.db", one "SQLite Database (*.db)" filter). The chosen path or ""
// when cancelled; nothing is stored or created. Without a window: kUnavailable.
Result<std::string> PickDataFolder(const ShellContextAccessor& shell);
DialogOptions SQLiteFileDialogOptions();
Result<std::string> PickSQLiteFile(const ShellContextAccessor& shell);

// Opens a folder in the desktop's file manager: starts `opener` (found on PATH) with one
// argument, the folder as a file:// URI, so that no path is ever read as an option. Only an
// absolute path naming an existing folder is accepted (else kInvalid naming the path). No shell;
// the child inherits no descriptor beyond 0-2 and is reaped by a detached waiter. Returns once
// the process started; only a failure to start it is reported ("xdg-open: %w").
Status RevealFolder(const std::string& path, const std::string& opener = "xdg-open");

// "file://" + the path with every byte other than unreserved characters and "/" percent-encoded.
std::string FileURI(const std::string& absolute_path);

}  // namespace lh::api
