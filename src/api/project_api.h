// ProjectAPI: the page's access to projects.
#pragma once

#include <memory>
#include <vector>

#include "api/dispatcher.h"
#include "api/shell_context.h"
#include "common/error.h"
#include "domain/records.h"
#include "storage/repositories.h"

namespace lh::api {

class ProjectAPI {
 public:
  // shell gives the window's context (dialogs for the project image); projects is the repository
  // that List reads until the project service takes over the object's methods.
  ProjectAPI(ShellContextAccessor shell, std::shared_ptr<storage::ProjectRepository> projects);

  // Every project without node lists; null on the wire when there is none.
  Result<std::vector<domain::Project>> List();

 private:
  ShellContextAccessor shell_;
  std::shared_ptr<storage::ProjectRepository> projects_;
};

// Binds the methods above as "ProjectAPI.<Method>".
void Register(Dispatcher& dispatcher, std::shared_ptr<ProjectAPI> api);

}  // namespace lh::api
