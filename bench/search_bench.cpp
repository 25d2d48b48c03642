// Full-text search at the large data set's size: 10,000 tasks, 5,000 wiki pages of about 2 KB of
// text and 20,000 messages (LH_SEARCH_BENCH_SCALE, default 1, multiplies the counts).
//
//   BM_Query/<backend>/<query>   one SearchService::Query (limit 20): a common word, a rare
//                                word, a word prefix, a two-letter query (no trigram: scan)
//   BM_JsonIndexBuild            the JSON index's build over a store whose read cache is warm;
//                                counter index_heap_mb: heap the finished index holds (malloc's
//                                in-use bytes after the build minus before, the store's cache
//                                already filled), build_s: seconds of one build on a fresh store
//   BM_Write/<backend>/<index>   one wiki page SaveNodes through the repositories with the index
//                                kept in step (1) and without (0); the difference is the index
//   BM_GrepJsonTree              `grep -r -i -l <word>` over the JSON folder, for comparison
//
// The JSON data is written with a file system that skips fsync (filling 35,000 files with a
// sync each measures nothing of interest); the SQLite data in one transaction.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "common/context.h"
#include "common/embedded.h"
#include "common/fs.h"
#include "common/json.h"
#include "common/time.h"
#include "service/search_index.h"
#include "service/search_memory.h"
#include "service/search_sqlite.h"
#include "storage/jsonstore/jsonstore.h"
#include "storage/repositories.h"
#include "storage/sqlite/sqlite.h"

extern char** environ;

namespace {

using lh::bench::Ctx;
using lh::bench::Die;
using lh::bench::Must;
using lh::bench::NoSyncFs;

using lh::storage::Stores;

double Scale() {
  const char* s = std::getenv("LH_SEARCH_BENCH_SCALE");
  double v = s ? std::atof(s) : 1.0;
  return v > 0 ? v : 1.0;
}
int Count(int n) { return std::max(1, static_cast<int>(n * Scale())); }

// Deterministic words: made-up syllable words, with a few real ones mixed in at set rates.
class Words {
 public:
  explicit Words(uint64_t seed) : state_(seed * 2654435761u + 1) {}
  std::string Next() {
    const uint64_t r = Rand();
    if (r % 97 == 0) return "budget";
    if (r % 89 == 0) return "meeting";
    if (r % 4999 == 0) return "zephyrine";
    static const char* kSyl[] = {"ka", "lo", "mi", "ne", "ru", "ta", "vo", "shi", "den", "gar",
                                 "pel", "qui", "ost", "bra", "fen", "lum"};
    std::string w;
    const int n = 2 + static_cast<int>(r % 3);
    for (int i = 0; i < n; ++i) w += kSyl[Rand() % 16];
    return w;
  }
  std::string Text(size_t bytes) {
    std::string t;
    while (t.size() < bytes) {
      if (!t.empty()) t.push_back(' ');
      t += Next();
    }
    return t;
  }

 private:
  uint64_t Rand() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  uint64_t state_;
};

lh::Json Doc(const std::string& text) {
  return lh::Json{{"nodes", lh::Json::array({lh::Json{
                                {"type", "paragraph"},
                                {"children", lh::Json::array({lh::Json{{"type", "text"},
                                                                       {"text", text}}})}}})}};
}

std::vector<lh::storage::Node> PageNodes(const std::string& id, const std::string& type,
                                         Words& words) {
  std::vector<lh::storage::Node> nodes;
  for (int i = 0; i < 4; ++i) {  // 4 blocks of ~500 bytes: ~2 KB of text
    lh::storage::Node n;
    n.id = id + "-n" + std::to_string(i);
    n.type = "urn:lh:node:wiki-content-group";
    n.context_id = id;
    n.context_type = type;
    n.position = i;
    n.content = Doc(words.Text(500));
    n.created_at = n.updated_at = lh::Time::FromUnix(1'700'000'000);
    nodes.push_back(std::move(n));
  }
  return nodes;
}

// Fills stores with the data set; returns one wiki page id for the write benchmark.
std::string Fill(Stores& s) {
  Words words(7);
  const int projects = 20;
  const int pages = Count(5000) / projects;
  const int threads_per_project = 10;
  const int messages_per_thread = Count(20000) / (projects * threads_per_project);
  std::string some_page;
  std::vector<std::string> project_ids;
  for (int p = 0; p < projects; ++p) {
    lh::storage::Project project;
    project.name = "Project " + words.Next();
    Must(s.Projects->Create(Ctx(), project), "project");
    project_ids.push_back(project.id);
    for (int i = 0; i < pages; ++i) {
      lh::storage::WikiPage page;
      page.project_id = project.id;
      page.title = words.Text(20);
      Must(s.Wiki->Create(Ctx(), page), "page");
      Must(s.Wiki->SaveNodes(Ctx(), page.id, PageNodes(page.id, "wiki", words)), "nodes");
      if (some_page.empty()) some_page = page.id;
    }
    lh::storage::Topic topic;
    topic.project_id = project.id;
    topic.name = "Topic " + words.Next();
    Must(s.Topics->Create(Ctx(), topic), "topic");
    for (int t = 0; t < threads_per_project; ++t) {
      lh::storage::Thread thread;
      thread.topic_id = topic.id;
      thread.name = words.Text(15);
      Must(s.Threads->Create(Ctx(), thread), "thread");
      for (int m = 0; m < messages_per_thread; ++m) {
        lh::storage::Message msg;
        msg.thread_id = thread.id;
        lh::Json body = {{"type", "doc"},
                         {"content", lh::Json::array({{{"type", "paragraph"},
                                                       {"content", lh::Json::array({{{"type", "text"},
                                                                                     {"text", words.Text(100)}}})}}})}};
        msg.body = body.dump();
        Must(s.Messages->Create(Ctx(), msg), "message");
      }
    }
  }
  for (int t = 0; t < Count(10000); ++t) {
    lh::storage::Task task;
    task.project_ids = {project_ids[static_cast<size_t>(t) % project_ids.size()]};
    task.title = words.Text(30);
    Must(s.Tasks->Create(Ctx(), task), "task");
  }
  return some_page;
}

std::string g_root;
void RemoveRoot() {
  if (!g_root.empty()) (void)lh::RealFs().RemoveAll(g_root);
}

// The data's folder, removed when the program ends.
const std::string& TempRoot() {
  if (g_root.empty()) {
    char tmpl[] = "/tmp/lh-search-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) Die("mkdtemp", "failed");
    g_root = tmpl;
    std::atexit(RemoveRoot);
  }
  return g_root;
}

struct JsonData {
  std::string dir;
  std::string page;
};
const JsonData& Json() {
  static const JsonData data = [] {
    JsonData d{TempRoot() + "/json", ""};
    static NoSyncFs fs;
    auto stores = Must(lh::storage::jsonstore::NewStores(d.dir, lh::SystemClock(), fs), "open");
    d.page = Fill(stores);
    return d;
  }();
  return data;
}

struct SqliteData {
  std::shared_ptr<lh::storage::sqlite::Database> db;
  Stores stores;
  std::shared_ptr<lh::service::SearchIndex> index;
  std::string page;
};
SqliteData& Sqlite() {
  static SqliteData data = [] {
    SqliteData d;
    d.db = Must(lh::storage::sqlite::Open(TempRoot() + "/data.db", lh::embedded::files()), "open");
    d.stores = lh::storage::sqlite::NewStores(d.db);
    d.index = Must(lh::service::AttachSqliteSearch(d.db), "attach");
    Must(d.db->Transaction(Ctx(), [&]() -> lh::Status {
      d.page = Fill(d.stores);
      return {};
    }), "fill");
    return d;
  }();
  return data;
}

// A JSON store opened on the data with its index built.
struct JsonOpened {
  Stores inner;
  Stores wrapped;
  std::shared_ptr<lh::service::MemoryIndex> index;
};
JsonOpened& JsonIndexed() {
  static JsonOpened o = [] {
    JsonOpened j;
    j.inner = Must(lh::storage::jsonstore::NewStores(Json().dir), "open");
    j.index = std::make_shared<lh::service::MemoryIndex>();
    j.wrapped = lh::service::WrapStoresForSearch(j.inner, j.index);
    j.index->StartBuild(j.inner);
    j.index->WaitReady();
    return j;
  }();
  return o;
}

const char* const kQueries[] = {"budget", "zephyrine", "meet", "ka"};

void BM_Query(benchmark::State& state, bool sqlite) {
  std::shared_ptr<lh::service::SearchIndex> index =
      sqlite ? Sqlite().index : std::shared_ptr<lh::service::SearchIndex>(JsonIndexed().index);
  lh::service::SearchService search(index);
  const std::string q = kQueries[state.range(0)];
  size_t hits = 0;
  for (auto _ : state) {
    auto r = Must(search.Query(Ctx(), q, 20), "query");
    hits = r.size();
    benchmark::DoNotOptimize(r);
  }
  state.SetLabel(q + " (" + std::to_string(hits) + " hits)");
  state.counters["indexed"] = static_cast<double>(index->Status(Ctx()).indexed);
}

size_t HeapInUse() { return mallinfo2().uordblks; }

void BM_JsonIndexBuild(benchmark::State& state) {
  auto stores = Must(lh::storage::jsonstore::NewStores(Json().dir), "open");
  {
    // The first build on a fresh store, files read and parsed included.
    auto first = std::make_shared<lh::service::MemoryIndex>();
    const auto t0 = std::chrono::steady_clock::now();
    first->StartBuild(stores);
    first->WaitReady();
    state.counters["build_fresh_store_s"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  malloc_trim(0);
  double heap_mb = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    auto index = std::make_shared<lh::service::MemoryIndex>();
    index->StartBuild(stores);
    index->WaitReady();
    heap_mb = static_cast<double>(HeapInUse() - before) / (1024.0 * 1024.0);
    state.PauseTiming();
    index.reset();
    state.ResumeTiming();
  }
  state.counters["index_heap_mb"] = heap_mb;
}

void BM_Write(benchmark::State& state, bool sqlite) {
  const bool with_index = state.range(0) == 1;
  Words words(99);
  std::shared_ptr<lh::storage::sqlite::Database> plain_db;
  Stores stores;
  std::string page;
  if (sqlite) {
    page = Sqlite().page;
    if (with_index) {
      stores = Sqlite().stores;
    } else {
      // A second connection on the same file, without the triggers.
      plain_db = Must(lh::storage::sqlite::Open(TempRoot() + "/data.db", lh::embedded::files()),
                      "open");
      stores = lh::storage::sqlite::NewStores(plain_db);
    }
  } else {
    page = Json().page;
    stores = with_index ? JsonIndexed().wrapped : JsonIndexed().inner;
  }
  std::vector<std::vector<lh::storage::Node>> versions;
  for (int i = 0; i < 8; ++i) versions.push_back(PageNodes(page, "wiki", words));
  size_t i = 0;
  for (auto _ : state) {
    Must(stores.Wiki->SaveNodes(Ctx(), page, versions[i++ % versions.size()]), "save");
  }
}

void BM_GrepJsonTree(benchmark::State& state) {
  const std::string dir = Json().dir;
  for (auto _ : state) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"grep", "-r", "-i", "-l", "budget", dir};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "grep", &fa, nullptr, argv.data(), environ) != 0) Die("grep", "spawn");
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    waitpid(pid, &status, 0);
  }
}

BENCHMARK_CAPTURE(BM_Query, json, false)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, sqlite, true)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Write, json, false)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Write, sqlite, true)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrepJsonTree)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
