// Tasks and reminders: records that live beside the projects. Columns, list rows and what Update
// writes come from the field tables (domain/record_fields.h).
#include <utility>

#include "storage/sqlite/record_sql.h"

namespace lh::storage::sqlite::internal {
namespace {

// --- Tasks ---

class TaskRepo final : public TaskRepository {
 public:
  TaskRepo(DB db, const Clock& clock) : table_(std::move(db)), clock_(clock) {}

  lh::Status Create(const Context& ctx, Task& t) override {
    AssignID(t.id);
    t.created_at = t.updated_at = clock_.Now();
    return table_.Insert(ctx, t);
  }
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    return table_.Delete(ctx, id);
  }
  Result<Task> GetByID(const Context& ctx, const std::string& id) override {
    return table_.GetByID(ctx, id);
  }
  // List rows leave out attributes and nodes.
  Result<std::vector<Task>> ListAll(const Context& ctx) override {
    return table_.List(ctx, "ORDER BY created_at ASC");
  }
  Result<std::vector<Task>> ListByProject(const Context& ctx,
                                          const std::string& project_id) override {
    // EXISTS keeps a task whose list names the project twice to one row.
    return table_.List(ctx,
                       "WHERE EXISTS (SELECT 1 FROM json_each(tasks.project_ids) AS p "
                       "WHERE p.value = ?) ORDER BY created_at ASC",
                       std::string_view(project_id));
  }
  lh::Status Purge(const Context& ctx) override { return table_.Purge(ctx); }
  // node_id, context_id and context_type keep their values from Create (kSqlKept).
  lh::Status Update(const Context& ctx, Task& t) override {
    t.updated_at = clock_.Now();
    return table_.Update(ctx, t);
  }

 private:
  TableOps<Task> table_;
  const Clock& clock_;
};

// --- Reminders ---

class ReminderRepo final : public ReminderRepository {
 public:
  ReminderRepo(DB db, const Clock& clock) : table_(std::move(db)), clock_(clock) {}

  // Always stored as not dismissed, whatever the record says (the record itself is left so).
  lh::Status Create(const Context& ctx, Reminder& r) override {
    AssignID(r.id);
    r.created_at = clock_.Now();
    Reminder row = r;
    row.dismissed = false;
    return table_.Insert(ctx, row);
  }
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    return table_.Delete(ctx, id);
  }
  lh::Status DeleteByProject(const Context& ctx, const std::string& project_id) override {
    return table_.Run(ctx, "DELETE FROM reminders WHERE project_id = ?",
                      std::string_view(project_id));
  }
  lh::Status Dismiss(const Context& ctx, const std::string& id) override {
    return table_.Run(ctx, "UPDATE reminders SET dismissed = 1 WHERE id = ?", std::string_view(id));
  }
  lh::Status Undismiss(const Context& ctx, const std::string& id) override {
    return table_.Run(ctx, "UPDATE reminders SET dismissed = 0 WHERE id = ?", std::string_view(id));
  }
  Result<Reminder> GetByID(const Context& ctx, const std::string& id) override {
    return table_.GetByID(ctx, id);
  }
  Result<std::vector<Reminder>> ListAll(const Context& ctx) override {
    return table_.List(ctx, "ORDER BY trigger_at ASC");
  }
  Result<std::vector<Reminder>> ListAllByProject(const Context& ctx,
                                                 const std::string& project_id) override {
    return table_.List(ctx, "WHERE project_id = ? ORDER BY trigger_at ASC",
                       std::string_view(project_id));
  }
  Result<std::vector<Reminder>> ListAllUndismissed(const Context& ctx) override {
    return table_.List(ctx, "WHERE dismissed = 0 ORDER BY trigger_at ASC");
  }
  Result<std::vector<Reminder>> ListByProject(const Context& ctx,
                                              const std::string& project_id) override {
    return table_.List(ctx, "WHERE project_id = ? AND dismissed = 0 ORDER BY trigger_at ASC",
                       std::string_view(project_id));
  }
  // "Now" is the injected clock's, handed to julianday as UTC text. A trigger time that
  // julianday cannot read gives NULL and never matches.
  Result<std::vector<Reminder>> ListPending(const Context& ctx) override {
    return table_.List(ctx,
                       "WHERE dismissed = 0 AND julianday(trigger_at) <= julianday(?) "
                       "ORDER BY trigger_at ASC",
                       std::string_view(UTCText(clock_.Now())));
  }
  lh::Status Purge(const Context& ctx) override { return table_.Purge(ctx); }
  lh::Status Update(const Context& ctx, const std::string& id, const std::string& message,
                    const Time& trigger_at) override {
    LH_RETURN_IF_ERROR(CheckStorableTime(trigger_at));
    return table_.Run(ctx, "UPDATE reminders SET message = ?, trigger_at = ? WHERE id = ?",
                      std::string_view(message), std::string_view(UTCText(trigger_at)),
                      std::string_view(id));
  }

 private:
  TableOps<Reminder> table_;
  const Clock& clock_;
};

}  // namespace

std::shared_ptr<TaskRepository> NewTaskRepo(DB db, const Clock& clock) {
  return std::make_shared<TaskRepo>(std::move(db), clock);
}
std::shared_ptr<ReminderRepository> NewReminderRepo(DB db, const Clock& clock) {
  return std::make_shared<ReminderRepo>(std::move(db), clock);
}

}  // namespace lh::storage::sqlite::internal
