// The rules of the user's tasks: creation, the start/end times that derive the status
// (todo -> doing -> done), project membership, the deadline, group and user-status references,
// attributes and block content, and dropping references to a project, deadline, group or status
// that is being deleted.
//
// Messages: "title cannot be empty", "start date cannot be after the end date", "end date cannot
// be before the start date"; an unknown id gives the repository's not-found error. A failed
// operation writes nothing.
//
// Locks: every load-change-save of a task runs under this service's striped lock keyed by the
// task id, so concurrent changes of different fields of one task all survive. Reference clearing
// takes that lock for one task at a time. Lock order: a block tree's lock (held by the node tree
// service around GetByIDForNodes/SaveNodes) before the task lock. No peer (activity recorder,
// status lookup) is called while a task lock is held.
//
// Peers: the activity recorder and the status lookup are optional, set once during start-up
// before any concurrent use; they are not owned and must outlive this service.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "common/json.h"
#include "common/striped_lock.h"
#include "common/time.h"
#include "domain/records.h"
#include "service/peers.h"
#include "storage/repositories.h"

namespace lh::service {

// True when a's calendar date (in a's own offset) is after b's (in b's own offset). Two times on
// the same date are never after each other, whatever their clock times.
bool DayAfter(const Time& a, const Time& b);

class TaskService {
 public:
  explicit TaskService(std::shared_ptr<storage::TaskRepository> tasks,
                       const Clock& clock = SystemClock());

  void SetActivityRecorder(ActivityRecorder* recorder) { recorder_ = recorder; }
  void SetStatusLookup(StatusLookup* lookup) { status_lookup_ = lookup; }

  // Repository lists and read (SQLite lists leave attributes and nodes out).
  Result<std::vector<domain::Task>> ListByProject(const Context& ctx,
                                                  const std::string& project_id);
  Result<std::vector<domain::Task>> ListAll(const Context& ctx);
  // The same lists lent out of the store's cache where it has one (what the page's calls answer
  // with: writing lent records skips a copy of every task and its block tree).
  Result<std::vector<domain::SharedRecord<domain::Task>>> ListByProjectShared(
      const Context& ctx, const std::string& project_id);
  Result<std::vector<domain::SharedRecord<domain::Task>>> ListAllShared(const Context& ctx);
  Result<domain::Task> GetByID(const Context& ctx, const std::string& id);

  // A new task in the given projects (duplicates kept) with the trimmed title and no attributes;
  // with start_now its start time is now. Fails with "title cannot be empty" before anything is
  // stored, or with the repository's error.
  Result<domain::Task> Create(const Context& ctx, const std::vector<std::string>& project_ids,
                              const std::string& title, bool start_now);
  // Sets the trimmed title; "title cannot be empty" before anything is read.
  lh::Status UpdateTitle(const Context& ctx, const std::string& id, const std::string& title);
  // Sets the start time to now unless the task already has one (then nothing is written).
  lh::Status Start(const Context& ctx, const std::string& id);
  // Sets the start time; absent clears it and the end time. Fails with "start date cannot be
  // after the end date" when the time's date is after the end time's date.
  lh::Status SetStartedAt(const Context& ctx, const std::string& id,
                          const std::optional<Time>& started_at);
  // Sets the end time (a task without a start gets the same start); absent clears the end only.
  // Fails with "end date cannot be before the start date" when the start's date is after it.
  lh::Status SetDoneAt(const Context& ctx, const std::string& id,
                       const std::optional<Time>& done_at);
  // Replaces the project list as given (ids not validated, duplicates kept).
  lh::Status SetProjects(const Context& ctx, const std::string& id,
                         const std::vector<std::string>& project_ids);
  // Set or clear (absent or empty text) a reference; the target id is not validated.
  lh::Status SetDeadline(const Context& ctx, const std::string& id,
                         const std::optional<std::string>& deadline_id);
  lh::Status SetGroup(const Context& ctx, const std::string& id,
                      const std::optional<std::string>& group_id);
  // Sets or clears the user status. Setting a status the task did not have records one
  // "task-status-changed" entry (snippet: the status's name, empty when the lookup fails) after
  // the write; a failed record is printed, never returned.
  lh::Status SetStatus(const Context& ctx, const std::string& id,
                       const std::optional<std::string>& status_id);
  // Ends the task now (start set too if missing) unless it already has an end time.
  lh::Status MarkDone(const Context& ctx, const std::string& id);
  // Clears the end time; the start stays.
  lh::Status Reopen(const Context& ctx, const std::string& id);
  // Replaces the attribute map whole. Null gives no attributes; a value that is neither null nor
  // an object fails with "attributes must be an object".
  lh::Status SetAttributes(const Context& ctx, const std::string& id, const Json& attributes);
  // The repository's delete; reminders, activity and attachment references naming the task stay.
  lh::Status Delete(const Context& ctx, const std::string& id);

  // Block content, for the node tree service: the full task, and replacing its node list (the
  // task's update time moves).
  Result<domain::Task> GetByIDForNodes(const Context& ctx, const std::string& id);
  lh::Status SaveNodes(const Context& ctx, const std::string& id,
                       const std::vector<domain::Node>& nodes);

  // Reference clearing, for the services that delete the referenced record. Each lists the
  // tasks, then for every task that holds the id re-reads it by id under its lock, changes only
  // that reference and writes it back (a task that vanished meanwhile is skipped). The first
  // failing write is returned; later tasks stay unchanged.
  lh::Status RemoveProjectReference(const Context& ctx, const std::string& project_id);
  lh::Status ClearDeadlineReference(const Context& ctx, const std::string& deadline_id);
  lh::Status ClearGroupReference(const Context& ctx, const std::string& group_id);
  lh::Status ClearStatusReference(const Context& ctx, const std::string& status_id);

 private:
  // Loads the task under its lock, applies change and writes it when change returns true.
  template <typename Change>
  lh::Status Mutate(const Context& ctx, const std::string& id, Change&& change);
  // The shared loop of the four clearing operations.
  template <typename Holds, typename Drop>
  lh::Status ClearReference(const Context& ctx, Holds&& holds, Drop&& drop);
  void RecordActivity(const Context& ctx, std::string_view kind, const domain::Task& task,
                      const std::string& snippet);

  std::shared_ptr<storage::TaskRepository> tasks_;
  const Clock& clock_;
  ActivityRecorder* recorder_ = nullptr;
  StatusLookup* status_lookup_ = nullptr;
  StripedLock locks_;
};

}  // namespace lh::service
