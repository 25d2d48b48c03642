// The repositories that keep the in-memory search index in step (search_memory.h). Each write
// runs under the index's lock for that record, then re-reads the record by id and puts it;
// deletes and cascades remove what the back end removed (or left unreachable: JSON keeps a
// deleted thread's message files, which no screen can reach any more).
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/log.h"
#include "service/search_memory.h"

namespace lh::service {
namespace {

using namespace lh::storage;  // the repository contracts and records

// Kinds removed along with a project. Tasks and reminders are left out, so deleting or purging
// projects keeps their entries; reminders have a cascade of their own in
// Reminders::DeleteByProject.
const MemoryIndex::Kinds kProjectScoped = {"project",  "wiki",  "meeting", "actor",
                                           "deadline", "topic", "thread",  "message"};
// Without "topic" itself: Topics::Delete drops the topic's own entry separately, and
// Threads::DeleteByTopic must leave it in place because the topic lives on.
const MemoryIndex::Kinds kTopicScoped = {"thread", "message"};
// The thread's own entry goes by id in Threads::Delete, so the cascade needs only the messages.
const MemoryIndex::Kinds kThreadScoped = {"message"};

// What every wrapper shares: the index and the unwrapped repositories to re-read from.
class Keeper {
 public:
  // inner must hold the back end's own repositories. Given the wrappers instead, the keeper would
  // own objects that own it, and neither would ever be freed.
  Keeper(std::shared_ptr<MemoryIndex> index, Stores inner)
      : index_(std::move(index)), inner_(std::move(inner)) {}

  // Runs write under the record's lock and, when it succeeded, re-reads and puts the record.
  template <typename F>
  lh::Status Write(std::string_view kind, const std::string& id, F&& write) {
    // Held across both the write and the re-read. Otherwise writer A could load version 1, writer
    // B store and put version 2, and A then put version 1 over it, leaving old text in the index.
    auto lock = index_->LockRecord(kind, id);
    LH_RETURN_IF_ERROR(write());
    // Its outcome isn't returned: the write is already stored, so a failed re-read must not reach
    // the caller as a failed write.
    Refresh(kind, id);
    return Ok();
  }
  // Write for back-end calls that hand back a value. T appears only in the return type and can't
  // be deduced, so callers name it, as in WriteResult<Deadline>.
  template <typename T, typename F>
  Result<T> WriteResult(std::string_view kind, const std::string& id, F&& write) {
    auto lock = index_->LockRecord(kind, id);
    LH_ASSIGN_OR_RETURN(T value, write());
    Refresh(kind, id);
    return value;
  }
  // A create: the id is known only afterwards, and nobody else can write the record before.
  template <typename F>
  lh::Status Create(std::string_view kind, const std::string& id_after, F&& write) {
    // id_after refers to the caller's record, so it may still be empty here and hold the new id
    // only once write has returned. Taken by value, it would lock and load the old id.
    LH_RETURN_IF_ERROR(write());
    auto lock = index_->LockRecord(kind, id_after);
    // Loads what the back end holds now, not the record passed in, so an update that got in before
    // the lock isn't overwritten with the text of the create.
    Refresh(kind, id_after);
    return Ok();
  }
  // st is the result of a delete that already ran, as the argument is evaluated before the call.
  // The caller must hold the record's lock, so that no Write can put the entry back between the
  // delete and the removal.
  lh::Status Removed(lh::Status st, std::string_view kind, const std::string& id) {
    if (st) index_->Remove(kind, id);
    return st;
  }
  // Hands st back unchanged. field and value name the owner whose records went, and kinds limits
  // which entries go with it; no record lock is taken here.
  lh::Status RemovedWhere(lh::Status st, MemoryIndex::Field field, const std::string& value,
                          const MemoryIndex::Kinds& kinds) {
    // JSON purges and cascades may succeed in part; what is gone must leave the index either way.
    index_->RemoveWhere(field, value, kinds);
    return st;
  }

  MemoryIndex& index() { return *index_; }
  const Stores& inner() const { return inner_; }

 private:
  // Brings one record's entry in line with the back end: put when found, removed when gone, left
  // alone when the read fails. The caller holds the record's lock.
  void Refresh(std::string_view kind, const std::string& id) {
    // A background context rather than the caller's: the write is done, and a request cancelled by
    // now must not stop the index from catching up.
    const Context ctx = Context::background();
    auto entry = LoadEntry(ctx, inner_, kind, id);
    if (entry) {
      index_->Put(std::move(*entry));
    } else if (is_not_found(entry.error())) {
      // The record can vanish between the write and this read, for instance when a parent's
      // cascade ran; its entry must go too.
      index_->Remove(kind, id);
    } else {
      // Any previous entry stays, so a search may show the older text until the next successful
      // write of this record refreshes it.
      Log("search: reindex " + std::string(kind) + " " + id + ": " + entry.error().message());
    }
  }

  std::shared_ptr<MemoryIndex> index_;
  Stores inner_;
};

using KeeperPtr = std::shared_ptr<Keeper>;

// Reads go straight to the back end and writes pass through the keeper. Delete and Purge also
// clear the entries of what a project owns, since the back end removes those records without
// calling the other wrappers.
class Projects final : public ProjectRepository {
 public:
  Projects(KeeperPtr k) : k_(std::move(k)), r_(k_->inner().Projects) {}
  lh::Status Create(const Context& ctx, Project& p) override {
    // The lambda fills the same p whose id is passed by reference, so the keeper sees the id the
    // record has after the create.
    return k_->Create(kSearchProject, p.id, [&] { return r_->Create(ctx, p); });
  }
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    return k_->RemovedWhere(r_->Delete(ctx, id), MemoryIndex::Field::kProject, id,
                            kProjectScoped);
  }
  Result<Project> GetByID(const Context& ctx, const std::string& id) override {
    return r_->GetByID(ctx, id);
  }
  Result<std::vector<Project>> List(const Context& ctx) override { return r_->List(ctx); }
  lh::Status Purge(const Context& ctx) override {
    // A purge has no owner to match, so the kind list alone says what goes: the projects and the
    // kinds stored under them.
    return k_->RemovedWhere(r_->Purge(ctx), MemoryIndex::Field::kAny, "", kProjectScoped);
  }
  lh::Status SaveNodes(const Context& ctx, const std::string& id,
                       const std::vector<Node>& nodes) override {
    return k_->Write(kSearchProject, id, [&] { return r_->SaveNodes(ctx, id, nodes); });
  }
  lh::Status Update(const Context& ctx, Project& p) override {
    return k_->Write(kSearchProject, p.id, [&] { return r_->Update(ctx, p); });
  }

 private:
  // Must stay declared before r_: members are initialised in declaration order, and r_'s
  // initialiser reads through k_. The same holds for the other wrappers that pick r_ from k_.
  KeeperPtr k_;
  std::shared_ptr<ProjectRepository> r_;
};

// Wiki pages and meeting notes have the same operations.
template <typename R, typename Interface>
class TreeRecords final : public Interface {
 public:
  // The repository comes as a parameter because the template can't tell which member of Stores
  // belongs to it. kind is kept as a view, so the characters behind it must outlive the wrapper.
  TreeRecords(KeeperPtr k, std::shared_ptr<Interface> r, std::string_view kind)
      : k_(std::move(k)), r_(std::move(r)), kind_(kind) {}
  lh::Status Create(const Context& ctx, R& rec) override {
    return k_->Create(kind_, rec.id, [&] { return r_->Create(ctx, rec); });
  }
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    // Taken before the back end's delete and held to the end of the method, so a concurrent Update
    // of the same record can't put its entry back afterwards.
    auto lock = k_->index().LockRecord(kind_, id);
    return k_->Removed(r_->Delete(ctx, id), kind_, id);
  }
  Result<R> GetByID(const Context& ctx, const std::string& id) override {
    return r_->GetByID(ctx, id);
  }
  Result<std::vector<R>> ListByProject(const Context& ctx, const std::string& project) override {
    return r_->ListByProject(ctx, project);
  }
  lh::Status Purge(const Context& ctx) override {
    return k_->RemovedWhere(r_->Purge(ctx), MemoryIndex::Field::kAny, "", {std::string(kind_)});
  }
  lh::Status SaveNodes(const Context& ctx, const std::string& id,
                       const std::vector<Node>& nodes) override {
    return k_->Write(kind_, id, [&] { return r_->SaveNodes(ctx, id, nodes); });
  }
  lh::Status Update(const Context& ctx, R& rec) override {
    // Unlike in Create, rec.id must be set before the call, because it is the lock key.
    return k_->Write(kind_, rec.id, [&] { return r_->Update(ctx, rec); });
  }

 private:
  KeeperPtr k_;
  std::shared_ptr<Interface> r_;
  std::string_view kind_;
};

// No kind list hangs below an actor, so Delete removes a single entry by id and no cascade
// follows.
class Actors final : public ActorRepository {
 public:
  Actors(KeeperPtr k) : k_(std::move(k)), r_(k_->inner().Actors) {}
  lh::Status Create(const Context& ctx, Actor& a) override {
    return k_->Create(kSearchActor, a.id, [&] { return r_->Create(ctx, a); });
  }
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    auto lock = k_->index().LockRecord(kSearchActor, id);
    return k_->Removed(r_->Delete(ctx, id), kSearchActor, id);
  }
  Result<Actor> GetByID(const Context& ctx, const std::string& id) override {
    return r_->GetByID(ctx, id);
  }
  Result<std::vector<Actor>> ListByProject(const Context& ctx, const std::string& p) override {
    return r_->ListByProject(ctx, p);
  }
  lh::Status Purge(const Context& ctx) override {
    return k_->RemovedWhere(r_->Purge(ctx), MemoryIndex::Field::kAny, "", {"actor"});
  }
  lh::Status Update(const Context& ctx, Actor& a) override {
    return k_->Write(kSearchActor, a.id, [&] { return r_->Update(ctx, a); });
  }

 private:
  KeeperPtr k_;
  std::shared_ptr<ActorRepository> r_;
};

class Deadlines final : public DeadlineRepository {
 public:
  Deadlines(KeeperPtr k) : k_(std::move(k)), r_(k_->inner().Deadlines) {}
  lh::Status Create(const Context& ctx, Deadline& d) override {
    return k_->Create(kSearchDeadline, d.id, [&] { return r_->Create(ctx, d); });
  }
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    auto lock = k_->index().LockRecord(kSearchDeadline, id);
    return k_->Removed(r_->Delete(ctx, id), kSearchDeadline, id);
  }
  Result<Deadline> GetByID(const Context& ctx, const std::string& id) override {
    return r_->GetByID(ctx, id);
  }
  Result<std::vector<Deadline>> ListAll(const Context& ctx) override { return r_->ListAll(ctx); }
  Result<std::vector<Deadline>> ListByProject(const Context& ctx,
                                              const std::string& p) override {
    return r_->ListByProject(ctx, p);
  }
  lh::Status Purge(const Context& ctx) override {
    return k_->RemovedWhere(r_->Purge(ctx), MemoryIndex::Field::kAny, "", {"deadline"});
  }
  Result<Deadline> SetDone(const Context& ctx, const std::string& id, bool done) override {
    // SetDone returns the changed deadline, which Write would drop.
    return k_->WriteResult<Deadline>(kSearchDeadline, id,
                                     [&] { return r_->SetDone(ctx, id, done); });
  }
  lh::Status Update(const Context& ctx, Deadline& d) override {
    return k_->Write(kSearchDeadline, d.id, [&] { return r_->Update(ctx, d); });
  }

 private:
  KeeperPtr k_;
  std::shared_ptr<DeadlineRepository> r_;
};

// A topic's own edits, links included, refresh one entry, while Delete and Purge also clear the
// threads and messages below it.
class Topics final : public TopicRepository {
 public:
  Topics(KeeperPtr k) : k_(std::move(k)), r_(k_->inner().Topics) {}
  lh::Status AddLink(const Context& ctx, TopicLink link) override {
    // Copied before the lambda moves link away: the keeper needs the id again for the re-read
    // after the write, when link.topic_id may be empty.
    const std::string id = link.topic_id;
    return k_->Write(kSearchTopic, id, [&] { return r_->AddLink(ctx, std::move(link)); });
  }
  lh::Status Create(const Context& ctx, Topic& t) override {
    return k_->Create(kSearchTopic, t.id, [&] { return r_->Create(ctx, t); });
  }
  // Works in two steps: the topic's own entry goes by id under its lock, then the lock ends with
  // the inner block and the threads and messages go by their topic id.
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    lh::Status st;
    {
      auto lock = k_->index().LockRecord(kSearchTopic, id);
      st = k_->Removed(r_->Delete(ctx, id), kSearchTopic, id);
    }
    // A topic that wasn't deleted keeps its threads and messages searchable, so the cascade is
    // skipped.
    if (!st) return st;
    return k_->RemovedWhere(std::move(st), MemoryIndex::Field::kTopic, id, kTopicScoped);
  }
  Result<Topic> GetByID(const Context& ctx, const std::string& id) override {
    return r_->GetByID(ctx, id);
  }
  Result<std::vector<Topic>> ListByProject(const Context& ctx, const std::string& p) override {
    return r_->ListByProject(ctx, p);
  }
  lh::Status Purge(const Context& ctx) override {
    // The Threads and Messages wrappers have no Purge, so their entries are cleared here along
    // with the topics.
    return k_->RemovedWhere(r_->Purge(ctx), MemoryIndex::Field::kAny, "",
                            {"topic", "thread", "message"});
  }
  lh::Status RemoveLink(const Context& ctx, const std::string& topic_id,
                        const std::string& link_id) override {
    // The topic is the indexed record, so its id is the key; link_id only goes to the back end.
    return k_->Write(kSearchTopic, topic_id,
                     [&] { return r_->RemoveLink(ctx, topic_id, link_id); });
  }
  lh::Status SaveDescriptionNodes(const Context& ctx, const std::string& id,
                                  const std::string& raw) override {
    return k_->Write(kSearchTopic, id, [&] { return r_->SaveDescriptionNodes(ctx, id, raw); });
  }
  lh::Status SaveNodes(const Context& ctx, const std::string& id,
                       const std::vector<Node>& nodes) override {
    return k_->Write(kSearchTopic, id, [&] { return r_->SaveNodes(ctx, id, nodes); });
  }
  lh::Status Update(const Context& ctx, Topic& t) override {
    return k_->Write(kSearchTopic, t.id, [&] { return r_->Update(ctx, t); });
  }

 private:
  KeeperPtr k_;
  std::shared_ptr<TopicRepository> r_;
};

// Follows Topics one level down: Delete removes the thread's entry under its lock, then its
// messages by their thread id.
class Threads final : public ThreadRepository {
 public:
  Threads(KeeperPtr k) : k_(std::move(k)), r_(k_->inner().Threads) {}
  lh::Status Create(const Context& ctx, Thread& t) override {
    return k_->Create(kSearchThread, t.id, [&] { return r_->Create(ctx, t); });
  }
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    lh::Status st;
    {
      auto lock = k_->index().LockRecord(kSearchThread, id);
      st = k_->Removed(r_->Delete(ctx, id), kSearchThread, id);
    }
    if (!st) return st;
    return k_->RemovedWhere(std::move(st), MemoryIndex::Field::kThread, id, kThreadScoped);
  }
  lh::Status DeleteByTopic(const Context& ctx, const std::string& topic_id) override {
    // Drops the topic's threads and messages but not the topic, whose kind is absent from
    // kTopicScoped.
    return k_->RemovedWhere(r_->DeleteByTopic(ctx, topic_id), MemoryIndex::Field::kTopic,
                            topic_id, kTopicScoped);
  }
  Result<Thread> GetByID(const Context& ctx, const std::string& id) override {
    return r_->GetByID(ctx, id);
  }
  Result<std::vector<Thread>> ListByTopic(const Context& ctx, const std::string& t) override {
    return r_->ListByTopic(ctx, t);
  }
  lh::Status Rename(const Context& ctx, const std::string& id, const std::string& name) override {
    // Only the name changes, yet the whole entry is loaded again, so nothing here has to know what
    // an entry holds.
    return k_->Write(kSearchThread, id, [&] { return r_->Rename(ctx, id, name); });
  }

 private:
  KeeperPtr k_;
  std::shared_ptr<ThreadRepository> r_;
};

// Messages are created or deleted and have no update here, so Write isn't used. Their entries also
// leave the index through the cascades of Projects, Topics and Threads.
class Messages final : public MessageRepository {
 public:
  Messages(KeeperPtr k) : k_(std::move(k)), r_(k_->inner().Messages) {}
  lh::Status Create(const Context& ctx, Message& m) override {
    return k_->Create(kSearchMessage, m.id, [&] { return r_->Create(ctx, m); });
  }
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    auto lock = k_->index().LockRecord(kSearchMessage, id);
    return k_->Removed(r_->Delete(ctx, id), kSearchMessage, id);
  }
  Result<Message> GetByID(const Context& ctx, const std::string& id) override {
    return r_->GetByID(ctx, id);
  }
  Result<std::vector<Message>> ListByThread(const Context& ctx, const std::string& t) override {
    return r_->ListByThread(ctx, t);
  }

 private:
  KeeperPtr k_;
  std::shared_ptr<MessageRepository> r_;
};

// A task's entry goes with its own Delete or with a purge of tasks; no cascade in these wrappers
// removes it.
class Tasks final : public TaskRepository {
 public:
  Tasks(KeeperPtr k) : k_(std::move(k)), r_(k_->inner().Tasks) {}
  lh::Status Create(const Context& ctx, Task& t) override {
    return k_->Create(kSearchTask, t.id, [&] { return r_->Create(ctx, t); });
  }
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    auto lock = k_->index().LockRecord(kSearchTask, id);
    return k_->Removed(r_->Delete(ctx, id), kSearchTask, id);
  }
  Result<Task> GetByID(const Context& ctx, const std::string& id) override {
    return r_->GetByID(ctx, id);
  }
  Result<std::vector<Task>> ListAll(const Context& ctx) override { return r_->ListAll(ctx); }
  Result<std::vector<Task>> ListByProject(const Context& ctx, const std::string& p) override {
    return r_->ListByProject(ctx, p);
  }
  Result<std::vector<SharedRecord<Task>>> ListAllShared(const Context& ctx) override {
    return r_->ListAllShared(ctx);
  }
  Result<std::vector<SharedRecord<Task>>> ListByProjectShared(const Context& ctx,
                                                              const std::string& p) override {
    return r_->ListByProjectShared(ctx, p);
  }
  lh::Status Purge(const Context& ctx) override {
    return k_->RemovedWhere(r_->Purge(ctx), MemoryIndex::Field::kAny, "", {"task"});
  }
  lh::Status Update(const Context& ctx, Task& t) override {
    return k_->Write(kSearchTask, t.id, [&] { return r_->Update(ctx, t); });
  }

 private:
  KeeperPtr k_;
  std::shared_ptr<TaskRepository> r_;
};

// Dismiss, Undismiss and Update get an id instead of a whole record, so the keeper's re-read is
// what supplies the full reminder for the index.
class Reminders final : public ReminderRepository {
 public:
  Reminders(KeeperPtr k) : k_(std::move(k)), r_(k_->inner().Reminders) {}
  lh::Status Create(const Context& ctx, Reminder& r) override {
    return k_->Create(kSearchReminder, r.id, [&] { return r_->Create(ctx, r); });
  }
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    auto lock = k_->index().LockRecord(kSearchReminder, id);
    return k_->Removed(r_->Delete(ctx, id), kSearchReminder, id);
  }
  lh::Status DeleteByProject(const Context& ctx, const std::string& p) override {
    // Names only "reminder", so the project's other entries stay.
    return k_->RemovedWhere(r_->DeleteByProject(ctx, p), MemoryIndex::Field::kProject, p,
                            {"reminder"});
  }
  lh::Status Dismiss(const Context& ctx, const std::string& id) override {
    return k_->Write(kSearchReminder, id, [&] { return r_->Dismiss(ctx, id); });
  }
  Result<Reminder> GetByID(const Context& ctx, const std::string& id) override {
    return r_->GetByID(ctx, id);
  }
  Result<std::vector<Reminder>> ListAll(const Context& ctx) override { return r_->ListAll(ctx); }
  Result<std::vector<Reminder>> ListAllByProject(const Context& ctx,
                                                 const std::string& p) override {
    return r_->ListAllByProject(ctx, p);
  }
  Result<std::vector<Reminder>> ListAllUndismissed(const Context& ctx) override {
    return r_->ListAllUndismissed(ctx);
  }
  Result<std::vector<Reminder>> ListByProject(const Context& ctx,
                                              const std::string& p) override {
    return r_->ListByProject(ctx, p);
  }
  Result<std::vector<Reminder>> ListPending(const Context& ctx) override {
    return r_->ListPending(ctx);
  }
  lh::Status Purge(const Context& ctx) override {
    return k_->RemovedWhere(r_->Purge(ctx), MemoryIndex::Field::kAny, "", {"reminder"});
  }
  lh::Status Undismiss(const Context& ctx, const std::string& id) override {
    return k_->Write(kSearchReminder, id, [&] { return r_->Undismiss(ctx, id); });
  }
  lh::Status Update(const Context& ctx, const std::string& id, const std::string& message,
                    const Time& trigger_at) override {
    return k_->Write(kSearchReminder, id,
                     [&] { return r_->Update(ctx, id, message, trigger_at); });
  }

 private:
  KeeperPtr k_;
  std::shared_ptr<ReminderRepository> r_;
};

}  // namespace

// Callers must use the returned set in place of inner; a write made through inner directly doesn't
// reach the index.
storage::Stores WrapStoresForSearch(const storage::Stores& inner,
                                    std::shared_ptr<MemoryIndex> index) {
  auto k = std::make_shared<Keeper>(std::move(index), inner);
  // Starts as a copy, so a repository without a wrapper below passes through unchanged.
  storage::Stores out = inner;
  out.Projects = std::make_shared<Projects>(k);
  out.Wiki = std::make_shared<TreeRecords<WikiPage, WikiRepository>>(k, inner.Wiki, kSearchWiki);
  out.Meetings = std::make_shared<TreeRecords<MeetingNote, MeetingRepository>>(k, inner.Meetings,
                                                                               kSearchMeeting);
  out.Actors = std::make_shared<Actors>(k);
  out.Deadlines = std::make_shared<Deadlines>(k);
  out.Topics = std::make_shared<Topics>(k);
  out.Threads = std::make_shared<Threads>(k);
  out.Messages = std::make_shared<Messages>(k);
  out.Tasks = std::make_shared<Tasks>(k);
  out.Reminders = std::make_shared<Reminders>(k);
  return out;
}

}  // namespace lh::service
