// Listing the projects for the page. Listing has no rule of its own, but bound objects reach the
// data through services, never through repositories, so it lives here until the project service
// takes it over.
#pragma once

#include <memory>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "domain/records.h"
#include "storage/repositories.h"

namespace lh::service {

class ProjectListing {
 public:
  explicit ProjectListing(std::shared_ptr<storage::ProjectRepository> projects);

  // Every project without node lists, in the repository's order; an empty list when there is
  // none. The repository's error otherwise. Safe for concurrent use.
  Result<std::vector<domain::Project>> List(const Context& ctx) const;

 private:
  std::shared_ptr<storage::ProjectRepository> projects_;
};

}  // namespace lh::service
