/*
 * Resolves and creates the data root, then builds the repositories over it, all sharing one clock
 * and one file system.
 */
#include "storage/jsonstore/jsonstore.h"

#include "settings/settings.h"
#include "storage/jsonstore/repos.h"

namespace lh::storage::jsonstore {

lh::Result<Stores> NewStores(const std::string& root, const lh::Clock& clock, lh::Fs& fs) {
  // PathIn joins without cleaning, so the root is cleaned once here, before any path is built from
  // it.
  const std::string dir = fs::Clean(root.empty() ? settings::DefaultJSONDataDir() : root);
  LH_RETURN_IF_ERROR(fs.MkdirAll(dir, kDirMode));
  const Env env{dir, &clock, &fs};
  // For a root of "/data", global("tasks") has dir "/data/tasks", while env keeps "/data" for the
  // project-scoped repositories.
  auto global = [&](std::string_view folder) { return Env{PathIn(dir, folder), &clock, &fs}; };

  Stores stores;
  stores.Projects = NewProjectRepo(env);
  stores.Wiki = NewWikiRepo(env);
  stores.Meetings = NewMeetingRepo(env);
  stores.Topics = NewTopicRepo(env);
  stores.Actors = NewActorRepo(env);
  stores.Deadlines = NewDeadlineRepo(env);
  stores.Threads = NewThreadRepo(env);
  stores.Messages = NewMessageRepo(env);
  // From here a failure returns early, dropping the repositories already built; the data root
  // stays on disk.
  LH_ASSIGN_OR_RETURN(stores.Tasks, NewTaskRepo(global("tasks")));
  LH_ASSIGN_OR_RETURN(stores.Reminders, NewReminderRepo(global("reminders")));
  LH_ASSIGN_OR_RETURN(stores.ActivityEntries, NewActivityRepo(global("activity")));
  LH_ASSIGN_OR_RETURN(stores.Statuses, NewStatusRepo(global("statuses")));
  LH_ASSIGN_OR_RETURN(stores.TaskGroups, NewTaskGroupRepo(global("task_groups")));
  return stores;
}

}  // namespace lh::storage::jsonstore
