/*
 * Manages the task groups by passing checked names on to the repository. Create and Rename trim
 * the name and refuse a blank one before the repository is called, so " Backend " is stored as
 * "Backend" and "   " is an error.
 */
#include "service/task_group_service.h"

#include <utility>

#include "common/strings.h"

namespace lh::service {

namespace {
constexpr char kNameEmpty[] = "name cannot be empty";
}  // namespace

TaskGroupService::TaskGroupService(std::shared_ptr<storage::TaskGroupRepository> groups)
    : groups_(std::move(groups)) {}

Result<std::vector<domain::TaskGroup>> TaskGroupService::List(const Context& ctx) {
  return groups_->ListAll(ctx);
}

Result<domain::TaskGroup> TaskGroupService::Create(const Context& ctx, const std::string& name) {
  const std::string_view trimmed = TrimSpace(name);
  if (trimmed.empty()) return Fail(ErrorCode::kInvalid, kNameEmpty);
  domain::TaskGroup group;
  group.name = std::string(trimmed);
  LH_RETURN_IF_ERROR(groups_->Create(ctx, group));
  return group;
}

lh::Status TaskGroupService::Rename(const Context& ctx, const std::string& id,
                                    const std::string& name) {
  const std::string_view trimmed = TrimSpace(name);
  if (trimmed.empty()) return Fail(ErrorCode::kInvalid, kNameEmpty);
  return groups_->Rename(ctx, id, std::string(trimmed));
}

lh::Status TaskGroupService::Delete(const Context& ctx, const std::string& id) {
  // Tasks are touched only after the repository has deleted the group, so a refused delete leaves
  // their references intact. An error from the clearing pass does not bring the group back.
  LH_RETURN_IF_ERROR(groups_->Delete(ctx, id));
  if (tasks_ == nullptr) return Ok();
  return tasks_->ClearGroupReference(ctx, id);
}

}  // namespace lh::service
