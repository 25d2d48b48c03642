// Projects, wiki pages and meeting notes: records that own a block tree in their nodes column.
// Columns and what Update writes come from the field tables (domain/record_fields.h).
#include <utility>

#include "storage/sqlite/record_sql.h"

namespace lh::storage::sqlite::internal {
namespace {

class ProjectRepo final : public TreeOwnerRepo<Project, ProjectRepository> {
 public:
  using TreeOwnerRepo::TreeOwnerRepo;

  Result<std::vector<Project>> List(const Context& ctx) override {
    return table_.List(ctx, "ORDER BY created_at ASC");
  }
};

// Wiki pages and meeting notes differ only in their list order.
template <typename R, typename Interface>
class ProjectPartRepo final : public TreeOwnerRepo<R, Interface> {
 public:
  ProjectPartRepo(DB db, const Clock& clock, std::string_view list_order)
      : TreeOwnerRepo<R, Interface>(std::move(db), clock),
        list_clause_("WHERE project_id = ? " + std::string(list_order)) {}

  Result<std::vector<R>> ListByProject(const Context& ctx, const std::string& project_id) override {
    return this->table_.List(ctx, list_clause_, std::string_view(project_id));
  }

 private:
  const std::string list_clause_;
};

}  // namespace

std::shared_ptr<ProjectRepository> NewProjectRepo(DB db, const Clock& clock) {
  return std::make_shared<ProjectRepo>(std::move(db), clock);
}
std::shared_ptr<WikiRepository> NewWikiRepo(DB db, const Clock& clock) {
  return std::make_shared<ProjectPartRepo<WikiPage, WikiRepository>>(std::move(db), clock,
                                                                     "ORDER BY position ASC");
}
std::shared_ptr<MeetingRepository> NewMeetingRepo(DB db, const Clock& clock) {
  // Latest meeting first.
  return std::make_shared<ProjectPartRepo<MeetingNote, MeetingRepository>>(std::move(db), clock,
                                                                           "ORDER BY date DESC");
}

}  // namespace lh::storage::sqlite::internal
