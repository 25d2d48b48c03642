// Reminders: <root>/reminders/<id>.json, with or without a project. The reminder poller reads
// them every 30 seconds, so every reminder list is lenient: a damaged file is skipped rather
// than stopping due reminders from being shown.
#include <mutex>
#include <shared_mutex>

#include "common/uuid.h"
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
    return WriteJSON(*env_.fs, RecordPath(env_.dir, reminder.id), reminder);
  }

  lh::Status Delete(const Context&, const std::string& id) override {
    if (!SafeId(id)) return lh::FailNotFound();
    std::unique_lock lock(mu_);
    return RemoveRecordFile(*env_.fs, RecordPath(env_.dir, id));
  }

  // Removes the readable reminders of the project, ignoring removal failures; reminders without a
  // project are never removed.
  lh::Status DeleteByProject(const Context&, const std::string& project_id) override {
    std::unique_lock lock(mu_);
    LH_ASSIGN_OR_RETURN(std::vector<std::string> paths, ListRecordPathsIfAny(*env_.fs, env_.dir));
    for (const auto& path : paths) {
      auto reminder = ReadJSON<Reminder>(*env_.fs, path);
      if (reminder && reminder->project_id == project_id) (void)env_.fs->Remove(path);
    }
    return {};
  }

  lh::Status Dismiss(const Context&, const std::string& id) override {
    return Modify(id, [](Reminder& r) { r.dismissed = true; });
  }

  lh::Result<Reminder> GetByID(const Context&, const std::string& id) override {
    if (!SafeId(id)) return lh::FailNotFound();
    std::shared_lock lock(mu_);
    return ReadJSON<Reminder>(*env_.fs, RecordPath(env_.dir, id));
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
    return ListFolder<Reminder>(*env_.fs, env_.dir, true, Damaged::kSkip, std::forward<Keep>(keep));
  }

  template <typename Change>
  lh::Status Modify(const std::string& id, Change&& change) {
    if (!SafeId(id)) return lh::FailNotFound();
    std::unique_lock lock(mu_);
    const std::string path = RecordPath(env_.dir, id);
    LH_ASSIGN_OR_RETURN(Reminder reminder, ReadJSON<Reminder>(*env_.fs, path));
    change(reminder);
    return WriteJSON(*env_.fs, path, reminder);
  }

  Env env_;
  std::shared_mutex mu_;
};

}  // namespace

lh::Result<std::shared_ptr<ReminderRepository>> NewReminderRepo(Env env) {
  LH_RETURN_IF_ERROR(env.fs->MkdirAll(env.dir, kDirMode));
  return std::make_shared<ReminderRepo>(std::move(env));
}

}  // namespace lh::storage::jsonstore
