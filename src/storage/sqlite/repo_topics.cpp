// Topics with their links, threads and messages. Columns, list rows and what Update writes come
// from the field tables (domain/record_fields.h).
#include <utility>

#include "storage/sqlite/record_sql.h"

namespace lh::storage::sqlite::internal {
namespace {

// --- Topics ---

class TopicRepo final : public TreeOwnerRepo<Topic, TopicRepository> {
 public:
  // The base is initialised before the members, so it must get a copy of db and links_ the moved
  // handle. Moving db into the base would leave links_ with a moved-from one.
  TopicRepo(DB db, const Clock& clock)
      : TreeOwnerRepo(db, clock), links_(std::move(db)), clock_(clock) {}

  // The link's created_at is not part of the record; it orders the links of a topic.
  lh::Status AddLink(const Context& ctx, TopicLink link) override {
    // Built on the first call and reused afterwards. The column named here is extra to the
    // record's own, and its value is the last argument of the Insert below, so the two must change
    // together.
    static const std::string kSql = InsertSql<TopicLink>({"created_at"});
    // link is the method's own copy, so an id assigned here does not reach the caller's object.
    AssignID(link.id);
    // The time text is a temporary that lives until the end of this statement, long enough for the
    // view on it to be used by Insert.
    return links_.Insert(ctx, link, kSql, std::string_view(ZonedText(clock_.Now())));
  }
  // An empty state is stored (and returned) as "open"; the description document keeps its
  // column default and links are not written.
  lh::Status Create(const Context& ctx, Topic& t) override {
    // Changes the caller's record too, before the base class stores it. Only an empty state is
    // replaced: "" becomes "open", while any other text passes through unchecked.
    if (t.state.empty()) t.state = "open";
    return TreeOwnerRepo::Create(ctx, t);
  }
  // The topic row is read and its statement released before the links are queried.
  Result<Topic> GetByID(const Context& ctx, const std::string& id) override {
    // A failed topic read returns here, and the links are not queried.
    LH_ASSIGN_OR_RETURN(Topic topic, TreeOwnerRepo::GetByID(ctx, id));
    // A second, separate read: outside a transaction, a link that another thread adds after the
    // topic was read can still appear in the result.
    LH_ASSIGN_OR_RETURN(topic.links, links_.List(ctx, "WHERE topic_id = ? ORDER BY created_at ASC",
                                                 std::string_view(id)));
    return topic;
  }
  // List rows leave out nodes, the description document and links.
  Result<std::vector<Topic>> ListByProject(const Context& ctx,
                                           const std::string& project_id) override {
    return table_.List(ctx, "WHERE project_id = ? ORDER BY created_at ASC",
                       std::string_view(project_id));
  }
  lh::Status RemoveLink(const Context& ctx, const std::string& topic_id,
                        const std::string& link_id) override {
    // Both ids must match. With a link that belongs to topic A and the id of topic B, no row is
    // deleted.
    return links_.Run(ctx, "DELETE FROM topic_links WHERE id = ? AND topic_id = ?",
                      std::string_view(link_id), std::string_view(topic_id));
  }
  lh::Status SaveDescriptionNodes(const Context& ctx, const std::string& topic_id,
                                  const std::string& raw_json) override {
    // One statement writes the description and updated_at, so neither changes without the other.
    // The three values are all text and are bound by position: description, time, then id. A
    // swapped pair would compile and write to the wrong columns.
    return table_.RunOnRow(ctx,
                           "UPDATE topics SET description_nodes = ?, updated_at = ? WHERE id = ?",
                           std::string_view(DescriptionText(raw_json)),
                           std::string_view(UTCText(clock_.Now())), std::string_view(topic_id));
  }

 private:
  // Works on the link rows; the topic rows go through table_, which comes from the base class.
  TableOps<TopicLink> links_;
  const Clock& clock_;
};

// --- Threads ---

class ThreadRepo final : public ThreadRepository {
 public:
  ThreadRepo(DB db, const Clock& clock) : table_(std::move(db)), clock_(clock) {}

  lh::Status Create(const Context& ctx, Thread& t) override {
    AssignID(t.id);
    // Threads get a creation time only; Rename below does not record when it ran.
    t.created_at = clock_.Now();
    return table_.Insert(ctx, t);
  }
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    return table_.Delete(ctx, id);
  }
  lh::Status DeleteByTopic(const Context& ctx, const std::string& topic_id) override {
    // A single statement covers all threads of the topic, so if it fails SQLite undoes it as a
    // whole and none of them is removed.
    return table_.Run(ctx, "DELETE FROM threads WHERE topic_id = ?", std::string_view(topic_id));
  }
  Result<Thread> GetByID(const Context& ctx, const std::string& id) override {
    return table_.GetByID(ctx, id);
  }
  Result<std::vector<Thread>> ListByTopic(const Context& ctx,
                                          const std::string& topic_id) override {
    return table_.List(ctx, "WHERE topic_id = ? ORDER BY created_at ASC",
                       std::string_view(topic_id));
  }
  lh::Status Rename(const Context& ctx, const std::string& id, const std::string& name) override {
    // Writes the name column alone, without loading the thread first. The name is bound before the
    // id, following the order in the SQL.
    return table_.Run(ctx, "UPDATE threads SET name = ? WHERE id = ?", std::string_view(name),
                      std::string_view(id));
  }

 private:
  TableOps<Thread> table_;
  const Clock& clock_;
};

// --- Messages ---

class MessageRepo final : public MessageRepository {
 public:
  MessageRepo(DB db, const Clock& clock) : table_(std::move(db)), clock_(clock) {}

  lh::Status Create(const Context& ctx, Message& m) override {
    AssignID(m.id);
    // A time set by the caller is replaced, so ListByThread sorts by when messages were stored
    // here.
    m.created_at = clock_.Now();
    return table_.Insert(ctx, m);
  }
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    return table_.Delete(ctx, id);
  }
  Result<Message> GetByID(const Context& ctx, const std::string& id) override {
    return table_.GetByID(ctx, id);
  }
  Result<std::vector<Message>> ListByThread(const Context& ctx,
                                            const std::string& thread_id) override {
    return table_.List(ctx, "WHERE thread_id = ? ORDER BY created_at ASC",
                       std::string_view(thread_id));
  }

 private:
  TableOps<Message> table_;
  const Clock& clock_;
};

}  // namespace

std::shared_ptr<TopicRepository> NewTopicRepo(DB db, const Clock& clock) {
  // The clock is passed on by reference and must outlive the returned repository; the same holds
  // for the two functions below.
  return std::make_shared<TopicRepo>(std::move(db), clock);
}
std::shared_ptr<ThreadRepository> NewThreadRepo(DB db, const Clock& clock) {
  return std::make_shared<ThreadRepo>(std::move(db), clock);
}
std::shared_ptr<MessageRepository> NewMessageRepo(DB db, const Clock& clock) {
  return std::make_shared<MessageRepo>(std::move(db), clock);
}

}  // namespace lh::storage::sqlite::internal
