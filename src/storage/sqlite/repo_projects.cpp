// Projects, wiki pages and meeting notes: records that own a block tree in their nodes column.
#include <utility>

#include "storage/sqlite/internal.h"

namespace lh::storage::sqlite::internal {
namespace {

// --- Projects ---

lh::Status ScanProject(const Stmt& st, Project& p, bool with_nodes) {
  p.id = ReadText(st, 0);
  p.name = ReadText(st, 1);
  p.image_data_url = ReadText(st, 2);
  p.deadline_id = ReadOptText(st, 3);
  LH_ASSIGN_OR_RETURN(p.created_at, ReadTime(st, 4, "created_at"));
  LH_ASSIGN_OR_RETURN(p.updated_at, ReadTime(st, 5, "updated_at"));
  if (with_nodes) {
    LH_ASSIGN_OR_RETURN(p.nodes, ReadNodes(st, 6));
  }
  return Ok();
}

class ProjectRepo final : public ProjectRepository {
 public:
  ProjectRepo(DB db, const Clock& clock) : db_(std::move(db)), clock_(clock) {}

  lh::Status Create(const Context& ctx, Project& p) override {
    AssignID(p.id);
    p.created_at = p.updated_at = clock_.Now();
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "INSERT INTO projects (id, name, image_data_url, "
                                              "deadline_id, nodes, created_at, updated_at) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    st.BindText(p.id).BindText(p.name).BindText(p.image_data_url).BindOptText(p.deadline_id);
    st.BindText(NodesText(p.nodes));
    BindZoned(st, p.created_at);
    BindZoned(st, p.updated_at);
    return RunIgnoringCount(st);
  }

  lh::Status Delete(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "DELETE FROM projects WHERE id = ?"));
    st.BindText(id);
    return RunIgnoringCount(st);
  }

  Result<Project> GetByID(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st,
                        db_->Prepare(ctx,
                                     "SELECT id, name, image_data_url, deadline_id, created_at, "
                                     "updated_at, nodes FROM projects WHERE id = ?"));
    st.BindText(id);
    return ScanOne<Project>(st, [](const Stmt& s, auto& r) { return ScanProject(s, r, true); });
  }

  Result<std::vector<Project>> List(const Context& ctx) override {
    LH_ASSIGN_OR_RETURN(Stmt st,
                        db_->Prepare(ctx,
                                     "SELECT id, name, image_data_url, deadline_id, created_at, "
                                     "updated_at FROM projects ORDER BY created_at ASC"));
    return ScanAll<Project>(st, [](const Stmt& s, auto& r) { return ScanProject(s, r, false); });
  }

  lh::Status Purge(const Context& ctx) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "DELETE FROM projects"));
    return RunIgnoringCount(st);
  }

  lh::Status SaveNodes(const Context& ctx, const std::string& id,
                       const std::vector<Node>& nodes) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "UPDATE projects SET nodes = ? WHERE id = ?"));
    st.BindText(NodesText(nodes)).BindText(id);
    return RunExpectingRow(st);
  }

  lh::Status Update(const Context& ctx, Project& p) override {
    p.updated_at = clock_.Now();
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "UPDATE projects SET name = ?, image_data_url = ?, "
                                              "deadline_id = ?, updated_at = ? WHERE id = ?"));
    st.BindText(p.name).BindText(p.image_data_url).BindOptText(p.deadline_id);
    BindZoned(st, p.updated_at);
    st.BindText(p.id);
    return RunExpectingRow(st);
  }

 private:
  DB db_;
  const Clock& clock_;
};

// --- Wiki pages ---

lh::Status ScanWikiPage(const Stmt& st, WikiPage& w, bool with_nodes) {
  w.id = ReadText(st, 0);
  w.project_id = ReadText(st, 1);
  w.parent_page_id = ReadOptText(st, 2);
  w.title = ReadText(st, 3);
  w.position = st.Int(4);
  LH_ASSIGN_OR_RETURN(w.created_at, ReadTime(st, 5, "created_at"));
  LH_ASSIGN_OR_RETURN(w.updated_at, ReadTime(st, 6, "updated_at"));
  if (with_nodes) {
    LH_ASSIGN_OR_RETURN(w.nodes, ReadNodes(st, 7));
  }
  return Ok();
}

class WikiRepo final : public WikiRepository {
 public:
  WikiRepo(DB db, const Clock& clock) : db_(std::move(db)), clock_(clock) {}

  lh::Status Create(const Context& ctx, WikiPage& w) override {
    AssignID(w.id);
    w.created_at = w.updated_at = clock_.Now();
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "INSERT INTO wiki_pages (id, project_id, "
                                              "parent_page_id, title, position, nodes, "
                                              "created_at, updated_at) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    st.BindText(w.id).BindText(w.project_id).BindOptText(w.parent_page_id).BindText(w.title);
    st.BindInt(w.position).BindText(NodesText(w.nodes));
    BindZoned(st, w.created_at);
    BindZoned(st, w.updated_at);
    return RunIgnoringCount(st);
  }

  lh::Status Delete(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "DELETE FROM wiki_pages WHERE id = ?"));
    st.BindText(id);
    return RunIgnoringCount(st);
  }

  Result<WikiPage> GetByID(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(
        Stmt st, db_->Prepare(ctx,
                              "SELECT id, project_id, parent_page_id, title, position, created_at, "
                              "updated_at, nodes FROM wiki_pages WHERE id = ?"));
    st.BindText(id);
    return ScanOne<WikiPage>(st, [](const Stmt& s, auto& r) { return ScanWikiPage(s, r, true); });
  }

  Result<std::vector<WikiPage>> ListByProject(const Context& ctx,
                                              const std::string& project_id) override {
    LH_ASSIGN_OR_RETURN(
        Stmt st,
        db_->Prepare(ctx,
                     "SELECT id, project_id, parent_page_id, title, position, created_at, "
                     "updated_at FROM wiki_pages WHERE project_id = ? ORDER BY position ASC"));
    st.BindText(project_id);
    return ScanAll<WikiPage>(st, [](const Stmt& s, auto& r) { return ScanWikiPage(s, r, false); });
  }

  lh::Status Purge(const Context& ctx) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "DELETE FROM wiki_pages"));
    return RunIgnoringCount(st);
  }

  lh::Status SaveNodes(const Context& ctx, const std::string& id,
                       const std::vector<Node>& nodes) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "UPDATE wiki_pages SET nodes = ? WHERE id = ?"));
    st.BindText(NodesText(nodes)).BindText(id);
    return RunExpectingRow(st);
  }

  lh::Status Update(const Context& ctx, WikiPage& w) override {
    w.updated_at = clock_.Now();
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "UPDATE wiki_pages SET title = ?, position = ?, "
                                              "parent_page_id = ?, updated_at = ? WHERE id = ?"));
    st.BindText(w.title).BindInt(w.position).BindOptText(w.parent_page_id);
    BindZoned(st, w.updated_at);
    st.BindText(w.id);
    return RunExpectingRow(st);
  }

 private:
  DB db_;
  const Clock& clock_;
};

// --- Meeting notes ---

lh::Status ScanMeeting(const Stmt& st, MeetingNote& m, bool with_nodes) {
  m.id = ReadText(st, 0);
  m.project_id = ReadText(st, 1);
  m.title = ReadText(st, 2);
  LH_ASSIGN_OR_RETURN(m.date, ReadTime(st, 3, "date"));
  LH_ASSIGN_OR_RETURN(m.created_at, ReadTime(st, 4, "created_at"));
  LH_ASSIGN_OR_RETURN(m.updated_at, ReadTime(st, 5, "updated_at"));
  if (with_nodes) {
    LH_ASSIGN_OR_RETURN(m.nodes, ReadNodes(st, 6));
  }
  return Ok();
}

class MeetingRepo final : public MeetingRepository {
 public:
  MeetingRepo(DB db, const Clock& clock) : db_(std::move(db)), clock_(clock) {}

  lh::Status Create(const Context& ctx, MeetingNote& m) override {
    AssignID(m.id);
    m.created_at = m.updated_at = clock_.Now();
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "INSERT INTO meeting_notes (id, project_id, title, "
                                              "date, nodes, created_at, updated_at) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    st.BindText(m.id).BindText(m.project_id).BindText(m.title);
    BindZoned(st, m.date);
    st.BindText(NodesText(m.nodes));
    BindZoned(st, m.created_at);
    BindZoned(st, m.updated_at);
    return RunIgnoringCount(st);
  }

  lh::Status Delete(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "DELETE FROM meeting_notes WHERE id = ?"));
    st.BindText(id);
    return RunIgnoringCount(st);
  }

  Result<MeetingNote> GetByID(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "SELECT id, project_id, title, date, created_at, "
                                              "updated_at, nodes FROM meeting_notes WHERE id = ?"));
    st.BindText(id);
    return ScanOne<MeetingNote>(st, [](const Stmt& s, auto& r) { return ScanMeeting(s, r, true); });
  }

  Result<std::vector<MeetingNote>> ListByProject(const Context& ctx,
                                                 const std::string& project_id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "SELECT id, project_id, title, date, created_at, "
                                              "updated_at FROM meeting_notes WHERE project_id = ? "
                                              "ORDER BY date DESC"));
    st.BindText(project_id);
    return ScanAll<MeetingNote>(st,
                                [](const Stmt& s, auto& r) { return ScanMeeting(s, r, false); });
  }

  lh::Status Purge(const Context& ctx) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "DELETE FROM meeting_notes"));
    return RunIgnoringCount(st);
  }

  lh::Status SaveNodes(const Context& ctx, const std::string& id,
                       const std::vector<Node>& nodes) override {
    LH_ASSIGN_OR_RETURN(Stmt st,
                        db_->Prepare(ctx, "UPDATE meeting_notes SET nodes = ? WHERE id = ?"));
    st.BindText(NodesText(nodes)).BindText(id);
    return RunExpectingRow(st);
  }

  lh::Status Update(const Context& ctx, MeetingNote& m) override {
    m.updated_at = clock_.Now();
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "UPDATE meeting_notes SET title = ?, date = ?, "
                                              "updated_at = ? WHERE id = ?"));
    st.BindText(m.title);
    BindZoned(st, m.date);
    BindZoned(st, m.updated_at);
    st.BindText(m.id);
    return RunExpectingRow(st);
  }

 private:
  DB db_;
  const Clock& clock_;
};

}  // namespace

std::shared_ptr<ProjectRepository> NewProjectRepo(DB db, const Clock& clock) {
  return std::make_shared<ProjectRepo>(std::move(db), clock);
}
std::shared_ptr<WikiRepository> NewWikiRepo(DB db, const Clock& clock) {
  return std::make_shared<WikiRepo>(std::move(db), clock);
}
std::shared_ptr<MeetingRepository> NewMeetingRepo(DB db, const Clock& clock) {
  return std::make_shared<MeetingRepo>(std::move(db), clock);
}

}  // namespace lh::storage::sqlite::internal
