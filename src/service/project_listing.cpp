/*
 * Hands the repository's project list or error straight back, with no filtering, sorting or
 * caching in between.
 */
#include "service/project_listing.h"

#include <utility>

namespace lh::service {

ProjectListing::ProjectListing(std::shared_ptr<storage::ProjectRepository> projects)
    : projects_(std::move(projects)) {}

Result<std::vector<domain::Project>> ProjectListing::List(const Context& ctx) const {
  return projects_->List(ctx);
}

}  // namespace lh::service
