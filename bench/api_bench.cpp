// What a page call costs in the back end: TaskAPI.ListAll over 10,000 tasks, through the
// dispatcher and the transport's answer encoding (api::AnswerCall, which both the window and
// browser mode run for every call), against the repository's own ListAll on the same data.
//
// Benchmarks, per back end:
//   RepoListAll      the repository's ListAll (copies of every task with its block tree)
//   DispatcherCall   Dispatcher::Call: arguments checked, service called, records made JSON
//   PageCall         api::AnswerCall: the call's text in, the answer's text out (written
//                    straight from the records, Dispatcher::CallText; the JSON store lends
//                    its cached records instead of copying them, so this can beat RepoListAll)
//   CopyingAnswer    the same work done the way the binding used to: nlohmann's conversion of
//                    each record's OrderedJson, then the result copied into {"result": ...}
//                    before writing; kept for comparison with PageCall
//
// Every back end runs on the same data, built once in a temporary folder removed at the end.
// Compare figures of one benchmark run alone (--benchmark_filter=PageCall/json): run right after
// RepoListAll in the same process, PageCall/json took about 125 ms against about 45 ms alone,
// a slowdown that faded over a longer run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "api/dispatcher.h"
#include "api/register_all.h"
#include "api/transport.h"
#include "bench_support.h"
#include "common/context.h"
#include "common/embedded.h"
#include "common/fs.h"
#include "common/json.h"
#include "common/time.h"
#include "service/task_service.h"
#include "storage/jsonstore/jsonstore.h"
#include "storage/repositories.h"
#include "storage/sqlite/sqlite.h"

namespace {

using lh::bench::Ctx;
using lh::bench::Die;
using lh::bench::Must;

using lh::storage::Stores;

constexpr int kTasks = 10'000;

struct Backend {
  std::string name;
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

// A store with kTasks tasks and the dispatcher bound to it, in a temporary folder.
class DataSet {
 public:
  explicit DataSet(const Backend& backend) {
    char pattern[] = "/tmp/lh-api-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) Die("mkdtemp", "cannot create a temporary folder");
    dir_ = pattern;
    stores_ = Must(backend.open(dir_), "open " + backend.name);
    Fill();
    // Only TaskAPI is called here; the other objects' services may stay null.
    bundle_.tasks = std::make_shared<lh::service::TaskService>(stores_.Tasks);
    Must(lh::api::RegisterAll(dispatcher_, bundle_), "register");
  }
  ~DataSet() { (void)lh::RealFs().RemoveAll(dir_); }

  Stores& stores() { return stores_; }
  const lh::api::Dispatcher& dispatcher() const { return dispatcher_; }

 private:
  // Tasks as the page makes them: a title, one or two projects, a group, start and often end
  // times, a few attributes and a small block tree.
  void Fill() {
    for (int i = 0; i < kTasks; ++i) {
      lh::storage::Task t;
      t.title = "Task number " + std::to_string(i);
      t.project_ids = {"project-" + std::to_string(i % 10)};
      if (i % 3 == 0) t.project_ids.push_back("project-" + std::to_string((i + 1) % 10));
      t.group_id = "group-1";
      t.started_at = lh::Time::FromUnix(1'700'000'000 + i);
      if (i % 2 == 0) t.done_at = lh::Time::FromUnix(1'700'100'000 + i);
      t.attributes = lh::Json{{"priority", i % 5}, {"estimate", "2h"}, {"tags", {"a", "b"}}};
      for (int k = 0; k < 3; ++k) {
        lh::storage::Node n;
        n.id = "task-" + std::to_string(i) + "-n" + std::to_string(k);
        n.type = k == 0 ? "urn:lh:node:block" : "urn:lh:node:content";
        if (k > 0) n.parent_id = "task-" + std::to_string(i) + "-n0";
        n.context_id = "task-" + std::to_string(i);
        n.context_type = "task";
        n.position = k;
        n.content = lh::Json{
            {"nodes",
             {{{"type", "paragraph"}, {"children", {{{"text", "Notes & <" + n.id + ">"}}}}}}}};
        n.created_at = n.updated_at = lh::Time::FromUnix(1'700'000'000 + i);
        t.nodes.push_back(std::move(n));
      }
      Must(stores_.Tasks->Create(Ctx(), t), "create task");
    }
  }

  std::string dir_;
  Stores stores_;
  lh::api::ApiBundle bundle_;
  lh::api::Dispatcher dispatcher_;
};

std::map<std::string, std::unique_ptr<DataSet>>& Cache() {
  static std::map<std::string, std::unique_ptr<DataSet>> cache;
  return cache;
}

DataSet& Data(const Backend& backend) {
  auto& slot = Cache()[backend.name];
  if (!slot) slot = std::make_unique<DataSet>(backend);
  return *slot;
}

void RepoListAll(benchmark::State& state, const Backend& backend) {
  DataSet& data = Data(backend);
  for (auto _ : state) {
    auto tasks = Must(data.stores().Tasks->ListAll(Ctx()), "list tasks");
    if (tasks.size() != kTasks) Die("list tasks", "wrong count");
    benchmark::DoNotOptimize(tasks);
  }
  state.SetItemsProcessed(state.iterations() * kTasks);
}

void DispatcherCall(benchmark::State& state, const Backend& backend) {
  DataSet& data = Data(backend);
  const lh::Json args = lh::Json::array();
  for (auto _ : state) {
    auto result = Must(data.dispatcher().Call("TaskAPI", "ListAll", args), "call");
    if (result.size() != kTasks) Die("call", "wrong count");
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * kTasks);
}

void PageCall(benchmark::State& state, const Backend& backend) {
  DataSet& data = Data(backend);
  const std::string request = R"({"object":"TaskAPI","method":"ListAll","args":[]})";
  size_t bytes = 0;
  for (auto _ : state) {
    std::string answer = lh::api::AnswerCall(data.dispatcher(), request);
    if (!answer.starts_with(R"({"result":[)")) Die("answer", answer.substr(0, 200));
    bytes = answer.size();
    benchmark::DoNotOptimize(answer);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * kTasks);
}

void CopyingAnswer(benchmark::State& state, const Backend& backend) {
  DataSet& data = Data(backend);
  for (auto _ : state) {
    auto tasks = Must(data.stores().Tasks->ListAll(Ctx()), "list tasks");
    lh::Json result = lh::Json::array();
    for (const auto& t : tasks) result.push_back(lh::Json(lh::domain::ToJson(t)));
    std::string answer = lh::json::write(lh::Json{{"result", result}}, lh::json::Style::kCompact);
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(state.iterations() * kTasks);
}

void RegisterAllBenchmarks() {
  for (const auto& backend : Backends()) {
    const std::string suffix = "/" + backend.name;
    for (auto [name, fn] : std::initializer_list<std::pair<const char*, decltype(&PageCall)>>{
             {"RepoListAll", &RepoListAll},
             {"DispatcherCall", &DispatcherCall},
             {"PageCall", &PageCall},
             {"CopyingAnswer", &CopyingAnswer}}) {
      benchmark::RegisterBenchmark((std::string(name) + suffix).c_str(), fn, backend)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterAllBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Cache().clear();
  return 0;
}
