#include "app/application.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "api/events.h"
#include "api/register_all.h"
#include "app/announced.h"
#include "app/reminder_poller.h"
#include "attachments/blob_store.h"
#include "attachments/file_store.h"
#include "attachments/store.h"
#include "common/context.h"
#include "common/embedded.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/time.h"
#include "migration/migration.h"
#include "migration/shared_settings.h"
#include "previews/atlassian.h"
#include "previews/endpoints.h"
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
#include "service/settings_service.h"
#include "service/status_service.h"
#include "service/task_group_service.h"
#include "service/task_service.h"
#include "service/thread_service.h"
#include "service/topic_service.h"
#include "service/search_index.h"
#include "service/search_memory.h"
#include "service/search_sqlite.h"
#include "service/wiki_service.h"
#include "settings/settings.h"
#include "storage/jsonstore/jsonstore.h"
#include "storage/repositories.h"
#include "storage/sqlite/sqlite.h"

namespace lh::app {

// Step (a)'s result: the storage back end the settings name.
struct Backend {
  storage::Stores stores;
  std::shared_ptr<storage::sqlite::Database> database;  // SQLite back end only
  // The running back end's data: the database file or the JSON data directory.
  std::string data_location;
  // The attachment store that fits the back end: the blob store in the database or the file
  // store under the JSON data directory. Null when the file store could not be created:
  // attachments are disabled and the rest runs.
  std::shared_ptr<attachments::Store> attachments;
  // Full-text search: the FTS5 index on the database, or the in-memory index of the JSON store
  // (its build runs in the background from start-up on; memory_search is the same object).
  std::shared_ptr<service::SearchIndex> search;
  std::shared_ptr<service::MemoryIndex> memory_search;
  std::shared_ptr<service::SqliteSearchIndex> sqlite_search;  // same object as search
};

// Step (b)'s result: the registry and the services, wired to each other. Peers reach each other
// through raw pointers (the services' setters), so every service lives here, in the application
// state, for the life of the process.
struct Services {
  std::shared_ptr<registry::Registry> registry;
  std::shared_ptr<service::ProjectService> projects;
  std::shared_ptr<service::WikiService> wiki;
  std::shared_ptr<service::MeetingService> meetings;
  std::shared_ptr<service::ActorService> actors;
  std::shared_ptr<service::TaskService> tasks;
  std::shared_ptr<service::ReminderService> reminders;
  std::shared_ptr<service::ActivityService> activity;
  std::shared_ptr<service::StatusService> statuses;
  std::shared_ptr<service::TaskGroupService> groups;
  std::shared_ptr<service::DeadlineService> deadlines;
  std::shared_ptr<service::TopicService> topics;
  std::shared_ptr<service::ThreadService> threads;
  std::shared_ptr<service::ReferenceFinder> references;
  std::shared_ptr<service::NodeService> nodes;
};

struct Application::State {
  StartOptions options;
  // The settings record loaded at start-up; one object for the life of the process, shared by
  // the migration and backup objects.
  std::shared_ptr<migration::SharedSettings> settings;
  Backend backend;
  // The store that was really opened, for backups and the migration run.
  migration::Context migration_context;
  Services services;
  api::Dispatcher dispatcher;

  // The shell context: written once by Startup, read by the accessor from call threads.
  mutable std::mutex ctx_mu;
  std::shared_ptr<api::ShellContext> ctx;
  std::unique_ptr<ReminderPoller> poller;  // touched by Startup/Shutdown only
  // Reminders already announced by a desktop notification; used on the poller thread only.
  std::shared_ptr<AnnouncedReminders> announced;
  std::function<void(const domain::Reminder&)> notify;
  std::string state_dir;

  std::shared_ptr<api::ShellContext> Shell() const {
    std::lock_guard<std::mutex> lock(ctx_mu);
    return ctx;
  }
};

namespace {

// "YYYYMMDD-HHMMSS" in local time.
std::string LocalStamp() {
  auto c = lh::Now().ToCivil();
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%04d%02d%02d-%02d%02d%02d", c.year, c.month, c.day, c.hour,
                c.minute, c.second);
  return buf;
}

// Settings with defaults, persisted when a default was filled in. A file that
// exists but cannot be read or parsed is renamed aside first, so that writing the defaults does
// not destroy its storage choice and credentials; if it cannot be moved, the defaults are used
// for this run but not written over it.
settings::Config LoadSettings() {
  settings::Config config;
  bool may_save = true;
  auto loaded = settings::Load();
  if (loaded) {
    config = std::move(*loaded);
  } else {
    Log("settings: " + loaded.error().message() + " (using defaults)");
    const std::string path = settings::ConfigPath();
    if (RealFs().Exists(path)) {
      const std::string aside = path + ".broken-" + LocalStamp();
      if (auto moved = RealFs().Rename(path, aside); moved) {
        Log("settings: kept the unreadable file as " + aside);
      } else {
        Log("settings: could not keep the unreadable file aside: " + moved.error().message() +
            " (defaults not saved)");
        may_save = false;
      }
    }
  }
  if (settings::ApplyDefaults(config) && may_save) {
    if (auto saved = settings::Save(config); !saved) {
      Log("settings: failed to persist defaults: " + saved.error().message());
    }
  }
  return config;
}

// The attachment store that fits the back end. The settings' attachmentsDir is not consulted: the
// files live beside the JSON data.
void OpenAttachments(const settings::Config& config, Backend& backend) {
  if (config.storage_type == "sqlite") {
    backend.attachments = attachments::NewBlobStore(backend.database);
    return;
  }
  auto files = attachments::NewFileStore(config.json_data_dir);
  if (!files) {
    Log("attachments: " + files.error().message() + " (attachments disabled)");
    return;
  }
  backend.attachments = std::move(*files);
}

// Step (a): opens the back end the settings name. Only the exact text "sqlite" selects the
// database; anything else is the JSON store. Failure logs "storage:<message>" and is returned.
Result<Backend> OpenBackend(const settings::Config& config) {
  Backend backend;
  if (config.storage_type == "sqlite") {
    auto db = storage::sqlite::Open(config.sqlite_file, embedded::files());
    if (!db) {
      Log("storage:" + db.error().message());
      return std::unexpected(db.error());
    }
    backend.database = *db;
    backend.stores = storage::sqlite::NewStores(backend.database);
    backend.data_location = config.sqlite_file;
    // Search is not essential: without its index the program runs and queries find nothing.
    // An incomplete index (an older database, writes by another program) is rebuilt in the
    // background, after the first screen had the connection to itself.
    service::SqliteSearchOptions search;
    search.background = true;
    search.delay = std::chrono::seconds(3);
    search.chunk_time = std::chrono::milliseconds(25);
    if (auto index = service::AttachSqliteSearch(backend.database, std::move(search)); index) {
      backend.sqlite_search = *index;
      backend.search = std::move(*index);
    } else {
      Log(index.error().message() + " (search disabled)");
    }
  } else {
    auto stores = storage::jsonstore::NewStores(config.json_data_dir);
    if (!stores) {
      Log("storage:" + stores.error().message());
      return std::unexpected(stores.error());
    }
    // Every write through these repositories also updates the in-memory search index.
    backend.memory_search = std::make_shared<service::MemoryIndex>();
    backend.search = backend.memory_search;
    backend.stores = service::WrapStoresForSearch(*stores, backend.memory_search);
    // After the first screen had the files to itself: both read every task and reminder.
    backend.memory_search->StartBuild(std::move(*stores), {}, std::chrono::seconds(3));
    backend.data_location = config.json_data_dir;
  }
  OpenAttachments(config, backend);
  return backend;
}

// Step (b): the node type registry (read-only from here on) and the services on the back end's
// repositories, with their cross-references set.
Services WireServices(const Backend& backend) {
  Services s;
  s.registry = std::make_shared<registry::Registry>();
  registry::RegisterDefaults(*s.registry);
  const storage::Stores& st = backend.stores;
  s.projects = std::make_shared<service::ProjectService>(st.Projects);
  s.wiki = std::make_shared<service::WikiService>(st.Wiki);
  s.meetings = std::make_shared<service::MeetingService>(st.Meetings);
  s.actors = std::make_shared<service::ActorService>(st.Actors);
  s.tasks = std::make_shared<service::TaskService>(st.Tasks);
  s.reminders = std::make_shared<service::ReminderService>(st.Reminders);
  s.activity = std::make_shared<service::ActivityService>(st.ActivityEntries);
  s.statuses = std::make_shared<service::StatusService>(st.Statuses);
  s.groups = std::make_shared<service::TaskGroupService>(st.TaskGroups);
  s.deadlines = std::make_shared<service::DeadlineService>(st.Deadlines);
  s.topics = std::make_shared<service::TopicService>(st.Topics);
  s.threads = std::make_shared<service::ThreadService>(st.Threads, st.Messages);
  s.references =
      std::make_shared<service::ReferenceFinder>(st.Projects, st.Wiki, st.Meetings, st.Topics);
  s.nodes = std::make_shared<service::NodeService>(st.Wiki, st.Meetings, st.Projects, s.registry);

  // Peers are set here, once, before any call can arrive.
  s.tasks->SetActivityRecorder(s.activity.get());
  s.tasks->SetStatusLookup(s.statuses.get());
  s.statuses->SetTaskService(s.tasks.get());
  s.groups->SetTaskService(s.tasks.get());
  s.projects->SetTaskService(s.tasks.get());
  s.projects->SetReminderService(s.reminders.get());
  s.deadlines->SetTaskService(s.tasks.get());
  s.topics->SetActivityRecorder(s.activity.get());
  s.topics->SetThreadService(s.threads.get());
  s.threads->SetActivityRecorder(s.activity.get());
  s.threads->SetTopicLookup(s.topics.get());
  s.nodes->SetTaskService(s.tasks.get());
  s.nodes->SetTopicNodes(s.topics.get());
  // Without an attachment store, content updates and messages skip reference counting.
  if (backend.attachments) {
    s.nodes->SetAttachmentReconciler(backend.attachments.get());
    s.threads->SetAttachmentReconciler(backend.attachments.get());
  }
  return s;
}

}  // namespace

Application::Application(std::unique_ptr<State> state) : state_(std::move(state)) {}

Application::~Application() { Shutdown(); }

Result<std::unique_ptr<Application>> Application::Create(const StartOptions& options) {
  auto state = std::make_unique<State>();
  state->options = options;
  const settings::Config config = LoadSettings();
  state->settings = std::make_shared<migration::SharedSettings>(config);

  LH_ASSIGN_OR_RETURN(state->backend, OpenBackend(config));  // (a)
  state->migration_context = migration::ContextForOpenStore(config, state->backend.database);
  state->services = WireServices(state->backend);  // (b)

  // (c) The bound objects. The accessor reads the shell context as it is at the time of a call.
  State* raw = state.get();
  const previews::Endpoints endpoints = previews::Endpoints::FromEnvironment();
  api::ApiBundle bundle{
      .shell = [raw] { return raw->Shell(); },
      .settings = state->settings,
      .migration_context = state->migration_context,
      .registry = state->services.registry,
      .projects = state->services.projects,
      .wiki = state->services.wiki,
      .meetings = state->services.meetings,
      .actors = state->services.actors,
      .tasks = state->services.tasks,
      .reminders = state->services.reminders,
      .activity = state->services.activity,
      .statuses = state->services.statuses,
      .groups = state->services.groups,
      .deadlines = state->services.deadlines,
      .topics = state->services.topics,
      .threads = state->services.threads,
      .references = state->services.references,
      // The preview clients take their addresses (and the test hooks) from the environment once.
      .atlassian = std::make_shared<const previews::AtlassianClient>(endpoints),
      .slack = std::make_shared<const previews::SlackClient>(endpoints),
      .nodes = state->services.nodes,
      .attachment_store = state->backend.attachments,
      .settings_service = std::make_shared<service::SettingsService>(
          state->backend.stores,
          service::OpenedStore{.storage_type = state->backend.database ? "sqlite" : "json",
                               .data_location = state->backend.data_location,
                               .db = state->backend.database}),
      .search = std::make_shared<service::SearchService>(state->backend.search),
  };
  if (auto bound = api::RegisterAll(state->dispatcher, bundle); !bound) {
    Log("bind: " + bound.error().message());
    return std::unexpected(bound.error());
  }
  return std::unique_ptr<Application>(new Application(std::move(state)));
}

api::Dispatcher& Application::dispatcher() { return state_->dispatcher; }

void Application::Startup(std::shared_ptr<api::ShellContext> ctx) {
  StopPoller();  // a second start-up replaces the first poller
  {
    std::lock_guard<std::mutex> lock(state_->ctx_mu);
    state_->ctx = ctx;
  }
  ReminderPoller::ListFn list;
  if (auto service = state_->services.reminders) {
    list = [service](const Context& c) { return service->ListPending(c); };
  }
  if (list && state_->notify) {
    if (!state_->announced) {
      const std::string dir = state_->state_dir.empty() ? DefaultStateDir() : state_->state_dir;
      state_->announced = std::make_shared<AnnouncedReminders>(fs::Join({dir, "notified.json"}));
    }
    // Reminders that come due while notifications are off count as announced, so turning them
    // on later does not bring up a backlog.
    list = [list = std::move(list), announced = state_->announced,
            notify = state_->notify](const Context& c) {
      auto pending = list(c);
      if (!pending) return pending;
      auto fresh = announced->TakeNew(*pending);
      if (!fresh.empty() && settings::DesktopNotifications().value_or(true)) {
        for (const auto& reminder : fresh) notify(reminder);
      }
      return pending;
    };
  }
  auto emit = [ctx](const domain::Reminder& reminder) {
    if (ctx) ctx->Emit(std::string(api::events::kReminderDue), Json(domain::ToJson(reminder)));
  };
  state_->poller = std::make_unique<ReminderPoller>(
      std::move(list), std::move(emit),
      std::chrono::duration_cast<std::chrono::milliseconds>(state_->options.poll_interval));
  state_->poller->Start();
}

void Application::SetNotifier(std::function<void(const domain::Reminder&)> notify,
                              std::string state_dir) {
  state_->notify = std::move(notify);
  state_->state_dir = std::move(state_dir);
  state_->announced.reset();
}

std::vector<std::string> Application::OpenableRoots() const {
  std::vector<std::string> roots;
  if (!state_->backend.database) {
    roots.push_back(state_->backend.data_location);
  } else if (auto blobs =
                 std::dynamic_pointer_cast<attachments::BlobStore>(state_->backend.attachments)) {
    roots.push_back(blobs->copies_dir());
  }
  return roots;
}

void Application::Shutdown() {
  StopPoller();
  // The search builds read the data in the background; they stop between two records (JSON)
  // or two chunks (SQLite).
  if (state_ && state_->backend.memory_search) state_->backend.memory_search->StopBuild();
  if (state_ && state_->backend.sqlite_search) state_->backend.sqlite_search->StopRebuild();
}

void Application::StopPoller() {
  if (state_ && state_->poller) {
    state_->poller->Stop();
    state_->poller.reset();
  }
}

}  // namespace lh::app
