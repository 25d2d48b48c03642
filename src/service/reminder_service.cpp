/*
 * Thin layer between callers and the reminder repository. Only Create does work of its own,
 * building the record before storing it; the other methods hand their arguments on and return the
 * repository's result or error unchanged. No state is kept between calls.
 */
#include "service/reminder_service.h"

#include <utility>

#include "common/uuid.h"

namespace lh::service {

using domain::Reminder;

// The pointer is used without a test in every method, so it must not be null.
ReminderService::ReminderService(std::shared_ptr<storage::ReminderRepository> reminders)
    : reminders_(std::move(reminders)) {}

Result<Reminder> ReminderService::Create(const Context& ctx, const CreateReminderRequest& request) {
  Reminder reminder;
  // The id is drawn before the store call, so the returned reminder already carries it.
  reminder.id = NewUUID();
  reminder.project_id = request.project_id;
  reminder.node_id = request.node_id;
  reminder.context_id = request.context_id;
  reminder.context_type = request.context_type;
  reminder.message = request.message;
  reminder.trigger_at = request.trigger_at;
  reminder.dismissed = false;
  // On failure the error is returned and the caller never sees the drawn id.
  LH_RETURN_IF_ERROR(reminders_->Create(ctx, reminder));
  return reminder;
}

// No time is passed in: the repository settles what counts as now.
Result<std::vector<Reminder>> ReminderService::ListPending(const Context& ctx) {
  return reminders_->ListPending(ctx);
}

Result<std::vector<Reminder>> ReminderService::ListAllUndismissed(const Context& ctx) {
  return reminders_->ListAllUndismissed(ctx);
}

Result<std::vector<Reminder>> ReminderService::ListAll(const Context& ctx) {
  return reminders_->ListAll(ctx);
}

Result<std::vector<Reminder>> ReminderService::ListByProject(const Context& ctx,
                                                             const std::string& project_id) {
  return reminders_->ListByProject(ctx, project_id);
}

Result<std::vector<Reminder>> ReminderService::ListAllByProject(const Context& ctx,
                                                                const std::string& project_id) {
  return reminders_->ListAllByProject(ctx, project_id);
}

Result<Reminder> ReminderService::GetByID(const Context& ctx, const std::string& id) {
  return reminders_->GetByID(ctx, id);
}

// Both values go down on every call, unchecked; the caller cannot leave one out by type.
lh::Status ReminderService::Update(const Context& ctx, const std::string& id,
                                   const std::string& message, const Time& trigger_at) {
  return reminders_->Update(ctx, id, message, trigger_at);
}

lh::Status ReminderService::Dismiss(const Context& ctx, const std::string& id) {
  return reminders_->Dismiss(ctx, id);
}

lh::Status ReminderService::Undismiss(const Context& ctx, const std::string& id) {
  return reminders_->Undismiss(ctx, id);
}

lh::Status ReminderService::Delete(const Context& ctx, const std::string& id) {
  return reminders_->Delete(ctx, id);
}

// A single repository call, not a loop over ListAllByProject and Delete.
lh::Status ReminderService::DeleteByProject(const Context& ctx, const std::string& project_id) {
  return reminders_->DeleteByProject(ctx, project_id);
}

}  // namespace lh::service
