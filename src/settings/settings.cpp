#include "settings/settings.h"

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "common/json.h"
#include "common/json_fields.h"

namespace lh::settings {
namespace {

constexpr mode_t kDirMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr int64_t kDefaultWindowDays = 7;
// Far above any real settings file; a larger one (or a link to a device) is unreadable.
constexpr size_t kMaxSettingsBytes = size_t{1} << 20;

// One lock for every load-change-save of the file in this process.
std::mutex& FileMutex() {
  static std::mutex mu;
  return mu;
}

// An environment variable; unset and empty are the same.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// `xdg_var`/<rest> when the variable is set, else <home>/<home_rest>/<rest>. An unknown home
// leaves the path relative to the working directory.
std::string UnderBase(const char* xdg_var, std::string_view home_rest, std::string_view rest) {
  std::string base = Env(xdg_var);
  if (!base.empty()) return fs::Join({base, rest});
  std::string home = Env("HOME");
  if (home.empty()) return fs::Join({home_rest, rest});
  return fs::Join({home, home_rest, rest});
}

Status SaveLocked(const Config& config, Fs& fs) {
  const std::string path = ConfigPath();
  LH_RETURN_IF_ERROR(fs.MkdirAll(fs::Dir(path), kDirMode));
  return fs.WriteFileAtomic(path, ToJSON(config), kFileMode);
}

Result<Config> LoadUnlocked(Fs& fs) {
  auto bytes = fs.ReadRegularFile(ConfigPath(), kMaxSettingsBytes);
  if (!bytes) {
    if (IsNotExist(bytes.error())) {
      Config config;
      config.storage_type = "json";
      return config;
    }
    return std::unexpected(bytes.error());
  }
  LH_ASSIGN_OR_RETURN(Config config, FromJSON(*bytes));
  if (config.storage_type.empty()) config.storage_type = "json";
  return config;
}

}  // namespace

std::string ConfigPath() {
  return UnderBase("XDG_CONFIG_HOME", ".config", "larkhaven/settings.json");
}

std::string DefaultJSONDataDir() { return UnderBase("XDG_DATA_HOME", ".local/share", "larkhaven"); }

std::string DefaultSQLiteFile() { return fs::Join({DefaultJSONDataDir(), "data.db"}); }

Result<Config> Load(Fs& fs) { return LoadUnlocked(fs); }

// Top-level keys of the stored file that the record does not know (written by a newer or an
// older program), so that a rewrite keeps them. Read after a successful load, under the lock.
namespace {
OrderedJson UnknownKeys(Fs& fs) {
  OrderedJson extra = OrderedJson::object();
  auto bytes = fs.ReadFile(ConfigPath());
  if (!bytes) return extra;
  auto stored = json::parse_ordered(*bytes);
  if (!stored || !stored->is_object()) return extra;
  auto known = json::parse_ordered(ToJSON(Config{}));
  if (!known) return extra;
  for (auto& [key, value] : stored->items()) {
    if (!known->contains(key)) extra[key] = value;
  }
  return extra;
}

// Writes the record followed by the keys it does not know, under the lock.
Status SaveWithExtra(const Config& config, const OrderedJson& extra, Fs& fs) {
  if (extra.empty()) return SaveLocked(config, fs);
  auto out = json::parse_ordered(ToJSON(config));
  if (!out) return std::unexpected(out.error());
  for (auto& [key, value] : extra.items()) (*out)[key] = value;
  const std::string path = ConfigPath();
  LH_RETURN_IF_ERROR(fs.MkdirAll(fs::Dir(path), kDirMode));
  return fs.WriteFileAtomic(path, json::write(*out, json::Style::kIndented), kFileMode);
}
}  // namespace

// Keeps the keys the record does not know (the notification switch among them): the start-up fill
// of missing defaults must not drop a choice the user made.
Status Save(const Config& config, Fs& fs) {
  std::lock_guard<std::mutex> lock(FileMutex());
  return SaveWithExtra(config, UnknownKeys(fs), fs);
}

Status Update(const std::function<void(Config&)>& change, Fs& fs) {
  std::lock_guard<std::mutex> lock(FileMutex());
  LH_ASSIGN_OR_RETURN(Config config, LoadUnlocked(fs));
  OrderedJson extra = UnknownKeys(fs);
  change(config);
  return SaveWithExtra(config, extra, fs);
}

namespace {
constexpr char kDesktopNotificationsKey[] = "desktopNotifications";
}  // namespace

Result<bool> DesktopNotifications(Fs& fs) {
  auto bytes = fs.ReadRegularFile(ConfigPath(), kMaxSettingsBytes);
  if (!bytes) {
    if (IsNotExist(bytes.error())) return true;
    return std::unexpected(bytes.error());
  }
  LH_ASSIGN_OR_RETURN(OrderedJson stored, json::parse_ordered(*bytes));
  if (!stored.is_object()) return Fail(ErrorCode::kParse, "settings: not a JSON object");
  auto it = stored.find(kDesktopNotificationsKey);
  if (it == stored.end() || !it->is_boolean()) return true;
  return it->get<bool>();
}

Status SetDesktopNotifications(bool enabled, Fs& fs) {
  std::lock_guard<std::mutex> lock(FileMutex());
  LH_ASSIGN_OR_RETURN(Config config, LoadUnlocked(fs));
  OrderedJson extra = UnknownKeys(fs);
  extra[kDesktopNotificationsKey] = enabled;
  return SaveWithExtra(config, extra, fs);
}

bool ApplyDefaults(Config& config) {
  bool filled = false;
  auto fill = [&filled](std::string& field, const std::string& value) {
    if (!field.empty()) return;
    field = value;
    filled = true;
  };
  fill(config.storage_type, "json");
  fill(config.json_data_dir, DefaultJSONDataDir());
  fill(config.sqlite_file, DefaultSQLiteFile());
  // Beside the data folder, not inside it.
  fill(config.backups_dir, DefaultJSONDataDir() + "-backups");
  return filled;
}

int64_t ReminderWindowOrDefault(const DueWindows& windows) {
  return windows.reminder_days > 0 ? windows.reminder_days : kDefaultWindowDays;
}

int64_t DeadlineWindowOrDefault(const DueWindows& windows) {
  return windows.deadline_days > 0 ? windows.deadline_days : kDefaultWindowDays;
}

std::string ToJSON(const Config& c) {
  OrderedJson out = OrderedJson::object();
  out["storageType"] = c.storage_type;
  out["jsonDataDir"] = c.json_data_dir;
  out["sqliteFile"] = c.sqlite_file;
  out["attachmentsDir"] = c.attachments_dir;
  out["backupsDir"] = c.backups_dir;
  out["atlassianEmail"] = c.atlassian_email;
  out["atlassianJiraToken"] = c.atlassian_jira_token;
  out["atlassianConfluenceToken"] = c.atlassian_confluence_token;
  out["slackToken"] = c.slack_token;
  OrderedJson filters = OrderedJson::object();
  filters["projectFilter"] = c.overview_filters.project_filter;
  filters["resourceType"] = c.overview_filters.resource_type;
  out["overviewFilters"] = std::move(filters);
  out["reminderPanelProject"] = c.reminder_panel_project;
  OrderedJson windows = OrderedJson::object();
  windows["reminderDays"] = c.due_windows.reminder_days;
  windows["deadlineDays"] = c.due_windows.deadline_days;
  out["dueWindows"] = std::move(windows);
  out["dataVersion"] = c.data_version;
  return json::write(out, json::Style::kIndented);
}

Result<Config> FromJSON(std::string_view text) {
  using Reader = json::FieldReader<OrderedJson>;
  auto parsed = json::parse_ordered(text);
  if (!parsed) {
    // The parser quotes the text it stopped at ("; last read: '...'"); in this file that text may
    // be a token, and the error is logged at start-up, so keep only the position and the reason.
    std::string message = parsed.error().message();
    if (auto at = message.find("; last read: "); at != std::string::npos) message.resize(at);
    return Fail(parsed.error().code(), std::move(message));
  }
  OrderedJson root = std::move(*parsed);
  LH_RETURN_IF_ERROR(Reader::Check(root, ""));
  Config c;
  Reader f(root);
  LH_RETURN_IF_ERROR(f.Text("storageType", &c.storage_type));
  LH_RETURN_IF_ERROR(f.Text("jsonDataDir", &c.json_data_dir));
  LH_RETURN_IF_ERROR(f.Text("sqliteFile", &c.sqlite_file));
  LH_RETURN_IF_ERROR(f.Text("attachmentsDir", &c.attachments_dir));
  LH_RETURN_IF_ERROR(f.Text("backupsDir", &c.backups_dir));
  LH_RETURN_IF_ERROR(f.Text("atlassianEmail", &c.atlassian_email));
  LH_RETURN_IF_ERROR(f.Text("atlassianJiraToken", &c.atlassian_jira_token));
  LH_RETURN_IF_ERROR(f.Text("atlassianConfluenceToken", &c.atlassian_confluence_token));
  LH_RETURN_IF_ERROR(f.Text("slackToken", &c.slack_token));
  if (const OrderedJson* filters = f.Find("overviewFilters")) {
    LH_RETURN_IF_ERROR(Reader::Check(*filters, "overviewFilters"));
    Reader g(*filters, "overviewFilters.");
    LH_RETURN_IF_ERROR(g.Text("projectFilter", &c.overview_filters.project_filter));
    LH_RETURN_IF_ERROR(g.Text("resourceType", &c.overview_filters.resource_type));
  }
  LH_RETURN_IF_ERROR(f.Text("reminderPanelProject", &c.reminder_panel_project));
  if (const OrderedJson* windows = f.Find("dueWindows")) {
    LH_RETURN_IF_ERROR(Reader::Check(*windows, "dueWindows"));
    Reader g(*windows, "dueWindows.");
    LH_RETURN_IF_ERROR(g.Int("reminderDays", &c.due_windows.reminder_days));
    LH_RETURN_IF_ERROR(g.Int("deadlineDays", &c.due_windows.deadline_days));
  }
  LH_RETURN_IF_ERROR(f.Int("dataVersion", &c.data_version));
  return c;
}

}  // namespace lh::settings
