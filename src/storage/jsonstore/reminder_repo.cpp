// Reminders: <root>/reminders/<id>.json, with or without a project. The reminder poller reads
// them every 30 seconds, so every reminder list is lenient: a damaged file is skipped rather
// than stopping due reminders from being shown. Parsed reminders are kept in a RecordCache, so a
// tick over unchanged files costs a folder scan and one stat per file.
#include <mutex>
#include <shared_mutex>

#include "common/uuid.h"
#include "storage/jsonstore/record_cache.h"
#include "storage/jsonstore/repos.h"

namespace lh::storage::jsonstore {

namespace {

class ReminderRepo final : public ReminderRepository {
 public:
  explicit ReminderRepo(Env env) : env_(std::move(env)) {}

  // Stores the reminder as passed, the dismissed flag included.
  lh::Status Create(const Context&, Reminder& reminder) override {
    if (reminder.id.empty()) reminder.id = lh::NewUUID();
    reminder.created_at = env_.clock->Now();
    if (!SafeId(reminder.id)) return lh::Fail(UnsafeIdError("reminder id", reminder.id));
    std::unique_lock lock(mu_);
    return WriteCached(cache_, *env_.fs, env_.dir, FileOf(reminder.id), reminder);
  }

  lh::Status Delete(const Context&, const std::string& id) override {
    if (!SafeId(id)) return lh::FailNotFound();
    std::unique_lock lock(mu_);
    cache_.Forget(env_.dir, FileOf(id));
    return RemoveRecordFile(*env_.fs, RecordPath(env_.dir, id));
  }

  // Removes the readable reminders of the project, ignoring removal failures; reminders without a
  // project are never removed.
  lh::Status DeleteByProject(const Context&, const std::string& project_id) override {
    std::unique_lock lock(mu_);
    LH_ASSIGN_OR_RETURN(std::vector<DirEntry> entries, ListStampedIfAny(cache_, *env_.fs, env_.dir));
    std::vector<std::string> doomed;
    LH_RETURN_IF_ERROR(VisitListed(cache_, *env_.fs, env_.dir, entries, Damaged::kSkip,
                                   [&](std::string_view file, const CachedRecord<Reminder>& r) {
                                     if (r.head.project_id == project_id) doomed.emplace_back(file);
                                   }));
    for (const auto& file : doomed) {
      cache_.Forget(env_.dir, file);
      (void)env_.fs->Remove(PathIn(env_.dir, file));
    }
    return {};
  }

  lh::Status Dismiss(const Context&, const std::string& id) override {
    return Modify(id, [](Reminder& r) { r.dismissed = true; });
  }

  lh::Result<Reminder> GetByID(const Context&, const std::string& id) override {
    if (!SafeId(id)) return lh::FailNotFound();
    std::shared_lock lock(mu_);
    return ReadCached(cache_, *env_.fs, env_.dir, FileOf(id));
  }

  lh::Result<std::vector<Reminder>> ListAll(const Context&) override { return Scan(kKeepAll); }

  lh::Result<std::vector<Reminder>> ListAllByProject(const Context&,
                                                     const std::string& project_id) override {
    return Scan([&](const Reminder& r) { return r.project_id == project_id; });
  }

  lh::Result<std::vector<Reminder>> ListAllUndismissed(const Context&) override {
    return Scan([](const Reminder& r) { return !r.dismissed; });
  }

  // The project's pending reminders: undismissed and due.
  lh::Result<std::vector<Reminder>> ListByProject(const Context&,
                                                  const std::string& project_id) override {
    const lh::Time now = env_.clock->Now();
    return Scan([&](const Reminder& r) {
      return r.project_id == project_id && !r.dismissed && r.trigger_at <= now;
    });
  }

  // Undismissed reminders whose trigger instant is not after now (equal counts as due, whatever
  // the zone offsets).
  lh::Result<std::vector<Reminder>> ListPending(const Context&) override {
    const lh::Time now = env_.clock->Now();
    return Scan([&](const Reminder& r) { return !r.dismissed && r.trigger_at <= now; });
  }

  lh::Status Purge(const Context&) override {
    std::unique_lock lock(mu_);
    cache_.Clear();
    return PurgeDir(*env_.fs, env_.dir);
  }

  lh::Status Undismiss(const Context&, const std::string& id) override {
    return Modify(id, [](Reminder& r) { r.dismissed = false; });
  }

  // The dismissed flag and creation time stay as stored.
  lh::Status Update(const Context&, const std::string& id, const std::string& message,
                    const lh::Time& trigger_at) override {
    return Modify(id, [&](Reminder& r) {
      r.message = message;
      r.trigger_at = trigger_at;
    });
  }

 private:
  // The shared scan of every list: a missing folder is an empty list, damaged files are skipped.
  template <typename Keep>
  lh::Result<std::vector<Reminder>> Scan(Keep&& keep) {
    std::shared_lock lock(mu_);
    return ListFolderCached(cache_, *env_.fs, env_.dir, true, Damaged::kSkip, Copy::kFull,
                            std::forward<Keep>(keep));
  }

  template <typename Change>
  lh::Status Modify(const std::string& id, Change&& change) {
    if (!SafeId(id)) return lh::FailNotFound();
    std::unique_lock lock(mu_);
    const std::string file = FileOf(id);
    LH_ASSIGN_OR_RETURN(Reminder reminder, ReadCached(cache_, *env_.fs, env_.dir, file));
    change(reminder);
    return WriteCached(cache_, *env_.fs, env_.dir, file, reminder);
  }

  Env env_;
  std::shared_mutex mu_;
  RecordCache<Reminder> cache_{/*watch_folders=*/true};
};

}  // namespace

lh::Result<std::shared_ptr<ReminderRepository>> NewReminderRepo(Env env) {
  LH_RETURN_IF_ERROR(env.fs->MkdirAll(env.dir, kDirMode));
  return std::make_shared<ReminderRepo>(std::move(env));
}

}  // namespace lh::storage::jsonstore
