/*
 * Turns date text into a time and keeps deadline records through the repository. Create and Update
 * share ParseDeadlineDate, so both accept the same two forms. Delete reaches further than the
 * record: it also has the task service drop its references, if one was set.
 */
#include "service/deadline_service.h"

#include <utility>

#include "service/task_service.h"

namespace lh::service {

using domain::Deadline;

Result<Time> ParseDeadlineDate(std::string_view text) {
  // The full form is tried first because it carries a time of day and an offset. Its error is
  // dropped, so the caller sees the message of the plain date parser.
  if (auto full = ParseRFC3339(text)) return *full;
  return ParseDate(text);
}

DeadlineService::DeadlineService(std::shared_ptr<storage::DeadlineRepository> deadlines)
    : deadlines_(std::move(deadlines)) {}

Result<std::vector<Deadline>> DeadlineService::ListByProject(const Context& ctx,
                                                             const std::string& project_id) {
  return deadlines_->ListByProject(ctx, project_id);
}

Result<std::vector<Deadline>> DeadlineService::ListAll(const Context& ctx) {
  return deadlines_->ListAll(ctx);
}

Result<Deadline> DeadlineService::Create(const Context& ctx, const std::string& project_id,
                                         const std::string& name, const std::string& date,
                                         const std::string& description) {
  LH_ASSIGN_OR_RETURN(const Time when, ParseDeadlineDate(date));
  Deadline deadline;
  deadline.project_id = project_id;
  deadline.name = name;
  deadline.date = when;
  deadline.description = description;
  LH_RETURN_IF_ERROR(deadlines_->Create(ctx, deadline));
  return deadline;
}

Result<Deadline> DeadlineService::Update(const Context& ctx, const std::string& id,
                                         const std::string& name, const std::string& date,
                                         const std::string& description) {
  // Covers both the load and the save, so a second update of this id cannot slip in between and be
  // overwritten.
  auto guard = locks_.Lock(id);
  LH_ASSIGN_OR_RETURN(Deadline deadline, deadlines_->GetByID(ctx, id));
  LH_ASSIGN_OR_RETURN(const Time when, ParseDeadlineDate(date));
  deadline.name = name;
  deadline.date = when;
  deadline.description = description;
  LH_RETURN_IF_ERROR(deadlines_->Update(ctx, deadline));
  return deadline;
}

Result<Deadline> DeadlineService::SetDone(const Context& ctx, const std::string& id, bool done) {
  return deadlines_->SetDone(ctx, id, done);
}

lh::Status DeadlineService::Delete(const Context& ctx, const std::string& id) {
  // The deadline goes first: if that fails, the tasks still point at a deadline that exists.
  // Without a task service the work ends here with success.
  LH_RETURN_IF_ERROR(deadlines_->Delete(ctx, id));
  if (tasks_ != nullptr) return tasks_->ClearDeadlineReference(ctx, id);
  return Ok();
}

}  // namespace lh::service
