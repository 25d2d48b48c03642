// Writes a data set of a given size into either store through the real repositories, so the
// start-up and idle harness (and anyone reproducing a figure) runs on data the program itself
// would have written.
//
//   lh-datagen --store json|sqlite --out PATH [--projects N] [--tasks N] [--reminders N]
//              [--pending N]
//
// PATH is the JSON data directory or the SQLite file (created; must not hold data yet). Tasks and
// reminders are spread over the projects round-robin. The first `pending` reminders are due (an
// hour ago); the others trigger a year from now, so they stay out of the pending list.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/context.h"
#include "common/embedded.h"
#include "common/error.h"
#include "common/time.h"
#include "storage/jsonstore/jsonstore.h"
#include "storage/repositories.h"
#include "storage/sqlite/sqlite.h"

namespace {

struct Options {
  std::string store;
  std::string out;
  int projects = 20;
  int tasks = 10'000;
  int reminders = 10'000;
  int pending = 500;
};

int Usage(const char* why) {
  std::fprintf(stderr,
               "lh-datagen: %s\nusage: lh-datagen --store json|sqlite --out PATH [--projects N] "
               "[--tasks N] [--reminders N] [--pending N]\n",
               why);
  return 2;
}

bool ParseCount(std::string_view text, int& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out >= 0;
}

lh::Status Generate(const Options& o, const lh::storage::Stores& st) {
  const lh::Context& ctx = lh::Context::background();
  std::vector<std::string> project_ids;
  for (int i = 0; i < o.projects; ++i) {
    lh::domain::Project p;
    p.name = "Project " + std::to_string(i + 1);
    LH_RETURN_IF_ERROR(st.Projects->Create(ctx, p));
    project_ids.push_back(p.id);
  }
  auto project_of = [&](int i) -> std::optional<std::string> {
    if (project_ids.empty()) return std::nullopt;
    return project_ids[static_cast<size_t>(i) % project_ids.size()];
  };
  for (int i = 0; i < o.tasks; ++i) {
    lh::domain::Task t;
    t.title = "Task " + std::to_string(i + 1);
    if (auto p = project_of(i)) t.project_ids.push_back(*p);
    LH_RETURN_IF_ERROR(st.Tasks->Create(ctx, t));
  }
  const lh::Time now = lh::Now();
  for (int i = 0; i < o.reminders; ++i) {
    lh::domain::Reminder r;
    r.project_id = project_of(i);
    r.message = "Reminder " + std::to_string(i + 1);
    r.trigger_at = i < o.pending ? now.AddSeconds(-3600) : now.AddDays(365);
    LH_RETURN_IF_ERROR(st.Reminders->Create(ctx, r));
  }
  return lh::Ok();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (i + 1 >= argc) return Usage("every flag takes a value");
    std::string_view value = argv[++i];
    bool ok = true;
    if (flag == "--store") {
      o.store = value;
    } else if (flag == "--out") {
      o.out = value;
    } else if (flag == "--projects") {
      ok = ParseCount(value, o.projects);
    } else if (flag == "--tasks") {
      ok = ParseCount(value, o.tasks);
    } else if (flag == "--reminders") {
      ok = ParseCount(value, o.reminders);
    } else if (flag == "--pending") {
      ok = ParseCount(value, o.pending);
    } else {
      return Usage("unknown flag");
    }
    if (!ok) return Usage("counts are whole numbers from 0");
  }
  if (o.out.empty() || (o.store != "json" && o.store != "sqlite")) {
    return Usage("--store json|sqlite and --out are required");
  }

  lh::Status done = lh::Ok();
  if (o.store == "json") {
    auto stores = lh::storage::jsonstore::NewStores(o.out);
    if (!stores) return Usage(stores.error().message().c_str());
    done = Generate(o, *stores);
  } else {
    auto db = lh::storage::sqlite::Open(o.out, lh::embedded::files());
    if (!db) return Usage(db.error().message().c_str());
    auto stores = lh::storage::sqlite::NewStores(*db);
    // One transaction: the data set is written in seconds rather than one commit per record.
    done = (*db)->Transaction(lh::Context::background(), [&] { return Generate(o, stores); });
  }
  if (!done) {
    std::fprintf(stderr, "lh-datagen: %s\n", done.error().message().c_str());
    return 1;
  }
  std::printf("%s: %d projects, %d tasks, %d reminders (%d pending) in %s\n", o.store.c_str(),
              o.projects, o.tasks, o.reminders, std::min(o.pending, o.reminders), o.out.c_str());
  return 0;
}
