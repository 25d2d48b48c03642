// Task groups: a name per group; names need not be unique. Deleting a group clears it from every
// task that holds it (through the task service, when wired).
//
// Messages: "name cannot be empty"; an unknown id gives the repository's not-found error where
// the repository reports one (SQLite deletes of unknown ids succeed).
//
// Locks: none of its own (single repository writes); no lock is held while the task service
// clears references. The task service peer is set once during start-up, is not owned and must
// outlive this.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "domain/records.h"
#include "service/task_service.h"
#include "storage/repositories.h"

namespace lh::service {

class TaskGroupService {
 public:
  explicit TaskGroupService(std::shared_ptr<storage::TaskGroupRepository> groups);

  void SetTaskService(TaskService* tasks) { tasks_ = tasks; }

  // Every group, in the repository's order.
  Result<std::vector<domain::TaskGroup>> List(const Context& ctx);
  // A new group with the trimmed name; "name cannot be empty" before anything is stored.
  Result<domain::TaskGroup> Create(const Context& ctx, const std::string& name);
  // The repository's rename to the trimmed name.
  lh::Status Rename(const Context& ctx, const std::string& id, const std::string& name);
  // The repository's delete; on success clears the group from every task that holds it.
  lh::Status Delete(const Context& ctx, const std::string& id);

 private:
  std::shared_ptr<storage::TaskGroupRepository> groups_;
  TaskService* tasks_ = nullptr;
};

}  // namespace lh::service
