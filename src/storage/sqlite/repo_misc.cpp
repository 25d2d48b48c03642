// Actors, deadlines, the activity log, statuses and task groups.
#include <utility>

#include "storage/sqlite/internal.h"

namespace lh::storage::sqlite::internal {
namespace {

// --- Actors (times in UTC text) ---

lh::Status ScanActor(const Stmt& st, Actor& a) {
  a.id = ReadText(st, 0);
  a.project_id = ReadText(st, 1);
  a.name = ReadText(st, 2);
  a.last_name = ReadText(st, 3);
  a.attributes = ReadAttributes(st, 4);
  LH_ASSIGN_OR_RETURN(a.created_at, ReadTime(st, 5, "created_at"));
  LH_ASSIGN_OR_RETURN(a.updated_at, ReadTime(st, 6, "updated_at"));
  return Ok();
}

class ActorRepo final : public ActorRepository {
 public:
  ActorRepo(DB db, const Clock& clock) : db_(std::move(db)), clock_(clock) {}

  lh::Status Create(const Context& ctx, Actor& a) override {
    AssignID(a.id);
    a.created_at = a.updated_at = clock_.Now();
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "INSERT INTO actors (id, project_id, name, "
                                              "last_name, attributes, created_at, updated_at) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    st.BindText(a.id).BindText(a.project_id).BindText(a.name).BindText(a.last_name);
    st.BindText(AttributesText(a.attributes));
    BindUTC(st, a.created_at);
    BindUTC(st, a.updated_at);
    return RunIgnoringCount(st);
  }

  lh::Status Delete(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "DELETE FROM actors WHERE id = ?"));
    st.BindText(id);
    return RunIgnoringCount(st);
  }

  Result<Actor> GetByID(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "SELECT id, project_id, name, last_name, "
                                              "attributes, created_at, updated_at FROM actors "
                                              "WHERE id = ?"));
    st.BindText(id);
    return ScanOne<Actor>(st, ScanActor);
  }

  Result<std::vector<Actor>> ListByProject(const Context& ctx,
                                           const std::string& project_id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "SELECT id, project_id, name, last_name, "
                                              "attributes, created_at, updated_at FROM actors "
                                              "WHERE project_id = ? ORDER BY name ASC"));
    st.BindText(project_id);
    return ScanAll<Actor>(st, ScanActor);
  }

  lh::Status Purge(const Context& ctx) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "DELETE FROM actors"));
    return RunIgnoringCount(st);
  }

  lh::Status Update(const Context& ctx, Actor& a) override {
    a.updated_at = clock_.Now();
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "UPDATE actors SET name = ?, last_name = ?, "
                                              "attributes = ?, updated_at = ? WHERE id = ?"));
    st.BindText(a.name).BindText(a.last_name).BindText(AttributesText(a.attributes));
    BindUTC(st, a.updated_at);
    st.BindText(a.id);
    return RunExpectingRow(st);
  }

 private:
  DB db_;
  const Clock& clock_;
};

// --- Deadlines ---

#define LH_DEADLINE_SELECT \
  "SELECT id, project_id, name, date, description, done, created_at FROM deadlines "

lh::Status ScanDeadline(const Stmt& st, Deadline& d) {
  d.id = ReadText(st, 0);
  d.project_id = ReadText(st, 1);
  d.name = ReadText(st, 2);
  LH_ASSIGN_OR_RETURN(d.date, ReadTime(st, 3, "date"));
  d.description = ReadText(st, 4);
  d.done = ReadBool(st, 5);
  LH_ASSIGN_OR_RETURN(d.created_at, ReadTime(st, 6, "created_at"));
  return Ok();
}

class DeadlineRepo final : public DeadlineRepository {
 public:
  DeadlineRepo(DB db, const Clock& clock) : db_(std::move(db)), clock_(clock) {}

  lh::Status Create(const Context& ctx, Deadline& d) override {
    AssignID(d.id);
    d.created_at = clock_.Now();
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "INSERT INTO deadlines (id, project_id, name, date, "
                                              "description, done, created_at) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    st.BindText(d.id).BindText(d.project_id).BindText(d.name);
    BindZoned(st, d.date);
    st.BindText(d.description).BindInt(d.done ? 1 : 0);
    BindZoned(st, d.created_at);
    return RunIgnoringCount(st);
  }

  lh::Status Delete(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "DELETE FROM deadlines WHERE id = ?"));
    st.BindText(id);
    return RunIgnoringCount(st);
  }

  Result<Deadline> GetByID(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, LH_DEADLINE_SELECT "WHERE id = ?"));
    st.BindText(id);
    return ScanOne<Deadline>(st, ScanDeadline);
  }

  Result<std::vector<Deadline>> ListAll(const Context& ctx) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, LH_DEADLINE_SELECT "ORDER BY date ASC"));
    return ScanAll<Deadline>(st, ScanDeadline);
  }

  Result<std::vector<Deadline>> ListByProject(const Context& ctx,
                                              const std::string& project_id) override {
    LH_ASSIGN_OR_RETURN(
        Stmt st, db_->Prepare(ctx, LH_DEADLINE_SELECT "WHERE project_id = ? ORDER BY date ASC"));
    st.BindText(project_id);
    return ScanAll<Deadline>(st, ScanDeadline);
  }

  lh::Status Purge(const Context& ctx) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "DELETE FROM deadlines"));
    return RunIgnoringCount(st);
  }

  // Two statements, not atomic: the read returns whatever is stored when it runs.
  Result<Deadline> SetDone(const Context& ctx, const std::string& id, bool done) override {
    {
      LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "UPDATE deadlines SET done = ? WHERE id = ?"));
      st.BindInt(done ? 1 : 0).BindText(id);
      LH_RETURN_IF_ERROR(RunExpectingRow(st));
    }
    return GetByID(ctx, id);
  }

  // The done flag and the project are left as stored.
  lh::Status Update(const Context& ctx, Deadline& d) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "UPDATE deadlines SET name = ?, date = ?, "
                                              "description = ? WHERE id = ?"));
    st.BindText(d.name);
    BindZoned(st, d.date);
    st.BindText(d.description).BindText(d.id);
    return RunExpectingRow(st);
  }

 private:
  DB db_;
  const Clock& clock_;
};

#undef LH_DEADLINE_SELECT

// --- Activity log ---

class ActivityRepo final : public ActivityRepository {
 public:
  ActivityRepo(DB db, const Clock& clock) : db_(std::move(db)), clock_(clock) {}

  // An entry keeps a creation time it already carries.
  lh::Status Create(const Context& ctx, ActivityEntry& e) override {
    AssignID(e.id);
    if (e.created_at.IsZero()) e.created_at = clock_.Now();
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "INSERT INTO activity_entries (id, kind, "
                                              "resource_id, project_id, snippet, created_at) "
                                              "VALUES (?, ?, ?, ?, ?, ?)"));
    st.BindText(e.id).BindText(e.kind).BindText(e.resource_id).BindText(e.project_id);
    st.BindText(e.snippet);
    BindZoned(st, e.created_at);
    return RunIgnoringCount(st);
  }

  Result<std::vector<ActivityEntry>> ListAll(const Context& ctx) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "SELECT id, kind, resource_id, project_id, snippet, "
                                              "created_at FROM activity_entries "
                                              "ORDER BY created_at ASC"));
    return ScanAll<ActivityEntry>(st, [](const Stmt& s, ActivityEntry& e) -> lh::Status {
      e.id = ReadText(s, 0);
      e.kind = ReadText(s, 1);
      e.resource_id = ReadText(s, 2);
      e.project_id = ReadText(s, 3);
      e.snippet = ReadText(s, 4);
      LH_ASSIGN_OR_RETURN(e.created_at, ReadTime(s, 5, "created_at"));
      return Ok();
    });
  }

 private:
  DB db_;
  const Clock& clock_;
};

// --- Statuses and task groups: an id and a name ---

struct NamedSql {
  const char* insert;
  const char* remove;
  const char* get;
  const char* list;
  const char* rename;
};

constexpr NamedSql kStatusSql = {
    "INSERT INTO statuses (id, name) VALUES (?, ?)",
    "DELETE FROM statuses WHERE id = ?",
    "SELECT id, name FROM statuses WHERE id = ?",
    "SELECT id, name FROM statuses ORDER BY name ASC",
    "UPDATE statuses SET name = ? WHERE id = ?",
};

constexpr NamedSql kTaskGroupSql = {
    "INSERT INTO task_groups (id, name) VALUES (?, ?)",
    "DELETE FROM task_groups WHERE id = ?",
    "SELECT id, name FROM task_groups WHERE id = ?",
    "SELECT id, name FROM task_groups ORDER BY name ASC",
    "UPDATE task_groups SET name = ? WHERE id = ?",
};

template <typename Record, typename Interface>
class NamedRepo final : public Interface {
 public:
  NamedRepo(DB db, const NamedSql& sql) : db_(std::move(db)), sql_(sql) {}

  lh::Status Create(const Context& ctx, Record& r) override {
    AssignID(r.id);
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, sql_.insert));
    st.BindText(r.id).BindText(r.name);
    return RunIgnoringCount(st);
  }

  lh::Status Delete(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, sql_.remove));
    st.BindText(id);
    return RunIgnoringCount(st);
  }

  Result<Record> GetByID(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, sql_.get));
    st.BindText(id);
    return ScanOne<Record>(st, Scan);
  }

  Result<std::vector<Record>> ListAll(const Context& ctx) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, sql_.list));
    return ScanAll<Record>(st, Scan);
  }

  lh::Status Rename(const Context& ctx, const std::string& id, const std::string& name) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, sql_.rename));
    st.BindText(name).BindText(id);
    return RunExpectingRow(st);
  }

 private:
  static lh::Status Scan(const Stmt& st, Record& r) {
    r.id = ReadText(st, 0);
    r.name = ReadText(st, 1);
    return Ok();
  }

  DB db_;
  const NamedSql& sql_;
};

}  // namespace

std::shared_ptr<ActorRepository> NewActorRepo(DB db, const Clock& clock) {
  return std::make_shared<ActorRepo>(std::move(db), clock);
}
std::shared_ptr<DeadlineRepository> NewDeadlineRepo(DB db, const Clock& clock) {
  return std::make_shared<DeadlineRepo>(std::move(db), clock);
}
std::shared_ptr<ActivityRepository> NewActivityRepo(DB db, const Clock& clock) {
  return std::make_shared<ActivityRepo>(std::move(db), clock);
}
std::shared_ptr<StatusRepository> NewStatusRepo(DB db) {
  return std::make_shared<NamedRepo<domain::Status, StatusRepository>>(std::move(db), kStatusSql);
}
std::shared_ptr<TaskGroupRepository> NewTaskGroupRepo(DB db) {
  return std::make_shared<NamedRepo<TaskGroup, TaskGroupRepository>>(std::move(db), kTaskGroupSql);
}

}  // namespace lh::storage::sqlite::internal
