// Projects: root/<project id>/project.json. The project folder also holds everything that
// belongs to the project, so deleting a project removes the folder whole. Parsed projects are kept
// in a RecordCache: the project list reads no file that has not changed, and copies no node list.
#include <mutex>
#include <shared_mutex>

#include "common/uuid.h"
#include "domain/record_fields.h"
#include "storage/jsonstore/record_cache.h"
#include "storage/jsonstore/repos.h"

namespace lh::storage::jsonstore {

namespace {

class ProjectRepo final : public ProjectRepository {
 public:
  explicit ProjectRepo(Env env) : env_(std::move(env)) {}

  lh::Status Create(const Context&, Project& project) override {
    if (project.id.empty()) project.id = lh::NewUUID();
    project.created_at = project.updated_at = env_.clock->Now();
    if (!SafeId(project.id)) return lh::Fail(UnsafeIdError("project id", project.id));
    std::unique_lock lock(mu_);
    LH_RETURN_IF_ERROR(env_.fs->MkdirAll(Folder(project.id), kDirMode));
    return WriteCached(cache_, *env_.fs, Folder(project.id), kProjectFile, project);
  }

  // Removes the project folder with everything inside; not-found unless it is a project folder.
  lh::Status Delete(const Context&, const std::string& id) override {
    if (!SafeId(id)) return lh::FailNotFound();
    std::unique_lock lock(mu_);
    const std::string folder = Folder(id);
    if (!IsProjectDir(*env_.fs, folder)) return lh::FailNotFound();
    cache_.ForgetUnder(folder);
    return env_.fs->RemoveAll(folder);
  }

  lh::Result<Project> GetByID(const Context&, const std::string& id) override {
    if (!SafeId(id)) return lh::FailNotFound();
    std::shared_lock lock(mu_);
    return ReadCached(cache_, *env_.fs, Folder(id), kProjectFile);
  }

  // The folders of the root that hold project.json, in name order, without node lists; strict.
  lh::Result<std::vector<Project>> List(const Context&) override {
    std::shared_lock lock(mu_);
    LH_ASSIGN_OR_RETURN(std::vector<DirEntry> entries, env_.fs->ListDir(env_.dir));
    std::vector<Project> out;
    std::vector<std::string> folders;
    for (const auto& entry : entries) {
      if (!entry.is_dir) continue;
      std::string folder = PathIn(env_.dir, entry.name);
      // One stat tells a project folder (project.json exists) and validates the cached record.
      auto project = cache_.Load(*env_.fs, folder, kProjectFile);
      if (!project) {
        if (lh::is_not_found(project.error())) continue;
        return std::unexpected(std::move(project).error());
      }
      out.push_back((*project)->WithoutNodes());
      folders.push_back(std::move(folder));
    }
    cache_.RetainFolders(folders);  // sorted: entries are, and folder names share the prefix
    return out;
  }

  // Removes every project folder, ignoring failures; global folders and folders without
  // project.json stay.
  lh::Status Purge(const Context&) override {
    std::unique_lock lock(mu_);
    cache_.Clear();
    auto entries = env_.fs->ListDir(env_.dir);
    if (!entries) return {};
    for (const auto& entry : *entries) {
      if (!entry.is_dir) continue;
      const std::string folder = PathIn(env_.dir, entry.name);
      if (IsProjectDir(*env_.fs, folder)) (void)env_.fs->RemoveAll(folder);
    }
    return {};
  }

  // Replaces the node list; the updated time stays.
  lh::Status SaveNodes(const Context&, const std::string& project_id,
                       const std::vector<Node>& nodes) override {
    if (!SafeId(project_id)) return lh::FailNotFound();
    std::unique_lock lock(mu_);
    const std::string folder = Folder(project_id);
    LH_ASSIGN_OR_RETURN(Project project, ReadCached(cache_, *env_.fs, folder, kProjectFile));
    project.nodes = nodes;
    return WriteCached(cache_, *env_.fs, folder, kProjectFile, project);
  }

  // Writes the passed project whole, keeping the stored creation time and node list.
  lh::Status Update(const Context&, Project& project) override {
    if (!SafeId(project.id)) return lh::FailNotFound();
    std::unique_lock lock(mu_);
    const std::string folder = Folder(project.id);
    LH_ASSIGN_OR_RETURN(Project stored, ReadCached(cache_, *env_.fs, folder, kProjectFile));
    domain::KeepStored(project, stored);
    project.updated_at = env_.clock->Now();
    return WriteCached(cache_, *env_.fs, folder, kProjectFile, project);
  }

 private:
  std::string Folder(const std::string& id) const { return PathIn(env_.dir, id); }

  Env env_;
  std::shared_mutex mu_;
  RecordCache<Project> cache_;
};

}  // namespace

std::shared_ptr<ProjectRepository> NewProjectRepo(Env env) {
  return std::make_shared<ProjectRepo>(std::move(env));
}

}  // namespace lh::storage::jsonstore
