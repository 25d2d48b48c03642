// User-defined task statuses: a name per status; names need not be unique. Deleting a status
// clears it from every task that holds it (through the task service, when wired).
//
// Messages: "name cannot be empty"; an unknown id gives the repository's not-found error where
// the repository reports one (SQLite deletes of unknown ids succeed).
//
// Locks: none of its own. Create, Rename and Delete are single repository writes; the task
// service takes its per-task locks while clearing references, and no lock is held here while it
// runs. The task service peer is set once during start-up, is not owned and must outlive this.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "domain/records.h"
#include "service/peers.h"
#include "service/task_service.h"
#include "storage/repositories.h"

namespace lh::service {

class StatusService final : public StatusLookup {
 public:
  explicit StatusService(std::shared_ptr<storage::StatusRepository> statuses);

  void SetTaskService(TaskService* tasks) { tasks_ = tasks; }

  // Every status, in the repository's order.
  Result<std::vector<domain::Status>> List(const Context& ctx);
  // The status's name, or the repository's error.
  Result<std::string> StatusName(const Context& ctx, const std::string& id) override;
  // A new status with the trimmed name; "name cannot be empty" before anything is stored.
  Result<domain::Status> Create(const Context& ctx, const std::string& name);
  // The repository's rename to the trimmed name; tasks keep their references (ids).
  lh::Status Rename(const Context& ctx, const std::string& id, const std::string& name);
  // The repository's delete; on success clears the status from every task that holds it and
  // returns the first failure of that pass (earlier tasks stay cleared).
  lh::Status Delete(const Context& ctx, const std::string& id);

 private:
  std::shared_ptr<storage::StatusRepository> statuses_;
  TaskService* tasks_ = nullptr;
};

}  // namespace lh::service
