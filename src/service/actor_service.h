// Actors: the people of a project, with a name, a last name and free attributes.
//
// Messages: "name cannot be empty"; an unknown id gives the repository's not-found error where
// the actor is read first (Update, GetByID). Deleting an actor leaves node content naming it.
//
// Locks: Update holds the striped lock of the actor id around its load-change-save.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "common/json.h"
#include "common/striped_lock.h"
#include "domain/records.h"
#include "storage/repositories.h"

namespace lh::service {

class ActorService {
 public:
  explicit ActorService(std::shared_ptr<storage::ActorRepository> actors);

  // The project's actors (repository list and order).
  Result<std::vector<domain::Actor>> ListByProject(const Context& ctx,
                                                   const std::string& project_id);
  Result<domain::Actor> GetByID(const Context& ctx, const std::string& id);
  // A new actor with trimmed names and an empty attribute map; "name cannot be empty" before
  // anything is stored.
  Result<domain::Actor> Create(const Context& ctx, const std::string& project_id,
                               const std::string& name, const std::string& last_name);
  // Sets the trimmed names and the attributes (null: an empty map; a value that is neither null
  // nor an object fails with "attributes must be an object"); validation before any read.
  lh::Status Update(const Context& ctx, const std::string& id, const std::string& name,
                    const std::string& last_name, const Json& attributes);
  // The repository's delete.
  lh::Status Delete(const Context& ctx, const std::string& id);

 private:
  std::shared_ptr<storage::ActorRepository> actors_;
  StripedLock locks_;
};

}  // namespace lh::service
