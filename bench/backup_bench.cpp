// Backup and restore of a store with 10,000 tasks and 200 projects, on both back ends. Reports
// the wall time per operation and the data rate (bytes of stored data per wall-clock second).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/embedded.h"
#include "common/fs.h"
#include "common/json.h"
#include "migration/backup.h"
#include "storage/sqlite/sqlite.h"

namespace {

using lh::Json;
namespace migration = lh::migration;
namespace sqlite = lh::storage::sqlite;

// Tasks are spread over the projects by remainder, so each project gets 10000 / 200 = 50 of them.
constexpr int kProjects = 200;
constexpr int kTasks = 10000;

// Creates a new, empty folder and returns its path. The caller owns it and removes it at the end
// of the benchmark.
std::string MakeTempDir() {
  char pattern[] = "/tmp/lh-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::abort();
  return pattern;
}

std::string ProjectId(int i) { return "p" + std::to_string(i); }

// The record both back ends are filled from, so their figures rest on the same tasks. Task 205,
// for example, gets id "t205", project "p5" (205 % 200) and one node with 200 characters of text.
Json TaskJson(int i) {
  return Json{{"id", "t" + std::to_string(i)},
              {"title", "Task number " + std::to_string(i) + " with a reasonably long title"},
              {"projectIds", Json::array({ProjectId(i % kProjects)})},
              {"createdAt", "2025-03-04T09:15:02+01:00"},
              {"updatedAt", "2025-03-04T09:15:02+01:00"},
              {"nodes", Json::array({Json{{"id", "n" + std::to_string(i)},
                                          {"type", "urn:lh:node:paragraph"},
                                          {"position", 0},
                                          {"content", {{"text", std::string(200, 'x')}}}}})}};
}

// Writes the JSON tree and returns the bytes of stored data.
int64_t WriteJsonTree(const std::string& root) {
  // Counts the text of the files only, not what folders or file system blocks take.
  int64_t bytes = 0;
  auto write = [&](const std::string& rel, const std::string& text) {
    // The stream below creates no folders, so the parent must exist first; for a folder already
    // there this does nothing.
    std::filesystem::create_directories(std::filesystem::path(root + "/" + rel).parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of the statement.
    std::ofstream(root + "/" + rel, std::ios::binary) << text;
    bytes += static_cast<int64_t>(text.size());
  };
  // Gives root/p0/project.json and so on, one folder per project, while all tasks share
  // root/tasks.
  for (int p = 0; p < kProjects; ++p) {
    write(ProjectId(p) + "/project.json",
          lh::json::write(Json{{"id", ProjectId(p)}, {"name", "Project " + std::to_string(p)}}));
  }
  for (int t = 0; t < kTasks; ++t)
    write("tasks/t" + std::to_string(t) + ".json", lh::json::write(TaskJson(t)));
  return bytes;
}

// Opens the database at file or aborts. BM_RestoreSQLite also calls it after every restore, so it
// must work on a file that already exists.
std::shared_ptr<sqlite::Database> OpenDb(const std::string& file) {
  auto db = sqlite::Open(file, lh::embedded::files());
  if (!db) std::abort();
  return *db;
}

// Fills projects and tasks and returns the byte figure for the data rate. All 10,200 inserts share
// one transaction, which spares a commit per row. The first error is returned from the lambda and
// ends in the abort below.
int64_t FillDatabase(sqlite::Database& db) {
  int64_t bytes = 0;
  auto ctx = lh::Context::background();
  auto ok = db.Transaction(ctx, [&]() -> lh::Status {
    for (int p = 0; p < kProjects; ++p) {
      auto st = db.Prepare(ctx, "INSERT INTO projects (id, name) VALUES (?, ?)");
      if (!st) return std::unexpected(st.error());
      st->BindText(ProjectId(p)).BindText("Project " + std::to_string(p));
      if (auto r = st->Run(); !r) return std::unexpected(r.error());
    }
    for (int t = 0; t < kTasks; ++t) {
      Json task = TaskJson(t);
      std::string nodes = lh::json::write(task["nodes"], lh::json::Style::kCompact);
      // An estimate: the length of the node text plus a flat 100 per task. Project rows add
      // nothing, so the SQLite rate is not measured in quite the same way as the JSON one, which
      // counts whole files.
      bytes += static_cast<int64_t>(nodes.size() + 100);
      auto st =
          db.Prepare(ctx, "INSERT INTO tasks (id, title, project_ids, nodes) VALUES (?, ?, ?, ?)");
      if (!st) return std::unexpected(st.error());
      st->BindText(task["id"].get<std::string>())
          .BindText(task["title"].get<std::string>())
          .BindText(lh::json::write(task["projectIds"], lh::json::Style::kCompact))
          .BindText(nodes);
      if (auto r = st->Run(); !r) return std::unexpected(r.error());
    }
    return lh::Ok();
  });
  if (!ok) std::abort();
  return bytes;
}

// Times Backup alone. The archives go to dir/out, beside the data folder rather than inside it, so
// no archive becomes part of the data being backed up.
void BM_BackupJSON(benchmark::State& state) {
  const std::string dir = MakeTempDir();
  migration::Context c;
  c.storage_type = "json";
  c.json_data_dir = dir + "/data";
  const int64_t bytes = WriteJsonTree(c.json_data_dir);
  for (auto _ : state) {
    auto path = migration::Backup(c, Json{{"storageType", "json"}}, dir + "/out");
    if (!path) state.SkipWithError(path.error().message().c_str());
    // Reading the archive's size and deleting it happen off the clock. Deleting it also means that
    // archives do not pile up from one iteration to the next.
    state.PauseTiming();
    // In units of 1,000,000 bytes; each iteration overwrites the counter, so the last archive's
    // size is reported.
    state.counters["archive_MB"] = static_cast<double>(std::filesystem::file_size(*path)) / 1e6;
    std::filesystem::remove(*path);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  // A leftover temporary folder does not change the figures.
  (void)lh::RealFs().RemoveAll(dir);
}

// The archive is made once, before timing, and every iteration restores it over a data folder that
// already holds the same records. What is timed is therefore replacing a full store, not filling
// an empty one.
void BM_RestoreJSON(benchmark::State& state) {
  const std::string dir = MakeTempDir();
  migration::Context c;
  c.storage_type = "json";
  c.json_data_dir = dir + "/data";
  const int64_t bytes = WriteJsonTree(c.json_data_dir);
  auto path = migration::Backup(c, Json{{"storageType", "json"}}, dir + "/out");
  if (!path) std::abort();
  for (auto _ : state) {
    auto r = migration::Restore(c, *path);
    if (!r) state.SkipWithError(r.error().message().c_str());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  // A leftover temporary folder does not change the figures.
  (void)lh::RealFs().RemoveAll(dir);
}

void BM_BackupSQLite(benchmark::State& state) {
  const std::string dir = MakeTempDir();
  migration::Context c;
  c.storage_type = "sqlite";
  c.sqlite_file = dir + "/data.db";
  // The context carries both the path and the open handle, and the rows are written through that
  // same handle before the first backup.
  c.db = OpenDb(c.sqlite_file);
  const int64_t bytes = FillDatabase(*c.db);
  for (auto _ : state) {
    auto path = migration::Backup(c, Json{{"storageType", "sqlite"}}, dir + "/out");
    if (!path) state.SkipWithError(path.error().message().c_str());
    state.PauseTiming();
    state.counters["archive_MB"] = static_cast<double>(std::filesystem::file_size(*path)) / 1e6;
    std::filesystem::remove(*path);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  // Gives up the context's hold on the database before its folder is deleted.
  c.db.reset();
  // A leftover temporary folder does not change the figures.
  (void)lh::RealFs().RemoveAll(dir);
}

void BM_RestoreSQLite(benchmark::State& state) {
  const std::string dir = MakeTempDir();
  migration::Context c;
  c.storage_type = "sqlite";
  c.sqlite_file = dir + "/data.db";
  c.db = OpenDb(c.sqlite_file);
  const int64_t bytes = FillDatabase(*c.db);
  auto path = migration::Backup(c, Json{{"storageType", "sqlite"}}, dir + "/out");
  if (!path) std::abort();
  for (auto _ : state) {
    auto r = migration::Restore(c, *path);  // closes the database
    if (!r) state.SkipWithError(r.error().message().c_str());
    state.PauseTiming();
    // Each restore needs an open database in the context, so it is opened again here, off the
    // clock. This also happens after the last iteration, which is why there is still a handle to
    // release after the loop.
    c.db = OpenDb(c.sqlite_file);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  c.db.reset();
  // A leftover temporary folder does not change the figures.
  (void)lh::RealFs().RemoveAll(dir);
}

// Three fixed iterations replace the library's search for a suitable count, which would repeat the
// costly set-up. UseRealTime bases time and data rate on the wall clock, so waiting for the disk
// counts, which CPU time would leave out.
BENCHMARK(BM_BackupJSON)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RestoreJSON)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BackupSQLite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RestoreSQLite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
