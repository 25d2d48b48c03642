// The shape shared by the records kept in a subfolder of their project folder (wiki pages,
// meeting notes, actors, deadlines, topics): root/<project id>/<sub>/<id>.json. Internal to the
// JSON back end; each repository wraps one FamilyStore and adds what is its own.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/uuid.h"
#include "domain/record_fields.h"
#include "storage/jsonstore/files.h"
#include "storage/jsonstore/record_cache.h"
#include "storage/repositories.h"

namespace lh::storage::jsonstore {

// Per record kind: Sub() names the subfolder; StampCreate sets the times of a new record;
// kListCopy says whether lists drop the node list; Check refuses a record that cannot be written.
template <typename T>
struct FamilyTraits;

template <typename T>
class FamilyStore {
  using Traits = FamilyTraits<T>;

 public:
  explicit FamilyStore(Env env) : env_(std::move(env)) {}

  lh::Time Now() const { return env_.clock->Now(); }
  std::shared_mutex& mutex() { return mu_; }
  const Env& env() const { return env_; }
  RecordCache<T>& cache() { return cache_; }

  // Writes under root/<project id>/<sub>, creating the folders; the project is not checked.
  lh::Status Create(T& record) {
    if (record.id.empty()) record.id = lh::NewUUID();
    Traits::StampCreate(record, Now());
    if (!SafeId(record.project_id)) return lh::Fail(UnsafeIdError("project id", record.project_id));
    if (!SafeId(record.id)) return lh::Fail(UnsafeIdError("id", record.id));
    std::unique_lock lock(mu_);
    const std::string dir = SubDir(record.project_id);
    LH_RETURN_IF_ERROR(env_.fs->MkdirAll(dir, kDirMode));
    return Write(dir, FileOf(record.id), record);
  }

  lh::Result<T> GetByID(const std::string& id) {
    std::shared_lock lock(mu_);
    LH_ASSIGN_OR_RETURN(FileRef file, Find(id));
    return ReadCached(cache_, *env_.fs, file.dir, file.name);
  }

  // Strict; a missing folder (or an unsafe project id) is an empty list.
  lh::Result<std::vector<T>> ListByProject(const std::string& project_id) {
    if (!SafeId(project_id)) return std::vector<T>{};
    std::shared_lock lock(mu_);
    return ListFolderCached(cache_, *env_.fs, SubDir(project_id), true, Damaged::kFail,
                            Traits::kListCopy, kKeepAll);
  }

  // Finds the file under the passed record's project id; the fields that Update keeps
  // (domain::KeepStored) come from the stored file; the updated time becomes now; the passed
  // record is written whole.
  lh::Status UpdateInProject(T& record) {
    if (!SafeId(record.project_id) || !SafeId(record.id)) return lh::FailNotFound();
    std::unique_lock lock(mu_);
    const std::string dir = SubDir(record.project_id);
    const std::string file = FileOf(record.id);
    LH_ASSIGN_OR_RETURN(T stored, ReadCached(cache_, *env_.fs, dir, file));
    domain::KeepStored(record, stored);
    record.updated_at = Now();
    return Write(dir, file, record);
  }

  // Read-modify-write of the record with this id, wherever it is. change(record) may fail, which
  // ends the call with nothing written. Returns the record as written.
  template <typename Change>
  lh::Result<T> Modify(const std::string& id, Change&& change) {
    std::unique_lock lock(mu_);
    LH_ASSIGN_OR_RETURN(FileRef file, Find(id));
    LH_ASSIGN_OR_RETURN(T record, ReadCached(cache_, *env_.fs, file.dir, file.name));
    LH_RETURN_IF_ERROR(change(record));
    LH_RETURN_IF_ERROR(Write(file.dir, file.name, record));
    return record;
  }

  // The status of a call whose record result is not wanted.
  static lh::Status Discard(const lh::Result<T>& result) {
    if (!result) return std::unexpected(result.error());
    return {};
  }

  // Replaces the node list; the updated time stays.
  lh::Status SaveNodes(const std::string& id, const std::vector<Node>& nodes) {
    return Discard(Modify(id, [&](T& record) -> lh::Status {
      record.nodes = nodes;
      return {};
    }));
  }

  lh::Status Delete(const std::string& id) {
    std::unique_lock lock(mu_);
    LH_ASSIGN_OR_RETURN(FileRef file, Find(id));
    cache_.Forget(file.dir, file.name);
    return RemoveRecordFile(*env_.fs, PathIn(file.dir, file.name));
  }

  // Purges the subfolder of every folder of the root, ignoring failures; folders stay.
  lh::Status Purge() {
    std::unique_lock lock(mu_);
    cache_.Clear();
    auto entries = env_.fs->ListDir(env_.dir);
    if (!entries) return {};
    for (const auto& entry : *entries) {
      if (!entry.is_dir) continue;
      (void)PurgeDir(*env_.fs, SubDirOf(entry.name));
    }
    return {};
  }

  // The file of the record with this id in the first folder of the root that has one.
  lh::Result<FileRef> Find(const std::string& id) {
    LH_ASSIGN_OR_RETURN(std::string path,
                        FindFileAcrossProjects(*env_.fs, env_.dir, Traits::Sub(), id));
    return SplitPath(path);
  }

  lh::Status Write(const std::string& dir, std::string_view file, const T& record) {
    LH_RETURN_IF_ERROR(Traits::Check(record));
    return WriteCached(cache_, *env_.fs, dir, file, record);
  }

  std::string SubDir(const std::string& project_id) const { return SubDirOf(project_id); }
  std::string SubDirOf(std::string_view folder) const {
    std::string dir = PathIn(env_.dir, folder);
    dir.push_back('/');
    dir.append(Traits::Sub());
    return dir;
  }

 private:
  Env env_;
  std::shared_mutex mu_;
  RecordCache<T> cache_;
};

}  // namespace lh::storage::jsonstore
