// The thirteen repository contracts and the Stores bundle. Both back ends implement them: the
// JSON tree (storage/jsonstore) and the SQLite database (storage/sqlite).
//
// Common to every operation:
// - The call's context comes first. SQLite hands it to each statement, so a cancelled context
//   aborts the running statement (code kCancelled); the JSON back end ignores it.
// - A missing record is reported with lh::NotFoundError() (message "not found"; test with
//   lh::is_not_found) where a method says so. Where a method says nothing of a missing id it
//   succeeds without effect. Every other failure (file system, JSON parse, database) passes
//   through unchanged; neither back end wraps the errors of single operations.
// - Create gives a record with an empty id a fresh version-4 UUID; a record with an id keeps it.
//   Create and Update write the id and the timestamps back into the record passed, so the caller
//   can return that object. A Create with an id already stored overwrites the stored record in
//   the JSON back end and fails with the database's constraint error in SQLite.
// - Records returned are new objects owned by the caller; nothing is cached or shared.
// - A list that finds nothing is an empty vector (the bound layer sends it to the page as null).
//   A list fails as a whole at the first record it cannot read.
// - Orders: the JSON back end lists in "file order" (file names ascending, i.e. ids ascending);
//   SQLite orders by the column named per method, comparing stored text byte-wise (upper case
//   before lower case) and numbers numerically. Rows that tie come in no fixed order.
// - Which fields Update writes and which it keeps follows from the flags of the record's field
//   table (domain/record_fields.h: kKept in both back ends, kSqlKept in SQLite only).
//
// Lines headed "Differs:" state what a caller can observe that is not the same in the two back
// ends; each has its own test in tests/storage (jsonstore_*_test.cpp, sqlite_*_test.cpp).
//
// Threads: implementations are thread-safe. The JSON back end guards each repository with a
// reader-writer lock (lists and look-ups shared, writes exclusive; the activity log takes none);
// SQLite runs every statement on its one connection, one at a time. No operation spans
// repositories and none is a transaction across calls; operations made of two statements
// (SQLite SetDone, topic GetByID) are not atomic.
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
using domain::SharedRecord;
using domain::Task;
using domain::TaskGroup;
using domain::Thread;
using domain::Topic;
using domain::TopicLink;
using domain::WikiPage;

class ProjectRepository {
 public:
  virtual ~ProjectRepository() = default;
  // Sets the id if empty and both times to now (overwriting the caller's); stores the project
  // with its node list.
  virtual lh::Status Create(const Context& ctx, Project& project) = 0;
  // Removes the project and what the back end keeps under it; tasks stay.
  // Differs: JSON removes the project folder (wiki pages, meeting notes, actors, deadlines,
  // topics, threads, messages, attachment files; reminders stay) and gives not-found for an
  // unknown id. SQLite removes the row and, by cascade, its wiki pages, meeting notes, actors,
  // deadlines, topics with their links, threads and messages, attachments and the project's
  // reminders; an unknown id succeeds.
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  // The full project with its node list; not-found if absent.
  virtual Result<Project> GetByID(const Context& ctx, const std::string& id) = 0;
  // Every project, without node lists. JSON: folder order; SQLite: created_at ascending.
  virtual Result<std::vector<Project>> List(const Context& ctx) = 0;
  // Removes every project and what belongs to it, as Delete does.
  // Differs: JSON ignores failures and always succeeds; SQLite returns the database error.
  virtual lh::Status Purge(const Context& ctx) = 0;
  // Replaces the stored node list; the updated time stays; not-found if absent.
  virtual lh::Status SaveNodes(const Context& ctx, const std::string& project_id,
                               const std::vector<Node>& nodes) = 0;
  // Stores name, image data URL and deadline id; updated time now; keeps the stored creation
  // time and node list; not-found if absent.
  // Differs: JSON writes every other field of the passed project too; SQLite writes only those
  // three columns and updated_at.
  virtual lh::Status Update(const Context& ctx, Project& project) = 0;
};

// Wiki pages and meeting notes (the same shape), and actors, live in their project.
//
// Differs (all three): JSON Delete of an unknown id gives not-found, SQLite succeeds. JSON
// Update looks the record up under the passed record's project id (another project id gives
// not-found) and writes every other passed field; SQLite matches on id alone and never changes
// the project. JSON Create under a project that does not exist succeeds (it makes the folders);
// SQLite fails with the foreign-key error.
class WikiRepository {
 public:
  virtual ~WikiRepository() = default;
  // Sets the id if empty, both times now; stores the page with its nodes.
  virtual lh::Status Create(const Context& ctx, WikiPage& page) = 0;
  // Removes the page; child pages stay.
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  // The full page with its nodes; not-found if absent.
  virtual Result<WikiPage> GetByID(const Context& ctx, const std::string& id) = 0;
  // The project's pages without nodes. JSON: file order; SQLite: position ascending.
  virtual Result<std::vector<WikiPage>> ListByProject(const Context& ctx,
                                                      const std::string& project_id) = 0;
  // Removes every page.
  virtual lh::Status Purge(const Context& ctx) = 0;
  // Replaces the node list; updated time unchanged; not-found if absent.
  virtual lh::Status SaveNodes(const Context& ctx, const std::string& page_id,
                               const std::vector<Node>& nodes) = 0;
  // Stores title, position and parent page id; updated time now; keeps creation time and nodes;
  // not-found if absent.
  virtual lh::Status Update(const Context& ctx, WikiPage& page) = 0;
};

class MeetingRepository {
 public:
  virtual ~MeetingRepository() = default;
  // Sets the id if empty, both times now; stores the note with its nodes.
  virtual lh::Status Create(const Context& ctx, MeetingNote& note) = 0;
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  // The full note with its nodes; not-found if absent.
  virtual Result<MeetingNote> GetByID(const Context& ctx, const std::string& id) = 0;
  // The project's notes without nodes. JSON: file order; SQLite: meeting date descending.
  virtual Result<std::vector<MeetingNote>> ListByProject(const Context& ctx,
                                                         const std::string& project_id) = 0;
  virtual lh::Status Purge(const Context& ctx) = 0;
  // Replaces the node list; updated time unchanged; not-found if absent.
  virtual lh::Status SaveNodes(const Context& ctx, const std::string& note_id,
                               const std::vector<Node>& nodes) = 0;
  // Stores title and date; updated time now; keeps creation time and nodes; not-found if absent.
  virtual lh::Status Update(const Context& ctx, MeetingNote& note) = 0;
};

class ActorRepository {
 public:
  virtual ~ActorRepository() = default;
  // Sets the id if empty, both times now; stores name, last name and attributes. SQLite keeps
  // the times as UTC text (whole seconds).
  virtual lh::Status Create(const Context& ctx, Actor& actor) = 0;
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  // Not-found if absent.
  virtual Result<Actor> GetByID(const Context& ctx, const std::string& id) = 0;
  // The project's actors with attributes. JSON: file order; SQLite: name ascending.
  virtual Result<std::vector<Actor>> ListByProject(const Context& ctx,
                                                   const std::string& project_id) = 0;
  virtual lh::Status Purge(const Context& ctx) = 0;
  // Stores name, last name and attributes; updated time now; keeps creation time; not-found if
  // absent.
  virtual lh::Status Update(const Context& ctx, Actor& actor) = 0;
};

class DeadlineRepository {
 public:
  virtual ~DeadlineRepository() = default;
  // Sets the id if empty and the creation time to now; stores name, date, description and the
  // done flag as given.
  virtual lh::Status Create(const Context& ctx, Deadline& deadline) = 0;
  // Differs: an unknown id gives not-found in JSON; SQLite succeeds.
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  // Not-found if absent.
  virtual Result<Deadline> GetByID(const Context& ctx, const std::string& id) = 0;
  // Every deadline of every project. JSON: project folders in name order, each in file order;
  // SQLite: date ascending.
  virtual Result<std::vector<Deadline>> ListAll(const Context& ctx) = 0;
  // The project's deadlines. JSON: file order; SQLite: date ascending.
  virtual Result<std::vector<Deadline>> ListByProject(const Context& ctx,
                                                      const std::string& project_id) = 0;
  virtual lh::Status Purge(const Context& ctx) = 0;
  // Sets the flag and returns the stored deadline as it now is; not-found (and no deadline) if
  // absent. SQLite runs the change and the read as two statements.
  virtual Result<Deadline> SetDone(const Context& ctx, const std::string& id, bool done) = 0;
  // Stores name, date and description; keeps creation time and the done flag (only SetDone
  // changes it); not-found if absent.
  // Differs: JSON finds the deadline by id in any project and writes it back in place, with the
  // passed project id inside; SQLite never changes the project.
  virtual lh::Status Update(const Context& ctx, Deadline& deadline) = 0;
};

class TopicRepository {
 public:
  virtual ~TopicRepository() = default;
  // Adds a link to the topic named by link.topic_id; an empty link id becomes a fresh UUID that
  // the caller does not get back.
  // Differs: JSON stamps the topic's updated time, gives not-found for an unknown topic and
  // accepts any resource type. SQLite leaves the updated time alone, fails with the foreign-key
  // error for an unknown topic and with the check constraint's error for a resource type other
  // than "wiki", "meeting", "actor", "task" or "deadline".
  virtual lh::Status AddLink(const Context& ctx, TopicLink link) = 0;
  // Sets the id if empty, both times now; stores name, description, state, resolution and
  // nodes. Description document and links are not written.
  // Differs: SQLite stores (and sets on the passed topic) state "open" when it is empty; JSON
  // stores the state as given.
  virtual lh::Status Create(const Context& ctx, Topic& topic) = 0;
  // Removes the topic.
  // Differs: SQLite also removes its links, threads and their messages, and an unknown id
  // succeeds; JSON removes only the topic file (links live inside it; threads and messages stay)
  // and gives not-found for an unknown id.
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  // The full topic: nodes, description document and links (SQLite: links by creation time,
  // read by a second statement whose failure fails the call); not-found if absent.
  virtual Result<Topic> GetByID(const Context& ctx, const std::string& id) = 0;
  // The project's topics without nodes. JSON: file order; SQLite: created_at ascending.
  // Differs: JSON lists carry each topic's links and description document; SQLite lists carry
  // neither.
  virtual Result<std::vector<Topic>> ListByProject(const Context& ctx,
                                                   const std::string& project_id) = 0;
  virtual lh::Status Purge(const Context& ctx) = 0;
  // Removes that link of that topic; a link id that is not there is no error, and the other
  // links keep their order.
  // Differs: JSON stamps the topic's updated time and gives not-found for an unknown topic;
  // SQLite leaves the time alone and succeeds for an unknown topic.
  virtual lh::Status RemoveLink(const Context& ctx, const std::string& topic_id,
                                const std::string& link_id) = 0;
  // Replaces the description document, kept as raw JSON bytes; updated time now; not-found if
  // absent. Empty bytes mean no document (SQLite stores '[]').
  // Differs: JSON refuses bytes that are not JSON (the parse error; nothing written); SQLite
  // stores them as given and writes the updated time as UTC text.
  virtual lh::Status SaveDescriptionNodes(const Context& ctx, const std::string& topic_id,
                                          const std::string& raw_json) = 0;
  // Replaces nodes; updated time unchanged; not-found if absent.
  virtual lh::Status SaveNodes(const Context& ctx, const std::string& topic_id,
                               const std::vector<Node>& nodes) = 0;
  // Stores name, description, state and resolution; updated time now; keeps creation time,
  // nodes, description document and links; not-found if absent. JSON looks the topic up under
  // the passed project id, as for wiki pages.
  virtual lh::Status Update(const Context& ctx, Topic& topic) = 0;
};

class ThreadRepository {
 public:
  virtual ~ThreadRepository() = default;
  // Sets the id if empty and the creation time to now; stores topic id and name.
  // Differs: for a topic that no project holds JSON fails with "topic %q not found in any
  // project"; SQLite fails with the foreign-key error.
  virtual lh::Status Create(const Context& ctx, Thread& thread) = 0;
  // Removes the thread.
  // Differs: SQLite also removes its messages and succeeds for an unknown id; JSON leaves the
  // message files and gives not-found for an unknown id.
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  // Removes every thread of the topic.
  // Differs: SQLite also removes their messages; JSON leaves the message files and ignores
  // failures to remove single thread files.
  virtual lh::Status DeleteByTopic(const Context& ctx, const std::string& topic_id) = 0;
  // Not-found if absent.
  virtual Result<Thread> GetByID(const Context& ctx, const std::string& id) = 0;
  // The topic's threads (an unknown topic gives none). JSON: file order; SQLite: created_at
  // ascending.
  virtual Result<std::vector<Thread>> ListByTopic(const Context& ctx,
                                                  const std::string& topic_id) = 0;
  // Stores the new name.
  // Differs: an unknown id gives not-found in JSON; SQLite succeeds.
  virtual lh::Status Rename(const Context& ctx, const std::string& id,
                            const std::string& name) = 0;
};

class MessageRepository {
 public:
  virtual ~MessageRepository() = default;
  // Sets the id if empty and the creation time to now; stores thread id, body and the optional
  // author.
  // Differs: for a thread that no project holds JSON fails with "thread %q not found in any
  // project"; SQLite fails with the foreign-key error.
  virtual lh::Status Create(const Context& ctx, Message& message) = 0;
  // Differs: an unknown id gives not-found in JSON; SQLite succeeds.
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  // Not-found if absent.
  virtual Result<Message> GetByID(const Context& ctx, const std::string& id) = 0;
  // The thread's messages, oldest first (an unknown thread gives none); ties in no fixed order.
  virtual Result<std::vector<Message>> ListByThread(const Context& ctx,
                                                    const std::string& thread_id) = 0;
};

class TaskRepository {
 public:
  virtual ~TaskRepository() = default;
  // Sets the id if empty, both times now; stores every field.
  virtual lh::Status Create(const Context& ctx, Task& task) = 0;
  // Differs: an unknown id gives not-found in JSON; SQLite succeeds.
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  // The full task with attributes and nodes; not-found if absent.
  virtual Result<Task> GetByID(const Context& ctx, const std::string& id) = 0;
  // Every task. JSON: file order; SQLite: created_at ascending.
  // Differs: JSON returns complete tasks; SQLite lists leave attributes and nodes out (never
  // write back a listed task: re-read it by id).
  virtual Result<std::vector<Task>> ListAll(const Context& ctx) = 0;
  // Tasks whose project id list holds the id (exact text), each once even if the list names
  // the project twice. Orders and Differs as ListAll.
  virtual Result<std::vector<Task>> ListByProject(const Context& ctx,
                                                  const std::string& project_id) = 0;
  // ListAll and ListByProject lent out rather than copied where the store keeps parsed records;
  // the same records, the same order. By default the copies ListAll makes are lent.
  virtual Result<std::vector<SharedRecord<Task>>> ListAllShared(const Context& ctx) {
    LH_ASSIGN_OR_RETURN(std::vector<Task> tasks, ListAll(ctx));
    return domain::ShareAll(std::move(tasks));
  }
  virtual Result<std::vector<SharedRecord<Task>>> ListByProjectShared(
      const Context& ctx, const std::string& project_id) {
    LH_ASSIGN_OR_RETURN(std::vector<Task> tasks, ListByProject(ctx, project_id));
    return domain::ShareAll(std::move(tasks));
  }
  virtual lh::Status Purge(const Context& ctx) = 0;
  // Stores project ids, deadline id, title, start and done times, group id, status id,
  // attributes and nodes (tasks have no SaveNodes); updated time now; keeps creation time;
  // not-found if absent.
  // Differs: JSON writes every passed field, node id, context id and context type included;
  // SQLite never changes those three after Create.
  virtual lh::Status Update(const Context& ctx, Task& task) = 0;
};

class ReminderRepository {
 public:
  virtual ~ReminderRepository() = default;
  // Sets the id if empty and the creation time to now; stores project id, node id, context id,
  // context type, message and trigger time.
  // Differs: JSON stores the dismissed flag as passed; SQLite always stores not dismissed.
  virtual lh::Status Create(const Context& ctx, Reminder& reminder) = 0;
  // Differs (Delete, Dismiss, Undismiss, Update): an unknown id gives not-found in JSON; SQLite
  // succeeds silently.
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  // Removes every reminder of the project.
  // Differs: JSON succeeds once the folder could be listed, skipping unreadable files and
  // ignoring removal failures.
  virtual lh::Status DeleteByProject(const Context& ctx, const std::string& project_id) = 0;
  // Sets dismissed.
  virtual lh::Status Dismiss(const Context& ctx, const std::string& id) = 0;
  // Not-found if absent.
  virtual Result<Reminder> GetByID(const Context& ctx, const std::string& id) = 0;
  // The lists: JSON in file order, skipping unreadable files; SQLite by trigger time ascending.
  // A reminder without a project never matches a project filter.
  //
  // Every reminder.
  virtual Result<std::vector<Reminder>> ListAll(const Context& ctx) = 0;
  // Every reminder of the project, dismissed or not.
  virtual Result<std::vector<Reminder>> ListAllByProject(const Context& ctx,
                                                         const std::string& project_id) = 0;
  // Every reminder not dismissed.
  virtual Result<std::vector<Reminder>> ListAllUndismissed(const Context& ctx) = 0;
  // The project's undismissed reminders.
  // Differs: JSON also requires the trigger time not to be after now (the project's pending
  // reminders); SQLite returns them whatever their trigger time.
  virtual Result<std::vector<Reminder>> ListByProject(const Context& ctx,
                                                      const std::string& project_id) = 0;
  // Undismissed reminders whose trigger time is not after now. JSON compares with the time
  // taken once per call; SQLite compares Julian day numbers (a trigger time that julianday
  // cannot read is never pending).
  virtual Result<std::vector<Reminder>> ListPending(const Context& ctx) = 0;
  virtual lh::Status Purge(const Context& ctx) = 0;
  // Clears dismissed.
  virtual lh::Status Undismiss(const Context& ctx, const std::string& id) = 0;
  // Stores message and trigger time; the dismissed flag stays as it is.
  virtual lh::Status Update(const Context& ctx, const std::string& id, const std::string& message,
                            const Time& trigger_at) = 0;
};

// The activity log is append-only: no update and no delete (data migrations prune it directly).
class ActivityRepository {
 public:
  virtual ~ActivityRepository() = default;
  // Sets the id if empty; sets the creation time to now only when the entry has none.
  virtual lh::Status Create(const Context& ctx, ActivityEntry& entry) = 0;
  // Every entry. JSON: file order; SQLite: created_at ascending.
  virtual Result<std::vector<ActivityEntry>> ListAll(const Context& ctx) = 0;
};

// Statuses and task groups (the same shape: an id and a name, no timestamps).
//
// Differs (both): JSON GetByID and Rename turn any failure to read the file, a damaged file
// included, into not-found; JSON Delete of an unknown id gives not-found, SQLite succeeds.
class StatusRepository {
 public:
  virtual ~StatusRepository() = default;
  // Sets the id if empty; stores the name.
  virtual lh::Status Create(const Context& ctx, domain::Status& status) = 0;
  // Tasks pointing at the id keep it (the task service clears it).
  virtual lh::Status Delete(const Context& ctx, const std::string& id) = 0;
  // Not-found if absent.
  virtual Result<domain::Status> GetByID(const Context& ctx, const std::string& id) = 0;
  // Every status. JSON: file order; SQLite: name ascending.
  virtual Result<std::vector<domain::Status>> ListAll(const Context& ctx) = 0;
  // Stores the new name; not-found if absent.
  virtual lh::Status Rename(const Context& ctx, const std::string& id,
                            const std::string& name) = 0;
};

class TaskGroupRepository {
 public:
  virtual ~TaskGroupRepository() = default;
  // As StatusRepository, for task groups.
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

  // Purges tasks, then projects, and returns the project purge's result; a failed task purge
  // is returned and leaves projects untouched. No other repository is purged: activity entries,
  // statuses and task groups survive in both back ends.
  // Differs: JSON keeps every reminder; in SQLite the reminders of a project and all
  // attachments go with the projects (cascade), reminders without a project stay.
  lh::Status PurgeAll(const Context& ctx) const;
};

}  // namespace lh::storage
