// The SQLite back end: one database file, one connection for the whole process.
//
// Every statement of every user (repositories, the attachment blob store, backups, data
// migrations) goes through the one Database, one at a time: a statement in use holds the
// connection, and statements of other threads wait for it. A transaction holds the connection
// until it ends. Statements take their values only through bound parameters.
//
// A cancelled lh::Context aborts the running statement (error code kCancelled, message
// "interrupted"). Other SQLite failures have code kDb and SQLite's own message text, for example
// "FOREIGN KEY constraint failed".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "common/time.h"
#include "storage/repositories.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lh::storage::sqlite {

class Database;

// One prepared statement in use. While it lives, its thread holds the connection. It must not
// outlive its Database and is used by one thread only. Parameters are bound in order, from the
// first "?" on; a failed bind is kept and reported by the next Step or Run.
class Stmt {
 public:
  Stmt(Stmt&& other) noexcept;
  Stmt& operator=(Stmt&&) = delete;
  Stmt(const Stmt&) = delete;
  ~Stmt();

  Stmt& BindText(std::string_view text);
  Stmt& BindInt(int64_t value);
  Stmt& BindNull();
  Stmt& BindBlob(std::string_view bytes);
  // NULL when absent.
  Stmt& BindOptText(const std::optional<std::string>& text);
  // Takes the parameter's place (as NULL) and makes the next Step or Run fail with error: for a
  // value found unwritable while binding.
  Stmt& BindRefused(Error error);

  // Runs the statement to its next row. true: a row is ready; false: no more rows.
  Result<bool> Step();
  // Runs the statement to its end and returns the number of rows it changed.
  Result<int64_t> Run();
  // Makes the statement ready to run again with new parameters.
  void Reset();

  // Columns of the current row, numbered from 0. Views stay valid until the next Step or Reset.
  int ColumnCount() const;
  bool IsNull(int col) const;
  int64_t Int(int col) const;
  std::string_view Text(int col) const;
  std::string_view Blob(int col) const;
  // The result column's name (its alias when the query gives one).
  std::string_view ColumnName(int col) const;

 private:
  friend class Database;
  Stmt(Database* db, sqlite3_stmt* stmt, bool* in_use, std::unique_lock<std::recursive_mutex> lock,
       const Context& ctx);
  Status Check();

  std::unique_lock<std::recursive_mutex> lock_;  // released last
  Database* db_;
  sqlite3_stmt* stmt_;
  bool* in_use_;  // the cache slot's flag; nullptr when the statement is not cached
  Context ctx_;
  int next_param_ = 1;
  std::optional<Error> bind_error_;
};

// The connection. Thread-safe; see the file comment for how statements share it. Created by Open;
// closed by Close or when the last owner lets go.
class Database {
 public:
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Prepares sql (kept prepared for reuse) and waits for the connection, which the returned
  // statement holds until it is destroyed.
  Result<Stmt> Prepare(const Context& ctx, std::string_view sql);
  // Runs fixed SQL text (one or more statements, no parameters).
  lh::Status Exec(const Context& ctx, std::string_view sql);
  // Runs fn inside a transaction: commit when fn succeeds, roll back when it fails (fn's error is
  // returned). The calling thread keeps the connection until the transaction ends; fn may use
  // this Database (and repositories on it) from that thread. Nested calls use savepoints.
  lh::Status Transaction(const Context& ctx, const std::function<lh::Status()>& fn);
  // What a function made with CreateFunction returns: NULL, an integer or text.
  using SqlValue = std::variant<std::nullptr_t, int64_t, std::string>;
  using SqlFunction = std::function<SqlValue(const std::vector<std::string_view>& args)>;
  // Makes fn callable from SQL on this connection (also from triggers) as name with n_args
  // arguments (-1: any number). Arguments arrive as text, NULL as empty text. fn must be
  // deterministic and must not use this Database; it runs on the thread of the statement that
  // calls it. Registering a name again replaces the function. Errors: the database's.
  lh::Status CreateFunction(const std::string& name, int n_args, SqlFunction fn);

  // Closes the connection (a restore replaces the file). Waits for the connection; must not be
  // called while the calling thread holds a Stmt. Later calls fail with "database is closed".
  lh::Status Close();

  // The file the connection was opened on.
  const std::string& path() const { return path_; }

 private:
  friend class Stmt;
  friend Result<std::shared_ptr<Database>> Open(const std::string& path,
                                                const std::map<std::string, std::string_view>&);
  explicit Database(std::string path) : path_(std::move(path)) {}
  void Release(sqlite3_stmt* stmt, bool* in_use);
  Error LastError(int rc) const;
  // Installs the cancellation check for ctx, or removes it (nullptr) once the statement ran.
  void SetProgress(const Context* ctx);

  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };

  std::string path_;
  std::recursive_mutex mu_;  // the connection; held by a live Stmt or a running transaction
  ::sqlite3* conn_ = nullptr;
  int tx_depth_ = 0;
  bool progress_on_ = false;  // a progress handler points at a running statement's context
  std::unordered_map<std::string, Cached, Hash, std::equal_to<>> cache_;
};

// "UTC text": YYYY-MM-DDTHH:MM:SSZ, the fraction dropped.
std::string UTCStr(const Time& t);

// Opens (creating when absent) the database file at path (empty: settings::DefaultSQLiteFile()), creating
// its folder with mode 0700, in WAL mode with foreign keys on, and applies the schema files not
// yet recorded in the _migrations table. files maps "migrations/<name>.up.sql" to the file's SQL
// (other entries are ignored); pass lh::embedded::files(). Each schema file runs in a
// transaction together with its _migrations row, so a file that fails leaves nothing behind.
// Errors: "create data dir: %w", "open sqlite: %w", "pragma foreign_keys: %w" (also for a file
// that cannot be opened or is not a database), "pragma journal_mode: %w", "migrate: %w" around
// "create migrations table: %w", "apply migration <name>: %w" or the database's error. On failure
// nothing stays open.
Result<std::shared_ptr<Database>> Open(const std::string& path,
                                       const std::map<std::string, std::string_view>& files);

// The thirteen repositories on db. They share db (keeping it alive) and read "now" from clock,
// which must outlive them. Cannot fail.
Stores NewStores(std::shared_ptr<Database> db, const Clock& clock = lh::SystemClock());

}  // namespace lh::storage::sqlite
