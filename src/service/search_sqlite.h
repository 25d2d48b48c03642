// The SQLite back end's search index: the tables search_docs and search_text (an FTS5 trigram
// table), kept in step by temporary triggers on the program's own connection, so every write,
// including foreign-key cascades (a project's pages, a topic's threads, a thread's messages),
// updates the index in the write's own transaction.
//
// The triggers call SQL functions this file registers on the connection (the text walks of
// search_text.h). They are temporary on purpose: a connection without those functions (another
// program, a test opening the file alone) has no triggers that could fail its writes. Writes
// made without them leave the index behind; Attach notices when the index holds another number
// of records than the tables and rebuilds it. The application lets that rebuild run on a
// background thread in chunks that replace each record's rows (queries find the old rows until
// then), so a large database opens its window without waiting for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/error.h"
#include "service/search_index.h"
#include "storage/sqlite/sqlite.h"

namespace lh::service {

// The index object Attach returns. Queries and Status are thread-safe.
class SqliteSearchIndex : public SearchIndex {
 public:
  ~SqliteSearchIndex() override = default;
  // Blocks until a background rebuild finished, failed or was stopped; true when the index is
  // ready (tests and benchmarks).
  virtual bool WaitReady() = 0;
  // Asks a background rebuild to stop after its current chunk and waits for it; the index stays
  // not ready if it had not finished. Call before closing the database.
  virtual void StopRebuild() = 0;
};

struct SqliteSearchOptions {
  // true: Attach returns at once; a background thread checks the index and rebuilds an
  // incomplete one chunk by chunk (Status().ready is false until the check found it complete or
  // the rebuild finished; queries answer from what is indexed meanwhile).
  // false: Attach checks the index and rebuilds an incomplete one before returning.
  bool background = false;
  // How long the background rebuild waits before it begins (the window's first screen reads
  // the database meanwhile).
  std::chrono::milliseconds delay{0};
  // Records per chunk of the background rebuild; each chunk is one transaction and holds the
  // connection while it runs.
  int64_t chunk = 200;
  // When above zero, the chunk size adapts (from chunk on) so a chunk takes about this long:
  // records differ a lot in size, and a page call waits for the chunk that runs.
  std::chrono::milliseconds chunk_time{0};
  // Runs on the rebuild thread after each chunk's commit (tests write in between).
  std::function<void()> after_chunk;
};

// Registers the functions and triggers on db and makes sure the index is there and complete:
// creates the tables when missing and rebuilds them when their record count differs from the
// tables'. Errors: "search index: %w".
Result<std::shared_ptr<SqliteSearchIndex>> AttachSqliteSearch(
    std::shared_ptr<storage::sqlite::Database> db, SqliteSearchOptions options = {});

// Empties and refills the index from the tables in one transaction.
lh::Status RebuildSqliteSearch(storage::sqlite::Database& db);

}  // namespace lh::service
