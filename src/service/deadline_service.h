// Deadlines: dated milestones of a project that tasks, projects and rich-text mentions point at.
//
// Messages: the date parser's error for a date that is neither RFC 3339 nor YYYY-MM-DD; an
// unknown id gives the repository's not-found error. A failed operation writes nothing.
//
// Locks: Update holds this service's striped lock keyed by the deadline id around its
// load-change-save; SetDone is the repository's single operation (Update keeps the done flag, so
// the two never undo each other). Delete calls the task service without holding a lock.
//
// Peers: the task service (clears the deadline from tasks on delete) is optional, set once at
// start-up; not owned.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "common/striped_lock.h"
#include "common/time.h"
#include "domain/records.h"
#include "storage/repositories.h"

namespace lh::service {

class TaskService;

// A deadline's date: an RFC 3339 time (keeping its offset), else a YYYY-MM-DD date read as
// midnight UTC; when both fail, the date parser's error.
Result<Time> ParseDeadlineDate(std::string_view text);

class DeadlineService {
 public:
  explicit DeadlineService(std::shared_ptr<storage::DeadlineRepository> deadlines);

  void SetTaskService(TaskService* tasks) { tasks_ = tasks; }

  Result<std::vector<domain::Deadline>> ListByProject(const Context& ctx,
                                                      const std::string& project_id);
  Result<std::vector<domain::Deadline>> ListAll(const Context& ctx);
  // A new deadline, not done; the date is parsed before anything is written. Neither the project
  // nor the name is checked. The repository assigns id and creation time.
  Result<domain::Deadline> Create(const Context& ctx, const std::string& project_id,
                                  const std::string& name, const std::string& date,
                                  const std::string& description);
  // Replaces name, date and description. The deadline is read first, so an unknown id reports
  // not-found even when the date is bad. Done flag and creation time stay.
  Result<domain::Deadline> Update(const Context& ctx, const std::string& id,
                                  const std::string& name, const std::string& date,
                                  const std::string& description);
  // The repository's SetDone: the stored deadline as it now is.
  Result<domain::Deadline> SetDone(const Context& ctx, const std::string& id, bool done);
  // Deletes the deadline, then clears it from every task that points at it (each task re-read
  // by id, so nothing else of the task changes). Projects keep a headline reference to it.
  lh::Status Delete(const Context& ctx, const std::string& id);

 private:
  std::shared_ptr<storage::DeadlineRepository> deadlines_;
  TaskService* tasks_ = nullptr;
  StripedLock locks_;
};

}  // namespace lh::service
