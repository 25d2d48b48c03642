/*
 * Gives the settings screen its JSON records, its two path pickers and a way to show a folder on
 * the desktop. GetSettingsInfo joins the freshly loaded settings with default locations and the
 * service's current storage, and ToJson turns that record into what the page reads. The pickers
 * obtain the window through the accessor at each call and return the dialog's answer. RevealFolder
 * checks the path, encodes it with FileURI and hands it to a separate process.
 */
#include "api/settings_api.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

extern char** environ;

namespace lh::api {

OrderedJson ToJson(const SettingsInfo& info) {
  OrderedJson out = OrderedJson::object();
  // The config is written out by the settings serialiser and parsed back, so its keys are not
  // repeated here. If that text does not parse, the page gets an empty config object instead of an
  // error.
  auto config = json::parse_ordered(settings::ToJSON(info.config));
  out["config"] = config ? std::move(*config) : OrderedJson::object();
  out["defaultJsonDir"] = info.default_json_dir;
  out["defaultSqlite"] = info.default_sqlite;
  out["configPath"] = info.config_path;
  out["currentDataDir"] = info.current_data_dir;
  out["currentStorage"] = info.current_storage;
  return out;
}

OrderedJson ToJson(const OverviewFiltersResult& filters) {
  OrderedJson out = OrderedJson::object();
  out["projectFilter"] = filters.value.project_filter;
  out["resourceType"] = filters.value.resource_type;
  return out;
}

OrderedJson ToJson(const DueWindowsResult& windows) {
  OrderedJson out = OrderedJson::object();
  out["reminderDays"] = windows.value.reminder_days;
  out["deadlineDays"] = windows.value.deadline_days;
  return out;
}

Result<SettingsInfo> GetSettingsInfo(const service::SettingsService& service) {
  LH_ASSIGN_OR_RETURN(settings::Config config, service.LoadConfig());
  return SettingsInfo{
      .config = std::move(config),
      .default_json_dir = settings::DefaultJSONDataDir(),
      .default_sqlite = settings::DefaultSQLiteFile(),
      .config_path = settings::ConfigPath(),
      .current_data_dir = service.CurrentDataDir(),
      .current_storage = service.CurrentStorage(),
  };
}

Result<std::string> PickDataFolder(const ShellContextAccessor& shell) {
  // Either the accessor itself or the context it returns may be empty; both end in the
  // kUnavailable error. The local shared_ptr keeps the context alive while the dialog call runs.
  std::shared_ptr<ShellContext> ctx = shell ? shell() : nullptr;
  if (ctx == nullptr) return Fail(ErrorCode::kUnavailable, "no window to show the folder dialog");
  DialogOptions options;
  options.title = kPickDataFolderTitle;
  return ctx->OpenDirectoryDialog(options);
}

DialogOptions SQLiteFileDialogOptions() {
  DialogOptions options;
  options.title = kPickSQLiteTitle;
  options.default_filename = kPickSQLiteDefaultName;
  options.filters.push_back(
      FileFilter{.display_name = "SQLite Database (*.db)", .patterns = {"*.db", "*.sqlite"}});
  return options;
}

Result<std::string> PickSQLiteFile(const ShellContextAccessor& shell) {
  std::shared_ptr<ShellContext> ctx = shell ? shell() : nullptr;
  if (ctx == nullptr) return Fail(ErrorCode::kUnavailable, "no window to show the file dialog");
  return ctx->SaveFileDialog(SQLiteFileDialogOptions());
}

std::string FileURI(const std::string& absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : absolute_path) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

Status RevealFolder(const std::string& path, const std::string& opener) {
  struct stat st {};
  // The empty test must come first because front() needs a character. stat follows symbolic links,
  // so a link to a folder passes.
  if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return Fail(ErrorCode::kInvalid, "not an existing folder: \"" + path + "\"");
  }
  std::string uri = FileURI(path);
  std::vector<char*> argv = {const_cast<char*>(opener.c_str()), uri.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors without close-on-exec (a library's, a test's) must not leak into the opener.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, opener.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Fail(ErrorCode::kIo, opener + ": " + std::strerror(rc));
  // Not waited for by the caller, but reaped so that finished openers leave no zombies.
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt waitpid before the child ends; only then is the wait repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return Ok();
}

}  // namespace lh::api
