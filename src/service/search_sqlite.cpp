#include "service/search_sqlite.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/log.h"
#include "common/time.h"
#include "service/search_text.h"

namespace lh::service {
namespace {

using storage::sqlite::Database;

// How each kind's row becomes an index row. Expressions name the row as {r} ("new", "old" in
// triggers, "r" in the rebuild). body lists the columns handed to lh_search_body/spans after
// the kind, in the order search::ExtractColumns reads them.
struct KindSql {
  std::string_view kind;
  std::string_view table;
  std::string_view project;
  std::string_view topic;
  std::string_view thread;
  std::string_view time;
  std::string_view title;
  std::string_view body;  // empty: no body
};

constexpr KindSql kKinds[] = {
    {"project", "projects", "{r}.id", "''", "''", "{r}.updated_at", "{r}.name", "{r}.nodes"},
    {"wiki", "wiki_pages", "{r}.project_id", "''", "''", "{r}.updated_at", "{r}.title",
     "{r}.nodes"},
    {"meeting", "meeting_notes", "{r}.project_id", "''", "''", "{r}.updated_at", "{r}.title",
     "{r}.nodes"},
    {"task", "tasks", "lh_search_first_id({r}.project_ids)", "''", "''", "{r}.updated_at",
     "{r}.title", "{r}.nodes, {r}.attributes"},
    {"topic", "topics", "{r}.project_id", "''", "''", "{r}.updated_at", "{r}.name",
     "{r}.description, {r}.description_nodes, {r}.nodes, {r}.resolution"},
    {"thread", "threads",
     "coalesce((SELECT tp.project_id FROM main.topics tp WHERE tp.id = {r}.topic_id), '')",
     "{r}.topic_id", "''", "{r}.created_at", "{r}.name", ""},
    {"message", "messages",
     "coalesce((SELECT tp.project_id FROM main.threads th JOIN main.topics tp ON tp.id = "
     "th.topic_id WHERE th.id = {r}.thread_id), '')",
     "coalesce((SELECT th.topic_id FROM main.threads th WHERE th.id = {r}.thread_id), '')",
     "{r}.thread_id", "{r}.created_at", "''", "{r}.body"},
    {"actor", "actors", "{r}.project_id", "''", "''", "{r}.updated_at",
     "CASE WHEN {r}.last_name = '' THEN {r}.name ELSE {r}.name || ' ' || {r}.last_name END",
     "{r}.attributes"},
    {"deadline", "deadlines", "{r}.project_id", "''", "''", "{r}.created_at", "{r}.name",
     "{r}.description"},
    {"reminder", "reminders", "coalesce({r}.project_id, '')", "''", "''", "{r}.created_at",
     "{r}.message", ""},
};

std::string Expand(std::string_view expr, std::string_view row) {
  std::string out;
  for (size_t i = 0; i < expr.size();) {
    if (expr.substr(i, 3) == "{r}") {
      out += row;
      i += 3;
    } else {
      out.push_back(expr[i++]);
    }
  }
  return out;
}

std::string Quoted(std::string_view kind) { return "'" + std::string(kind) + "'"; }

std::string BodyExpr(const KindSql& k, std::string_view row, std::string_view fn) {
  if (k.body.empty()) return "''";
  return std::string(fn) + "(" + Quoted(k.kind) + ", " + Expand(k.body, row) + ")";
}

// The index rows of one record, named by row.
std::string InsertSql(const KindSql& k, std::string_view row) {
  // Trigger bodies may not qualify the tables they change; these resolve to main's.
  return "INSERT INTO search_docs(kind, id, project_id, topic_id, thread_id, sort_time, "
         "node_spans) VALUES (" +
         Quoted(k.kind) + ", " + std::string(row) + ".id, " + Expand(k.project, row) + ", " +
         Expand(k.topic, row) + ", " + Expand(k.thread, row) + ", lh_search_time(" +
         Expand(k.time, row) + "), " + BodyExpr(k, row, "lh_search_spans") +
         "); INSERT INTO search_text(rowid, title, body) VALUES (last_insert_rowid(), " +
         Expand(k.title, row) + ", " + BodyExpr(k, row, "lh_search_body") + ");";
}

std::string DeleteSql(const KindSql& k, std::string_view row) {
  const std::string where = "kind = " + Quoted(k.kind) + " AND id = " + std::string(row) + ".id";
  return "DELETE FROM search_text WHERE rowid IN (SELECT doc FROM main.search_docs WHERE " +
         where + "); DELETE FROM search_docs WHERE " + where + ";";
}

std::string TriggersSql() {
  std::string sql;
  for (const auto& k : kKinds) {
    const std::string name = "lh_search_" + std::string(k.table);
    const std::string on = " ON main." + std::string(k.table) + " BEGIN ";
    sql += "DROP TRIGGER IF EXISTS temp." + name + "_ai; DROP TRIGGER IF EXISTS temp." + name +
           "_au; DROP TRIGGER IF EXISTS temp." + name + "_ad;\n";
    // The insert also clears rows left for the id by another program's delete, which the
    // background rebuild may not have reached yet (the unique key would refuse the write).
    sql += "CREATE TEMP TRIGGER " + name + "_ai AFTER INSERT" + on + DeleteSql(k, "new") + " " +
           InsertSql(k, "new") + " END;\n";
    sql += "CREATE TEMP TRIGGER " + name + "_au AFTER UPDATE" + on + DeleteSql(k, "old") + " " +
           InsertSql(k, "new") + " END;\n";
    sql += "CREATE TEMP TRIGGER " + name + "_ad AFTER DELETE" + on + DeleteSql(k, "old") +
           " END;\n";
  }
  return sql;
}

constexpr std::string_view kTablesSql =
    "CREATE TABLE IF NOT EXISTS search_docs (doc INTEGER PRIMARY KEY, kind TEXT NOT NULL, "
    "id TEXT NOT NULL, project_id TEXT NOT NULL DEFAULT '', topic_id TEXT NOT NULL DEFAULT '', "
    "thread_id TEXT NOT NULL DEFAULT '', sort_time INTEGER NOT NULL DEFAULT 0, "
    "node_spans TEXT NOT NULL DEFAULT '', UNIQUE (kind, id));"
    "CREATE INDEX IF NOT EXISTS idx_search_docs_sort ON search_docs(sort_time, kind, id);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS search_text USING fts5(title, body, "
    "tokenize = 'trigram');";

// Microseconds since 1970 of a stored time (every form the tables hold); 0 when unreadable.
int64_t SortTime(std::string_view text) {
  auto t = ParseStoredTime(text);
  if (!t) return 0;
  return t->unix_seconds() * 1000000 + t->nanos() / 1000;
}

lh::Status RegisterFunctions(Database& db) {
  using Args = std::vector<std::string_view>;
  LH_RETURN_IF_ERROR(db.CreateFunction("lh_search_time", 1, [](const Args& a) {
    return Database::SqlValue(SortTime(a[0]));
  }));
  LH_RETURN_IF_ERROR(db.CreateFunction("lh_search_first_id", 1, [](const Args& a) {
    Json ids = Json::parse(a[0], nullptr, false);
    if (ids.is_array() && !ids.empty() && ids.front().is_string()) {
      return Database::SqlValue(ids.front().get<std::string>());
    }
    return Database::SqlValue(std::string());
  }));
  LH_RETURN_IF_ERROR(db.CreateFunction("lh_search_body", -1, [](const Args& a) {
    if (a.empty()) return Database::SqlValue(std::string());
    return Database::SqlValue(
        search::ExtractColumns(a[0], Args(a.begin() + 1, a.end())).body);
  }));
  LH_RETURN_IF_ERROR(db.CreateFunction("lh_search_spans", -1, [](const Args& a) {
    if (a.empty()) return Database::SqlValue(std::string());
    return Database::SqlValue(
        search::SpansText(search::ExtractColumns(a[0], Args(a.begin() + 1, a.end()))));
  }));
  // 1 when every term (the third argument, terms joined by "\n") occurs in the folded title or
  // the folded body: the check for terms too short for the trigram index.
  LH_RETURN_IF_ERROR(db.CreateFunction("lh_search_match", 3, [](const Args& a) {
    const std::string title = search::Fold(a[0]);
    std::string body;
    bool body_folded = false;
    std::string_view terms = a[2];
    while (!terms.empty()) {
      size_t nl = terms.find('\n');
      std::string_view term = terms.substr(0, nl);
      terms = nl == std::string_view::npos ? std::string_view() : terms.substr(nl + 1);
      if (term.empty() || title.find(term) != std::string::npos) continue;
      if (!body_folded) {
        body = search::Fold(a[1]);
        body_folded = true;
      }
      if (body.find(term) == std::string::npos) return Database::SqlValue(int64_t{0});
    }
    return Database::SqlValue(int64_t{1});
  }));
  return Ok();
}

Result<int64_t> Count(Database& db, const std::string& sql) {
  LH_ASSIGN_OR_RETURN(auto st, db.Prepare(Context::background(), sql));
  LH_ASSIGN_OR_RETURN(bool row, st.Step());
  return row ? st.Int(0) : 0;
}

Result<bool> IndexComplete(Database& db) {
  std::string sql = "SELECT ";
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    if (i > 0) sql += " + ";
    sql += "(SELECT COUNT(*) FROM main." + std::string(kKinds[i].table) + ")";
  }
  LH_ASSIGN_OR_RETURN(int64_t records, Count(db, sql));
  LH_ASSIGN_OR_RETURN(int64_t docs, Count(db, "SELECT COUNT(*) FROM main.search_docs"));
  LH_ASSIGN_OR_RETURN(int64_t texts, Count(db, "SELECT COUNT(*) FROM main.search_text"));
  return records == docs && docs == texts;
}

// An FTS5 phrase: the term in double quotes, its quotes doubled, so no query syntax survives.
std::string Phrase(std::string_view term) {
  std::string out = "\"";
  for (char c : term) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

class SqliteIndex final : public SqliteSearchIndex {
 public:
  explicit SqliteIndex(std::shared_ptr<Database> db) : db_(std::move(db)) {}
  ~SqliteIndex() override { StopRebuild(); }

  // On a background thread: checks whether the index is complete and, when it is not, rebuilds
  // it chunk by chunk. Not ready until the check found it complete or the rebuild finished. The
  // check counts the rows of every table (about 10 ms at ten thousand records), which start-up
  // would otherwise spend before the window maps; the page's first call comes long after it.
  void StartCheck(SqliteSearchOptions options) {
    ready_ = false;
    {
      std::lock_guard lock(done_mu_);
      done_ = false;
    }
    rebuilder_ = std::jthread([this, options = std::move(options)](std::stop_token stop) {
      auto complete = IndexComplete(*db_);
      lh::Status st;
      if (!complete) {
        Log("search index: check: " + complete.error().message());
        st = std::unexpected(complete.error());
      } else if (!*complete) {
        st = RebuildInChunks(stop, options);
        if (!st) Log("search index: rebuild: " + st.error().message());
      }
      ready_ = st.has_value() && !stop.stop_requested();
      std::lock_guard lock(done_mu_);
      done_ = true;
      done_cv_.notify_all();
    });
  }

  bool WaitReady() override {
    std::unique_lock lock(done_mu_);
    done_cv_.wait(lock, [&] { return done_; });
    return ready_;
  }

  void StopRebuild() override {
    if (rebuilder_.joinable()) {
      rebuilder_.request_stop();
      rebuilder_.join();
    }
  }

  Result<std::vector<SearchHit>> Query(const Context& ctx, const SearchQuery& query,
                                       size_t limit) override {
    // The trigram index finds terms of three or more characters. Shorter ones are checked on
    // the candidates, or on every record when no term is long enough: ASCII ones with LIKE
    // (ASCII case folding is all they need, and it runs in SQLite's C code), others with the
    // folding function.
    Filter f;
    for (const auto& t : query.terms) {
      if (search::CodePoints(t) >= 3) {
        if (!f.match.empty()) f.match.push_back(' ');
        f.match += Phrase(t);
      } else if (std::all_of(t.begin(), t.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        f.like.push_back(LikePattern(t));
      } else {
        if (!f.folded.empty()) f.folded.push_back('\n');
        f.folded += t;
      }
    }
    std::vector<Row> rows;
    // Pass 1: every term in the title.
    Filter title = f;
    if (!title.match.empty()) title.match = "{title}: (" + title.match + ")";
    LH_RETURN_IF_ERROR(Run(ctx, title, true, limit, rows));
    // Pass 2: the rest by time; records already found are skipped.
    if (rows.size() < limit) {
      std::vector<Row> more;
      LH_RETURN_IF_ERROR(Run(ctx, f, false, limit + rows.size(), more));
      for (auto& r : more) {
        if (rows.size() >= limit) break;
        bool seen = std::any_of(rows.begin(), rows.end(), [&](const Row& x) {
          return x.hit.kind == r.hit.kind && x.hit.id == r.hit.id;
        });
        if (!seen) rows.push_back(std::move(r));
      }
    }
    std::vector<SearchHit> hits;
    hits.reserve(rows.size());
    for (auto& r : rows) {
      search::Snippet s = search::MakeSnippet(r.title, r.body, query.terms);
      r.hit.snippet = std::move(s.text);
      r.hit.matches = std::move(s.matches);
      r.hit.node_id = search::NodeAt(search::ParseSpans(r.spans), s.body_match_pos);
      r.hit.title = r.hit.kind == kSearchMessage ? r.thread_name : r.title;
      hits.push_back(std::move(r.hit));
    }
    return hits;
  }

  SearchStatus Status(const Context& ctx) override {
    SearchStatus s;
    auto n = Count(*db_, "SELECT COUNT(*) FROM main.search_docs");
    s.ready = n.has_value() && ready_;
    s.indexed = n.value_or(0);
    return s;
  }

 private:
  struct Row {
    SearchHit hit;
    std::string title;
    std::string body;
    std::string spans;
    std::string thread_name;
  };

  // What a row must satisfy: an FTS5 query ("" for none), LIKE patterns, "\n"-joined terms for
  // lh_search_match.
  struct Filter {
    std::string match;
    std::vector<std::string> like;
    std::string folded;
  };

  // "%term%" with LIKE's wildcards and the escape character escaped.
  static std::string LikePattern(std::string_view term) {
    std::string p = "%";
    for (char c : term) {
      if (c == '%' || c == '_' || c == '\\') p.push_back('\\');
      p.push_back(c);
    }
    p.push_back('%');
    return p;
  }

  // Matching rows, newest first, checked against the title alone when title_only. The ordered pass
  // reads only row ids, so a common word does not drag every matching text through the sort;
  // the texts of the few rows kept are read afterwards.
  lh::Status Run(const Context& ctx, const Filter& f, bool title_only, size_t limit,
                 std::vector<Row>& out) {
    // Without an FTS query nothing narrows the rows down: walk them newest first through the
    // time index (CROSS JOIN keeps that order) so a common short term stops after limit rows.
    std::string sql =
        f.match.empty()
            ? "SELECT d.doc FROM main.search_docs d CROSS JOIN main.search_text s ON s.rowid = "
              "d.doc WHERE 1"
            : "SELECT d.doc FROM main.search_text s JOIN main.search_docs d ON d.doc = s.rowid "
              "WHERE 1";
    // Parameters are numbered in the order they are bound; a LIKE pattern is used twice.
    int n = 0;
    auto param = [&n] { return "?" + std::to_string(++n); };
    if (!f.match.empty()) sql += " AND search_text MATCH " + param();
    for (size_t i = 0; i < f.like.size(); ++i) {
      const std::string p = param();
      sql += title_only ? " AND s.title LIKE " + p + " ESCAPE '\\'"
                        : " AND (s.title LIKE " + p + " ESCAPE '\\' OR s.body LIKE " + p +
                              " ESCAPE '\\')";
    }
    if (!f.folded.empty()) {
      sql += std::string(title_only ? " AND lh_search_match(s.title, '', "
                                    : " AND lh_search_match(s.title, s.body, ") +
             param() + ")";
    }
    sql += " ORDER BY d.sort_time DESC, d.kind, d.id LIMIT " + param();
    std::vector<int64_t> docs;
    {
      LH_ASSIGN_OR_RETURN(auto st, db_->Prepare(ctx, sql));
      if (!f.match.empty()) st.BindText(f.match);
      for (const auto& p : f.like) st.BindText(p);
      if (!f.folded.empty()) st.BindText(f.folded);
      st.BindInt(static_cast<int64_t>(limit));
      for (;;) {
        LH_ASSIGN_OR_RETURN(bool row, st.Step());
        if (!row) break;
        docs.push_back(st.Int(0));
      }
    }
    for (int64_t doc : docs) {
      LH_ASSIGN_OR_RETURN(
          auto st,
          db_->Prepare(ctx,
                       "SELECT d.kind, d.id, d.project_id, d.topic_id, d.thread_id, d.node_spans, "
                       "s.title, s.body, coalesce((SELECT th.name FROM main.threads th WHERE "
                       "th.id = d.thread_id AND d.kind = 'message'), '') FROM main.search_docs d "
                       "JOIN main.search_text s ON s.rowid = d.doc WHERE d.doc = ?"));
      st.BindInt(doc);
      LH_ASSIGN_OR_RETURN(bool row, st.Step());
      if (!row) continue;
      Row r;
      r.hit.kind = st.Text(0);
      r.hit.id = st.Text(1);
      r.hit.project_id = st.Text(2);
      r.hit.topic_id = st.Text(3);
      r.hit.thread_id = st.Text(4);
      r.spans = st.Text(5);
      r.title = st.Text(6);
      r.body = st.Text(7);
      r.thread_name = st.Text(8);
      out.push_back(std::move(r));
    }
    return Ok();
  }

  // Replaces the index rows of every record, kind by kind, options.chunk records (in id order)
  // per transaction, and removes rows whose record is gone. Between chunks the connection is
  // free for the program's own calls; their writes keep the index in step through the
  // triggers, whether their record's chunk came already or is still to come.
  lh::Status RebuildInChunks(std::stop_token stop, const SqliteSearchOptions& options) {
    if (options.delay.count() > 0) {
      std::mutex mu;
      std::unique_lock lock(mu);
      std::condition_variable_any().wait_for(lock, stop, options.delay, [] { return false; });
    }
    const Context ctx = Context::background();
    int64_t chunk = std::max<int64_t>(1, options.chunk);
    for (const auto& k : kKinds) {
      const std::string table = "main." + std::string(k.table);
      std::string lo;
      std::string hi;
      bool first = true;
      for (bool last = false; !last;) {
        if (stop.stop_requested()) return Ok();
        const auto started = std::chrono::steady_clock::now();
        LH_RETURN_IF_ERROR(db_->Transaction(ctx, [&]() -> lh::Status {
          // The chunk: ids after lo (from the start on the first chunk) up to the chunk's last;
          // a short chunk is the kind's last and is left open upwards, so it also takes the
          // rows of records deleted behind the last id.
          const std::string from = first ? " >= ?1" : " > ?1";
          int64_t n = 0;
          {
            LH_ASSIGN_OR_RETURN(auto st, db_->Prepare(ctx, "SELECT id FROM " + table +
                                                               " WHERE id" + from +
                                                               " ORDER BY id LIMIT ?2"));
            st.BindText(lo).BindInt(chunk);
            for (;;) {
              LH_ASSIGN_OR_RETURN(bool row, st.Step());
              if (!row) break;
              hi = st.Text(0);
              ++n;
            }
          }
          last = n < chunk;
          auto range = [&](std::string_view col) {
            std::string c = std::string(col) + from;
            if (!last) c += " AND " + std::string(col) + " <= ?2";
            return c;
          };
          auto run = [&](const std::string& sql) -> lh::Status {
            LH_ASSIGN_OR_RETURN(auto st, db_->Prepare(ctx, sql));
            st.BindText(lo);
            if (!last) st.BindText(hi);
            LH_ASSIGN_OR_RETURN(bool row, st.Step());
            (void)row;
            return Ok();
          };
          const std::string docs = "SELECT doc FROM main.search_docs WHERE kind = " +
                                   Quoted(k.kind) + " AND " + range("id");
          LH_RETURN_IF_ERROR(run("DELETE FROM main.search_text WHERE rowid IN (" + docs + ")"));
          LH_RETURN_IF_ERROR(run("DELETE FROM main.search_docs WHERE kind = " + Quoted(k.kind) +
                                 " AND " + range("id")));
          LH_RETURN_IF_ERROR(run(
              "INSERT INTO main.search_docs(kind, id, project_id, topic_id, thread_id, "
              "sort_time, node_spans) SELECT " +
              Quoted(k.kind) + ", r.id, " + Expand(k.project, "r") + ", " + Expand(k.topic, "r") +
              ", " + Expand(k.thread, "r") + ", lh_search_time(" + Expand(k.time, "r") + "), " +
              BodyExpr(k, "r", "lh_search_spans") + " FROM " + table + " r WHERE " +
              range("r.id")));
          return run("INSERT INTO main.search_text(rowid, title, body) SELECT d.doc, " +
                     Expand(k.title, "r") + ", " + BodyExpr(k, "r", "lh_search_body") + " FROM " +
                     table + " r JOIN main.search_docs d ON d.kind = " + Quoted(k.kind) +
                     " AND d.id = r.id WHERE " + range("r.id"));
        }));
        lo = hi;
        first = false;
        if (options.chunk_time.count() > 0) {
          const auto took = std::chrono::steady_clock::now() - started;
          if (took > options.chunk_time * 3 / 2) {
            chunk = std::max<int64_t>(8, chunk / 2);
          } else if (took < options.chunk_time / 2) {
            chunk = std::min<int64_t>(4000, chunk * 2);
          }
        }
        if (options.after_chunk) options.after_chunk();
        // The mutex is not fair: without a pause this thread would take the connection again
        // before a waiting page call wakes up.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return Ok();
  }

  std::shared_ptr<Database> db_;
  std::atomic<bool> ready_{true};
  std::mutex done_mu_;
  std::condition_variable done_cv_;
  bool done_ = true;
  std::jthread rebuilder_;  // last: joined before the members it uses go
};

}  // namespace

lh::Status RebuildSqliteSearch(Database& db) {
  const Context ctx = Context::background();
  return db.Transaction(ctx, [&]() -> lh::Status {
    LH_RETURN_IF_ERROR(db.Exec(ctx, std::string(kTablesSql)));
    LH_RETURN_IF_ERROR(db.Exec(ctx, "DELETE FROM main.search_docs; DELETE FROM main.search_text;"));
    for (const auto& k : kKinds) {
      const std::string table = "main." + std::string(k.table);
      std::string sql = "INSERT INTO main.search_docs(kind, id, project_id, topic_id, thread_id, "
                        "sort_time, node_spans) SELECT " +
                        Quoted(k.kind) + ", r.id, " + Expand(k.project, "r") + ", " +
                        Expand(k.topic, "r") + ", " + Expand(k.thread, "r") +
                        ", lh_search_time(" + Expand(k.time, "r") + "), " +
                        BodyExpr(k, "r", "lh_search_spans") + " FROM " + table + " r;";
      sql += "INSERT INTO main.search_text(rowid, title, body) SELECT d.doc, " +
             Expand(k.title, "r") + ", " + BodyExpr(k, "r", "lh_search_body") + " FROM " + table +
             " r JOIN main.search_docs d ON d.kind = " + Quoted(k.kind) + " AND d.id = r.id;";
      LH_RETURN_IF_ERROR(db.Exec(ctx, sql));
    }
    return Ok();
  });
}

Result<std::shared_ptr<SqliteSearchIndex>> AttachSqliteSearch(std::shared_ptr<Database> db,
                                                             SqliteSearchOptions options) {
  auto wrap = [](Error e) { return Fail(e.Wrap("search index")); };
  const Context ctx = Context::background();
  if (auto st = RegisterFunctions(*db); !st) return wrap(st.error());
  if (auto st = db->Exec(ctx, std::string(kTablesSql)); !st) return wrap(st.error());
  if (auto st = db->Exec(ctx, TriggersSql()); !st) return wrap(st.error());
  if (options.background) {
    auto index = std::make_shared<SqliteIndex>(std::move(db));
    index->StartCheck(std::move(options));
    return std::shared_ptr<SqliteSearchIndex>(std::move(index));
  }
  auto complete = IndexComplete(*db);
  if (!complete) return wrap(complete.error());
  if (!*complete) {
    if (auto st = RebuildSqliteSearch(*db); !st) return wrap(st.error());
  }
  return std::shared_ptr<SqliteSearchIndex>(std::make_shared<SqliteIndex>(std::move(db)));
}

}  // namespace lh::service
