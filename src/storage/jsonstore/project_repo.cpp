// Projects: root/<project id>/project.json. The project folder also holds everything that
// belongs to the project, so deleting a project removes the folder whole.
#include <mutex>
#include <shared_mutex>

#include "common/uuid.h"
#include "domain/record_fields.h"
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
    return WriteJSON(*env_.fs, File(project.id), project);
  }

  // Removes the project folder with everything inside; not-found unless it is a project folder.
  lh::Status Delete(const Context&, const std::string& id) override {
    if (!SafeId(id)) return lh::FailNotFound();
    std::unique_lock lock(mu_);
    const std::string folder = Folder(id);
    if (!IsProjectDir(*env_.fs, folder)) return lh::FailNotFound();
    return env_.fs->RemoveAll(folder);
  }

  lh::Result<Project> GetByID(const Context&, const std::string& id) override {
    if (!SafeId(id)) return lh::FailNotFound();
    std::shared_lock lock(mu_);
    return ReadJSON<Project>(*env_.fs, File(id));
  }

  // The folders of the root that hold project.json, in name order, without node lists; strict.
  lh::Result<std::vector<Project>> List(const Context&) override {
    std::shared_lock lock(mu_);
    LH_ASSIGN_OR_RETURN(std::vector<DirEntry> entries, env_.fs->ListDir(env_.dir));
    std::vector<Project> out;
    for (const auto& entry : entries) {
      if (!entry.is_dir) continue;
      const std::string folder = PathIn(env_.dir, entry.name);
      if (!IsProjectDir(*env_.fs, folder)) continue;
      LH_ASSIGN_OR_RETURN(Project project,
                          ReadJSON<Project>(*env_.fs, PathIn(folder, kProjectFile)));
      project.nodes.clear();
      out.push_back(std::move(project));
    }
    return out;
  }

  // Removes every project folder, ignoring failures; global folders and folders without
  // project.json stay.
  lh::Status Purge(const Context&) override {
    std::unique_lock lock(mu_);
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
    const std::string path = File(project_id);
    LH_ASSIGN_OR_RETURN(Project project, ReadJSON<Project>(*env_.fs, path));
    project.nodes = nodes;
    return WriteJSON(*env_.fs, path, project);
  }

  // Writes the passed project whole, keeping the stored creation time and node list.
  lh::Status Update(const Context&, Project& project) override {
    if (!SafeId(project.id)) return lh::FailNotFound();
    std::unique_lock lock(mu_);
    const std::string path = File(project.id);
    LH_ASSIGN_OR_RETURN(Project stored, ReadJSON<Project>(*env_.fs, path));
    domain::KeepStored(project, stored);
    project.updated_at = env_.clock->Now();
    return WriteJSON(*env_.fs, path, project);
  }

 private:
  std::string Folder(const std::string& id) const { return PathIn(env_.dir, id); }
  std::string File(const std::string& id) const { return PathIn(Folder(id), kProjectFile); }

  Env env_;
  std::shared_mutex mu_;
};

}  // namespace

std::shared_ptr<ProjectRepository> NewProjectRepo(Env env) {
  return std::make_shared<ProjectRepo>(std::move(env));
}

}  // namespace lh::storage::jsonstore
