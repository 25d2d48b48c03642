/*
 * Builds the full set of repositories over one shared database handle, so their statements go
 * through the same connection and lock.
 */
#include <utility>

#include "storage/sqlite/internal.h"
#include "storage/sqlite/sqlite.h"

namespace lh::storage::sqlite {

// Repositories derived from TreeOwnerRepo keep a reference to clock, so it must outlive them.
Stores NewStores(std::shared_ptr<Database> db, const Clock& clock) {
  using namespace internal;
  Stores stores;
  stores.Projects = NewProjectRepo(db, clock);
  stores.Wiki = NewWikiRepo(db, clock);
  stores.Meetings = NewMeetingRepo(db, clock);
  stores.Tasks = NewTaskRepo(db, clock);
  stores.Topics = NewTopicRepo(db, clock);
  stores.Reminders = NewReminderRepo(db, clock);
  stores.Deadlines = NewDeadlineRepo(db, clock);
  stores.Actors = NewActorRepo(db, clock);
  stores.Threads = NewThreadRepo(db, clock);
  stores.Messages = NewMessageRepo(db, clock);
  stores.ActivityEntries = NewActivityRepo(db, clock);
  stores.Statuses = NewStatusRepo(db);
  // The last use of db, so the handle is moved.
  stores.TaskGroups = NewTaskGroupRepo(std::move(db));
  return stores;
}

}  // namespace lh::storage::sqlite
