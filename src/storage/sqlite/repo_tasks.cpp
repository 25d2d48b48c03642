// Tasks and reminders: records that live beside the projects.
#include <utility>

#include "storage/sqlite/internal.h"

namespace lh::storage::sqlite::internal {
namespace {

// --- Tasks ---

// The columns of list rows; full rows add attributes and nodes between status_id and created_at.
#define LH_TASK_HEAD                                                                            \
  "SELECT id, project_ids, deadline_id, node_id, context_id, context_type, title, started_at, " \
  "done_at, group_id, status_id, "

lh::Status ScanTask(const Stmt& st, Task& t, bool full) {
  t.id = ReadText(st, 0);
  LH_ASSIGN_OR_RETURN(t.project_ids, ReadIds(st, 1));
  t.deadline_id = ReadOptText(st, 2);
  t.node_id = ReadOptText(st, 3);
  t.context_id = ReadOptText(st, 4);
  t.context_type = ReadOptText(st, 5);
  t.title = ReadText(st, 6);
  LH_ASSIGN_OR_RETURN(t.started_at, ReadOptTime(st, 7, "started_at"));
  LH_ASSIGN_OR_RETURN(t.done_at, ReadOptTime(st, 8, "done_at"));
  t.group_id = ReadOptText(st, 9);
  t.status_id = ReadOptText(st, 10);
  int col = 11;
  if (full) {
    t.attributes = ReadAttributes(st, col++);
    LH_ASSIGN_OR_RETURN(t.nodes, ReadNodes(st, col++));
  }
  LH_ASSIGN_OR_RETURN(t.created_at, ReadTime(st, col, "created_at"));
  LH_ASSIGN_OR_RETURN(t.updated_at, ReadTime(st, col + 1, "updated_at"));
  return Ok();
}

lh::Status ScanListTask(const Stmt& st, Task& t) { return ScanTask(st, t, false); }
lh::Status ScanFullTask(const Stmt& st, Task& t) { return ScanTask(st, t, true); }

class TaskRepo final : public TaskRepository {
 public:
  TaskRepo(DB db, const Clock& clock) : db_(std::move(db)), clock_(clock) {}

  lh::Status Create(const Context& ctx, Task& t) override {
    AssignID(t.id);
    t.created_at = t.updated_at = clock_.Now();
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "INSERT INTO tasks (id, project_ids, deadline_id, "
                                              "node_id, context_id, context_type, title, "
                                              "started_at, done_at, group_id, status_id, "
                                              "attributes, nodes, created_at, updated_at) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                              "?)"));
    st.BindText(t.id).BindText(IdsText(t.project_ids)).BindOptText(t.deadline_id);
    st.BindOptText(t.node_id).BindOptText(t.context_id).BindOptText(t.context_type);
    st.BindText(t.title);
    BindZoned(st, t.started_at);
    BindZoned(st, t.done_at);
    st.BindOptText(t.group_id).BindOptText(t.status_id);
    st.BindText(AttributesText(t.attributes)).BindText(NodesText(t.nodes));
    BindZoned(st, t.created_at);
    BindZoned(st, t.updated_at);
    return RunIgnoringCount(st);
  }

  lh::Status Delete(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "DELETE FROM tasks WHERE id = ?"));
    st.BindText(id);
    return RunIgnoringCount(st);
  }

  Result<Task> GetByID(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st,
                        db_->Prepare(ctx, LH_TASK_HEAD "attributes, nodes, created_at, updated_at "
                                                       "FROM tasks WHERE id = ?"));
    st.BindText(id);
    return ScanOne<Task>(st, ScanFullTask);
  }

  Result<std::vector<Task>> ListAll(const Context& ctx) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, LH_TASK_HEAD "created_at, updated_at FROM tasks "
                                                                "ORDER BY created_at ASC"));
    return ScanAll<Task>(st, ScanListTask);
  }

  Result<std::vector<Task>> ListByProject(const Context& ctx,
                                          const std::string& project_id) override {
    // EXISTS keeps a task whose list names the project twice to one row.
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, LH_TASK_HEAD "created_at, updated_at FROM tasks "
                                                                "WHERE EXISTS (SELECT 1 FROM "
                                                                "json_each(tasks.project_ids) AS p "
                                                                "WHERE p.value = ?) "
                                                                "ORDER BY created_at ASC"));
    st.BindText(project_id);
    return ScanAll<Task>(st, ScanListTask);
  }

  lh::Status Purge(const Context& ctx) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "DELETE FROM tasks"));
    return RunIgnoringCount(st);
  }

  // node_id, context_id and context_type keep their values from Create.
  lh::Status Update(const Context& ctx, Task& t) override {
    t.updated_at = clock_.Now();
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "UPDATE tasks SET project_ids = ?, deadline_id = ?, "
                                              "title = ?, started_at = ?, done_at = ?, "
                                              "group_id = ?, status_id = ?, attributes = ?, "
                                              "nodes = ?, updated_at = ? WHERE id = ?"));
    st.BindText(IdsText(t.project_ids)).BindOptText(t.deadline_id).BindText(t.title);
    BindZoned(st, t.started_at);
    BindZoned(st, t.done_at);
    st.BindOptText(t.group_id).BindOptText(t.status_id);
    st.BindText(AttributesText(t.attributes)).BindText(NodesText(t.nodes));
    BindZoned(st, t.updated_at);
    st.BindText(t.id);
    return RunExpectingRow(st);
  }

 private:
  DB db_;
  const Clock& clock_;
};

#undef LH_TASK_HEAD

// --- Reminders ---

#define LH_REMINDER_SELECT                                                                     \
  "SELECT id, project_id, node_id, context_id, context_type, message, trigger_at, dismissed, " \
  "created_at FROM reminders "

lh::Status ScanReminder(const Stmt& st, Reminder& r) {
  r.id = ReadText(st, 0);
  r.project_id = ReadOptText(st, 1);
  r.node_id = ReadOptText(st, 2);
  r.context_id = ReadOptText(st, 3);
  r.context_type = ReadOptText(st, 4);
  r.message = ReadText(st, 5);
  LH_ASSIGN_OR_RETURN(r.trigger_at, ReadTime(st, 6, "trigger_at"));
  r.dismissed = ReadBool(st, 7);
  LH_ASSIGN_OR_RETURN(r.created_at, ReadTime(st, 8, "created_at"));
  return Ok();
}

class ReminderRepo final : public ReminderRepository {
 public:
  ReminderRepo(DB db, const Clock& clock) : db_(std::move(db)), clock_(clock) {}

  // Always stored as not dismissed, whatever the record says.
  lh::Status Create(const Context& ctx, Reminder& r) override {
    AssignID(r.id);
    r.created_at = clock_.Now();
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "INSERT INTO reminders (id, project_id, node_id, "
                                              "context_id, context_type, message, trigger_at, "
                                              "dismissed, created_at) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)"));
    st.BindText(r.id).BindOptText(r.project_id).BindOptText(r.node_id);
    st.BindOptText(r.context_id).BindOptText(r.context_type).BindText(r.message);
    BindUTC(st, r.trigger_at);
    BindUTC(st, r.created_at);
    return RunIgnoringCount(st);
  }

  lh::Status Delete(const Context& ctx, const std::string& id) override {
    return Change(ctx, "DELETE FROM reminders WHERE id = ?", id);
  }

  lh::Status DeleteByProject(const Context& ctx, const std::string& project_id) override {
    return Change(ctx, "DELETE FROM reminders WHERE project_id = ?", project_id);
  }

  lh::Status Dismiss(const Context& ctx, const std::string& id) override {
    return Change(ctx, "UPDATE reminders SET dismissed = 1 WHERE id = ?", id);
  }

  lh::Status Undismiss(const Context& ctx, const std::string& id) override {
    return Change(ctx, "UPDATE reminders SET dismissed = 0 WHERE id = ?", id);
  }

  Result<Reminder> GetByID(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, LH_REMINDER_SELECT "WHERE id = ?"));
    st.BindText(id);
    return ScanOne<Reminder>(st, ScanReminder);
  }

  Result<std::vector<Reminder>> ListAll(const Context& ctx) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, LH_REMINDER_SELECT "ORDER BY trigger_at ASC"));
    return ScanAll<Reminder>(st, ScanReminder);
  }

  Result<std::vector<Reminder>> ListAllByProject(const Context& ctx,
                                                 const std::string& project_id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, LH_REMINDER_SELECT
                                              "WHERE project_id = ? ORDER BY trigger_at ASC"));
    st.BindText(project_id);
    return ScanAll<Reminder>(st, ScanReminder);
  }

  Result<std::vector<Reminder>> ListAllUndismissed(const Context& ctx) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, LH_REMINDER_SELECT
                                              "WHERE dismissed = 0 ORDER BY trigger_at ASC"));
    return ScanAll<Reminder>(st, ScanReminder);
  }

  Result<std::vector<Reminder>> ListByProject(const Context& ctx,
                                              const std::string& project_id) override {
    LH_ASSIGN_OR_RETURN(
        Stmt st, db_->Prepare(ctx, LH_REMINDER_SELECT "WHERE project_id = ? AND dismissed = 0 "
                                                      "ORDER BY trigger_at ASC"));
    st.BindText(project_id);
    return ScanAll<Reminder>(st, ScanReminder);
  }

  // "Now" is the injected clock's, handed to julianday as UTC text. A trigger time that
  // julianday cannot read gives NULL and never matches.
  Result<std::vector<Reminder>> ListPending(const Context& ctx) override {
    LH_ASSIGN_OR_RETURN(
        Stmt st, db_->Prepare(ctx, LH_REMINDER_SELECT "WHERE dismissed = 0 AND "
                                                      "julianday(trigger_at) <= julianday(?) "
                                                      "ORDER BY trigger_at ASC"));
    BindUTC(st, clock_.Now());
    return ScanAll<Reminder>(st, ScanReminder);
  }

  lh::Status Purge(const Context& ctx) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "DELETE FROM reminders"));
    return RunIgnoringCount(st);
  }

  lh::Status Update(const Context& ctx, const std::string& id, const std::string& message,
                    const Time& trigger_at) override {
    LH_ASSIGN_OR_RETURN(
        Stmt st,
        db_->Prepare(ctx, "UPDATE reminders SET message = ?, trigger_at = ? WHERE id = ?"));
    st.BindText(message);
    BindUTC(st, trigger_at);
    st.BindText(id);
    return RunIgnoringCount(st);
  }

 private:
  // A one-parameter change that succeeds whether or not a row matched.
  lh::Status Change(const Context& ctx, const char* sql, const std::string& arg) {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, sql));
    st.BindText(arg);
    return RunIgnoringCount(st);
  }

  DB db_;
  const Clock& clock_;
};

#undef LH_REMINDER_SELECT

}  // namespace

std::shared_ptr<TaskRepository> NewTaskRepo(DB db, const Clock& clock) {
  return std::make_shared<TaskRepo>(std::move(db), clock);
}
std::shared_ptr<ReminderRepository> NewReminderRepo(DB db, const Clock& clock) {
  return std::make_shared<ReminderRepo>(std::move(db), clock);
}

}  // namespace lh::storage::sqlite::internal
