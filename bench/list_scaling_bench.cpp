// What the lists that the page and the reminder poller call most cost as the data grows: reminder
// ListAll and ListPending, task ListAll (1,000 and 10,000 records) and the project list (200
// projects with block trees), on both back ends, each cold (the first call on a store just opened)
// and warm (the same store called again), against their floors:
//   json   FilesFloor: list the folder, read and parse every file into JSON values, build nothing
//   sqlite SqlFloor:   the same SELECT through the raw C API, prepared once, building nothing
//   json   StatFloor:  the folder scan with one stat per file, the least a warm list must do
//
// The JSON data is written through the store with a file system that skips fsync (filling 10,000
// files with a sync each would take minutes and measures nothing of interest), then left alone
// for a few seconds, as a poller's files are between two ticks; each measured store uses the real
// file system. The SQLite data is written in one transaction. The counter heap_per_json_byte of
// the warm JSON benchmarks is the heap the store keeps after its first call (malloc statistics,
// the returned list dropped) divided by the bytes of the files it read.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "bench_support.h"
#include "common/context.h"
#include "common/embedded.h"
#include "common/fs.h"
#include "common/json.h"
#include "common/time.h"
#include "storage/jsonstore/jsonstore.h"
#include "storage/repositories.h"
#include "storage/sqlite/sqlite.h"

namespace {

using lh::bench::Ctx;
using lh::bench::Die;
using lh::bench::Must;
using lh::bench::NoSyncFs;

using lh::storage::Stores;

// An open store of one back end on one folder.
struct Opened {
  Stores stores;
  std::shared_ptr<lh::storage::sqlite::Database> db;  // SQLite only
};

struct Backend {
  std::string name;
  std::function<Opened(const std::string& dir, lh::Fs& fs)> open;
  // Runs fill on the store, in one transaction where the back end has them.
  std::function<void(Opened&, const std::function<void()>& fill)> batch;
};

std::vector<Backend> Backends() {
  return {
      {"json",
       [](const std::string& dir, lh::Fs& fs) {
         return Opened{Must(lh::storage::jsonstore::NewStores(dir, lh::SystemClock(), fs), "open"),
                       nullptr};
       },
       [](Opened&, const std::function<void()>& fill) { fill(); }},
      {"sqlite",
       [](const std::string& dir, lh::Fs&) {
         auto db = Must(lh::storage::sqlite::Open(dir + "/data.db", lh::embedded::files()), "open");
         return Opened{lh::storage::sqlite::NewStores(db), db};
       },
       [](Opened& o, const std::function<void()>& fill) {
         Must(o.db->Transaction(Ctx(),
                                [&]() -> lh::Status {
                                  fill();
                                  return {};
                                }),
              "fill");
       }},
  };
}

constexpr int kProjects = 200;

// A flat block tree like the editor saves: blocks with rich-text content.
std::vector<lh::storage::Node> SampleNodes(const std::string& context_id,
                                           const std::string& context_type, int seed, int count) {
  std::vector<lh::storage::Node> nodes;
  const lh::Time at = lh::Time::FromUnix(1'700'000'000 + seed);
  for (int i = 0; i < count; ++i) {
    lh::storage::Node n;
    n.id = context_id + "-n" + std::to_string(i);
    n.type = i == 0 ? "urn:lh:node:block" : "urn:lh:node:content";
    if (i > 0) n.parent_id = context_id + "-n0";
    n.context_id = context_id;
    n.context_type = context_type;
    n.position = i;
    n.content = lh::Json{
        {"nodes",
         lh::Json::array({lh::Json{
             {"type", "paragraph"},
             {"children",
              lh::Json::array({lh::Json{
                  {"text", "Item " + std::to_string(seed) + " & notes <" + std::to_string(i) + ">"},
                  {"marks", lh::Json::array({"bold"})}}})}}})}};
    n.created_at = n.updated_at = at;
    nodes.push_back(std::move(n));
  }
  return nodes;
}

std::string ProjectName(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "project-%04d", i);
  return buf;
}

void FillTasks(Stores& s, int count) {
  for (int i = 0; i < count; ++i) {
    lh::storage::Task t;
    t.title = "Task number " + std::to_string(i);
    t.project_ids = {ProjectName(i % 10)};
    if (i % 3 == 0) t.project_ids.push_back(ProjectName((i + 1) % 10));
    t.group_id = "group-1";
    t.started_at = lh::Time::FromUnix(1'700'000'000 + i);
    if (i % 2 == 0) t.done_at = lh::Time::FromUnix(1'700'100'000 + i);
    t.attributes = lh::Json{{"priority", i % 5}, {"estimate", "2h"}, {"tags", {"a", "b"}}};
    t.nodes = SampleNodes("task-" + std::to_string(i), "task", i, 4);
    Must(s.Tasks->Create(Ctx(), t), "create task");
  }
}

// One in twenty reminders is pending (due and not dismissed); of the rest half are due but
// dismissed and half fall due next year.
constexpr int kPendingEvery = 20;

void FillReminders(Stores& s, int count) {
  for (int i = 0; i < 10; ++i) {  // the projects the reminders name (SQLite checks them)
    lh::storage::Project p;
    p.id = ProjectName(i);
    p.name = p.id;
    Must(s.Projects->Create(Ctx(), p), "create project");
  }
  const int64_t now = lh::SystemClock().Now().unix_seconds();
  for (int i = 0; i < count; ++i) {
    lh::storage::Reminder r;
    if (i % 4 != 3) r.project_id = ProjectName(i % 10);
    r.message = "Call back about item " + std::to_string(i);
    const bool pending = i % kPendingEvery == 0;
    const bool future = !pending && i % 2 == 1;
    r.trigger_at = lh::Time::FromUnix(future ? now + 365 * 86400 + i : now - 86400 - i);
    r.dismissed = !pending && !future;
    Must(s.Reminders->Create(Ctx(), r), "create reminder");
    // SQLite stores every new reminder undismissed.
    if (r.dismissed) Must(s.Reminders->Dismiss(Ctx(), r.id), "dismiss reminder");
  }
}

void FillProjects(Stores& s, int count) {
  for (int i = 0; i < count; ++i) {
    lh::storage::Project p;
    p.name = ProjectName(i);
    p.nodes = SampleNodes("project-" + std::to_string(i), "project", i, 40);
    Must(s.Projects->Create(Ctx(), p), "create project");
  }
}

// A filled folder of one back end, removed with everything inside when destroyed.
class DataSet {
 public:
  DataSet(const Backend& backend, const std::function<void(Stores&)>& fill) : backend_(backend) {
    char pattern[] = "/tmp/lh-list-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) Die("mkdtemp", "failed");
    dir_ = pattern;
    NoSyncFs fs;
    Opened filler = backend.open(dir_, fs);
    backend.batch(filler, [&] { fill(filler.stores); });
    // Files written within the last moments are treated as possibly still changing; the poller
    // meets files that have been left alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  }
  ~DataSet() { (void)lh::RealFs().RemoveAll(dir_); }

  const std::string& dir() const { return dir_; }
  Opened Open() const { return backend_.open(dir_, lh::RealFs()); }

 private:
  const Backend& backend_;
  std::string dir_;
};

std::map<std::string, std::unique_ptr<DataSet>>& Cache() {
  static std::map<std::string, std::unique_ptr<DataSet>> cache;
  return cache;
}

enum class Kind { kTasks, kReminders, kProjects };

DataSet& Data(const Backend& backend, Kind kind, int n) {
  const std::string key = backend.name + "/" + std::to_string(static_cast<int>(kind)) + "/" +
                          std::to_string(n);
  auto& slot = Cache()[key];
  if (!slot) {
    slot = std::make_unique<DataSet>(backend, [kind, n](Stores& s) {
      switch (kind) {
        case Kind::kTasks:
          FillTasks(s, n);
          break;
        case Kind::kReminders:
          FillReminders(s, n);
          break;
        case Kind::kProjects:
          FillProjects(s, n);
          break;
      }
    });
  }
  return *slot;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// Bytes of the regular files below dir.
size_t FolderBytes(const std::string& dir) {
  size_t total = 0;
  auto entries = Must(lh::RealFs().ListDir(dir), "list " + dir);
  for (const auto& e : entries) {
    const std::string path = dir + "/" + e.name;
    if (e.is_dir) {
      total += FolderBytes(path);
    } else if (auto bytes = lh::RealFs().ReadFile(path)) {
      total += bytes->size();
    }
  }
  return total;
}

using ListCall = std::function<size_t(Stores&)>;

struct ListCase {
  const char* name;
  Kind kind;
  const char* folder;  // JSON: the folder the list reads
  ListCall call;
};

std::vector<ListCase> Cases() {
  return {
      {"ReminderListAll", Kind::kReminders, "reminders",
       [](Stores& s) { return Must(s.Reminders->ListAll(Ctx()), "list").size(); }},
      {"ReminderListPending", Kind::kReminders, "reminders",
       [](Stores& s) { return Must(s.Reminders->ListPending(Ctx()), "pending").size(); }},
      {"TaskListAll", Kind::kTasks, "tasks",
       [](Stores& s) { return Must(s.Tasks->ListAll(Ctx()), "list").size(); }},
      {"ProjectList", Kind::kProjects, "",
       [](Stores& s) { return Must(s.Projects->List(Ctx()), "list").size(); }},
  };
}

// Each iteration opens the store anew (not timed) and times its first call.
void Cold(benchmark::State& state, const Backend& backend, const ListCase& c) {
  const int n = static_cast<int>(state.range(0));
  DataSet& data = Data(backend, c.kind, n);
  size_t listed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      Opened opened = data.Open();
      state.ResumeTiming();
      listed = c.call(opened.stores);
      state.PauseTiming();
    }  // the store is closed outside the timing
    state.ResumeTiming();
  }
  state.counters["listed"] = static_cast<double>(listed);
}

// One store, called once before timing, then timed on every call.
void Warm(benchmark::State& state, const Backend& backend, const ListCase& c) {
  const int n = static_cast<int>(state.range(0));
  DataSet& data = Data(backend, c.kind, n);
  const size_t heap_before = HeapInUse();
  Opened opened = data.Open();
  size_t listed = c.call(opened.stores);
  const size_t kept = HeapInUse() - heap_before;
  for (auto _ : state) listed = c.call(opened.stores);
  state.counters["listed"] = static_cast<double>(listed);
  if (backend.name == "json") {
    const std::string dir = c.folder[0] ? data.dir() + "/" + c.folder : data.dir();
    state.counters["heap_per_json_byte"] =
        static_cast<double>(kept) / static_cast<double>(FolderBytes(dir));
  }
}

// JSON floor: the folders the list reads, every record file read and parsed into a JSON value.
[[gnu::noinline]] size_t ParseFolder(const std::string& folder, bool project_files) {
  lh::Fs& fs = lh::RealFs();
  auto entries = Must(fs.ListDir(folder), "list folder");
  size_t n = 0;
  for (const auto& entry : entries) {
    std::string path = folder + "/" + entry.name;
    if (project_files) {
      if (!entry.is_dir) continue;
      path += "/project.json";
      if (!fs.Exists(path)) continue;
    } else if (entry.is_dir) {
      continue;
    }
    auto bytes = Must(fs.ReadFile(path), "read");
    auto value = Must(lh::json::parse(bytes), "parse");
    benchmark::DoNotOptimize(value);
    ++n;
  }
  return n;
}

void FilesFloor(benchmark::State& state, const Backend& backend, const ListCase& c) {
  const int n = static_cast<int>(state.range(0));
  DataSet& data = Data(backend, c.kind, n);
  const bool projects = c.kind == Kind::kProjects;
  const std::string folder = projects ? data.dir() : data.dir() + "/" + c.folder;
  for (auto _ : state) benchmark::DoNotOptimize(ParseFolder(folder, projects));
}

// The floor under a warm JSON list: the folder scan with one stat per file, reading nothing.
void StatFloor(benchmark::State& state, const Backend& backend, const ListCase& c) {
  const int n = static_cast<int>(state.range(0));
  DataSet& data = Data(backend, c.kind, n);
  const std::string folder = data.dir() + "/" + c.folder;
  for (auto _ : state) {
    auto entries = Must(lh::RealFs().ListDirStamped(folder), "scan");
    benchmark::DoNotOptimize(entries);
  }
}

// SQLite floor: the repository's SELECT on a connection of its own, prepared once, touching every
// column's bytes and building nothing.
class RawSelect {
 public:
  RawSelect(const DataSet& data, const std::string& sql) {
    if (sqlite3_open_v2((data.dir() + "/data.db").c_str(), &conn_, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v2(conn_, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
      Die("raw sqlite", sqlite3_errmsg(conn_));
    }
  }
  ~RawSelect() {
    sqlite3_finalize(stmt_);
    sqlite3_close(conn_);
  }
  size_t Run(const std::string* param = nullptr) {
    if (param) sqlite3_bind_text(stmt_, 1, param->data(), static_cast<int>(param->size()),
                                 SQLITE_STATIC);
    size_t rows = 0, bytes = 0;
    while (sqlite3_step(stmt_) == SQLITE_ROW) {
      for (int col = 0, cols = sqlite3_column_count(stmt_); col < cols; ++col) {
        benchmark::DoNotOptimize(sqlite3_column_text(stmt_, col));
        bytes += static_cast<size_t>(sqlite3_column_bytes(stmt_, col));
      }
      ++rows;
    }
    sqlite3_reset(stmt_);
    benchmark::DoNotOptimize(bytes);
    return rows;
  }

 private:
  sqlite3* conn_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

constexpr const char* kReminderColumns =
    "SELECT id, project_id, node_id, context_id, context_type, message, trigger_at, dismissed, "
    "created_at FROM reminders ";

std::string FloorSql(const ListCase& c) {
  const std::string name = c.name;
  if (name == "ReminderListAll") return std::string(kReminderColumns) + "ORDER BY trigger_at ASC";
  if (name == "ReminderListPending") {
    return std::string(kReminderColumns) +
           "WHERE dismissed = 0 AND julianday(trigger_at) <= julianday(?) ORDER BY trigger_at ASC";
  }
  if (name == "TaskListAll") {
    return "SELECT id, project_ids, deadline_id, node_id, context_id, context_type, title, "
           "started_at, done_at, group_id, status_id, created_at, updated_at FROM tasks "
           "ORDER BY created_at ASC";
  }
  return "SELECT id, name, image_data_url, deadline_id, created_at, updated_at FROM projects "
         "ORDER BY created_at ASC";
}

void SqlFloor(benchmark::State& state, const Backend& backend, const ListCase& c) {
  const int n = static_cast<int>(state.range(0));
  RawSelect select(Data(backend, c.kind, n), FloorSql(c));
  const bool pending = std::string(c.name) == "ReminderListPending";
  size_t rows = 0;
  for (auto _ : state) {
    if (pending) {
      const std::string now = lh::storage::sqlite::UTCStr(lh::SystemClock().Now());
      rows = select.Run(&now);
    } else {
      rows = select.Run();
    }
  }
  state.counters["listed"] = static_cast<double>(rows);
}

void RegisterAll() {
  static const std::vector<Backend> backends = Backends();
  static const std::vector<ListCase> cases = Cases();
  for (const Backend& b : backends) {
    for (const ListCase& c : cases) {
      const bool projects = c.kind == Kind::kProjects;
      auto reg = [&](const char* mode, void (*fn)(benchmark::State&, const Backend&,
                                                   const ListCase&)) {
        auto* bm = benchmark::RegisterBenchmark((b.name + "/" + c.name + "/" + mode).c_str(), fn,
                                                std::cref(b), std::cref(c));
        bm->Unit(benchmark::kMillisecond);
        if (projects) {
          bm->Arg(kProjects);
        } else {
          bm->Arg(1000)->Arg(10000);
        }
      };
      reg("cold", Cold);
      reg("warm", Warm);
      reg(b.name == "json" ? "FilesFloor" : "SqlFloor", b.name == "json" ? FilesFloor : SqlFloor);
      if (b.name == "json" && !projects) reg("StatFloor", StatFloor);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Cache().clear();  // removes the data folders
  return 0;
}
