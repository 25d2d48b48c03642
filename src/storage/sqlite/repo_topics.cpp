// Topics with their links, threads and messages.
#include <utility>

#include "storage/sqlite/internal.h"

namespace lh::storage::sqlite::internal {
namespace {

// --- Topics ---

// List rows: id, project_id, name, description, state, resolution, created_at, updated_at.
lh::Status ScanTopicRow(const Stmt& st, Topic& t) {
  t.id = ReadText(st, 0);
  t.project_id = ReadText(st, 1);
  t.name = ReadText(st, 2);
  t.description = ReadText(st, 3);
  t.state = ReadText(st, 4);
  t.resolution = ReadText(st, 5);
  LH_ASSIGN_OR_RETURN(t.created_at, ReadTime(st, 6, "created_at"));
  LH_ASSIGN_OR_RETURN(t.updated_at, ReadTime(st, 7, "updated_at"));
  return Ok();
}

// Full rows: as list rows with nodes and description_nodes between resolution and created_at.
lh::Status ScanFullTopic(const Stmt& st, Topic& t) {
  t.id = ReadText(st, 0);
  t.project_id = ReadText(st, 1);
  t.name = ReadText(st, 2);
  t.description = ReadText(st, 3);
  t.state = ReadText(st, 4);
  t.resolution = ReadText(st, 5);
  LH_ASSIGN_OR_RETURN(t.nodes, ReadNodes(st, 6));
  t.description_nodes = ReadDescription(st, 7);
  LH_ASSIGN_OR_RETURN(t.created_at, ReadTime(st, 8, "created_at"));
  LH_ASSIGN_OR_RETURN(t.updated_at, ReadTime(st, 9, "updated_at"));
  return Ok();
}

lh::Status ScanLink(const Stmt& st, TopicLink& l) {
  l.id = ReadText(st, 0);
  l.topic_id = ReadText(st, 1);
  l.resource_id = ReadText(st, 2);
  l.resource_type = ReadText(st, 3);
  l.resource_title = ReadText(st, 4);
  return Ok();
}

class TopicRepo final : public TopicRepository {
 public:
  TopicRepo(DB db, const Clock& clock) : db_(std::move(db)), clock_(clock) {}

  lh::Status AddLink(const Context& ctx, TopicLink link) override {
    AssignID(link.id);
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "INSERT INTO topic_links (id, topic_id, "
                                              "resource_id, resource_type, resource_title, "
                                              "created_at) VALUES (?, ?, ?, ?, ?, ?)"));
    st.BindText(link.id).BindText(link.topic_id).BindText(link.resource_id);
    st.BindText(link.resource_type).BindText(link.resource_title);
    BindZoned(st, clock_.Now());
    return RunIgnoringCount(st);
  }

  lh::Status Create(const Context& ctx, Topic& t) override {
    AssignID(t.id);
    if (t.state.empty()) t.state = "open";
    t.created_at = t.updated_at = clock_.Now();
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "INSERT INTO topics (id, project_id, name, "
                                              "description, state, resolution, nodes, "
                                              "created_at, updated_at) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    st.BindText(t.id).BindText(t.project_id).BindText(t.name).BindText(t.description);
    st.BindText(t.state).BindText(t.resolution).BindText(NodesText(t.nodes));
    BindZoned(st, t.created_at);
    BindZoned(st, t.updated_at);
    return RunIgnoringCount(st);
  }

  lh::Status Delete(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "DELETE FROM topics WHERE id = ?"));
    st.BindText(id);
    return RunIgnoringCount(st);
  }

  Result<Topic> GetByID(const Context& ctx, const std::string& id) override {
    Topic topic;
    {
      // The topic row is read and its statement released before the links are queried.
      LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                                "SELECT id, project_id, name, description, "
                                                "state, resolution, nodes, description_nodes, "
                                                "created_at, updated_at FROM topics WHERE id = ?"));
      st.BindText(id);
      LH_ASSIGN_OR_RETURN(topic, ScanOne<Topic>(st, ScanFullTopic));
    }
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "SELECT id, topic_id, resource_id, resource_type, "
                                              "resource_title FROM topic_links "
                                              "WHERE topic_id = ? ORDER BY created_at ASC"));
    st.BindText(id);
    LH_ASSIGN_OR_RETURN(topic.links, ScanAll<TopicLink>(st, ScanLink));
    return topic;
  }

  Result<std::vector<Topic>> ListByProject(const Context& ctx,
                                           const std::string& project_id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "SELECT id, project_id, name, description, state, "
                                              "resolution, created_at, updated_at FROM topics "
                                              "WHERE project_id = ? ORDER BY created_at ASC"));
    st.BindText(project_id);
    return ScanAll<Topic>(st, ScanTopicRow);
  }

  lh::Status Purge(const Context& ctx) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "DELETE FROM topics"));
    return RunIgnoringCount(st);
  }

  lh::Status RemoveLink(const Context& ctx, const std::string& topic_id,
                        const std::string& link_id) override {
    LH_ASSIGN_OR_RETURN(Stmt st,
                        db_->Prepare(ctx, "DELETE FROM topic_links WHERE id = ? AND topic_id = ?"));
    st.BindText(link_id).BindText(topic_id);
    return RunIgnoringCount(st);
  }

  lh::Status SaveDescriptionNodes(const Context& ctx, const std::string& topic_id,
                                  const std::string& raw_json) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "UPDATE topics SET description_nodes = ?, "
                                              "updated_at = ? WHERE id = ?"));
    st.BindText(DescriptionText(raw_json));
    BindUTC(st, clock_.Now());
    st.BindText(topic_id);
    return RunExpectingRow(st);
  }

  lh::Status SaveNodes(const Context& ctx, const std::string& id,
                       const std::vector<Node>& nodes) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "UPDATE topics SET nodes = ? WHERE id = ?"));
    st.BindText(NodesText(nodes)).BindText(id);
    return RunExpectingRow(st);
  }

  lh::Status Update(const Context& ctx, Topic& t) override {
    t.updated_at = clock_.Now();
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "UPDATE topics SET name = ?, description = ?, "
                                              "state = ?, resolution = ?, updated_at = ? "
                                              "WHERE id = ?"));
    st.BindText(t.name).BindText(t.description).BindText(t.state).BindText(t.resolution);
    BindZoned(st, t.updated_at);
    st.BindText(t.id);
    return RunExpectingRow(st);
  }

 private:
  DB db_;
  const Clock& clock_;
};

// --- Threads ---

lh::Status ScanThread(const Stmt& st, Thread& t) {
  t.id = ReadText(st, 0);
  t.topic_id = ReadText(st, 1);
  t.name = ReadText(st, 2);
  LH_ASSIGN_OR_RETURN(t.created_at, ReadTime(st, 3, "created_at"));
  return Ok();
}

class ThreadRepo final : public ThreadRepository {
 public:
  ThreadRepo(DB db, const Clock& clock) : db_(std::move(db)), clock_(clock) {}

  lh::Status Create(const Context& ctx, Thread& t) override {
    AssignID(t.id);
    t.created_at = clock_.Now();
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "INSERT INTO threads (id, topic_id, name, "
                                              "created_at) VALUES (?, ?, ?, ?)"));
    st.BindText(t.id).BindText(t.topic_id).BindText(t.name);
    BindZoned(st, t.created_at);
    return RunIgnoringCount(st);
  }

  lh::Status Delete(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "DELETE FROM threads WHERE id = ?"));
    st.BindText(id);
    return RunIgnoringCount(st);
  }

  lh::Status DeleteByTopic(const Context& ctx, const std::string& topic_id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "DELETE FROM threads WHERE topic_id = ?"));
    st.BindText(topic_id);
    return RunIgnoringCount(st);
  }

  Result<Thread> GetByID(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "SELECT id, topic_id, name, created_at FROM threads "
                                              "WHERE id = ?"));
    st.BindText(id);
    return ScanOne<Thread>(st, ScanThread);
  }

  Result<std::vector<Thread>> ListByTopic(const Context& ctx,
                                          const std::string& topic_id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "SELECT id, topic_id, name, created_at FROM threads "
                                              "WHERE topic_id = ? ORDER BY created_at ASC"));
    st.BindText(topic_id);
    return ScanAll<Thread>(st, ScanThread);
  }

  lh::Status Rename(const Context& ctx, const std::string& id, const std::string& name) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "UPDATE threads SET name = ? WHERE id = ?"));
    st.BindText(name).BindText(id);
    return RunIgnoringCount(st);
  }

 private:
  DB db_;
  const Clock& clock_;
};

// --- Messages ---

lh::Status ScanMessage(const Stmt& st, Message& m) {
  m.id = ReadText(st, 0);
  m.thread_id = ReadText(st, 1);
  m.body = ReadText(st, 2);
  m.author = ReadOptText(st, 3);
  LH_ASSIGN_OR_RETURN(m.created_at, ReadTime(st, 4, "created_at"));
  return Ok();
}

class MessageRepo final : public MessageRepository {
 public:
  MessageRepo(DB db, const Clock& clock) : db_(std::move(db)), clock_(clock) {}

  lh::Status Create(const Context& ctx, Message& m) override {
    AssignID(m.id);
    m.created_at = clock_.Now();
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx,
                                              "INSERT INTO messages (id, thread_id, body, "
                                              "author, created_at) VALUES (?, ?, ?, ?, ?)"));
    st.BindText(m.id).BindText(m.thread_id).BindText(m.body).BindOptText(m.author);
    BindZoned(st, m.created_at);
    return RunIgnoringCount(st);
  }

  lh::Status Delete(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "DELETE FROM messages WHERE id = ?"));
    st.BindText(id);
    return RunIgnoringCount(st);
  }

  Result<Message> GetByID(const Context& ctx, const std::string& id) override {
    LH_ASSIGN_OR_RETURN(Stmt st,
                        db_->Prepare(ctx,
                                     "SELECT id, thread_id, body, author, created_at FROM messages "
                                     "WHERE id = ?"));
    st.BindText(id);
    return ScanOne<Message>(st, ScanMessage);
  }

  Result<std::vector<Message>> ListByThread(const Context& ctx,
                                            const std::string& thread_id) override {
    LH_ASSIGN_OR_RETURN(Stmt st,
                        db_->Prepare(ctx,
                                     "SELECT id, thread_id, body, author, created_at FROM messages "
                                     "WHERE thread_id = ? ORDER BY created_at ASC"));
    st.BindText(thread_id);
    return ScanAll<Message>(st, ScanMessage);
  }

 private:
  DB db_;
  const Clock& clock_;
};

}  // namespace

std::shared_ptr<TopicRepository> NewTopicRepo(DB db, const Clock& clock) {
  return std::make_shared<TopicRepo>(std::move(db), clock);
}
std::shared_ptr<ThreadRepository> NewThreadRepo(DB db, const Clock& clock) {
  return std::make_shared<ThreadRepo>(std::move(db), clock);
}
std::shared_ptr<MessageRepository> NewMessageRepo(DB db, const Clock& clock) {
  return std::make_shared<MessageRepo>(std::move(db), clock);
}

}  // namespace lh::storage::sqlite::internal
