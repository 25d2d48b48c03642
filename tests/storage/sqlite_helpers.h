// Helpers of the SQLite back end's own tests: schema-file maps and raw queries on the database.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/context.h"
#include "common/embedded.h"
#include "storage/sqlite/sqlite.h"

namespace lh::testing {

using SchemaFiles = std::map<std::string, std::string_view>;

// The compiled-in schema files; with prefixes given, only the files whose names start with one
// of them (e.g. {"001", "002"}).
inline SchemaFiles Migrations(std::initializer_list<std::string_view> prefixes = {}) {
  SchemaFiles out;
  for (const auto& [path, bytes] : lh::embedded::files()) {
    if (!path.starts_with("migrations/")) continue;
    std::string_view name = std::string_view(path).substr(11);
    bool keep = prefixes.size() == 0;
    for (std::string_view p : prefixes) keep = keep || name.starts_with(p);
    if (keep) out[path] = bytes;
  }
  return out;
}

// Every row of a query, each row's columns joined with "|" (NULL as "NULL").
inline std::vector<std::string> Rows(lh::storage::sqlite::Database& db, std::string_view sql) {
  std::vector<std::string> rows;
  auto st = db.Prepare(lh::Context::background(), sql);
  EXPECT_TRUE(st.has_value()) << sql << ": " << st.error().message();
  if (!st) return rows;
  for (;;) {
    auto row = st->Step();
    EXPECT_TRUE(row.has_value()) << sql << ": " << row.error().message();
    if (!row || !*row) break;
    std::string line;
    for (int n = 0; n < st->ColumnCount(); ++n) {
      if (n > 0) line += "|";
      line += st->IsNull(n) ? std::string("NULL") : std::string(st->Text(n));
    }
    rows.push_back(line);
  }
  return rows;
}

// The first column of the first row, or "" when there is none.
inline std::string Scalar(lh::storage::sqlite::Database& db, std::string_view sql) {
  auto rows = Rows(db, sql);
  if (rows.empty()) return "";
  return rows[0].substr(0, rows[0].find('|'));
}

// Runs fixed SQL, failing the test on error.
inline void MustExec(lh::storage::sqlite::Database& db, std::string_view sql) {
  auto st = db.Exec(lh::Context::background(), sql);
  ASSERT_TRUE(st.has_value()) << sql << ": " << st.error().message();
}

// Runs one statement with a single text parameter, failing the test on error.
inline void MustExecWith(lh::storage::sqlite::Database& db, std::string_view sql,
                         std::string_view value) {
  auto st = db.Prepare(lh::Context::background(), sql);
  ASSERT_TRUE(st.has_value()) << sql << ": " << st.error().message();
  st->BindText(value);
  auto run = st->Run();
  ASSERT_TRUE(run.has_value()) << sql << ": " << run.error().message();
}

}  // namespace lh::testing
