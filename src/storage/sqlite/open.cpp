#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/fs.h"
#include "settings/settings.h"
#include "storage/sqlite/internal.h"
#include "storage/sqlite/sqlite.h"

namespace lh::storage::sqlite {
namespace {

constexpr std::string_view kMigrationsDir = "migrations/";
constexpr std::string_view kUpSuffix = ".up.sql";
// How long a statement waits for a lock held by another process (the sqlite3 shell, a backup
// reader) before it fails with "database is locked".
constexpr int kBusyTimeoutMs = 5000;

// Codes of sqlite3_open_v2 that mean the file itself could not be opened or created.
bool IsFileError(int rc) {
  switch (rc & 0xff) {
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_AUTH:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string UTCStr(const Time& t) { return FormatUTCText(t); }

namespace internal {

Status RunMigrations(Database& db, const std::map<std::string, std::string_view>& files) {
  const Context ctx = Context::background();
  if (auto st = db.Exec(ctx,
                        "CREATE TABLE IF NOT EXISTS _migrations ("
                        "name TEXT PRIMARY KEY, "
                        "applied_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP)");
      !st) {
    return Fail(st.error().Wrap("create migrations table"));
  }

  // The folder "migrations" of the compiled-in files: its direct entries ending in ".up.sql".
  bool folder_found = false;
  std::vector<std::string> names;
  for (const auto& [path, bytes] : files) {
    if (!path.starts_with(kMigrationsDir)) continue;
    folder_found = true;
    std::string_view name = std::string_view(path).substr(kMigrationsDir.size());
    if (name.find('/') != std::string_view::npos) continue;  // inside a subfolder
    if (name.size() <= kUpSuffix.size() || !name.ends_with(kUpSuffix)) continue;
    names.emplace_back(name);
  }
  if (!folder_found) return Fail(ErrorCode::kIo, "open migrations: file does not exist");
  std::sort(names.begin(), names.end());

  for (const std::string& name : names) {
    int64_t applied = 0;
    {
      LH_ASSIGN_OR_RETURN(Stmt count,
                          db.Prepare(ctx, "SELECT COUNT(*) FROM _migrations WHERE name = ?"));
      count.BindText(name);
      LH_ASSIGN_OR_RETURN(bool row, count.Step());
      if (row) applied = count.Int(0);
    }
    if (applied != 0) continue;

    std::string_view sql = files.at(std::string(kMigrationsDir) + name);
    // The file and its record commit together, so a file that fails part-way leaves no schema
    // change behind and runs again in full on the next start.
    LH_RETURN_IF_ERROR(db.Transaction(ctx, [&]() -> Status {
      if (auto st = db.Exec(ctx, sql); !st) {
        return Fail(st.error().Wrap("apply migration " + name));
      }
      LH_ASSIGN_OR_RETURN(Stmt insert,
                          db.Prepare(ctx, "INSERT INTO _migrations (name) VALUES (?)"));
      insert.BindText(name);
      LH_RETURN_IF_ERROR(insert.Run());
      return Ok();
    }));
  }
  return Ok();
}

}  // namespace internal

Result<std::shared_ptr<Database>> Open(const std::string& path_arg,
                                       const std::map<std::string, std::string_view>& files) {
  const std::string path = path_arg.empty() ? settings::DefaultSQLiteFile() : path_arg;
  if (auto st = RealFs().MkdirAll(fs::Dir(path), 0700); !st) {
    return Fail(st.error().Wrap("create data dir"));
  }

  std::shared_ptr<Database> db(new Database(path));
  // The connection is never used by two threads at once (Database serialises), so SQLite's own
  // connection mutex is not needed.
  int rc =
      sqlite3_open_v2(path.c_str(), &db->conn_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    Error err(ErrorCode::kDb,
              db->conn_ != nullptr ? sqlite3_errmsg(db->conn_) : sqlite3_errstr(rc));
    (void)db->Close();
    return Fail(err.Wrap(IsFileError(rc) ? "pragma foreign_keys" : "open sqlite"));
  }
  sqlite3_busy_timeout(db->conn_, kBusyTimeoutMs);

  const Context ctx = Context::background();
  // Foreign keys are a property of the connection and must be on before anything else runs. The
  // schema version read makes SQLite look at the file, so a file that is not a database (or
  // cannot be read) is reported here too.
  if (auto st = db->Exec(ctx, "PRAGMA foreign_keys = ON; PRAGMA schema_version"); !st) {
    (void)db->Close();
    return Fail(st.error().Wrap("pragma foreign_keys"));
  }
  if (auto st = db->Exec(ctx, "PRAGMA journal_mode = WAL"); !st) {
    (void)db->Close();
    return Fail(st.error().Wrap("pragma journal_mode"));
  }
  if (auto st = internal::RunMigrations(*db, files); !st) {
    (void)db->Close();
    return Fail(st.error().Wrap("migrate"));
  }
  return db;
}

}  // namespace lh::storage::sqlite
