/*
 * Translates the page's text arguments into reminder service calls and publishes them on the
 * dispatcher. A call arrives at a lambda bound in Register, goes to the ReminderAPI method of the
 * same name and from there to the shared service, whose result or error passes back unchanged.
 * Create and Update do work of their own: they parse the trigger time first, and Create also turns
 * empty texts into absent fields.
 */
#include "api/reminder_api.h"

#include <optional>
#include <utility>

#include "api/bind.h"
#include "common/context.h"
#include "common/time.h"

namespace lh::api {

using domain::Reminder;

namespace {

// The bound arguments are plain strings, so "" has to stand for absent: "" gives nullopt, while
// "p1" comes back as "p1". Whitespace counts as text and is kept.
std::optional<std::string> NoneIfEmpty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

ReminderAPI::ReminderAPI(std::shared_ptr<service::ReminderService> reminders)
    : reminders_(std::move(reminders)) {}

Result<Reminder> ReminderAPI::Create(const std::string& project_id, const std::string& node_id,
                                     const std::string& context_id, const std::string& context_type,
                                     const std::string& message, const std::string& trigger_at) {
  LH_ASSIGN_OR_RETURN(Time trigger, ParseRFC3339(trigger_at));
  service::CreateReminderRequest request;
  request.project_id = NoneIfEmpty(project_id);
  request.node_id = NoneIfEmpty(node_id);
  request.context_id = NoneIfEmpty(context_id);
  request.context_type = NoneIfEmpty(context_type);
  // The message is passed on as it is, so an empty one reaches the service as empty text, not as
  // an absent field.
  request.message = message;
  request.trigger_at = trigger;
  return reminders_->Create(Context::background(), request);
}

Result<Reminder> ReminderAPI::Update(const std::string& id, const std::string& message,
                                     const std::string& trigger_at) {
  LH_ASSIGN_OR_RETURN(Time trigger, ParseRFC3339(trigger_at));
  auto ctx = Context::background();
  // The service's Update yields only a status, so the record takes a second call. Should that read
  // fail, the caller gets an error although the update itself has already succeeded.
  LH_RETURN_IF_ERROR(reminders_->Update(ctx, id, message, trigger));
  return reminders_->GetByID(ctx, id);
}

Result<Reminder> ReminderAPI::GetByID(const std::string& id) {
  return reminders_->GetByID(Context::background(), id);
}

Result<std::vector<Reminder>> ReminderAPI::ListByProject(const std::string& project_id) {
  return reminders_->ListByProject(Context::background(), project_id);
}

Result<std::vector<Reminder>> ReminderAPI::ListAllByProject(const std::string& project_id) {
  return reminders_->ListAllByProject(Context::background(), project_id);
}

Result<std::vector<Reminder>> ReminderAPI::ListPending() {
  return reminders_->ListPending(Context::background());
}

Result<std::vector<Reminder>> ReminderAPI::ListAllUndismissed() {
  return reminders_->ListAllUndismissed(Context::background());
}

Result<std::vector<Reminder>> ReminderAPI::ListAll() {
  return reminders_->ListAll(Context::background());
}

lh::Status ReminderAPI::Dismiss(const std::string& id) {
  return reminders_->Dismiss(Context::background(), id);
}

lh::Status ReminderAPI::Undismiss(const std::string& id) {
  return reminders_->Undismiss(Context::background(), id);
}

lh::Status ReminderAPI::Delete(const std::string& id) {
  return reminders_->Delete(Context::background(), id);
}

// Each lambda holds its own shared_ptr copy, so the ReminderAPI object lives as long as a bound
// lambda does, even after the caller drops its pointer.
void Register(Dispatcher& d, std::shared_ptr<ReminderAPI> api) {
  const std::string o = "ReminderAPI";
  // All six parameters are strings, so swapping two here would still compile; keep the order equal
  // to ReminderAPI::Create.
  Bind(d, o, "Create",
       [api](const std::string& project_id, const std::string& node_id,
             const std::string& context_id, const std::string& context_type,
             const std::string& message, const std::string& trigger_at) {
         return api->Create(project_id, node_id, context_id, context_type, message, trigger_at);
       });
  Bind(d, o, "Update",
       [api](const std::string& id, const std::string& message, const std::string& trigger_at) {
         return api->Update(id, message, trigger_at);
       });
  Bind(d, o, "GetByID", [api](const std::string& id) { return api->GetByID(id); });
  Bind(d, o, "ListByProject", [api](const std::string& id) { return api->ListByProject(id); });
  Bind(d, o, "ListAllByProject",
       [api](const std::string& id) { return api->ListAllByProject(id); });
  Bind(d, o, "ListPending", [api]() { return api->ListPending(); });
  Bind(d, o, "ListAllUndismissed", [api]() { return api->ListAllUndismissed(); });
  Bind(d, o, "ListAll", [api]() { return api->ListAll(); });
  Bind(d, o, "Dismiss", [api](const std::string& id) { return api->Dismiss(id); });
  Bind(d, o, "Undismiss", [api](const std::string& id) { return api->Undismiss(id); });
  Bind(d, o, "Delete", [api](const std::string& id) { return api->Delete(id); });
}

}  // namespace lh::api
