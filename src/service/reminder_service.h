// Reminders: creation, partial update, the dismissed flag and the lists the page and the poller
// read. Every list passes straight to the repository operation of the same name, which fixes its
// filter and order (pending: not dismissed and due at or before now).
//
// Threads: the service holds only its repository and takes no lock; it may be called from several
// threads at once (the repositories are written for concurrent use).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "common/time.h"
#include "domain/records.h"
#include "storage/repositories.h"

namespace lh::service {

// The argument of Create. Absent optional fields stay absent on the reminder.
struct CreateReminderRequest {
  std::optional<std::string> project_id;
  std::optional<std::string> node_id;
  std::optional<std::string> context_id;
  std::optional<domain::ContextType> context_type;
  std::string message;
  Time trigger_at;
};

class ReminderService {
 public:
  explicit ReminderService(std::shared_ptr<storage::ReminderRepository> reminders);

  // Draws a new id, copies the request, leaves the reminder undismissed and stores it (the
  // repository stamps the creation time). Nothing is validated: an empty message and a trigger
  // time in the past are accepted. Returns the stored reminder, or the repository's error.
  Result<domain::Reminder> Create(const Context& ctx, const CreateReminderRequest& request);

  Result<std::vector<domain::Reminder>> ListPending(const Context& ctx);
  Result<std::vector<domain::Reminder>> ListAllUndismissed(const Context& ctx);
  Result<std::vector<domain::Reminder>> ListAll(const Context& ctx);
  Result<std::vector<domain::Reminder>> ListByProject(const Context& ctx,
                                                      const std::string& project_id);
  Result<std::vector<domain::Reminder>> ListAllByProject(const Context& ctx,
                                                         const std::string& project_id);
  // The reminder, or the repository's not-found error.
  Result<domain::Reminder> GetByID(const Context& ctx, const std::string& id);

  // The repository's partial update of message and trigger time; the dismissed flag is untouched.
  lh::Status Update(const Context& ctx, const std::string& id, const std::string& message,
                    const Time& trigger_at);
  lh::Status Dismiss(const Context& ctx, const std::string& id);
  lh::Status Undismiss(const Context& ctx, const std::string& id);
  lh::Status Delete(const Context& ctx, const std::string& id);
  // Deletes every reminder of the project.
  lh::Status DeleteByProject(const Context& ctx, const std::string& project_id);

 private:
  std::shared_ptr<storage::ReminderRepository> reminders_;
};

}  // namespace lh::service
