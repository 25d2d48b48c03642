// The activity log, user-defined statuses and task groups: flat folders below the data root, their
// parsed records kept in a RecordCache.
#include <mutex>
#include <shared_mutex>

#include "common/uuid.h"
#include "storage/jsonstore/record_cache.h"
#include "storage/jsonstore/repos.h"

namespace lh::storage::jsonstore {

namespace {

constexpr std::string_view kTmpSuffix = ".tmp";

// Append-only and without a lock: concurrent creates write different files, each by
// write-then-rename.
class ActivityRepo final : public ActivityRepository {
 public:
  explicit ActivityRepo(Env env) : env_(std::move(env)) {}

  // Keeps a creation time the entry already carries.
  lh::Status Create(const Context&, ActivityEntry& entry) override {
    if (entry.id.empty()) entry.id = lh::NewUUID();
    if (entry.created_at.IsZero()) entry.created_at = env_.clock->Now();
    if (!SafeId(entry.id)) return lh::Fail(UnsafeIdError("activity id", entry.id));
    return WriteCached(cache_, *env_.fs, env_.dir, FileOf(entry.id), entry);
  }

  // Strict, in id order (not time order). With no lock, a create may be half way (its temporary
  // file present, not yet renamed) while this lists; such an entry is not a record yet and is
  // left out instead of failing the whole list.
  lh::Result<std::vector<ActivityEntry>> ListAll(const Context&) override {
    LH_ASSIGN_OR_RETURN(std::vector<DirEntry> entries, env_.fs->ListDirStamped(env_.dir));
    std::erase_if(entries, [](const DirEntry& e) { return e.name.ends_with(kTmpSuffix); });
    std::vector<ActivityEntry> out;
    out.reserve(entries.size());
    LH_RETURN_IF_ERROR(ReadListed(cache_, *env_.fs, env_.dir, entries, Damaged::kFail, Copy::kFull,
                                  kKeepAll, out));
    return out;
  }

 private:
  Env env_;
  RecordCache<ActivityEntry> cache_;
};

// Statuses and task groups: an id and a name, no time stamps. Reading a single record turns every
// failure into not-found.
template <typename T, typename Contract>
class NamedRepo final : public Contract {
 public:
  NamedRepo(Env env, std::string_view kind) : env_(std::move(env)), kind_(kind) {}

  lh::Status Create(const Context&, T& record) override {
    if (record.id.empty()) record.id = lh::NewUUID();
    if (!SafeId(record.id)) return lh::Fail(UnsafeIdError(kind_, record.id));
    std::unique_lock lock(mu_);
    return WriteCached(cache_, *env_.fs, env_.dir, FileOf(record.id), record);
  }

  lh::Status Delete(const Context&, const std::string& id) override {
    if (!SafeId(id)) return lh::FailNotFound();
    std::unique_lock lock(mu_);
    cache_.Forget(env_.dir, FileOf(id));
    return RemoveRecordFile(*env_.fs, RecordPath(env_.dir, id));
  }

  lh::Result<T> GetByID(const Context&, const std::string& id) override {
    std::shared_lock lock(mu_);
    return Read(id);
  }

  lh::Result<std::vector<T>> ListAll(const Context&) override {
    std::shared_lock lock(mu_);
    return ListFolderCached(cache_, *env_.fs, env_.dir, false, Damaged::kFail, Copy::kFull,
                            kKeepAll);
  }

  lh::Status Rename(const Context&, const std::string& id, const std::string& name) override {
    std::unique_lock lock(mu_);
    LH_ASSIGN_OR_RETURN(T record, Read(id));
    record.name = name;
    return WriteCached(cache_, *env_.fs, env_.dir, FileOf(id), record);
  }

 private:
  // Absent, unreadable and damaged files alike: not-found.
  lh::Result<T> Read(const std::string& id) {
    if (!SafeId(id)) return lh::FailNotFound();
    auto record = ReadCached(cache_, *env_.fs, env_.dir, FileOf(id));
    if (!record) return lh::FailNotFound();
    return record;
  }

  Env env_;
  std::string kind_;
  std::shared_mutex mu_;
  RecordCache<T> cache_{/*watch_folders=*/true};
};

}  // namespace

lh::Result<std::shared_ptr<ActivityRepository>> NewActivityRepo(Env env) {
  LH_RETURN_IF_ERROR(env.fs->MkdirAll(env.dir, kDirMode));
  return std::make_shared<ActivityRepo>(std::move(env));
}

lh::Result<std::shared_ptr<StatusRepository>> NewStatusRepo(Env env) {
  LH_RETURN_IF_ERROR(env.fs->MkdirAll(env.dir, kDirMode));
  return std::make_shared<NamedRepo<domain::Status, StatusRepository>>(std::move(env), "status id");
}

lh::Result<std::shared_ptr<TaskGroupRepository>> NewTaskGroupRepo(Env env) {
  LH_RETURN_IF_ERROR(env.fs->MkdirAll(env.dir, kDirMode));
  return std::make_shared<NamedRepo<TaskGroup, TaskGroupRepository>>(std::move(env),
                                                                     "task group id");
}

}  // namespace lh::storage::jsonstore
