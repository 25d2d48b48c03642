/*
 * Runs SQL on one SQLite connection that threads share through a recursive mutex. Prepare hands
 * out a Stmt that owns the lock until it is destroyed, so other threads wait while the same thread
 * may still nest statements. A caller binds parameters left to right, calls Step or Run, then
 * reads columns; the destructor gives the compiled statement back to a cache keyed by SQL text.
 * Cancelling a Context stops running SQL through a progress handler and surfaces as kCancelled.
 * Transaction nests by means of savepoints, and after Close new work fails with "database is
 * closed".
 */
#include <sqlite3.h>

#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "storage/sqlite/sqlite.h"

namespace lh::storage::sqlite {
namespace {

// How many virtual-machine steps run between two looks at the context.
constexpr int kProgressSteps = 1000;

// A non-zero return makes SQLite abort the running statement with SQLITE_INTERRUPT, which
// LastError and Exec turn into the kCancelled error.
int OnProgress(void* arg) { return static_cast<const Context*>(arg)->cancelled() ? 1 : 0; }

Error Interrupted() { return Error(ErrorCode::kCancelled, "interrupted"); }
Error Closed() { return Error(ErrorCode::kDb, "database is closed"); }

}  // namespace

// --- Stmt ---

Stmt::Stmt(Database* db, sqlite3_stmt* stmt, bool* in_use,
           std::unique_lock<std::recursive_mutex> lock, const Context& ctx)
    : lock_(std::move(lock)), db_(db), stmt_(stmt), in_use_(in_use), ctx_(ctx) {}

// The source loses its stmt_, so its destructor releases nothing and the statement goes back
// exactly once.
Stmt::Stmt(Stmt&& other) noexcept
    : lock_(std::move(other.lock_)),
      db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      in_use_(std::exchange(other.in_use_, nullptr)),
      ctx_(other.ctx_),
      next_param_(other.next_param_),
      bind_error_(std::move(other.bind_error_)) {}

// This body runs before lock_ is destroyed, so the statement is reset or finalised while other
// threads are still kept out.
Stmt::~Stmt() {
  if (stmt_ != nullptr) db_->Release(stmt_, in_use_);
}

Status Stmt::Check() {
  if (bind_error_) return Fail(*bind_error_);
  if (ctx_.cancelled()) return Fail(Interrupted());
  return Ok();
}

// A bind failure is kept rather than returned, so calls can be chained; Check reports it at the
// next Step. The first failure wins, and the position advances even on failure. SQLITE_TRANSIENT
// makes SQLite copy the bytes, so the caller's buffer may go away afterwards.
Stmt& Stmt::BindText(std::string_view text) {
  int rc = sqlite3_bind_text64(stmt_, next_param_++, text.data(), text.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
  if (rc != SQLITE_OK && !bind_error_) bind_error_ = db_->LastError(rc);
  return *this;
}

// Binds NULL in place of the refused value so that later binds keep their positions; the error
// then stops the statement before it runs.
Stmt& Stmt::BindRefused(Error error) {
  BindNull();
  if (!bind_error_) bind_error_ = std::move(error);
  return *this;
}

Stmt& Stmt::BindInt(int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, next_param_++, value);
  if (rc != SQLITE_OK && !bind_error_) bind_error_ = db_->LastError(rc);
  return *this;
}

Stmt& Stmt::BindNull() {
  int rc = sqlite3_bind_null(stmt_, next_param_++);
  if (rc != SQLITE_OK && !bind_error_) bind_error_ = db_->LastError(rc);
  return *this;
}

Stmt& Stmt::BindBlob(std::string_view bytes) {
  int rc = sqlite3_bind_blob64(stmt_, next_param_++, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK && !bind_error_) bind_error_ = db_->LastError(rc);
  return *this;
}

Stmt& Stmt::BindOptText(const std::optional<std::string>& text) {
  return text ? BindText(*text) : BindNull();
}

Result<bool> Stmt::Step() {
  LH_RETURN_IF_ERROR(Check());
  db_->SetProgress(&ctx_);
  int rc = sqlite3_step(stmt_);
  db_->SetProgress(nullptr);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return Fail(db_->LastError(rc));
}

// Steps to the end, discarding rows, because the change count is final only once the statement has
// completed. The lock is still held, so no other thread's change can replace the count.
Result<int64_t> Stmt::Run() {
  for (;;) {
    LH_ASSIGN_OR_RETURN(bool row, Step());
    if (!row) break;
  }
  return static_cast<int64_t>(sqlite3_changes64(sqlite3_db_handle(stmt_)));
}

void Stmt::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  // SQLite numbers parameters from 1, whereas columns count from 0.
  next_param_ = 1;
  bind_error_.reset();
}

int Stmt::ColumnCount() const { return sqlite3_column_count(stmt_); }

bool Stmt::IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

int64_t Stmt::Int(int col) const { return sqlite3_column_int64(stmt_, col); }

// The text call must come before the byte count, since it may convert the value and change its
// length. The view points into SQLite's memory and is valid only until the next Step, Reset or
// conversion of that column.
std::string_view Stmt::Text(int col) const {
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  if (p == nullptr) return {};
  return std::string_view(reinterpret_cast<const char*>(p),
                          static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

// SQLite returns a null pointer for a zero-length blob as well as for NULL, so both give an empty
// view; IsNull tells them apart.
std::string_view Stmt::Blob(int col) const {
  const void* p = sqlite3_column_blob(stmt_, col);
  if (p == nullptr) return {};
  return std::string_view(static_cast<const char*>(p),
                          static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::string_view Stmt::ColumnName(int col) const {
  const char* name = sqlite3_column_name(stmt_, col);
  return name == nullptr ? std::string_view() : std::string_view(name);
}

// --- Database ---

Database::~Database() { (void)Close(); }

Error Database::LastError(int rc) const {
  // The low byte is the primary code: an extended code such as 266 (SQLITE_IOERR_READ) masks to 10
  // (SQLITE_IOERR).
  if ((rc & 0xff) == SQLITE_INTERRUPT) return Interrupted();
  if (conn_ == nullptr) return Error(ErrorCode::kDb, sqlite3_errstr(rc));
  return Error(ErrorCode::kDb, sqlite3_errmsg(conn_));
}

void Database::SetProgress(const Context* ctx) {
  // A context that can never be cancelled needs no handler; skipping it keeps statements cheap.
  if (ctx != nullptr && ctx->stop_token().stop_possible()) {
    sqlite3_progress_handler(conn_, kProgressSteps, OnProgress, const_cast<Context*>(ctx));
    progress_on_ = true;
  } else if (progress_on_) {
    sqlite3_progress_handler(conn_, 0, nullptr, nullptr);
    progress_on_ = false;
  }
}

Result<Stmt> Database::Prepare(const Context& ctx, std::string_view sql) {
  std::unique_lock<std::recursive_mutex> lock(mu_);
  if (conn_ == nullptr) return Fail(Closed());
  // The key is the exact SQL text, and entries stay until Close, so values belong in parameters
  // rather than in the text.
  auto it = cache_.find(sql);
  if (it != cache_.end() && !it->second.in_use) {
    it->second.in_use = true;
    return Stmt(this, it->second.stmt, &it->second.in_use, std::move(lock), ctx);
  }
  sqlite3_stmt* stmt = nullptr;
  // The same text already in use on this thread (a nested statement) gets a private copy.
  bool cache = it == cache_.end();
  // Only the first statement in the text is compiled; scripts with several go through Exec.
  int rc = sqlite3_prepare_v3(conn_, sql.data(), static_cast<int>(sql.size()),
                              cache ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return Fail(LastError(rc));
  }
  // Text holding just blanks or comments compiles without error but yields no statement.
  if (stmt == nullptr) return Fail(ErrorCode::kDb, "empty statement");
  if (!cache) return Stmt(this, stmt, nullptr, std::move(lock), ctx);
  auto [slot, inserted] = cache_.emplace(std::string(sql), Cached{stmt, true});
  // The Stmt keeps the address of this flag, so a cache entry must stay in place while its
  // statement is in use.
  return Stmt(this, stmt, &slot->second.in_use, std::move(lock), ctx);
}

void Database::Release(sqlite3_stmt* stmt, bool* in_use) {
  // Called by ~Stmt while it still holds the lock.
  if (in_use == nullptr) {
    sqlite3_finalize(stmt);
    return;
  }
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  *in_use = false;
}

Status Database::Exec(const Context& ctx, std::string_view sql) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (conn_ == nullptr) return Fail(Closed());
  // Short SQL can finish before the progress handler is first called, so a context already
  // cancelled is refused here.
  if (ctx.cancelled()) return Fail(Interrupted());
  SetProgress(&ctx);
  std::string text(sql);  // sqlite3_exec needs a terminated string
  char* err = nullptr;
  int rc = sqlite3_exec(conn_, text.c_str(), nullptr, nullptr, &err);
  SetProgress(nullptr);
  if (rc == SQLITE_OK) return Ok();
  Error error = (rc & 0xff) == SQLITE_INTERRUPT
                    ? Interrupted()
                    : Error(ErrorCode::kDb, err != nullptr ? err : sqlite3_errstr(rc));
  sqlite3_free(err);
  return Fail(std::move(error));
}

// At depth 0 this issues BEGIN and COMMIT; a call from inside fn sees depth 1 and uses SAVEPOINT
// lh_tx_1 and RELEASE instead. The lock is held throughout, so other threads' statements cannot
// slip into the transaction. Ending it uses the background context, because a cancelled ctx would
// make Exec refuse the COMMIT or ROLLBACK.
Status Database::Transaction(const Context& ctx, const std::function<Status()>& fn) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (conn_ == nullptr) return Fail(Closed());
  const Context background = Context::background();
  // Savepoint names come from the nesting depth only, never from caller values.
  std::string savepoint = "lh_tx_" + std::to_string(tx_depth_);
  bool nested = tx_depth_ > 0;
  LH_RETURN_IF_ERROR(Exec(ctx, nested ? "SAVEPOINT " + savepoint : std::string("BEGIN")));
  ++tx_depth_;
  Status result = fn();
  --tx_depth_;
  if (result) {
    Status done = Exec(background, nested ? "RELEASE " + savepoint : std::string("COMMIT"));
    if (done) return Ok();
    // A failed commit becomes the result and goes on to the rollback below.
    result = std::move(done);
  }
  // An interrupted statement may already have ended the transaction; then there is nothing to
  // roll back.
  if (nested) {
    (void)Exec(background, "ROLLBACK TO " + savepoint + "; RELEASE " + savepoint);
  } else if (sqlite3_get_autocommit(conn_) == 0) {
    (void)Exec(background, "ROLLBACK");
  }
  return result;
}

namespace {

// Bridges SQLite's C callback to the stored SqlFunction. Arguments arrive as text views valid only
// during the call, with SQL NULL as a view whose data() is null. Exceptions become SQL errors
// because they must not unwind through SQLite's C frames.
void CallFunction(sqlite3_context* c, int argc, sqlite3_value** argv) {
  auto* fn = static_cast<Database::SqlFunction*>(sqlite3_user_data(c));
  std::vector<std::string_view> args;
  args.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    const unsigned char* p = sqlite3_value_text(argv[i]);
    args.emplace_back(p == nullptr ? std::string_view()
                                   : std::string_view(reinterpret_cast<const char*>(p),
                                                      static_cast<size_t>(sqlite3_value_bytes(argv[i]))));
  }
  try {
    Database::SqlValue v = (*fn)(args);
    if (auto* i = std::get_if<int64_t>(&v)) {
      sqlite3_result_int64(c, *i);
    } else if (auto* t = std::get_if<std::string>(&v)) {
      sqlite3_result_text64(c, t->data(), t->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      sqlite3_result_null(c);
    }
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(c);
  } catch (const std::exception& e) {
    sqlite3_result_error(c, e.what(), -1);
  }
}

void DestroyFunction(void* p) { delete static_cast<Database::SqlFunction*>(p); }

}  // namespace

// SQLITE_DETERMINISTIC lets SQLite reuse or factor out calls, so fn must give the same result for
// the same arguments. SQLite owns the holder from registration on.
Status Database::CreateFunction(const std::string& name, int n_args, SqlFunction fn) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (conn_ == nullptr) return Fail(Closed());
  auto* holder = new SqlFunction(std::move(fn));
  // On failure SQLite calls DestroyFunction itself.
  int rc = sqlite3_create_function_v2(conn_, name.c_str(), n_args,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC, holder, CallFunction,
                                      nullptr, nullptr, DestroyFunction);
  if (rc != SQLITE_OK) return Fail(LastError(rc));
  return Ok();
}

Status Database::Close() {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (conn_ == nullptr) return Ok();
  // sqlite3_close refuses with SQLITE_BUSY while statements remain, so the cached ones are
  // finalised first.
  for (auto& [sql, cached] : cache_) sqlite3_finalize(cached.stmt);
  cache_.clear();
  int rc = sqlite3_close(conn_);
  if (rc != SQLITE_OK) {
    Error err(ErrorCode::kDb, sqlite3_errmsg(conn_));
    sqlite3_close_v2(conn_);  // closes once the remaining statements are finalised
    conn_ = nullptr;
    return Fail(std::move(err));
  }
  conn_ = nullptr;
  return Ok();
}

}  // namespace lh::storage::sqlite
