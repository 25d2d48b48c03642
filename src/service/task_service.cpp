/*
 * Applies the rules for tasks between callers and the task repository. Reads go straight through,
 * while edits of one stored task run through Mutate, which loads, changes and writes the record
 * under that task's lock. When a project, deadline, group or status goes away, ClearReference does
 * the same for each task that holds it. The date setters keep start and end in order by day and
 * never leave an end without a start. A status change is also reported to the activity recorder,
 * after the task lock is released.
 */
#include "service/task_service.h"

#include <algorithm>
#include <utility>

#include "common/log.h"
#include "common/strings.h"

namespace lh::service {

using domain::Task;

namespace {

constexpr char kTitleEmpty[] = "title cannot be empty";

// Empty text stands for "no reference".
std::optional<std::string> Reference(const std::optional<std::string>& id) {
  if (!id || id->empty()) return std::nullopt;
  return id;
}

}  // namespace

// Compares the date texts, not the instants, so 17:00 and 09:00 of one day count as equal and
// neither is after the other. This relies on DateText sorting in calendar order.
bool DayAfter(const Time& a, const Time& b) { return a.DateText() > b.DateText(); }

TaskService::TaskService(std::shared_ptr<storage::TaskRepository> tasks, const Clock& clock)
    : tasks_(std::move(tasks)), clock_(clock) {}

// The change function edits the loaded task and returns true to have it written, false to finish
// without a write, or an error to abandon the edit. The lock spans load and write, so two edits of
// one task cannot overwrite each other's fields. Work that involves other services belongs after
// this call, as in SetStatus.
template <typename Change>
lh::Status TaskService::Mutate(const Context& ctx, const std::string& id, Change&& change) {
  auto guard = locks_.Lock(id);
  LH_ASSIGN_OR_RETURN(Task task, tasks_->GetByID(ctx, id));
  LH_ASSIGN_OR_RETURN(const bool write, change(task));
  if (!write) return Ok();
  return tasks_->Update(ctx, task);
}

Result<std::vector<Task>> TaskService::ListByProject(const Context& ctx,
                                                     const std::string& project_id) {
  return tasks_->ListByProject(ctx, project_id);
}

Result<std::vector<Task>> TaskService::ListAll(const Context& ctx) { return tasks_->ListAll(ctx); }

Result<std::vector<domain::SharedRecord<Task>>> TaskService::ListByProjectShared(
    const Context& ctx, const std::string& project_id) {
  return tasks_->ListByProjectShared(ctx, project_id);
}

Result<std::vector<domain::SharedRecord<Task>>> TaskService::ListAllShared(const Context& ctx) {
  return tasks_->ListAllShared(ctx);
}

Result<Task> TaskService::GetByID(const Context& ctx, const std::string& id) {
  return tasks_->GetByID(ctx, id);
}

Result<Task> TaskService::Create(const Context& ctx, const std::vector<std::string>& project_ids,
                                 const std::string& title, bool start_now) {
  const std::string_view trimmed = TrimSpace(title);
  if (trimmed.empty()) return Fail(ErrorCode::kInvalid, kTitleEmpty);
  Task task;
  // Stored as given; whether the projects exist is not checked here.
  task.project_ids = project_ids;
  task.title = std::string(trimmed);
  // A new task starts with an empty object rather than a JSON null.
  task.attributes = Json::object();
  if (start_now) task.started_at = clock_.Now();
  LH_RETURN_IF_ERROR(tasks_->Create(ctx, task));
  return task;
}

lh::Status TaskService::UpdateTitle(const Context& ctx, const std::string& id,
                                    const std::string& title) {
  const std::string trimmed(TrimSpace(title));
  if (trimmed.empty()) return Fail(ErrorCode::kInvalid, kTitleEmpty);
  return Mutate(ctx, id, [&](Task& task) -> Result<bool> {
    task.title = trimmed;
    return true;
  });
}

lh::Status TaskService::Start(const Context& ctx, const std::string& id) {
  return Mutate(ctx, id, [&](Task& task) -> Result<bool> {
    // A second start keeps the first time and succeeds without a write.
    if (task.started_at) return false;
    task.started_at = clock_.Now();
    return true;
  });
}

lh::Status TaskService::SetStartedAt(const Context& ctx, const std::string& id,
                                     const std::optional<Time>& started_at) {
  return Mutate(ctx, id, [&](Task& task) -> Result<bool> {
    // Checked only when both dates are set. With an end on 9 May, a start on 10 May is refused and
    // one later on 9 May itself is accepted.
    if (started_at && task.done_at && DayAfter(*started_at, *task.done_at)) {
      return Fail(ErrorCode::kInvalid, "start date cannot be after the end date");
    }
    task.started_at = started_at;
    // A task cannot be done without having started.
    if (!started_at) task.done_at.reset();
    return true;
  });
}

lh::Status TaskService::SetDoneAt(const Context& ctx, const std::string& id,
                                  const std::optional<Time>& done_at) {
  return Mutate(ctx, id, [&](Task& task) -> Result<bool> {
    // The mirror of the check in SetStartedAt. Clearing the end skips it and leaves the start
    // alone, so the task counts as started but not done.
    if (done_at && task.started_at && DayAfter(*task.started_at, *done_at)) {
      return Fail(ErrorCode::kInvalid, "end date cannot be before the start date");
    }
    // Finished without a recorded start: it started when it ended.
    if (done_at && !task.started_at) task.started_at = done_at;
    task.done_at = done_at;
    return true;
  });
}

lh::Status TaskService::SetProjects(const Context& ctx, const std::string& id,
                                    const std::vector<std::string>& project_ids) {
  return Mutate(ctx, id, [&](Task& task) -> Result<bool> {
    // Replaces the whole list. Its order matters, since RecordActivity files entries under the
    // first project.
    task.project_ids = project_ids;
    return true;
  });
}

lh::Status TaskService::SetDeadline(const Context& ctx, const std::string& id,
                                    const std::optional<std::string>& deadline_id) {
  return Mutate(ctx, id, [&](Task& task) -> Result<bool> {
    task.deadline_id = Reference(deadline_id);
    return true;
  });
}

lh::Status TaskService::SetGroup(const Context& ctx, const std::string& id,
                                 const std::optional<std::string>& group_id) {
  return Mutate(ctx, id, [&](Task& task) -> Result<bool> {
    task.group_id = Reference(group_id);
    return true;
  });
}

lh::Status TaskService::SetStatus(const Context& ctx, const std::string& id,
                                  const std::optional<std::string>& status_id) {
  // Normalised first, so that a missing id and an empty one both clear the status.
  const std::optional<std::string> next = Reference(status_id);
  bool changed = false;
  Task written;
  LH_RETURN_IF_ERROR(Mutate(ctx, id, [&](Task& task) -> Result<bool> {
    // Must be compared before the assignment below. Going from none to "a" or from "a" to "b"
    // counts as a change; "a" to "a" does not, and neither does clearing, so those two record no
    // activity.
    changed = next.has_value() && task.status_id != next;
    task.status_id = next;
    // The copy outlives the lock, which spares a second read for the activity entry.
    written = task;
    return true;
  }));
  if (!changed) return Ok();
  // Outside the task lock: the lookup and the recorder are peers with locks of their own.
  std::string name;
  // The status is already saved, so a failed or unwired lookup does not fail the call; the entry
  // is then recorded with an empty name.
  if (status_lookup_ != nullptr) {
    auto looked_up = status_lookup_->StatusName(ctx, *next);
    if (looked_up) name = std::move(*looked_up);
  }
  RecordActivity(ctx, "task-status-changed", written, name);
  return Ok();
}

lh::Status TaskService::MarkDone(const Context& ctx, const std::string& id) {
  return Mutate(ctx, id, [&](Task& task) -> Result<bool> {
    // A task that is already done keeps its first end time.
    if (task.done_at) return false;
    const Time now = clock_.Now();
    // One clock reading serves both fields, so a task that was never started gets equal start and
    // end times.
    if (!task.started_at) task.started_at = now;
    task.done_at = now;
    return true;
  });
}

lh::Status TaskService::Reopen(const Context& ctx, const std::string& id) {
  return Mutate(ctx, id, [&](Task& task) -> Result<bool> {
    // The start stays, so marking the task done again later keeps the original start.
    task.done_at.reset();
    return true;
  });
}

lh::Status TaskService::SetAttributes(const Context& ctx, const std::string& id,
                                      const Json& attributes) {
  // Null is accepted as well as an object; either replaces the earlier attributes entirely,
  // nothing is merged.
  if (!attributes.is_null() && !attributes.is_object()) {
    return Fail(ErrorCode::kInvalid, "attributes must be an object");
  }
  return Mutate(ctx, id, [&](Task& task) -> Result<bool> {
    task.attributes = attributes;
    return true;
  });
}

lh::Status TaskService::Delete(const Context& ctx, const std::string& id) {
  return tasks_->Delete(ctx, id);
}

Result<Task> TaskService::GetByIDForNodes(const Context& ctx, const std::string& id) {
  return tasks_->GetByID(ctx, id);
}

lh::Status TaskService::SaveNodes(const Context& ctx, const std::string& id,
                                  const std::vector<domain::Node>& nodes) {
  return Mutate(ctx, id, [&](Task& task) -> Result<bool> {
    task.nodes = nodes;
    return true;
  });
}

// Works in two looks: the unlocked listing only finds candidates, then each is read again under
// its own lock, tested again and written. The guard ends with each round, so this loop holds one
// task lock at a time. The first failure stops the pass and earlier tasks stay cleared; a repeated
// call finds only the rest, because cleared tasks no longer match.
template <typename Holds, typename Drop>
lh::Status TaskService::ClearReference(const Context& ctx, Holds&& holds, Drop&& drop) {
  LH_ASSIGN_OR_RETURN(const std::vector<Task> listed, tasks_->ListAll(ctx));
  for (const Task& candidate : listed) {
    if (!holds(candidate)) continue;
    // Never write back the listed record: SQLite lists leave out attributes and nodes.
    auto guard = locks_.Lock(candidate.id);
    auto current = tasks_->GetByID(ctx, candidate.id);
    if (!current) {
      if (is_not_found(current.error())) continue;  // deleted meanwhile
      return std::unexpected(current.error());
    }
    if (!holds(*current)) continue;  // changed meanwhile
    drop(*current);
    LH_RETURN_IF_ERROR(tasks_->Update(ctx, *current));
  }
  return Ok();
}

lh::Status TaskService::RemoveProjectReference(const Context& ctx, const std::string& project_id) {
  return ClearReference(
      ctx,
      [&](const Task& t) {
        return std::find(t.project_ids.begin(), t.project_ids.end(), project_id) !=
               t.project_ids.end();
      },
      [&](Task& t) { std::erase(t.project_ids, project_id); });
}

lh::Status TaskService::ClearDeadlineReference(const Context& ctx, const std::string& deadline_id) {
  return ClearReference(
      ctx, [&](const Task& t) { return t.deadline_id == deadline_id; },
      [](Task& t) { t.deadline_id.reset(); });
}

lh::Status TaskService::ClearGroupReference(const Context& ctx, const std::string& group_id) {
  return ClearReference(
      ctx, [&](const Task& t) { return t.group_id == group_id; },
      [](Task& t) { t.group_id.reset(); });
}

lh::Status TaskService::ClearStatusReference(const Context& ctx, const std::string& status_id) {
  return ClearReference(
      ctx, [&](const Task& t) { return t.status_id == status_id; },
      [](Task& t) { t.status_id.reset(); });
}

void TaskService::RecordActivity(const Context& ctx, std::string_view kind, const Task& task,
                                 const std::string& snippet) {
  if (recorder_ == nullptr) return;
  // A task in several projects is recorded under the first one only; a task in none gets an empty
  // project id.
  const std::string project_id = task.project_ids.empty() ? std::string() : task.project_ids[0];
  auto recorded = recorder_->Record(ctx, std::string(kind), task.id, project_id, snippet);
  // Logged instead of returned, because the task change is already stored and must not look failed
  // to the caller.
  if (!recorded) {
    Print("activity: Record " + std::string(kind) + " for task " + task.id + ": " +
          recorded.error().message());
  }
}

}  // namespace lh::service
