// Projects, wiki pages and meeting notes: records that own a block tree in their nodes column.
// Columns and what Update writes come from the field tables (domain/record_fields.h).
#include <utility>

#include "storage/sqlite/record_sql.h"

namespace lh::storage::sqlite::internal {
namespace {

class ProjectRepo final : public ProjectRepository {
 public:
  ProjectRepo(DB db, const Clock& clock) : table_(std::move(db)), clock_(clock) {}

  lh::Status Create(const Context& ctx, Project& p) override {
    AssignID(p.id);
    p.created_at = p.updated_at = clock_.Now();
    return table_.Insert(ctx, p);
  }
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    return table_.Delete(ctx, id);
  }
  Result<Project> GetByID(const Context& ctx, const std::string& id) override {
    return table_.GetByID(ctx, id);
  }
  Result<std::vector<Project>> List(const Context& ctx) override {
    return table_.List(ctx, "ORDER BY created_at ASC");
  }
  lh::Status Purge(const Context& ctx) override { return table_.Purge(ctx); }
  lh::Status SaveNodes(const Context& ctx, const std::string& id,
                       const std::vector<Node>& nodes) override {
    return table_.SaveNodes(ctx, id, nodes);
  }
  lh::Status Update(const Context& ctx, Project& p) override {
    p.updated_at = clock_.Now();
    return table_.Update(ctx, p);
  }

 private:
  TableOps<Project> table_;
  const Clock& clock_;
};

// Wiki pages and meeting notes have the same operations; only the list order differs.
template <typename R, typename Interface>
class ProjectPartRepo final : public Interface {
 public:
  ProjectPartRepo(DB db, const Clock& clock, std::string_view list_order)
      : table_(std::move(db)),
        clock_(clock),
        list_clause_(std::string("WHERE project_id = ? ") + std::string(list_order)) {}

  lh::Status Create(const Context& ctx, R& r) override {
    AssignID(r.id);
    r.created_at = r.updated_at = clock_.Now();
    return table_.Insert(ctx, r);
  }
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    return table_.Delete(ctx, id);
  }
  Result<R> GetByID(const Context& ctx, const std::string& id) override {
    return table_.GetByID(ctx, id);
  }
  Result<std::vector<R>> ListByProject(const Context& ctx, const std::string& project_id) override {
    return table_.List(ctx, list_clause_, std::string_view(project_id));
  }
  lh::Status Purge(const Context& ctx) override { return table_.Purge(ctx); }
  lh::Status SaveNodes(const Context& ctx, const std::string& id,
                       const std::vector<Node>& nodes) override {
    return table_.SaveNodes(ctx, id, nodes);
  }
  lh::Status Update(const Context& ctx, R& r) override {
    r.updated_at = clock_.Now();
    return table_.Update(ctx, r);
  }

 private:
  TableOps<R> table_;
  const Clock& clock_;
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
