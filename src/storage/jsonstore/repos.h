// Factories of the JSON repositories, used by NewStores. Internal to the JSON back end.
#pragma once

#include <memory>

#include "storage/jsonstore/files.h"
#include "storage/repositories.h"

namespace lh::storage::jsonstore {

// Project-scoped repositories: env.dir is the data root. They create nothing when made.
std::shared_ptr<ProjectRepository> NewProjectRepo(Env env);
std::shared_ptr<WikiRepository> NewWikiRepo(Env env);
std::shared_ptr<MeetingRepository> NewMeetingRepo(Env env);
std::shared_ptr<ActorRepository> NewActorRepo(Env env);
std::shared_ptr<DeadlineRepository> NewDeadlineRepo(Env env);
std::shared_ptr<TopicRepository> NewTopicRepo(Env env);
std::shared_ptr<ThreadRepository> NewThreadRepo(Env env);
std::shared_ptr<MessageRepository> NewMessageRepo(Env env);

// Global repositories: env.dir is the record folder, which these create (mode 0700, with
// parents); a failure to create it is returned unchanged.
lh::Result<std::shared_ptr<TaskRepository>> NewTaskRepo(Env env);
lh::Result<std::shared_ptr<ReminderRepository>> NewReminderRepo(Env env);
lh::Result<std::shared_ptr<ActivityRepository>> NewActivityRepo(Env env);
lh::Result<std::shared_ptr<StatusRepository>> NewStatusRepo(Env env);
lh::Result<std::shared_ptr<TaskGroupRepository>> NewTaskGroupRepo(Env env);

}  // namespace lh::storage::jsonstore
