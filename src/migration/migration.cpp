/*
 * Brings stored data up to the current layout by running numbered steps in order, on JSON record
 * folders or on an SQLite database. RunPending selects the steps above a given version, stops at
 * the first failure and reports the last version reached. RunInTransaction puts the same run into
 * one database transaction, so a failure there counts as no progress. Each step function picks the
 * JSON or the database form by storage type; the reminder and start-time steps have nothing to do
 * for SQLite. The JSON forms work file by file, so files handled before a failure stay converted.
 */
#include "migration/migration.h"

#include <array>
#include <map>
#include <string_view>
#include <utility>

#include "common/json.h"
#include "common/log.h"
#include "common/uuid.h"

namespace lh::migration {
namespace {

using storage::sqlite::Database;

constexpr mode_t kFileMode = 0600;
constexpr mode_t kDirMode = 0700;

// Activity kinds that the last step deletes. The DELETE in PruneDerivedActivityDB has one
// placeholder per entry, so a new kind needs another "?" there.
constexpr std::array<std::string_view, 4> kDerivedKinds = {"task-started", "task-completed",
                                                           "topic-created", "topic-thread-created"};

// The names a store list would read: plain *.json files, no dotfiles. Leftover "*.tmp" files
// and folders are not records.
bool IsRecordFile(const DirEntry& e) {
  // "a.json" passes; ".a.json" and "a.json.tmp" do not.
  return !e.is_dir && !e.name.starts_with(".") && e.name.ends_with(".json") && e.name.size() > 5;
}

// Lists a folder's record files; a missing folder is an empty list.
Result<std::vector<std::string>> RecordFiles(Fs& fs, const std::string& dir) {
  auto entries = fs.ListDir(dir);
  if (!entries) {
    // Only a missing folder counts as empty. Any other listing error must fail the step, or its
    // records would be skipped while the version still moved on.
    if (IsNotExist(entries.error())) return std::vector<std::string>{};
    return Fail(entries.error());
  }
  std::vector<std::string> names;
  for (const auto& e : *entries) {
    if (IsRecordFile(e)) names.push_back(e.name);
  }
  return names;
}

// Reads and parses one record file as a JSON object; errors name the file.
Result<Json> ReadObject(Fs& fs, const std::string& path) {
  auto bytes = fs.ReadFile(path);
  if (!bytes) return Fail(bytes.error());
  auto value = json::parse(*bytes);
  if (!value) return Fail(value.error().Wrap("parse " + path));
  // The callers look up and erase members by key, which needs an object.
  if (!value->is_object()) return Fail(ErrorCode::kParse, "parse " + path + ": not a JSON object");
  return std::move(*value);
}

// Keys sorted by bytes (Json's std::map), two-space indent, no trailing newline; written
// through a temporary file so a crash leaves the old or the new file, never half of one.
Status WriteObject(Fs& fs, const std::string& path, const Json& value) {
  return fs.WriteFileAtomic(path, json::write(value), kFileMode);
}

Status StepMoveReminders(const lh::Context&, const Context& m, Fs& fs) {
  // For SQLite the step succeeds without work, so the version still advances past it.
  return m.storage_type == "json" ? MoveRemindersFlat(m, fs) : Ok();
}
Status StepBackfillStarted(const lh::Context&, const Context& m, Fs& fs) {
  return m.storage_type == "json" ? BackfillTaskStartedAt(m, fs) : Ok();
}
Status StepTaskGroups(const lh::Context& ctx, const Context& m, Fs& fs) {
  if (m.storage_type == "json") return BackfillTaskGroupsJSON(m, fs);
  Database* db = m.executor();
  // The database form takes a reference, so a null pointer has to be turned into an error here.
  if (db == nullptr) return Fail(ErrorCode::kUnavailable, "no database is open");
  return BackfillTaskGroupsDB(ctx, *db);
}
Status StepPruneActivity(const lh::Context& ctx, const Context& m, Fs& fs) {
  if (m.storage_type == "json") return PruneDerivedActivityJSON(m, fs);
  Database* db = m.executor();
  if (db == nullptr) return Fail(ErrorCode::kUnavailable, "no database is open");
  return PruneDerivedActivityDB(ctx, *db);
}

}  // namespace

Context ContextForOpenStore(const settings::Config& config, std::shared_ptr<Database> db) {
  Context c;
  // The open store decides the type, not the configuration. This line must read db before it is
  // moved from below.
  c.storage_type = db != nullptr ? "sqlite" : "json";
  c.json_data_dir = config.json_data_dir;
  c.db = std::move(db);
  // Asks c.db, because the parameter is empty after the move.
  c.sqlite_file = c.db != nullptr ? c.db->path() : config.sqlite_file;
  c.backups_dir = config.backups_dir;
  return c;
}

// Entries must stay in ascending version order: RunPending runs them as listed and reports the
// version of the last one that succeeded. The static vector is never changed, so pointers to its
// elements stay valid.
const std::vector<Step>& Steps() {
  static const std::vector<Step> steps = {
      {5, "move reminders out of per-project folders into a flat top-level folder",
       StepMoveReminders},
      {6, "backfill task started_at for the removed active/daily type distinction",
       StepBackfillStarted},
      {7, "convert legacy freeform task group names into TaskGroup entities", StepTaskGroups},
      {8,
       "delete stored activity rows for kinds now derived live (task started/completed, "
       "topic/thread created)",
       StepPruneActivity},
  };
  return steps;
}

// With from = 5 the steps 6, 7 and 8 are pending and progress counts 1 of 3 to 3 of 3. If step 7
// fails, the outcome holds version 6 and the error, so a run started from 6 begins with step 7
// again. With nothing pending the outcome is from and Ok.
Outcome RunPending(const lh::Context& ctx, int64_t from, const ProgressFn& progress,
                   const Context& mctx, Fs& fs) {
  std::vector<const Step*> pending;
  for (const Step& s : Steps()) {
    if (s.version > from) pending.push_back(&s);
  }
  Outcome out{from, Ok()};
  const int count = static_cast<int>(pending.size());
  for (int i = 0; i < count; ++i) {
    const Step& s = *pending[i];
    if (progress) progress(Progress{i + 1, count, s.version, s.description});
    Log("migration " + std::to_string(s.version) + ": " + s.description);
    Status st = s.run(ctx, mctx, fs);
    if (!st) {
      out.status = Fail(
          st.error().Wrap("migration " + std::to_string(s.version) + " (" + s.description + ")"));
      return out;
    }
    // Raised only after the step succeeded, so a failed step is never counted as done.
    out.version = s.version;
  }
  return out;
}

Outcome RunInTransaction(const lh::Context& ctx, int64_t from, Database& db,
                         const ProgressFn& progress) {
  // The type "sqlite" selects the database forms, and tx_ hands them the database on which the
  // transaction is open.
  Context tx_ctx;
  tx_ctx.storage_type = "sqlite";
  tx_ctx.tx_ = &db;
  int64_t reached = from;
  Status st = db.Transaction(ctx, [&]() -> Status {
    Outcome o = RunPending(ctx, from, progress, tx_ctx);
    reached = o.version;
    return o.status;
  });
  // A failure undoes the steps that had succeeded, so reached is dropped: from 5, with 6 and 7
  // done and 8 failing, the outcome is version 5 again.
  if (!st) return Outcome{from, std::move(st)};
  return Outcome{reached, Ok()};
}

// --- JSON forms ---

Status MoveRemindersFlat(const Context& m, Fs& fs) {
  const std::string flat = fs::Join({m.json_data_dir, "reminders"});
  // Created before the listing, so "reminders" itself shows up among the entries and the loop has
  // to skip it by name.
  LH_RETURN_IF_ERROR(fs.MkdirAll(flat, kDirMode));
  LH_ASSIGN_OR_RETURN(auto entries, fs.ListDir(m.json_data_dir));
  for (const auto& e : entries) {
    // Global folders, the migration backups and hidden folders hold no project reminders.
    if (!e.is_dir || e.name == "reminders" || e.name == "tasks" || e.name == "_backup" ||
        e.name.starts_with(".")) {
      continue;
    }
    const std::string dir = fs::Join({m.json_data_dir, e.name, "reminders"});
    // A folder without a "reminders" subfolder yields no names, so other global folders need no
    // entry in the skip list above.
    LH_ASSIGN_OR_RETURN(auto names, RecordFiles(fs, dir));
    for (const auto& name : names) {
      // "p1/reminders/a.json" becomes "reminders/a.json". A moved file is gone from its project
      // folder, so a repeated run goes on with the rest.
      LH_RETURN_IF_ERROR(fs.Rename(fs::Join({dir, name}), fs::Join({flat, name})));
    }
  }
  return Ok();
}

Status BackfillTaskStartedAt(const Context& m, Fs& fs) {
  const std::string dir = fs::Join({m.json_data_dir, "tasks"});
  LH_ASSIGN_OR_RETURN(auto names, RecordFiles(fs, dir));
  for (const auto& name : names) {
    const std::string path = fs::Join({dir, name});
    LH_ASSIGN_OR_RETURN(Json task, ReadObject(fs, path));
    // The presence of the key counts, even with a null value.
    const bool has_started = task.contains("startedAt");
    const bool has_done = task.contains("doneAt");
    std::string type;
    if (auto it = task.find("type"); it != task.end() && it->is_string()) {
      type = it->get<std::string>();
    }
    // The type is dropped from every task, whatever its value; the text was copied above because
    // the next condition still needs it.
    const bool had_type = task.erase("type") > 0;
    bool changed = had_type;
    if (!has_started && (type == "active" || has_done)) {
      auto created = task.find("createdAt");
      task["startedAt"] = created != task.end() ? *created : Json(nullptr);
      changed = true;
    }
    // An unchanged file needs no rewrite; skipping it keeps a re-run free of writes.
    if (changed) LH_RETURN_IF_ERROR(WriteObject(fs, path, task));
  }
  return Ok();
}

// Works in two passes over the tasks. The first collects the distinct group names, so tasks
// sharing a name get the same id; the group records are then written before any task refers to
// them. Tasks in "Home", "Home" and "Work" give two records.
Status BackfillTaskGroupsJSON(const Context& m, Fs& fs) {
  const std::string dir = fs::Join({m.json_data_dir, "tasks"});
  LH_ASSIGN_OR_RETURN(auto names, RecordFiles(fs, dir));
  std::map<std::string, std::string> ids;  // group name -> new id
  for (const auto& name : names) {
    LH_ASSIGN_OR_RETURN(Json task, ReadObject(fs, fs::Join({dir, name})));
    auto it = task.find("group");
    if (it != task.end() && it->is_string() && !it->get<std::string>().empty()) {
      // The empty id is a placeholder, filled in below once all names are known.
      ids.try_emplace(it->get<std::string>(), "");
    }
  }
  if (!ids.empty()) {
    const std::string groups = fs::Join({m.json_data_dir, "task_groups"});
    LH_RETURN_IF_ERROR(fs.MkdirAll(groups, kDirMode));
    for (auto& [group, id] : ids) {
      id = NewUUID();
      Json record = {{"id", id}, {"name", group}};
      LH_RETURN_IF_ERROR(WriteObject(fs, fs::Join({groups, id + ".json"}), record));
    }
  }
  for (const auto& name : names) {
    const std::string path = fs::Join({dir, name});
    LH_ASSIGN_OR_RETURN(Json task, ReadObject(fs, path));
    auto it = task.find("group");
    if (it == task.end()) continue;
    // An empty or non-string group loses its key and gets no groupId.
    std::string group = it->is_string() ? it->get<std::string>() : "";
    task.erase("group");
    // at relies on the first pass having collected every non-empty string group.
    if (!group.empty()) task["groupId"] = ids.at(group);
    LH_RETURN_IF_ERROR(WriteObject(fs, path, task));
  }
  return Ok();
}

Status PruneDerivedActivityJSON(const Context& m, Fs& fs) {
  const std::string dir = fs::Join({m.json_data_dir, "activity"});
  LH_ASSIGN_OR_RETURN(auto names, RecordFiles(fs, dir));
  for (const auto& name : names) {
    const std::string path = fs::Join({dir, name});
    LH_ASSIGN_OR_RETURN(Json entry, ReadObject(fs, path));
    auto it = entry.find("kind");
    // An entry without a text kind cannot be matched and is kept.
    if (it == entry.end() || !it->is_string()) continue;
    const std::string kind = it->get<std::string>();
    for (std::string_view derived : kDerivedKinds) {
      if (kind == derived) {
        LH_RETURN_IF_ERROR(fs.Remove(path));
        break;
      }
    }
  }
  return Ok();
}

// --- database forms ---

Status BackfillTaskGroupsDB(const lh::Context& ctx, Database& db) {
  // Names are collected first and the SELECT ends with its block, so the updates below do not
  // change the table while it is still being read.
  std::vector<std::string> names;
  {
    LH_ASSIGN_OR_RETURN(auto st, db.Prepare(ctx,
                                            "SELECT DISTINCT group_name FROM tasks WHERE "
                                            "group_name IS NOT NULL AND group_name <> '' AND "
                                            "group_id IS NULL ORDER BY group_name"));
    for (;;) {
      LH_ASSIGN_OR_RETURN(bool row, st.Step());
      if (!row) break;
      names.emplace_back(st.Text(0));
    }
  }
  // The group row is inserted before tasks point to it. Afterwards no task of that name has a null
  // group_id, so a repeated run does not select the name again; tasks that already had a group
  // keep it.
  for (const auto& name : names) {
    const std::string id = NewUUID();
    {
      LH_ASSIGN_OR_RETURN(auto ins,
                          db.Prepare(ctx, "INSERT INTO task_groups (id, name) VALUES (?, ?)"));
      ins.BindText(id).BindText(name);
      LH_RETURN_IF_ERROR(ins.Run());
    }
    LH_ASSIGN_OR_RETURN(auto upd, db.Prepare(ctx,
                                             "UPDATE tasks SET group_id = ? WHERE group_name = ? "
                                             "AND group_id IS NULL"));
    // Bound in placeholder order: the new id for SET, then the name for WHERE.
    upd.BindText(id).BindText(name);
    LH_RETURN_IF_ERROR(upd.Run());
  }
  return Ok();
}

Status PruneDerivedActivityDB(const lh::Context& ctx, Database& db) {
  LH_ASSIGN_OR_RETURN(auto st,
                      db.Prepare(ctx, "DELETE FROM activity_entries WHERE kind IN (?, ?, ?, ?)"));
  // Each call fills the next placeholder, so the loop must bind exactly as many kinds as the
  // statement has.
  for (std::string_view kind : kDerivedKinds) st.BindText(kind);
  LH_RETURN_IF_ERROR(st.Run());
  return Ok();
}

}  // namespace lh::migration
