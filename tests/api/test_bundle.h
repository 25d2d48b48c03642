// The bound objects' bundle for tests: every entity service on the given stores, with the peers
// wired the way start-up wires them (src/app/application.cpp). The services refer to each other
// through raw pointers, so the returned bundle must outlive the dispatcher's calls.
#pragma once

#include <memory>
#include <string>

#include "api/register_all.h"
#include "common/time.h"
#include "migration/migration.h"
#include "migration/shared_settings.h"
#include "registry/registry.h"
#include "settings/settings.h"
#include "storage/repositories.h"

namespace lh::testing {

// json_dir is the data folder that the migration and backup objects work on.
inline lh::api::ApiBundle WiredBundle(const lh::storage::Stores& stores, const lh::Clock& clock,
                                      const std::string& json_dir = "") {
  namespace service = lh::service;
  lh::migration::Context migration_context;
  migration_context.storage_type = "json";
  migration_context.json_data_dir = json_dir;
  auto registry = std::make_shared<lh::registry::Registry>();
  lh::registry::RegisterDefaults(*registry);
  lh::api::ApiBundle b{
      .shell = [] { return std::shared_ptr<lh::api::ShellContext>(); },
      .settings = std::make_shared<lh::migration::SharedSettings>(lh::settings::Config{}),
      .migration_context = migration_context,
      .registry = registry,
      .projects = std::make_shared<service::ProjectService>(stores.Projects),
      .wiki = std::make_shared<service::WikiService>(stores.Wiki, clock),
      .meetings = std::make_shared<service::MeetingService>(stores.Meetings),
      .actors = std::make_shared<service::ActorService>(stores.Actors),
      .tasks = std::make_shared<service::TaskService>(stores.Tasks, clock),
      .reminders = std::make_shared<service::ReminderService>(stores.Reminders),
      .activity = std::make_shared<service::ActivityService>(stores.ActivityEntries),
      .statuses = std::make_shared<service::StatusService>(stores.Statuses),
      .groups = std::make_shared<service::TaskGroupService>(stores.TaskGroups),
      .deadlines = std::make_shared<service::DeadlineService>(stores.Deadlines),
      .topics = std::make_shared<service::TopicService>(stores.Topics, clock),
      .threads = std::make_shared<service::ThreadService>(stores.Threads, stores.Messages),
      .references = std::make_shared<service::ReferenceFinder>(stores.Projects, stores.Wiki,
                                                               stores.Meetings, stores.Topics),
      // The real services' addresses; preview calls are tested against fakes in tests/preview.
      .atlassian = std::make_shared<const lh::previews::AtlassianClient>(),
      .slack = std::make_shared<const lh::previews::SlackClient>(),
      .nodes = std::make_shared<service::NodeService>(stores.Wiki, stores.Meetings,
                                                      stores.Projects, registry, clock),
      .attachment_store = nullptr,
      .settings_service = std::make_shared<service::SettingsService>(
          stores, service::OpenedStore{.storage_type = "json", .data_location = json_dir}, clock),
  };
  b.tasks->SetActivityRecorder(b.activity.get());
  b.tasks->SetStatusLookup(b.statuses.get());
  b.statuses->SetTaskService(b.tasks.get());
  b.groups->SetTaskService(b.tasks.get());
  b.projects->SetTaskService(b.tasks.get());
  b.projects->SetReminderService(b.reminders.get());
  b.deadlines->SetTaskService(b.tasks.get());
  b.topics->SetActivityRecorder(b.activity.get());
  b.topics->SetThreadService(b.threads.get());
  b.threads->SetActivityRecorder(b.activity.get());
  b.threads->SetTopicLookup(b.topics.get());
  b.nodes->SetTaskService(b.tasks.get());
  b.nodes->SetTopicNodes(b.topics.get());
  return b;
}

}  // namespace lh::testing
