// Tasks: <root>/tasks/<id>.json, complete records (attributes and nodes included) in every list.
// Parsed tasks are kept in a RecordCache, so a list of unchanged files parses nothing.
#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "common/uuid.h"
#include "domain/record_fields.h"
#include "storage/jsonstore/record_cache.h"
#include "storage/jsonstore/repos.h"

namespace lh::storage::jsonstore {

namespace {

auto InProject(const std::string& project_id) {
  return [&project_id](const Task& task) {
    return std::ranges::find(task.project_ids, project_id) != task.project_ids.end();
  };
}

class TaskRepo final : public TaskRepository {
 public:
  explicit TaskRepo(Env env) : env_(std::move(env)) {}

  lh::Status Create(const Context&, Task& task) override {
    if (task.id.empty()) task.id = lh::NewUUID();
    task.created_at = task.updated_at = env_.clock->Now();
    if (!SafeId(task.id)) return lh::Fail(UnsafeIdError("task id", task.id));
    std::unique_lock lock(mu_);
    return WriteCached(cache_, *env_.fs, env_.dir, FileOf(task.id), task);
  }

  lh::Status Delete(const Context&, const std::string& id) override {
    if (!SafeId(id)) return lh::FailNotFound();
    std::unique_lock lock(mu_);
    cache_.Forget(env_.dir, FileOf(id));
    return RemoveRecordFile(*env_.fs, RecordPath(env_.dir, id));
  }

  lh::Result<Task> GetByID(const Context&, const std::string& id) override {
    if (!SafeId(id)) return lh::FailNotFound();
    std::shared_lock lock(mu_);
    return ReadCached(cache_, *env_.fs, env_.dir, FileOf(id));
  }

  // Strict: the first file that cannot be read or parsed fails the list.
  lh::Result<std::vector<Task>> ListAll(const Context&) override {
    std::shared_lock lock(mu_);
    return ListFolderCached(cache_, *env_.fs, env_.dir, false, Damaged::kFail, Copy::kFull,
                            kKeepAll);
  }

  // Tasks whose project id list holds the id (exact text); a task is listed once however often
  // it names the project.
  lh::Result<std::vector<Task>> ListByProject(const Context&,
                                              const std::string& project_id) override {
    std::shared_lock lock(mu_);
    return ListFolderCached(cache_, *env_.fs, env_.dir, false, Damaged::kFail, Copy::kFull,
                            InProject(project_id));
  }

  lh::Result<std::vector<SharedRecord<Task>>> ListAllShared(const Context&) override {
    std::shared_lock lock(mu_);
    return ListFolderCachedAs(cache_, *env_.fs, env_.dir, false, Damaged::kFail, kKeepAll,
                              LendOut<Task>);
  }

  lh::Result<std::vector<SharedRecord<Task>>> ListByProjectShared(
      const Context&, const std::string& project_id) override {
    std::shared_lock lock(mu_);
    return ListFolderCachedAs(cache_, *env_.fs, env_.dir, false, Damaged::kFail,
                              InProject(project_id), LendOut<Task>);
  }

  lh::Status Purge(const Context&) override {
    std::unique_lock lock(mu_);
    cache_.Clear();
    return PurgeDir(*env_.fs, env_.dir);
  }

  // Writes the passed task whole (node list, attributes and origin included), keeping only the
  // stored creation time.
  lh::Status Update(const Context&, Task& task) override {
    if (!SafeId(task.id)) return lh::FailNotFound();
    std::unique_lock lock(mu_);
    const std::string file = FileOf(task.id);
    LH_ASSIGN_OR_RETURN(Task stored, ReadCached(cache_, *env_.fs, env_.dir, file));
    domain::KeepStored(task, stored);
    task.updated_at = env_.clock->Now();
    return WriteCached(cache_, *env_.fs, env_.dir, file, task);
  }

 private:
  Env env_;
  std::shared_mutex mu_;
  RecordCache<Task> cache_{/*watch_folders=*/true};
};

}  // namespace

lh::Result<std::shared_ptr<TaskRepository>> NewTaskRepo(Env env) {
  LH_RETURN_IF_ERROR(env.fs->MkdirAll(env.dir, kDirMode));
  return std::make_shared<TaskRepo>(std::move(env));
}

}  // namespace lh::storage::jsonstore
