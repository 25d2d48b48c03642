/*
 * Validates and trims actor input, then hands the record to the repository, which does the storing
 * and supplies the errors for unknown ids. Reads and Delete pass straight through. Update is the
 * one operation that loads, changes and saves, so it alone takes the lock for the actor's id.
 */
#include "service/actor_service.h"

#include <utility>

#include "common/strings.h"

namespace lh::service {

using domain::Actor;

namespace {
constexpr char kNameEmpty[] = "name cannot be empty";
}  // namespace

ActorService::ActorService(std::shared_ptr<storage::ActorRepository> actors)
    : actors_(std::move(actors)) {}

Result<std::vector<Actor>> ActorService::ListByProject(const Context& ctx,
                                                       const std::string& project_id) {
  return actors_->ListByProject(ctx, project_id);
}

Result<Actor> ActorService::GetByID(const Context& ctx, const std::string& id) {
  return actors_->GetByID(ctx, id);
}

Result<Actor> ActorService::Create(const Context& ctx, const std::string& project_id,
                                   const std::string& name, const std::string& last_name) {
  // A view into name, so nothing is copied for a name that is refused. A name of spaces alone
  // trims to empty and fails; a blank last name is accepted.
  const std::string_view trimmed = TrimSpace(name);
  if (trimmed.empty()) return Fail(ErrorCode::kInvalid, kNameEmpty);
  Actor actor;
  actor.project_id = project_id;
  actor.name = std::string(trimmed);
  actor.last_name = std::string(TrimSpace(last_name));
  actor.attributes = Json::object();
  LH_RETURN_IF_ERROR(actors_->Create(ctx, actor));
  return actor;
}

lh::Status ActorService::Update(const Context& ctx, const std::string& id, const std::string& name,
                                const std::string& last_name, const Json& attributes) {
  const std::string trimmed(TrimSpace(name));
  if (trimmed.empty()) return Fail(ErrorCode::kInvalid, kNameEmpty);
  if (!attributes.is_null() && !attributes.is_object()) {
    return Fail(ErrorCode::kInvalid, "attributes must be an object");
  }
  // Held until return. Without it, two updates could load the same actor and the later save would
  // undo the earlier one.
  auto guard = locks_.Lock(id);
  LH_ASSIGN_OR_RETURN(Actor actor, actors_->GetByID(ctx, id));
  actor.name = trimmed;
  actor.last_name = std::string(TrimSpace(last_name));
  // The attributes are replaced, not merged: saving {"a": 1} over {"b": 2} leaves just {"a": 1}.
  actor.attributes = attributes.is_null() ? Json::object() : attributes;
  return actors_->Update(ctx, actor);
}

lh::Status ActorService::Delete(const Context& ctx, const std::string& id) {
  return actors_->Delete(ctx, id);
}

}  // namespace lh::service
