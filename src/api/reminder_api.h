// ReminderAPI: the page's access to reminders. Each method calls the reminder service with a
// fresh background context. Trigger times travel as RFC 3339 text; a text that does not parse
// rejects the call with the time parser's error before anything is stored.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "api/dispatcher.h"
#include "common/error.h"
#include "domain/records.h"
#include "service/reminder_service.h"

namespace lh::api {

class ReminderAPI {
 public:
  explicit ReminderAPI(std::shared_ptr<service::ReminderService> reminders);

  // Empty project, node, context id or context type text means that field is absent.
  Result<domain::Reminder> Create(const std::string& project_id, const std::string& node_id,
                                  const std::string& context_id, const std::string& context_type,
                                  const std::string& message, const std::string& trigger_at);
  // Updates message and trigger time, then returns the reminder read back (not-found when the id
  // names nothing, on both back ends).
  Result<domain::Reminder> Update(const std::string& id, const std::string& message,
                                  const std::string& trigger_at);
  Result<domain::Reminder> GetByID(const std::string& id);
  Result<std::vector<domain::Reminder>> ListByProject(const std::string& project_id);
  Result<std::vector<domain::Reminder>> ListAllByProject(const std::string& project_id);
  Result<std::vector<domain::Reminder>> ListPending();
  Result<std::vector<domain::Reminder>> ListAllUndismissed();
  Result<std::vector<domain::Reminder>> ListAll();
  lh::Status Dismiss(const std::string& id);
  lh::Status Undismiss(const std::string& id);
  lh::Status Delete(const std::string& id);

 private:
  std::shared_ptr<service::ReminderService> reminders_;
};

// Binds every method above as "ReminderAPI.<Method>".
void Register(Dispatcher& dispatcher, std::shared_ptr<ReminderAPI> api);

}  // namespace lh::api
