// Actors, deadlines, the activity log, statuses and task groups. Columns and what Update writes
// come from the field tables (domain/record_fields.h).
#include <utility>

#include "storage/sqlite/record_sql.h"

namespace lh::storage::sqlite::internal {
namespace {

// --- Actors (times in UTC text) ---

class ActorRepo final : public ActorRepository {
 public:
  ActorRepo(DB db, const Clock& clock) : table_(std::move(db)), clock_(clock) {}

  lh::Status Create(const Context& ctx, Actor& a) override {
    AssignID(a.id);
    // One clock reading serves both times, so a new actor starts with created_at equal to
    // updated_at. Values the caller had put there are overwritten.
    a.created_at = a.updated_at = clock_.Now();
    return table_.Insert(ctx, a);
  }
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    return table_.Delete(ctx, id);
  }
  Result<Actor> GetByID(const Context& ctx, const std::string& id) override {
    return table_.GetByID(ctx, id);
  }
  Result<std::vector<Actor>> ListByProject(const Context& ctx,
                                           const std::string& project_id) override {
    // The clause's one ? takes the value passed after it. A further condition needs its own value
    // added in the same order.
    return table_.List(ctx, "WHERE project_id = ? ORDER BY name ASC", std::string_view(project_id));
  }
  lh::Status Purge(const Context& ctx) override { return table_.Purge(ctx); }
  lh::Status Update(const Context& ctx, Actor& a) override {
    // Set in the caller's record before the write, so the record carries the new time even when
    // the update fails. created_at is not touched here.
    a.updated_at = clock_.Now();
    return table_.Update(ctx, a);
  }

 private:
  TableOps<Actor> table_;
  // Held by reference, not copied: the clock must outlive the repository.
  const Clock& clock_;
};

// --- Deadlines ---

class DeadlineRepo final : public DeadlineRepository {
 public:
  DeadlineRepo(DB db, const Clock& clock) : table_(std::move(db)), clock_(clock) {}

  // The done flag is stored as passed.
  lh::Status Create(const Context& ctx, Deadline& d) override {
    AssignID(d.id);
    // Replaces any time the caller passed, unlike ActivityRepo::Create, which keeps one that is
    // set.
    d.created_at = clock_.Now();
    return table_.Insert(ctx, d);
  }
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    return table_.Delete(ctx, id);
  }
  Result<Deadline> GetByID(const Context& ctx, const std::string& id) override {
    return table_.GetByID(ctx, id);
  }
  Result<std::vector<Deadline>> ListAll(const Context& ctx) override {
    return table_.List(ctx, "ORDER BY date ASC");
  }
  Result<std::vector<Deadline>> ListByProject(const Context& ctx,
                                              const std::string& project_id) override {
    return table_.List(ctx, "WHERE project_id = ? ORDER BY date ASC", std::string_view(project_id));
  }
  lh::Status Purge(const Context& ctx) override { return table_.Purge(ctx); }
  // Two statements, not atomic: the read returns whatever is stored when it runs.
  Result<Deadline> SetDone(const Context& ctx, const std::string& id, bool done) override {
    // The flag is bound as an integer, true as 1 and false as 0, and comes before the id to match
    // the order of the two placeholders. On an error the method returns here and the row is not
    // read back.
    LH_RETURN_IF_ERROR(table_.RunOnRow(ctx, "UPDATE deadlines SET done = ? WHERE id = ?",
                                       int64_t{done ? 1 : 0}, std::string_view(id)));
    return GetByID(ctx, id);
  }
  // The done flag and the project are left as stored.
  lh::Status Update(const Context& ctx, Deadline& d) override { return table_.Update(ctx, d); }

 private:
  TableOps<Deadline> table_;
  // Only Create reads it; SetDone and Update take no time from it.
  const Clock& clock_;
};

// --- Activity log ---

class ActivityRepo final : public ActivityRepository {
 public:
  ActivityRepo(DB db, const Clock& clock) : table_(std::move(db)), clock_(clock) {}

  // An entry keeps a creation time it already carries.
  lh::Status Create(const Context& ctx, ActivityEntry& e) override {
    AssignID(e.id);
    // Only a zero time is filled in: an entry stamped last year keeps that stamp, while one
    // without a time gets the current one.
    if (e.created_at.IsZero()) e.created_at = clock_.Now();
    return table_.Insert(ctx, e);
  }
  Result<std::vector<ActivityEntry>> ListAll(const Context& ctx) override {
    // The order follows the entries' own times, not the order of insertion. An entry added today
    // with last year's time is listed before yesterday's entries.
    return table_.List(ctx, "ORDER BY created_at ASC");
  }

 private:
  TableOps<ActivityEntry> table_;
  const Clock& clock_;
};

// --- Statuses and task groups: an id and a name ---

template <typename R, typename Interface>
class NamedRepo final : public Interface {
 public:
  // No clock is needed, since none of the methods below sets or reads a time.
  explicit NamedRepo(DB db) : table_(std::move(db)) {}

  lh::Status Create(const Context& ctx, R& r) override {
    AssignID(r.id);
    return table_.Insert(ctx, r);
  }
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    return table_.Delete(ctx, id);
  }
  Result<R> GetByID(const Context& ctx, const std::string& id) override {
    return table_.GetByID(ctx, id);
  }
  Result<std::vector<R>> ListAll(const Context& ctx) override {
    return table_.List(ctx, "ORDER BY name ASC");
  }
  // Renaming is Update: the name is the only column it writes.
  lh::Status Rename(const Context& ctx, const std::string& id, const std::string& name) override {
    // Built by position, so R must start with its id, followed by its name. Both values are
    // strings: swapping them would still compile, but would look for the row by the new name.
    return table_.Update(ctx, R{id, name});
  }

 private:
  TableOps<R> table_;
};

}  // namespace

std::shared_ptr<ActorRepository> NewActorRepo(DB db, const Clock& clock) {
  // The caller gets only the interface; the concrete class stays private to this source file.
  return std::make_shared<ActorRepo>(std::move(db), clock);
}
std::shared_ptr<DeadlineRepository> NewDeadlineRepo(DB db, const Clock& clock) {
  return std::make_shared<DeadlineRepo>(std::move(db), clock);
}
std::shared_ptr<ActivityRepository> NewActivityRepo(DB db, const Clock& clock) {
  return std::make_shared<ActivityRepo>(std::move(db), clock);
}
std::shared_ptr<StatusRepository> NewStatusRepo(DB db) {
  // domain::Status is the stored record, while the lh::Status returned by the methods is the
  // outcome of a call. StatusRepository has to declare the five methods that NamedRepo overrides,
  // with the same signatures.
  return std::make_shared<NamedRepo<domain::Status, StatusRepository>>(std::move(db));
}
std::shared_ptr<TaskGroupRepository> NewTaskGroupRepo(DB db) {
  return std::make_shared<NamedRepo<TaskGroup, TaskGroupRepository>>(std::move(db));
}

}  // namespace lh::storage::sqlite::internal
