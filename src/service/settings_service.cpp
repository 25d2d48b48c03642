/*
 * Serves the settings screen: it reads and saves groups of fields in the settings file, and seeds
 * or erases the data of the store opened at start-up. Each save hands a small change function to
 * Save, and each read loads the file afresh, so this object caches no settings. The two data
 * operations use stores_ and opened_, not the location in the settings file, so saving a new
 * location does not redirect them. Both branch on opened_.db: with a database the work is one
 * transaction, without one it runs step by step and a failure can leave part of it done.
 */
#include "service/settings_service.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <utility>

#include "service/seeder.h"

namespace lh::service {

namespace {

constexpr char kSQLiteHeader[] = "SQLite format 3";  // 15 characters and the NUL: 16 bytes

// True when the folder holds something this program writes into a JSON data directory.
bool LooksLikeDataDir(Fs& fs, const std::string& dir, const std::vector<DirEntry>& entries) {
  for (const DirEntry& e : entries) {
    if (!e.is_dir) continue;
    // The folder's name is enough, its content is not looked at; a plain file called "tasks" was
    // already skipped above.
    if (e.name == "tasks" || e.name == "reminders") return true;
    // One project folder is enough to accept the directory, whatever else lies beside it.
    if (fs.Exists(fs::Join({dir, e.name, "project.json"}))) return true;
  }
  return false;
}

// Restores, migrations and purges clear the data directory, so it must never be a folder of the
// user's own files (a home folder picked by mistake).
Status CheckJSONDataDir(Fs& fs, const std::string& dir) {
  // An empty path or one that does not exist yet passes, because there is nothing there that a
  // later clearing could destroy.
  if (dir.empty() || !fs.Exists(dir)) return Ok();
  if (!fs.IsDir(dir)) {
    return Fail(ErrorCode::kInvalid, "data directory " + dir + " is not a folder");
  }
  LH_ASSIGN_OR_RETURN(auto entries, fs.ListDir(dir));
  if (entries.empty() || LooksLikeDataDir(fs, dir, entries)) return Ok();
  return Fail(ErrorCode::kInvalid, "data directory " + dir +
                                       " is not empty and holds no Larkhaven data; choose an "
                                       "empty folder or an existing data folder");
}

// An existing database file must really be one: it is replaced on restore.
Status CheckSQLiteFile(Fs& fs, const std::string& path) {
  if (path.empty() || !fs.Exists(path)) return Ok();
  if (fs.IsDir(path)) {
    return Fail(ErrorCode::kInvalid, "database file " + path + " is a folder");
  }
  // O_NONBLOCK keeps the open from hanging when the path names a FIFO without a writer; O_CLOEXEC
  // keeps the descriptor out of programs started meanwhile.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(OsError("open", path, errno));
  char head[16] = {};
  ssize_t got = 0;
  // One read may deliver fewer bytes than asked for, so the loop continues at the offset reached:
  // after 10 bytes it asks for the other 6. An interrupted read is tried again, and end of file
  // ends the loop.
  while (got < 16) {
    ssize_t n = ::read(fd, head + got, 16 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  ::close(fd);
  // An empty file is what SQLite itself turns into a database.
  if (got == 0) return Ok();
  // The length is tested first, so a 7-byte file is refused without comparing the zero bytes that
  // pad the buffer. The comparison includes the header's closing NUL.
  if (got < 16 || std::memcmp(head, kSQLiteHeader, 16) != 0) {
    return Fail(ErrorCode::kInvalid,
                "file " + path + " exists and is not an SQLite database; choose another file");
  }
  return Ok();
}

}  // namespace

SettingsService::SettingsService(storage::Stores stores, OpenedStore opened, const Clock& clock,
                                 Fs& fs)
    : stores_(std::move(stores)), opened_(std::move(opened)), clock_(clock), fs_(fs) {}

Result<settings::Config> SettingsService::LoadConfig() const { return settings::Load(fs_); }

Status SettingsService::Save(const std::function<void(settings::Config&)>& change) {
  return settings::Update(change, fs_);
}

Status SettingsService::SaveConfig(const std::string& storage_type,
                                   const std::string& json_data_dir,
                                   const std::string& sqlite_file) {
  // Both paths are checked whatever storage_type says, so an unusable database path also refuses a
  // save that selects "json".
  LH_RETURN_IF_ERROR(CheckJSONDataDir(fs_, json_data_dir));
  LH_RETURN_IF_ERROR(CheckSQLiteFile(fs_, sqlite_file));
  return Save([&](settings::Config& c) {
    c.storage_type = storage_type;
    c.json_data_dir = json_data_dir;
    c.sqlite_file = sqlite_file;
  });
}

Status SettingsService::SaveAtlassianConfig(const std::string& email, const std::string& jira_token,
                                            const std::string& confluence_token) {
  // The three values are replaced together; an empty argument overwrites the stored value instead
  // of keeping it.
  return Save([&](settings::Config& c) {
    c.atlassian_email = email;
    c.atlassian_jira_token = jira_token;
    c.atlassian_confluence_token = confluence_token;
  });
}

Status SettingsService::SaveSlackConfig(const std::string& token) {
  return Save([&](settings::Config& c) { c.slack_token = token; });
}

Result<settings::OverviewFilters> SettingsService::GetOverviewFilters() const {
  LH_ASSIGN_OR_RETURN(settings::Config c, LoadConfig());
  return c.overview_filters;
}

Status SettingsService::SaveOverviewFilters(const std::string& project_filter,
                                            const std::string& resource_type) {
  return Save([&](settings::Config& c) {
    c.overview_filters.project_filter = project_filter;
    c.overview_filters.resource_type = resource_type;
  });
}

Result<settings::DueWindows> SettingsService::GetDueWindows() const {
  LH_ASSIGN_OR_RETURN(settings::Config c, LoadConfig());
  // The fallback is applied to the returned copy only: a stored pair of 0 and 14 reads as 7 and
  // 14, while the file keeps its 0.
  return settings::DueWindows{
      .reminder_days = settings::ReminderWindowOrDefault(c.due_windows),
      .deadline_days = settings::DeadlineWindowOrDefault(c.due_windows),
  };
}

Status SettingsService::SaveDueWindows(int64_t reminder_days, int64_t deadline_days) {
  // No range check here; values of 0 or below are stored and replaced by the default on reading.
  return Save([&](settings::Config& c) {
    c.due_windows.reminder_days = reminder_days;
    c.due_windows.deadline_days = deadline_days;
  });
}

Result<std::string> SettingsService::GetReminderPanelProject() const {
  LH_ASSIGN_OR_RETURN(settings::Config c, LoadConfig());
  return c.reminder_panel_project;
}

Status SettingsService::SaveReminderPanelProject(const std::string& project_id) {
  return Save([&](settings::Config& c) { c.reminder_panel_project = project_id; });
}

Status SettingsService::SeedDemo(const Context& ctx) {
  // Held for the whole seed, because the seeding function does no locking itself. With SQLite, a
  // second caller waits here and then finds the project of the first.
  std::lock_guard<std::mutex> lock(seed_mu_);
  const Time now = clock_.Now();
  // No presence check on this path: the fixed ids make a repeated seed overwrite its own records,
  // which also completes a seed that failed halfway.
  if (opened_.db == nullptr) return service::SeedDemo(ctx, stores_, now);
  return opened_.db->Transaction(ctx, [&]() -> Status {
    // Looked up inside the transaction, so the check and the writes form one unit. Only the first
    // project is tested, as it is the first record written.
    auto existing = stores_.Projects->GetByID(ctx, std::string(kDemoDevProjectId));
    if (existing) return Fail(ErrorCode::kInvalid, "demo data already present");
    // Only a not-found error clears the way; after another error it is unknown whether the demo
    // exists, so nothing is written.
    if (!is_not_found(existing.error())) return std::unexpected(existing.error());
    return service::SeedDemo(ctx, stores_, now);
  });
}

Status SettingsService::PurgeAll(const Context& ctx) {
  if (opened_.db != nullptr) {
    return opened_.db->Transaction(ctx, [&] { return stores_.PurgeAll(ctx); });
  }
  // Must be read before the purge: afterwards the ids needed to look for leftover folders are
  // gone.
  LH_ASSIGN_OR_RETURN(auto before, stores_.Projects->List(ctx));
  LH_RETURN_IF_ERROR(stores_.PurgeAll(ctx));
  // The JSON purge skips folders it cannot remove (and may have removed project.json from one
  // of them already), so look for the folders themselves.
  std::set<std::string> remaining;
  std::string first_left;
  for (const auto& p : before) {
    // The id becomes part of a path, so one that is not a safe single component is never joined.
    // Such a project counts as removed below, and its reminders go too.
    if (opened_.data_location.empty() || !fs::IsSafeComponent(p.id)) continue;
    if (fs_.Exists(fs::Join({opened_.data_location, p.id}))) {
      remaining.insert(p.id);
      if (first_left.empty()) first_left = p.id;
    }
  }
  // Reminders of erased projects would otherwise keep firing; SQLite's cascades do the same.
  LH_ASSIGN_OR_RETURN(auto reminders, stores_.Reminders->ListAll(ctx));
  // A set, so each project is deleted once however many reminders it has. With reminders for A, A
  // and B, and B's folder still there, only A is collected.
  std::set<std::string> orphaned;
  for (const auto& r : reminders) {
    if (r.project_id && !r.project_id->empty() && !remaining.contains(*r.project_id)) {
      orphaned.insert(*r.project_id);
    }
  }
  for (const auto& project_id : orphaned) {
    LH_RETURN_IF_ERROR(stores_.Reminders->DeleteByProject(ctx, project_id));
  }
  // Reported last, so that a stuck folder does not prevent the reminder clean-up. Only the first
  // one in list order is named; if A and B both stay, the message says A.
  if (!first_left.empty()) {
    return Fail(ErrorCode::kIo, "purge: project \"" + first_left + "\" could not be removed");
  }
  return Ok();
}

}  // namespace lh::service
