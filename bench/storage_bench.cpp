// Storage read paths: task lists, a wiki page look-up among many projects, the project list, and
// for the JSON tree the floor under its task lists (listing, reading and parsing the same files
// into JSON values without building records); for SQLite the floor under each benchmark (the same
// SELECT through the raw C API, building no records).
//
// Every back end in Backends() runs the same benchmarks on the same data, built once per data set
// in a temporary folder that is removed when the program ends. To add a back end, append an entry
// with a name and an opener.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "common/context.h"
#include "common/embedded.h"
#include "common/fs.h"
#include "common/json.h"
#include "common/time.h"
#include "storage/jsonstore/jsonstore.h"
#include "storage/repositories.h"
#include "storage/sqlite/sqlite.h"

namespace {

using lh::storage::Stores;

struct Backend {
  std::string name;
  // Opens an empty store in the existing, empty folder dir.
  std::function<lh::Result<Stores>(const std::string& dir)> open;
};

std::vector<Backend> Backends() {
  return {
      {"json", [](const std::string& dir) { return lh::storage::jsonstore::NewStores(dir); }},
      {"sqlite",
       [](const std::string& dir) -> lh::Result<Stores> {
         auto db = lh::storage::sqlite::Open(dir + "/data.db", lh::embedded::files());
         if (!db) return std::unexpected(db.error());
         return lh::storage::sqlite::NewStores(*db);
       }},
  };
}

[[noreturn]] void Die(const std::string& what, const lh::Error& err) {
  std::fprintf(stderr, "storage_bench: %s: %s\n", what.c_str(), err.message().c_str());
  std::exit(1);
}

template <typename R>
auto Must(R&& result, const std::string& what) {
  if (!result) Die(what, result.error());
  if constexpr (!std::is_void_v<typename std::decay_t<R>::value_type>) return std::move(*result);
}

// A temporary folder with a store in it, removed with everything inside when destroyed.
class DataSet {
 public:
  explicit DataSet(const Backend& backend) {
    char pattern[] = "/tmp/lh-storage-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    dir_ = pattern;
    stores_ = Must(backend.open(dir_), "open " + backend.name);
  }
  ~DataSet() { (void)lh::RealFs().RemoveAll(dir_); }

  const std::string& dir() const { return dir_; }
  Stores& stores() { return stores_; }
  std::vector<std::string> ids;  // what the look-up benchmarks cycle through

 private:
  std::string dir_;
  Stores stores_;
};

const lh::Context& Ctx() {
  static const lh::Context ctx = lh::Context::background();
  return ctx;
}

constexpr int kTaskProjects = 10;

std::string ProjectName(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "project-%04d", i);
  return buf;
}

// A flat block tree like the editor saves: a few blocks with rich-text content.
std::vector<lh::storage::Node> SampleNodes(const std::string& context_id,
                                           const std::string& context_type, int seed) {
  std::vector<lh::storage::Node> nodes;
  const lh::Time at = lh::Time::FromUnix(1'700'000'000 + seed);
  for (int i = 0; i < 4; ++i) {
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

void FillTasks(DataSet& data, int count) {
  Stores& s = data.stores();
  for (int i = 0; i < count; ++i) {
    lh::storage::Task t;
    t.title = "Task number " + std::to_string(i);
    t.project_ids = {ProjectName(i % kTaskProjects)};
    if (i % 3 == 0) t.project_ids.push_back(ProjectName((i + 1) % kTaskProjects));
    t.group_id = "group-1";
    t.started_at = lh::Time::FromUnix(1'700'000'000 + i);
    if (i % 2 == 0) t.done_at = lh::Time::FromUnix(1'700'100'000 + i);
    t.attributes = lh::Json{{"priority", i % 5}, {"estimate", "2h"}, {"tags", {"a", "b"}}};
    t.nodes = SampleNodes("task-" + std::to_string(i), "task", i);
    Must(s.Tasks->Create(Ctx(), t), "create task");
  }
}

void FillProjects(DataSet& data, int count, int pages_per_project) {
  Stores& s = data.stores();
  for (int i = 0; i < count; ++i) {
    lh::storage::Project p;
    p.name = ProjectName(i);
    p.nodes = SampleNodes("project-" + std::to_string(i), "project", i);
    Must(s.Projects->Create(Ctx(), p), "create project");
    for (int j = 0; j < pages_per_project; ++j) {
      lh::storage::WikiPage page;
      page.project_id = p.id;
      page.title = "Page " + std::to_string(j);
      page.position = j;
      page.nodes = SampleNodes("page-" + std::to_string(i) + "-" + std::to_string(j), "wiki", j);
      Must(s.Wiki->Create(Ctx(), page), "create wiki page");
      data.ids.push_back(page.id);
    }
  }
}

// Data sets by back end, kind and size, built on first use and removed at the end of main.
std::map<std::string, std::unique_ptr<DataSet>>& Cache() {
  static std::map<std::string, std::unique_ptr<DataSet>> cache;
  return cache;
}

DataSet& Data(const Backend& backend, const std::string& kind, int size,
              const std::function<void(DataSet&)>& fill) {
  const std::string key = backend.name + "/" + kind + "/" + std::to_string(size);
  auto& slot = Cache()[key];
  if (!slot) {
    slot = std::make_unique<DataSet>(backend);
    fill(*slot);
  }
  return *slot;
}

DataSet& TaskData(const Backend& b, int n) {
  return Data(b, "tasks", n, [n](DataSet& d) { FillTasks(d, n); });
}

void TaskListAll(benchmark::State& state, const Backend& backend) {
  const int n = static_cast<int>(state.range(0));
  DataSet& data = TaskData(backend, n);
  for (auto _ : state) {
    auto tasks = Must(data.stores().Tasks->ListAll(Ctx()), "list tasks");
    if (static_cast<int>(tasks.size()) != n)
      Die("list tasks", lh::Error(lh::ErrorCode::kInternal, "count"));
    benchmark::DoNotOptimize(tasks);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void TaskListByProject(benchmark::State& state, const Backend& backend) {
  const int n = static_cast<int>(state.range(0));
  DataSet& data = TaskData(backend, n);
  const std::string project = ProjectName(3);
  size_t found = 0;
  for (auto _ : state) {
    auto tasks = Must(data.stores().Tasks->ListByProject(Ctx(), project), "list by project");
    found = tasks.size();
    benchmark::DoNotOptimize(tasks);
  }
  state.counters["listed"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * n);
}

// Cycles through every page of 100 projects, so the search meets every folder position.
void WikiGetByID(benchmark::State& state, const Backend& backend) {
  DataSet& data = Data(backend, "wiki", 100, [](DataSet& d) { FillProjects(d, 100, 3); });
  size_t i = 0;
  for (auto _ : state) {
    auto page = Must(data.stores().Wiki->GetByID(Ctx(), data.ids[i]), "get wiki page");
    benchmark::DoNotOptimize(page);
    i = (i + 1) % data.ids.size();
  }
}

void ProjectList(benchmark::State& state, const Backend& backend) {
  const int n = static_cast<int>(state.range(0));
  DataSet& data = Data(backend, "projects", n, [n](DataSet& d) { FillProjects(d, n, 0); });
  for (auto _ : state) {
    auto projects = Must(data.stores().Projects->List(Ctx()), "list projects");
    benchmark::DoNotOptimize(projects);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The floor under the JSON task lists: the same folder listing, file reads and JSON parsing, but
// no records built, and each value dropped once parsed.
[[gnu::noinline]] size_t ParseTaskFolder(lh::Fs& fs, const std::string& folder) {
  auto entries = Must(fs.ListDir(folder), "list folder");
  for (const auto& entry : entries) {
    auto bytes = Must(fs.ReadFile(folder + "/" + entry.name), "read");
    auto value = Must(lh::json::parse(bytes), "parse");
    benchmark::DoNotOptimize(value);
  }
  return entries.size();
}

void TaskFilesFloor(benchmark::State& state, const Backend& backend) {
  const int n = static_cast<int>(state.range(0));
  DataSet& data = TaskData(backend, n);
  const std::string folder = data.dir() + "/tasks";
  for (auto _ : state) benchmark::DoNotOptimize(ParseTaskFolder(lh::RealFs(), folder));
  state.SetItemsProcessed(state.iterations() * n);
}

// The floors under the SQLite benchmarks: the same SELECT through the raw C API on a connection
// of its own, prepared once, touching every column's bytes but building no records.
class RawSelect {
 public:
  RawSelect(const DataSet& data, const char* sql) {
    if (sqlite3_open_v2((data.dir() + "/data.db").c_str(), &conn_, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v2(conn_, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      Die("raw sqlite", lh::Error(lh::ErrorCode::kDb, sqlite3_errmsg(conn_)));
    }
  }
  ~RawSelect() {
    sqlite3_finalize(stmt_);
    sqlite3_close(conn_);
  }
  // Runs the statement with an optional text parameter; returns the rows read.
  size_t Run(const std::string* param = nullptr) {
    if (param) sqlite3_bind_text(stmt_, 1, param->data(), param->size(), SQLITE_STATIC);
    size_t rows = 0, bytes = 0;
    while (sqlite3_step(stmt_) == SQLITE_ROW) {
      for (int c = 0, cols = sqlite3_column_count(stmt_); c < cols; ++c) {
        benchmark::DoNotOptimize(sqlite3_column_text(stmt_, c));
        bytes += static_cast<size_t>(sqlite3_column_bytes(stmt_, c));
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

#define LH_BENCH_TASK_COLUMNS                                                                   \
  "SELECT id, project_ids, deadline_id, node_id, context_id, context_type, title, started_at, " \
  "done_at, group_id, status_id, created_at, updated_at FROM tasks "

void TaskListAllFloor(benchmark::State& state, const Backend& backend) {
  const int n = static_cast<int>(state.range(0));
  RawSelect select(TaskData(backend, n), LH_BENCH_TASK_COLUMNS "ORDER BY created_at ASC");
  for (auto _ : state) benchmark::DoNotOptimize(select.Run());
  state.SetItemsProcessed(state.iterations() * n);
}

void TaskListByProjectFloor(benchmark::State& state, const Backend& backend) {
  const int n = static_cast<int>(state.range(0));
  RawSelect select(TaskData(backend, n), LH_BENCH_TASK_COLUMNS
                   "WHERE EXISTS (SELECT 1 FROM json_each(tasks.project_ids) AS p "
                   "WHERE p.value = ?) ORDER BY created_at ASC");
  const std::string project = ProjectName(3);
  for (auto _ : state) benchmark::DoNotOptimize(select.Run(&project));
  state.SetItemsProcessed(state.iterations() * n);
}

void WikiGetByIDFloor(benchmark::State& state, const Backend& backend) {
  DataSet& data = Data(backend, "wiki", 100, [](DataSet& d) { FillProjects(d, 100, 3); });
  RawSelect select(data,
                   "SELECT id, project_id, parent_page_id, title, position, created_at, "
                   "updated_at, nodes FROM wiki_pages WHERE id = ?");
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(select.Run(&data.ids[i]));
    i = (i + 1) % data.ids.size();
  }
}

void ProjectListFloor(benchmark::State& state, const Backend& backend) {
  const int n = static_cast<int>(state.range(0));
  DataSet& data = Data(backend, "projects", n, [n](DataSet& d) { FillProjects(d, n, 0); });
  RawSelect select(data,
                   "SELECT id, name, image_data_url, deadline_id, created_at, updated_at "
                   "FROM projects ORDER BY created_at ASC");
  for (auto _ : state) benchmark::DoNotOptimize(select.Run());
  state.SetItemsProcessed(state.iterations() * n);
}

void RegisterAll() {
  for (const Backend& b : Backends()) {
    auto reg = [&](const char* what, void (*fn)(benchmark::State&, const Backend&)) {
      return benchmark::RegisterBenchmark((b.name + "/" + what).c_str(), fn, b)
          ->Unit(benchmark::kMillisecond);
    };
    reg("TaskListAll", TaskListAll)->Arg(1000)->Arg(10000);
    reg("TaskListByProject", TaskListByProject)->Arg(1000)->Arg(10000);
    reg("WikiGetByID/projects:100", WikiGetByID)->Unit(benchmark::kMicrosecond);
    reg("ProjectList", ProjectList)->Arg(500);
    if (b.name == "json") reg("TaskFilesFloor", TaskFilesFloor)->Arg(1000)->Arg(10000);
    if (b.name == "sqlite") {
      reg("TaskListAllFloor", TaskListAllFloor)->Arg(1000)->Arg(10000);
      reg("TaskListByProjectFloor", TaskListByProjectFloor)->Arg(1000)->Arg(10000);
      reg("WikiGetByIDFloor/projects:100", WikiGetByIDFloor)->Unit(benchmark::kMicrosecond);
      reg("ProjectListFloor", ProjectListFloor)->Arg(500);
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
