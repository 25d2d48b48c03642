#include "app/application.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "api/migration_api.h"
#include "api/node_api.h"
#include "api/project_api.h"
#include "api/reminder_api.h"
#include "app/reminder_poller.h"
#include "common/context.h"
#include "common/embedded.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/time.h"
#include "registry/registry.h"
#include "service/reminder_service.h"
#include "settings/settings.h"
#include "storage/jsonstore/jsonstore.h"
#include "storage/repositories.h"
#include "storage/sqlite/sqlite.h"

namespace lh::app {

struct Application::State {
  StartOptions options;
  // The settings record loaded at start-up; one object for the life of the process, shared by
  // the migration (and later the backup) object.
  std::shared_ptr<settings::Config> config;
  storage::Stores stores;
  std::shared_ptr<storage::sqlite::Database> database;  // SQLite back end only
  // The running back end's data: the database file or the JSON data directory.
  std::string data_location;
  std::shared_ptr<registry::Registry> registry;
  std::shared_ptr<service::ReminderService> reminder_service;
  api::Dispatcher dispatcher;

  // The shell context: written once by Startup, read by the accessor from call threads.
  mutable std::mutex ctx_mu;
  std::shared_ptr<api::ShellContext> ctx;
  std::unique_ptr<ReminderPoller> poller;  // touched by Startup/Shutdown only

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

// Steps 1 and 2: settings with defaults, persisted when a default was filled in. A file that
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

}  // namespace

Application::Application(std::unique_ptr<State> state) : state_(std::move(state)) {}

Application::~Application() { Shutdown(); }

Result<std::unique_ptr<Application>> Application::Create(const StartOptions& options) {
  auto state = std::make_unique<State>();
  state->options = options;
  state->config = std::make_shared<settings::Config>(LoadSettings());
  const settings::Config& config = *state->config;

  // Step 3: only the exact text "sqlite" selects the database; anything else is the JSON store.
  if (config.storage_type == "sqlite") {
    auto db = storage::sqlite::Open(config.sqlite_file, embedded::files());
    if (!db) {
      Log("storage:" + db.error().message());
      return std::unexpected(db.error());
    }
    state->database = *db;
    state->stores = storage::sqlite::NewStores(state->database);
    state->data_location = config.sqlite_file;
  } else {
    auto stores = storage::jsonstore::NewStores(config.json_data_dir);
    if (!stores) {
      Log("storage:" + stores.error().message());
      return std::unexpected(stores.error());
    }
    state->stores = std::move(*stores);
    state->data_location = config.json_data_dir;
  }

  // Step 6: the node type registry; read-only from here on.
  state->registry = std::make_shared<registry::Registry>();
  registry::RegisterDefaults(*state->registry);

  // Step 7: services.
  state->reminder_service = std::make_shared<service::ReminderService>(state->stores.Reminders);

  // Step 8: bound objects. The accessor reads the shell context as it is at the time of a call.
  State* raw = state.get();
  api::ShellContextAccessor shell = [raw]() { return raw->Shell(); };
  api::Dispatcher& d = state->dispatcher;
  api::Register(d, std::make_shared<api::ProjectAPI>(shell, state->stores.Projects));
  api::Register(d, std::make_shared<api::NodeAPI>(state->registry));
  api::Register(d, std::make_shared<api::ReminderAPI>(state->reminder_service));
  api::Register(d, std::make_shared<api::MigrationAPI>(shell, state->config));

  return std::unique_ptr<Application>(new Application(std::move(state)));
}

api::Dispatcher& Application::dispatcher() { return state_->dispatcher; }

void Application::Startup(std::shared_ptr<api::ShellContext> ctx) {
  Shutdown();  // a second start-up replaces the first poller
  {
    std::lock_guard<std::mutex> lock(state_->ctx_mu);
    state_->ctx = ctx;
  }
  ReminderPoller::ListFn list;
  if (auto service = state_->reminder_service) {
    list = [service](const Context& c) { return service->ListPending(c); };
  }
  auto emit = [ctx](const domain::Reminder& reminder) {
    if (ctx) ctx->Emit("reminder:due", Json(domain::ToJson(reminder)));
  };
  state_->poller = std::make_unique<ReminderPoller>(
      std::move(list), std::move(emit),
      std::chrono::duration_cast<std::chrono::milliseconds>(state_->options.poll_interval));
  state_->poller->Start();
}

void Application::Shutdown() {
  if (state_ && state_->poller) {
    state_->poller->Stop();
    state_->poller.reset();
  }
}

}  // namespace lh::app
