// The SQLite back end's search index: the tables search_docs and search_text (an FTS5 trigram
// table), kept in step by temporary triggers on the program's own connection, so every write,
// including foreign-key cascades (a project's pages, a topic's threads, a thread's messages),
// updates the index in the write's own transaction.
//
// The triggers call SQL functions this file registers on the connection (the text walks of
// search_text.h). They are temporary on purpose: a connection without those functions (another
// program, a test opening the file alone) has no triggers that could fail its writes. Writes
// made without them leave the index behind; Attach notices when the index holds another number
// of records than the tables and rebuilds it.
#pragma once

#include <memory>

#include "common/error.h"
#include "service/search_index.h"
#include "storage/sqlite/sqlite.h"

namespace lh::service {

// Registers the functions and triggers on db and makes sure the index is there and complete:
// creates the tables when missing and rebuilds them (one transaction) when their record count
// differs from the tables'. The index is ready when this returns. Errors: "search index: %w".
Result<std::shared_ptr<SearchIndex>> AttachSqliteSearch(
    std::shared_ptr<storage::sqlite::Database> db);

// Empties and refills the index from the tables in one transaction (also used by Attach).
lh::Status RebuildSqliteSearch(storage::sqlite::Database& db);

}  // namespace lh::service
