// The one connection: statements, transactions, cancellation and serialisation across threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

#include "storage/sqlite/sqlite.h"
#include "storage/sqlite_helpers.h"
#include "support/temp_dir.h"

namespace lh::testing {
namespace {

using storage::sqlite::Database;
using storage::sqlite::Stmt;

// Works on the connection itself, without repositories, using a small table added to a migrated
// database. The shared handle db_ is used from two threads in the test of transactions, and
// cancellation is tested by passing a context other than bg_.
class SqliteDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = storage::sqlite::Open(dir_.Join("data.db"), Migrations());
    ASSERT_TRUE(db.has_value()) << db.error().message();
    db_ = *db;
    // The primary key on k lets a test provoke a constraint error; n and b may be NULL, so Insert
    // can leave b out.
    MustExec(*db_, "CREATE TABLE t (k TEXT PRIMARY KEY, n INTEGER, b BLOB)");
  }

  // The context is a parameter so that a test can pass a cancelled one. Failures of Prepare and
  // Run are both returned, and the count of changed rows is dropped.
  lh::Status Insert(const Context& ctx, const std::string& key, int64_t n) {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, "INSERT INTO t (k, n) VALUES (?, ?)"));
    st.BindText(key).BindInt(n);
    LH_RETURN_IF_ERROR(st.Run());
    return Ok();
  }

  // Declared before the database, so the folder outlives the fixture's handle to the file inside
  // it.
  TempDir dir_;
  std::shared_ptr<Database> db_;
  const Context bg_ = Context::background();
};

TEST_F(SqliteDatabaseTest, BindsValuesAndReadsThemBack) {
  {
    // The block ends this statement before the next one is prepared.
    auto st = db_->Prepare(bg_, "INSERT INTO t (k, n, b) VALUES (?, ?, ?)");
    ASSERT_TRUE(st.has_value());
    // Text that would break a statement built by pasting stays a plain value.
    st->BindText("x'); DROP TABLE t; --").BindInt(-7).BindBlob(std::string("a\0b", 3));
    auto changed = st->Run();
    ASSERT_TRUE(changed.has_value()) << changed.error().message();
    EXPECT_EQ(*changed, 1);
  }
  auto st = db_->Prepare(bg_, "SELECT k, n, b, NULL FROM t");
  ASSERT_TRUE(st.has_value());
  auto row = st->Step();
  // Step has three outcomes: an error, true when a row is ready, and false when there are no more
  // rows. Both the error and the end have to be ruled out before columns are read.
  ASSERT_TRUE(row.has_value() && *row);
  EXPECT_EQ(st->Text(0), "x'); DROP TABLE t; --");
  EXPECT_EQ(st->Int(1), -7);
  // The length of 3 is given explicitly because the value has a zero byte in the middle, where a
  // plain C string would end.
  EXPECT_EQ(st->Blob(2), std::string_view("a\0b", 3));
  EXPECT_TRUE(st->IsNull(3));
  EXPECT_FALSE(st->IsNull(0));
  row = st->Step();
  ASSERT_TRUE(row.has_value());
  EXPECT_FALSE(*row);
}

TEST_F(SqliteDatabaseTest, ErrorsCarrySqliteMessages) {
  ASSERT_TRUE(Insert(bg_, "a", 1).has_value());
  auto dup = Insert(bg_, "a", 2);
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.error().code(), ErrorCode::kDb);
  // SQLite's own text is passed on unchanged, including the table and column.
  EXPECT_EQ(dup.error().message(), "UNIQUE constraint failed: t.k");

  auto bad = db_->Prepare(bg_, "SELECT * FROM nowhere");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "no such table: nowhere");

  // Too many parameters bound: reported when the statement runs.
  auto st = db_->Prepare(bg_, "SELECT ?");
  ASSERT_TRUE(st.has_value());
  // Binds are chained and so cannot return an error themselves. The second bind has no parameter
  // to go to, and the failure is kept until Step.
  st->BindInt(1).BindInt(2);
  auto run = st->Step();
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().message(), "column index out of range");
}

TEST_F(SqliteDatabaseTest, TransactionCommitsOrRollsBack) {
  ASSERT_TRUE(db_->Transaction(bg_, [&]() { return Insert(bg_, "kept", 1); }).has_value());
  // The insert itself succeeds; it is the error returned by the callback that undoes it, and the
  // caller gets that same error.
  auto failed = db_->Transaction(bg_, [&]() -> lh::Status {
    LH_RETURN_IF_ERROR(Insert(bg_, "dropped", 2));
    return Fail(ErrorCode::kInvalid, "step failed");
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "step failed");
  EXPECT_THAT(Rows(*db_, "SELECT k FROM t ORDER BY k"), ::testing::ElementsAre("kept"));

  // A nested transaction that fails undoes only its own work.
  ASSERT_TRUE(db_->Transaction(bg_,
                               [&]() -> lh::Status {
                                 LH_RETURN_IF_ERROR(Insert(bg_, "outer", 3));
                                 // The inner failure is checked but not passed on. The outer
                                 // callback returns Ok, so "outer" is committed while "inner" is
                                 // undone.
                                 auto inner = db_->Transaction(bg_, [&]() -> lh::Status {
                                   LH_RETURN_IF_ERROR(Insert(bg_, "inner", 4));
                                   return Fail(ErrorCode::kInvalid, "inner failed");
                                 });
                                 EXPECT_FALSE(inner.has_value());
                                 return Ok();
                               })
                  .has_value());
  EXPECT_THAT(Rows(*db_, "SELECT k FROM t ORDER BY k"), ::testing::ElementsAre("kept", "outer"));
}

// While one thread's transaction is open, another thread's statement waits for it: it must not
// see the uncommitted row that the same connection would otherwise show it.
TEST_F(SqliteDatabaseTest, ATransactionHoldsTheConnection) {
  // Atomic because one thread sets it while the other polls it.
  std::atomic<bool> inserted{false};
  std::string seen;
  std::thread tx([&] {
    auto st = db_->Transaction(bg_, [&]() -> lh::Status {
      LH_RETURN_IF_ERROR(Insert(bg_, "uncommitted", 1));
      // Set after the insert, so the main thread does not start reading before there is an
      // uncommitted row to see.
      inserted = true;
      // Keeps the transaction open long enough for the other thread's query to arrive. If that
      // query did not wait, it would count 1.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      return Fail(ErrorCode::kInvalid, "roll back");
    });
    EXPECT_FALSE(st.has_value());
  });
  while (!inserted) std::this_thread::yield();
  // Blocks until the rollback is done and therefore counts 0.
  seen = Scalar(*db_, "SELECT COUNT(*) FROM t");
  tx.join();
  EXPECT_EQ(seen, "0");
}

TEST_F(SqliteDatabaseTest, ACancelledContextStopsTheStatement) {
  // The stop is requested before the statement starts, so no row may be written; the count below
  // confirms it.
  std::stop_source already;
  already.request_stop();
  auto st = Insert(Context::WithStop(already.get_token()), "x", 1);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().code(), ErrorCode::kCancelled);
  EXPECT_EQ(st.error().message(), "interrupted");
  EXPECT_EQ(Scalar(*db_, "SELECT COUNT(*) FROM t"), "0");

  // A long statement stops soon after the cancel arrives from another thread.
  std::stop_source source;
  Context ctx = Context::WithStop(source.get_token());
  // Counting to 2000000000 keeps the statement busy, so that the stop after 50 milliseconds
  // reaches it while it runs.
  auto long_query = db_->Prepare(ctx,
                                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                                 "WHERE i < 2000000000) SELECT COUNT(*) FROM c");
  ASSERT_TRUE(long_query.has_value());
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    source.request_stop();
  });
  auto start = std::chrono::steady_clock::now();
  auto row = long_query->Step();
  auto elapsed = std::chrono::steady_clock::now() - start;
  canceller.join();
  ASSERT_FALSE(row.has_value());
  EXPECT_EQ(row.error().message(), "interrupted");
  // The limit is far above the 50 milliseconds so that a slow machine does not fail the test.
  EXPECT_LT(elapsed, std::chrono::seconds(10));

  // The connection is usable afterwards.
  ASSERT_TRUE(Insert(bg_, "after", 1).has_value());
}

TEST_F(SqliteDatabaseTest, ClosedDatabaseRefusesStatements) {
  // The handle stays valid after Close. Later calls return an error instead of touching the closed
  // connection.
  ASSERT_TRUE(db_->Close().has_value());
  auto st = db_->Prepare(bg_, "SELECT 1");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "database is closed");
  EXPECT_FALSE(db_->Exec(bg_, "SELECT 1").has_value());
  // Closing a second time is allowed and succeeds.
  EXPECT_TRUE(db_->Close().has_value());
}

}  // namespace
}  // namespace lh::testing
