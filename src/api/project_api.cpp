#include "api/project_api.h"

#include <utility>

#include "api/bind.h"
#include "common/context.h"

namespace lh::api {

ProjectAPI::ProjectAPI(ShellContextAccessor shell,
                       std::shared_ptr<storage::ProjectRepository> projects)
    : shell_(std::move(shell)), projects_(std::move(projects)) {}

// A pass-through to the repository: listing has no rule of its own. The remaining methods arrive
// with ProjectService and go through it.
Result<std::vector<domain::Project>> ProjectAPI::List() {
  return projects_->List(Context::background());
}

void Register(Dispatcher& d, std::shared_ptr<ProjectAPI> api) {
  Bind(d, "ProjectAPI", "List", [api]() { return api->List(); });
}

}  // namespace lh::api
