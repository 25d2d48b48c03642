// Registers every bound object's methods on the dispatcher, objects in the order the page's API
// table lists them. Both the application start-up and the client generator (tools/gen_client)
// call it; the generator passes null services, which is fine because registering never touches a
// service, only a call does.
#pragma once

#include <memory>

#include "api/dispatcher.h"
#include "api/shell_context.h"
#include "attachments/store.h"
#include "common/error.h"
#include "migration/migration.h"
#include "migration/shared_settings.h"
#include "previews/atlassian.h"
#include "previews/slack.h"
#include "registry/registry.h"
#include "service/activity_service.h"
#include "service/actor_service.h"
#include "service/deadline_service.h"
#include "service/meeting_service.h"
#include "service/project_service.h"
#include "service/reference_finder.h"
#include "service/node_service.h"
#include "service/reminder_service.h"
#include "service/search_index.h"
#include "service/settings_service.h"
#include "service/status_service.h"
#include "service/task_group_service.h"
#include "service/task_service.h"
#include "service/thread_service.h"
#include "service/topic_service.h"
#include "service/wiki_service.h"

namespace lh::api {

// What the bound objects are built from. Each member is shared with the application, which keeps
// them alive for the life of the process.
struct ApiBundle {
  // The window's context at the moment of a call (dialogs and events); null before start-up.
  ShellContextAccessor shell;
  // The settings record loaded at start-up, shared by the migration and backup objects.
  std::shared_ptr<migration::SharedSettings> settings;
  // The store that was really opened (migration::ContextForOpenStore): the database handle only
  // on the SQLite back end.
  migration::Context migration_context;
  std::shared_ptr<const registry::Registry> registry;
  std::shared_ptr<service::ProjectService> projects;
  std::shared_ptr<service::WikiService> wiki;
  std::shared_ptr<service::MeetingService> meetings;
  std::shared_ptr<service::ActorService> actors;
  std::shared_ptr<service::TaskService> tasks;
  std::shared_ptr<service::ReminderService> reminders;
  std::shared_ptr<service::ActivityService> activity;
  std::shared_ptr<service::StatusService> statuses;
  std::shared_ptr<service::TaskGroupService> groups;
  // Deadlines, topics and threads, and the deadline reference finder.
  std::shared_ptr<service::DeadlineService> deadlines;
  std::shared_ptr<service::TopicService> topics;
  std::shared_ptr<service::ThreadService> threads;
  std::shared_ptr<service::ReferenceFinder> references;

  // The link-preview clients, built at start-up with the addresses the test hooks give; null
  // means the real services' addresses.
  std::shared_ptr<const previews::AtlassianClient> atlassian;
  std::shared_ptr<const previews::SlackClient> slack;
  // Block trees, and the attachment store (null: attachments disabled, every AttachmentAPI call
  // answers "attachment store unavailable").
  std::shared_ptr<service::NodeService> nodes;
  std::shared_ptr<attachments::Store> attachment_store;
  // The settings screen: settings file, start-up store, demo seed and purge.
  std::shared_ptr<service::SettingsService> settings_service;
  // Full-text search (null: every query answers no hits, and the status is not ready).
  std::shared_ptr<service::SearchService> search = nullptr;
};

// ProjectAPI.PickAndSetImage's dialog: "Choose project image", one "Images" filter. The
// extensions are offered in both letter cases so that files such as Photo.JPG can be chosen.
inline constexpr char kPickProjectImageTitle[] = "Choose project image";
DialogOptions ProjectImageDialogOptions();

// Registers the objects' methods. Fails with the dispatcher's error when a name is registered
// twice (a programming error: start-up must stop rather than run with one method shadowed).
lh::Status RegisterAll(Dispatcher& dispatcher, const ApiBundle& bundle);

}  // namespace lh::api
