// The SQL of a record's table, derived from its field table (domain/record_fields.h): column
// lists of SELECT, INSERT and UPDATE, parameter binding in table order, and rows read back by
// column name. Hand-written SQL remains only for the clauses of real queries (filters, orders,
// json_each, julianday) and for single-column changes. Not for use outside this folder.
#pragma once

#include <initializer_list>
#include <mutex>
#include <unordered_map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/time.h"
#include "domain/record_fields.h"
#include "storage/sqlite/internal.h"

namespace lh::storage::sqlite::internal {

using domain::Codec;
using domain::Field;
using domain::FieldsOf;
using domain::RecordFields;

// Which columns a statement reads or writes.
enum class Columns {
  kList,    // list queries: every column not flagged kNotInList
  kFull,    // GetByID: every column
  kInsert,  // Create: every column not flagged kNotInserted
  kUpdate,  // Update's SET list: every column but id and the ones Update keeps
};

template <typename R>
bool InStatement(const Field<R>& f, Columns which) {
  if (f.column.empty()) return false;
  switch (which) {
    case Columns::kList:
      return !f.Has(domain::kNotInList);
    case Columns::kFull:
      return true;
    case Columns::kInsert:
      return !f.Has(domain::kNotInserted);
    case Columns::kUpdate:
      return f.column != "id" && !f.Has(domain::kKept | domain::kSqlKept);
  }
  return false;
}

// "SELECT a, b FROM table " (with a trailing blank for the clauses that follow).
template <typename R>
std::string SelectSql(Columns which) {
  std::string sql = "SELECT ";
  bool first = true;
  for (const Field<R>& f : FieldsOf<R>()) {
    if (!InStatement(f, which)) continue;
    if (!first) sql += ", ";
    sql += f.column;
    first = false;
  }
  sql += " FROM ";
  sql += RecordFields<R>::kTable;
  sql += ' ';
  return sql;
}

// "INSERT INTO table (a, b[, extra...]) VALUES (?, ?[, ?...])". Extra columns that the record
// does not hold are bound after the record's values.
template <typename R>
std::string InsertSql(std::initializer_list<std::string_view> extra = {}) {
  std::string names;
  std::string marks;
  auto add = [&](std::string_view column) {
    if (!names.empty()) {
      names += ", ";
      marks += ", ";
    }
    names += column;
    marks += '?';
  };
  for (const Field<R>& f : FieldsOf<R>()) {
    if (InStatement(f, Columns::kInsert)) add(f.column);
  }
  for (std::string_view column : extra) add(column);
  return "INSERT INTO " + std::string(RecordFields<R>::kTable) + " (" + names + ") VALUES (" +
         marks + ")";
}

// "UPDATE table SET a = ?, b = ? WHERE id = ?".
template <typename R>
std::string UpdateSql() {
  std::string sql = "UPDATE " + std::string(RecordFields<R>::kTable) + " SET ";
  bool first = true;
  for (const Field<R>& f : FieldsOf<R>()) {
    if (!InStatement(f, Columns::kUpdate)) continue;
    if (!first) sql += ", ";
    sql += f.column;
    sql += " = ?";
    first = false;
  }
  return sql + " WHERE id = ?";
}

// Binds one field's value in its column form.
template <typename R>
void BindField(Stmt& st, const Field<R>& f, const R& r) {
  const domain::MemberPtr<R>& m = f.member;
  switch (f.codec) {
    case Codec::kText:
      st.BindText(r.*m.text);
      return;
    case Codec::kOptText:
      st.BindOptText(r.*m.opt_text);
      return;
    case Codec::kInt:
      st.BindInt(r.*m.integer);
      return;
    case Codec::kBool:
      st.BindInt(r.*m.boolean ? 1 : 0);
      return;
    case Codec::kTime:
      if (f.Has(domain::kUtc)) {
        BindUTC(st, r.*m.time);
      } else {
        BindZoned(st, r.*m.time);
      }
      return;
    case Codec::kOptTime:
      BindZoned(st, r.*m.opt_time);
      return;
    case Codec::kObject:
      st.BindText(AttributesText(r.*m.object));
      return;
    case Codec::kRawJson:
      st.BindText(DescriptionText(r.*m.text));
      return;
    case Codec::kTextList:
      st.BindText(IdsText(r.*m.texts));
      return;
    case Codec::kNodes:
      st.BindText(NodesText(r.*m.nodes));
      return;
    case Codec::kOptTextList:
    case Codec::kLinks:
      break;  // no column form (refused by FieldsMatch)
  }
  st.BindNull();
}

// Binds the record's values for a statement built with the same Columns, in table order. For
// kUpdate the id follows, for its WHERE clause.
template <typename R>
void BindFields(Stmt& st, const R& r, Columns which) {
  for (const Field<R>& f : FieldsOf<R>()) {
    if (InStatement(f, which)) BindField(st, f, r);
  }
  if (which == Columns::kUpdate) st.BindText(r.id);
}

// Reads rows into records by column name. The names of the result's columns are matched to the
// table once, when the reader is built for a statement; each row then reads by index. Columns
// that the table does not name are skipped; fields whose column is not selected stay empty.
template <typename R>
class RowReader {
 public:
  explicit RowReader(const Stmt& st) {
    const int count = st.ColumnCount();
    columns_.reserve(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c) {
      std::string_view name = st.ColumnName(c);
      for (const Field<R>& f : FieldsOf<R>()) {
        if (f.column == name) {
          columns_.emplace_back(&f, c);
          break;
        }
      }
    }
  }

  lh::Status Read(const Stmt& st, R& r) const {
    LastTime last;
    for (const auto& [f, col] : columns_) LH_RETURN_IF_ERROR(ReadField(st, col, *f, r, last));
    return Ok();
  }

 private:
  // The row's last time text and what it read as: a record created and never changed holds the
  // same text in created_at and updated_at, which is then parsed once.
  struct LastTime {
    std::string_view text;
    const Time* time = nullptr;
  };

  static lh::Result<Time> ReadTimeOnce(const Stmt& st, int col, const Field<R>& f,
                                       LastTime& last) {
    const std::string_view text = st.Text(col);
    if (last.time != nullptr && text == last.text) return *last.time;
    return ReadTime(st, col, f.column);
  }

  static lh::Status ReadField(const Stmt& st, int col, const Field<R>& f, R& r, LastTime& last) {
    const domain::MemberPtr<R>& m = f.member;
    switch (f.codec) {
      case Codec::kText:
        r.*m.text = ReadText(st, col);
        break;
      case Codec::kOptText:
        r.*m.opt_text = ReadOptText(st, col);
        break;
      case Codec::kInt:
        r.*m.integer = st.Int(col);
        break;
      case Codec::kBool:
        r.*m.boolean = ReadBool(st, col);
        break;
      case Codec::kTime: {
        LH_ASSIGN_OR_RETURN(r.*m.time, ReadTimeOnce(st, col, f, last));
        last = {st.Text(col), &(r.*m.time)};
        break;
      }
      case Codec::kOptTime: {
        LH_ASSIGN_OR_RETURN(r.*m.opt_time, ReadOptTime(st, col, f.column));
        break;
      }
      case Codec::kObject:
        r.*m.object = ReadAttributes(st, col);
        break;
      case Codec::kRawJson:
        r.*m.text = ReadDescription(st, col);
        break;
      case Codec::kTextList: {
        LH_ASSIGN_OR_RETURN(r.*m.texts, ReadIds(st, col));
        break;
      }
      case Codec::kNodes: {
        LH_ASSIGN_OR_RETURN(r.*m.nodes, ReadNodes(st, col));
        break;
      }
      case Codec::kOptTextList:
      case Codec::kLinks:
        break;  // no column form
    }
    return Ok();
  }

  std::vector<std::pair<const Field<R>*, int>> columns_;
};

// Every row of st as a record, in row order. The first row that cannot be read, or a failure
// after the last row, fails the whole call. expected_rows is reserved up front.
template <typename R>
Result<std::vector<R>> ReadAll(Stmt& st, size_t expected_rows = 0) {
  const RowReader<R> reader(st);
  std::vector<R> out;
  out.reserve(expected_rows);
  for (;;) {
    LH_ASSIGN_OR_RETURN(bool row, st.Step());
    if (!row) break;
    LH_RETURN_IF_ERROR(reader.Read(st, out.emplace_back()));
  }
  return out;
}

// The first row of st as a record; no row gives the not-found error.
template <typename R>
Result<R> ReadOne(Stmt& st) {
  LH_ASSIGN_OR_RETURN(bool row, st.Step());
  if (!row) return FailNotFound();
  R record{};
  LH_RETURN_IF_ERROR(RowReader<R>(st).Read(st, record));
  return record;
}

// Binds each argument in turn: text, or an integer.
inline void BindArgs(Stmt&) {}
template <typename... Rest>
void BindArgs(Stmt& st, std::string_view text, const Rest&... rest);
template <typename... Rest>
void BindArgs(Stmt& st, int64_t value, const Rest&... rest);
template <typename... Rest>
void BindArgs(Stmt& st, std::string_view text, const Rest&... rest) {
  st.BindText(text);
  BindArgs(st, rest...);
}
template <typename... Rest>
void BindArgs(Stmt& st, int64_t value, const Rest&... rest) {
  st.BindInt(value);
  BindArgs(st, rest...);
}

// The statements every repository of a table shares. Holds the shared handle only; the SQL is
// built once per record type.
template <typename R>
class TableOps {
 public:
  explicit TableOps(DB db) : db_(std::move(db)) {}
  TableOps(const TableOps&) = delete;
  TableOps& operator=(const TableOps&) = delete;

  Database& db() const { return *db_; }

  // Inserts the record's kInsert columns; extra columns (not in the record) take `extra_values`
  // in order.
  template <typename... Extra>
  lh::Status Insert(const Context& ctx, const R& r, const std::string& sql,
                    const Extra&... extra_values) const {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, sql));
    BindFields(st, r, Columns::kInsert);
    BindArgs(st, extra_values...);
    return RunIgnoringCount(st);
  }
  lh::Status Insert(const Context& ctx, const R& r) const {
    static const std::string kSql = InsertSql<R>();
    return Insert(ctx, r, kSql);
  }

  // Writes the kUpdate columns; no row with the record's id gives the not-found error.
  lh::Status Update(const Context& ctx, const R& r) const {
    static const std::string kSql = UpdateSql<R>();
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, kSql));
    BindFields(st, r, Columns::kUpdate);
    return RunExpectingRow(st);
  }

  Result<R> GetByID(const Context& ctx, const std::string& id) const {
    static const std::string kSql = SelectSql<R>(Columns::kFull) + "WHERE id = ?";
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, kSql));
    st.BindText(id);
    return ReadOne<R>(st);
  }

  // The list columns of the rows that `clause` ("WHERE ... ORDER BY ...") selects.
  template <typename... Args>
  Result<std::vector<R>> List(const Context& ctx, std::string_view clause,
                              const Args&... args) const {
    static const std::string kHead = SelectSql<R>(Columns::kList);
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, kHead + std::string(clause)));
    BindArgs(st, args...);
    LH_ASSIGN_OR_RETURN(std::vector<R> rows, ReadAll<R>(st, RowsHint(clause)));
    NoteRows(clause, rows.size());
    return rows;
  }

  // Replaces the nodes column; no such row gives the not-found error.
  lh::Status SaveNodes(const Context& ctx, const std::string& id,
                       const std::vector<domain::Node>& nodes) const {
    static const std::string kSql =
        "UPDATE " + std::string(RecordFields<R>::kTable) + " SET nodes = ? WHERE id = ?";
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, kSql));
    st.BindText(NodesText(nodes)).BindText(id);
    return RunExpectingRow(st);
  }

  // Deletes the row with this id; success whether or not it existed.
  lh::Status Delete(const Context& ctx, const std::string& id) const {
    static const std::string kSql =
        "DELETE FROM " + std::string(RecordFields<R>::kTable) + " WHERE id = ?";
    return Run(ctx, kSql, std::string_view(id));
  }

  // Deletes every row.
  lh::Status Purge(const Context& ctx) const {
    static const std::string kSql = "DELETE FROM " + std::string(RecordFields<R>::kTable);
    return Run(ctx, kSql);
  }

  // Runs a change with arguments; success whatever it changed.
  template <typename... Args>
  lh::Status Run(const Context& ctx, std::string_view sql, const Args&... args) const {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, sql));
    BindArgs(st, args...);
    return RunIgnoringCount(st);
  }

  // Runs a change with arguments; zero changed rows give the not-found error.
  template <typename... Args>
  lh::Status RunOnRow(const Context& ctx, std::string_view sql, const Args&... args) const {
    LH_ASSIGN_OR_RETURN(Stmt st, db_->Prepare(ctx, sql));
    BindArgs(st, args...);
    return RunExpectingRow(st);
  }

 private:
  // How many rows the list with this clause gave last time: its result is reserved at that size,
  // so a large list neither grows its vector step by step nor moves its records.
  size_t RowsHint(std::string_view clause) const {
    std::lock_guard lock(hints_mu_);
    auto it = rows_hint_.find(clause);
    return it == rows_hint_.end() ? 0 : it->second;
  }
  void NoteRows(std::string_view clause, size_t rows) const {
    std::lock_guard lock(hints_mu_);
    auto it = rows_hint_.find(clause);
    if (it == rows_hint_.end()) {
      rows_hint_.emplace(std::string(clause), rows);
    } else {
      it->second = rows;
    }
  }

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };

  DB db_;
  mutable std::mutex hints_mu_;
  mutable std::unordered_map<std::string, size_t, Hash, std::equal_to<>> rows_hint_;
};

// The operations shared by the records that own a block tree in their nodes column (projects,
// wiki pages, meeting notes, topics); subclasses add their lists and what is their own.
template <typename R, typename Interface>
class TreeOwnerRepo : public Interface {
 public:
  TreeOwnerRepo(DB db, const Clock& clock) : table_(std::move(db)), clock_(clock) {}

  lh::Status Create(const Context& ctx, R& r) override {
    AssignID(r.id);
    r.created_at = r.updated_at = clock_.Now();
    return table_.Insert(ctx, r);
  }
  lh::Status Delete(const Context& ctx, const std::string& id) override {
    return table_.Delete(ctx, id);
  }
  Result<R> GetByID(const Context& ctx, const std::string& id) override {
    return table_.GetByID(ctx, id);
  }
  lh::Status Purge(const Context& ctx) override { return table_.Purge(ctx); }
  lh::Status SaveNodes(const Context& ctx, const std::string& id,
                       const std::vector<Node>& nodes) override {
    return table_.SaveNodes(ctx, id, nodes);
  }
  lh::Status Update(const Context& ctx, R& r) override {
    r.updated_at = clock_.Now();
    return table_.Update(ctx, r);
  }

 protected:
  TableOps<R> table_;

 private:
  const Clock& clock_;
};

}  // namespace lh::storage::sqlite::internal
