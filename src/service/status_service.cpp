/*
 * Manages the task statuses by passing checked names on to the repository. Create and Rename trim
 * the name and refuse a blank one before the repository is called, so "  Done " is stored as
 * "Done". StatusName is also the lookup through which the task service can name a status for its
 * activity entries.
 */
#include "service/status_service.h"

#include <utility>

#include "common/strings.h"

namespace lh::service {

namespace {
constexpr char kNameEmpty[] = "name cannot be empty";
}  // namespace

StatusService::StatusService(std::shared_ptr<storage::StatusRepository> statuses)
    : statuses_(std::move(statuses)) {}

Result<std::vector<domain::Status>> StatusService::List(const Context& ctx) {
  return statuses_->ListAll(ctx);
}

Result<std::string> StatusService::StatusName(const Context& ctx, const std::string& id) {
  LH_ASSIGN_OR_RETURN(domain::Status status, statuses_->GetByID(ctx, id));
  return status.name;
}

Result<domain::Status> StatusService::Create(const Context& ctx, const std::string& name) {
  const std::string_view trimmed = TrimSpace(name);
  if (trimmed.empty()) return Fail(ErrorCode::kInvalid, kNameEmpty);
  domain::Status status;
  status.name = std::string(trimmed);
  LH_RETURN_IF_ERROR(statuses_->Create(ctx, status));
  return status;
}

lh::Status StatusService::Rename(const Context& ctx, const std::string& id,
                                 const std::string& name) {
  const std::string_view trimmed = TrimSpace(name);
  if (trimmed.empty()) return Fail(ErrorCode::kInvalid, kNameEmpty);
  return statuses_->Rename(ctx, id, std::string(trimmed));
}

lh::Status StatusService::Delete(const Context& ctx, const std::string& id) {
  // The repository goes first: if it refuses, the tasks keep their reference. If the clearing
  // fails afterwards, the status is already deleted although an error is returned.
  LH_RETURN_IF_ERROR(statuses_->Delete(ctx, id));
  if (tasks_ == nullptr) return Ok();
  return tasks_->ClearStatusReference(ctx, id);
}

}  // namespace lh::service
