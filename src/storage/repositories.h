// The thirteen repository contracts and the Stores bundle. Both back ends (JSON tree, SQLite)
// implement them. Every operation takes the call's context first. A missing record is reported
// with lh::NotFoundError() (test with lh::is_not_found); other failures pass through unchanged.
//
// Create and Update write the generated id and timestamps back into the record passed. Records
// returned belong to the caller. A list that finds nothing is an empty vector; the bound layer
// sends it to the page as JSON null. Implementations are thread-safe.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "domain/records.h"

namespace lh::storage {

using domain::ActivityEntry;
using domain::Actor;
using domain::Deadline;
using domain::MeetingNote;
using domain::Message;
using domain::Node;
using domain::Project;
using domain::Reminder;
using domain::Task;
using domain::TaskGroup;
using domain::Thread;
using domain::Topic;
using domain::TopicLink;
using domain::WikiPage;

class ProjectRepository {
 public:
  virtual ~ProjectRepository() = default;
  virtual lh::Status Create(const Context& ctx, Project& project) = 0;
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  virtual Result<Project> GetByID(const Context& ctx, const std::string& id) = 0;
  // Every project, without node lists.
  virtual Result<std::vector<Project>> List(const Context& ctx) = 0;
  virtual lh::Status Purge(const Context& ctx) = 0;
  virtual lh::Status SaveNodes(const Context& ctx, const std::string& project_id,
                               const std::vector<Node>& nodes) = 0;
  virtual lh::Status Update(const Context& ctx, Project& project) = 0;
};

class WikiRepository {
 public:
  virtual ~WikiRepository() = default;
  virtual lh::Status Create(const Context& ctx, WikiPage& page) = 0;
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  virtual Result<WikiPage> GetByID(const Context& ctx, const std::string& id) = 0;
  virtual Result<std::vector<WikiPage>> ListByProject(const Context& ctx,
                                                      const std::string& project_id) = 0;
  virtual lh::Status Purge(const Context& ctx) = 0;
  virtual lh::Status SaveNodes(const Context& ctx, const std::string& page_id,
                               const std::vector<Node>& nodes) = 0;
  virtual lh::Status Update(const Context& ctx, WikiPage& page) = 0;
};

class MeetingRepository {
 public:
  virtual ~MeetingRepository() = default;
  virtual lh::Status Create(const Context& ctx, MeetingNote& note) = 0;
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  virtual Result<MeetingNote> GetByID(const Context& ctx, const std::string& id) = 0;
  virtual Result<std::vector<MeetingNote>> ListByProject(const Context& ctx,
                                                         const std::string& project_id) = 0;
  virtual lh::Status Purge(const Context& ctx) = 0;
  virtual lh::Status SaveNodes(const Context& ctx, const std::string& note_id,
                               const std::vector<Node>& nodes) = 0;
  virtual lh::Status Update(const Context& ctx, MeetingNote& note) = 0;
};

class ActorRepository {
 public:
  virtual ~ActorRepository() = default;
  virtual lh::Status Create(const Context& ctx, Actor& actor) = 0;
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  virtual Result<Actor> GetByID(const Context& ctx, const std::string& id) = 0;
  virtual Result<std::vector<Actor>> ListByProject(const Context& ctx,
                                                   const std::string& project_id) = 0;
  virtual lh::Status Purge(const Context& ctx) = 0;
  virtual lh::Status Update(const Context& ctx, Actor& actor) = 0;
};

class DeadlineRepository {
 public:
  virtual ~DeadlineRepository() = default;
  virtual lh::Status Create(const Context& ctx, Deadline& deadline) = 0;
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  virtual Result<Deadline> GetByID(const Context& ctx, const std::string& id) = 0;
  virtual Result<std::vector<Deadline>> ListAll(const Context& ctx) = 0;
  virtual Result<std::vector<Deadline>> ListByProject(const Context& ctx,
                                                      const std::string& project_id) = 0;
  virtual lh::Status Purge(const Context& ctx) = 0;
  // Sets the flag and returns the stored deadline as it now is.
  virtual Result<Deadline> SetDone(const Context& ctx, const std::string& id, bool done) = 0;
  virtual lh::Status Update(const Context& ctx, Deadline& deadline) = 0;
};

class TopicRepository {
 public:
  virtual ~TopicRepository() = default;
  virtual lh::Status AddLink(const Context& ctx, TopicLink link) = 0;
  virtual lh::Status Create(const Context& ctx, Topic& topic) = 0;
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  virtual Result<Topic> GetByID(const Context& ctx, const std::string& id) = 0;
  virtual Result<std::vector<Topic>> ListByProject(const Context& ctx,
                                                   const std::string& project_id) = 0;
  virtual lh::Status Purge(const Context& ctx) = 0;
  virtual lh::Status RemoveLink(const Context& ctx, const std::string& topic_id,
                                const std::string& link_id) = 0;
  // Replaces the description document, kept as raw JSON bytes.
  virtual lh::Status SaveDescriptionNodes(const Context& ctx, const std::string& topic_id,
                                          const std::string& raw_json) = 0;
  virtual lh::Status SaveNodes(const Context& ctx, const std::string& topic_id,
                               const std::vector<Node>& nodes) = 0;
  virtual lh::Status Update(const Context& ctx, Topic& topic) = 0;
};

class ThreadRepository {
 public:
  virtual ~ThreadRepository() = default;
  virtual lh::Status Create(const Context& ctx, Thread& thread) = 0;
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  virtual lh::Status DeleteByTopic(const Context& ctx, const std::string& topic_id) = 0;
  virtual Result<Thread> GetByID(const Context& ctx, const std::string& id) = 0;
  virtual Result<std::vector<Thread>> ListByTopic(const Context& ctx,
                                                  const std::string& topic_id) = 0;
  virtual lh::Status Rename(const Context& ctx, const std::string& id,
                            const std::string& name) = 0;
};

class MessageRepository {
 public:
  virtual ~MessageRepository() = default;
  virtual lh::Status Create(const Context& ctx, Message& message) = 0;
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  virtual Result<Message> GetByID(const Context& ctx, const std::string& id) = 0;
  // Oldest first.
  virtual Result<std::vector<Message>> ListByThread(const Context& ctx,
                                                    const std::string& thread_id) = 0;
};

class TaskRepository {
 public:
  virtual ~TaskRepository() = default;
  virtual lh::Status Create(const Context& ctx, Task& task) = 0;
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  virtual Result<Task> GetByID(const Context& ctx, const std::string& id) = 0;
  virtual Result<std::vector<Task>> ListAll(const Context& ctx) = 0;
  virtual Result<std::vector<Task>> ListByProject(const Context& ctx,
                                                  const std::string& project_id) = 0;
  virtual lh::Status Purge(const Context& ctx) = 0;
  virtual lh::Status Update(const Context& ctx, Task& task) = 0;
};

class ReminderRepository {
 public:
  virtual ~ReminderRepository() = default;
  virtual lh::Status Create(const Context& ctx, Reminder& reminder) = 0;
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  virtual lh::Status DeleteByProject(const Context& ctx, const std::string& project_id) = 0;
  virtual lh::Status Dismiss(const Context& ctx, const std::string& id) = 0;
  virtual Result<Reminder> GetByID(const Context& ctx, const std::string& id) = 0;
  virtual Result<std::vector<Reminder>> ListAll(const Context& ctx) = 0;
  virtual Result<std::vector<Reminder>> ListAllByProject(const Context& ctx,
                                                         const std::string& project_id) = 0;
  virtual Result<std::vector<Reminder>> ListAllUndismissed(const Context& ctx) = 0;
  virtual Result<std::vector<Reminder>> ListByProject(const Context& ctx,
                                                      const std::string& project_id) = 0;
  // Undismissed reminders whose trigger time is not after now.
  virtual Result<std::vector<Reminder>> ListPending(const Context& ctx) = 0;
  virtual lh::Status Purge(const Context& ctx) = 0;
  virtual lh::Status Undismiss(const Context& ctx, const std::string& id) = 0;
  virtual lh::Status Update(const Context& ctx, const std::string& id, const std::string& message,
                            const Time& trigger_at) = 0;
};

class ActivityRepository {
 public:
  virtual ~ActivityRepository() = default;
  virtual lh::Status Create(const Context& ctx, ActivityEntry& entry) = 0;
  virtual Result<std::vector<ActivityEntry>> ListAll(const Context& ctx) = 0;
};

class StatusRepository {
 public:
  virtual ~StatusRepository() = default;
  virtual lh::Status Create(const Context& ctx, domain::Status& status) = 0;
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  virtual Result<domain::Status> GetByID(const Context& ctx, const std::string& id) = 0;
  virtual Result<std::vector<domain::Status>> ListAll(const Context& ctx) = 0;
  virtual lh::Status Rename(const Context& ctx, const std::string& id,
                            const std::string& name) = 0;
};

class TaskGroupRepository {
 public:
  virtual ~TaskGroupRepository() = default;
  virtual lh::Status Create(const Context& ctx, TaskGroup& group) = 0;
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  virtual Result<TaskGroup> GetByID(const Context& ctx, const std::string& id) = 0;
  virtual Result<std::vector<TaskGroup>> ListAll(const Context& ctx) = 0;
  virtual lh::Status Rename(const Context& ctx, const std::string& id,
                            const std::string& name) = 0;
};

// The bundle handed from a back end to the services. A plain value, copied freely; the
// repositories are shared and live as long as the process (or until a restore replaces them).
struct Stores {
  std::shared_ptr<ProjectRepository> Projects;
  std::shared_ptr<WikiRepository> Wiki;
  std::shared_ptr<MeetingRepository> Meetings;
  std::shared_ptr<TaskRepository> Tasks;
  std::shared_ptr<TopicRepository> Topics;
  std::shared_ptr<ReminderRepository> Reminders;
  std::shared_ptr<DeadlineRepository> Deadlines;
  std::shared_ptr<ActorRepository> Actors;
  std::shared_ptr<ThreadRepository> Threads;
  std::shared_ptr<MessageRepository> Messages;
  std::shared_ptr<ActivityRepository> ActivityEntries;
  std::shared_ptr<StatusRepository> Statuses;
  std::shared_ptr<TaskGroupRepository> TaskGroups;

  // Purges tasks, then projects; a failed task purge leaves projects untouched.
  lh::Status PurgeAll(const Context& ctx) const;
};

}  // namespace lh::storage
