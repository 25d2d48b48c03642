/*
 * Keeps attachment bytes, their records and their references in two SQLite tables, and writes a
 * copy to disk when a caller needs a path. Save hashes the data and looks for the same digest in
 * the project before it inserts. References are counted per attachment, and removing the last one
 * also deletes the attachment inside the same transaction. GetPath reads the row first, then asks
 * CopiesDir for the private folder and writes a new file there. That folder's path is the state
 * changed after construction, guarded by dir_mu_.
 */
#include "attachments/blob_store.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/crypto.h"
#include "common/fs.h"
#include "common/mime.h"
#include "common/strings.h"
#include "common/uuid.h"

namespace lh::attachments {

namespace {

using storage::sqlite::Stmt;

// The order is a contract with ReadRow, which reads these columns by position: a column added or
// moved here must change the indices there.
constexpr char kColumns[] = "id, project_id, filename, mime_type, size, sha256, created_at";

// The statement must stand on a row of a query that selects kColumns. Text fields are copied into
// strings, so the record outlives the statement.
Attachment ReadRow(const Stmt& stmt) {
  Attachment a;
  a.id = std::string(stmt.Text(0));
  a.project_id = std::string(stmt.Text(1));
  a.filename = std::string(stmt.Text(2));
  a.mime_type = std::string(stmt.Text(3));
  a.size = stmt.Int(4);
  a.sha256 = std::string(stmt.Text(5));
  // Text this store did not write (or damaged text) reads as the zero time.
  if (auto t = ParseRFC3339(stmt.Text(6))) a.created_at = *t;
  return a;
}

Error NotFound(const std::string& id) {
  return Error(ErrorCode::kNotFound, "attachment " + Quote(id) + " not found");
}

std::string DefaultTempBase() {
  // The first variable that is set, non-empty and names an existing folder wins, so a stale
  // XDG_RUNTIME_DIR falls through to TMPDIR and then to /tmp.
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = ::getenv(name);
    if (value != nullptr && *value != '\0' && RealFs().IsDir(value)) return value;
  }
  return "/tmp";
}

// The user id keeps users of one shared temporary folder apart: uid 1000 gets
// "larkhaven-attachments-1000". The name stays the same between runs, which is how NewBlobStore
// finds the old folder.
std::string PrivateDirName() { return "larkhaven-attachments-" + std::to_string(::getuid()); }

// True when path is a real folder (not a link) owned by this user.
bool IsOwnFolder(const std::string& path) {
  // lstat reports on a link itself, where stat would follow it and accept a folder elsewhere as
  // ours.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

}  // namespace

std::shared_ptr<BlobStore> NewBlobStore(std::shared_ptr<storage::sqlite::Database> db,
                                        const Clock& clock, std::string temp_base) {
  if (temp_base.empty()) temp_base = DefaultTempBase();
  // Copies handed out by the previous run are no longer open in anything we started.
  const std::string previous = fs::Join({temp_base, PrivateDirName()});
  // The ownership test comes first so that a link or another user's folder is left alone. A failed
  // removal is ignored because CopiesDir can take over an existing folder of this user.
  if (IsOwnFolder(previous)) (void)RealFs().RemoveAll(previous);
  // The constructor is private and reachable through the friend declaration, which
  // std::make_shared would not have, hence the plain new.
  return std::shared_ptr<BlobStore>(new BlobStore(std::move(db), clock, std::move(temp_base)));
}

std::string BlobStore::copies_dir() const {
  std::lock_guard<std::mutex> lock(dir_mu_);
  return copies_dir_;
}

lh::Result<std::string> BlobStore::CopiesDir() {
  // Held over both the check and the creation, so concurrent first calls to GetPath agree on one
  // folder.
  std::lock_guard<std::mutex> lock(dir_mu_);
  // The remembered folder is tested again on each call because it may have been deleted since; in
  // that case the code below makes it anew.
  if (!copies_dir_.empty() && IsOwnFolder(copies_dir_)) return copies_dir_;
  const std::string dir = fs::Join({temp_base_, PrivateDirName()});
  if (::mkdir(dir.c_str(), 0700) != 0) {
    // errno is saved at once, since later library calls may overwrite it.
    const int err = errno;
    if (err != EEXIST) return Fail(OsError("mkdir", dir, err));
    // In a shared temporary folder someone else may have made the name first.
    if (!IsOwnFolder(dir)) return Fail(OsError("mkdir", dir, EEXIST));
    // A folder that already existed may carry wider permissions than the 0700 that mkdir would
    // have given it.
    if (::chmod(dir.c_str(), 0700) != 0) return Fail(OsError("chmod", dir, errno));
  }
  copies_dir_ = dir;
  return copies_dir_;
}

lh::Result<Attachment> BlobStore::Save(const Context& ctx, const std::string& project_id,
                                       const std::string& filename, const std::string& mime_type,
                                       const std::string& data) {
  // Hashing happens before the transaction starts, so large data does not keep it open longer.
  const std::string digest = Sha256Hex(data);
  Attachment result;
  auto done = db_->Transaction(ctx, [&]() -> lh::Status {
    {
      // A match is the same digest in the same project, whatever the name: saving bytes as "b.png"
      // that are already stored as "a.png" returns the "a.png" record and ignores the new filename
      // and type.
      auto lookup = db_->Prepare(ctx, std::string("SELECT ") + kColumns +
                                          " FROM attachments WHERE project_id = ? AND sha256 = ?"
                                          " LIMIT 1");
      // A lookup that fails to prepare or step counts as no duplicate, and the insert then decides
      // the outcome. The enclosing block ends the lookup statement before that insert is prepared.
      if (lookup) {
        lookup->BindText(project_id).BindText(digest);
        auto row = lookup->Step();
        if (row && *row) {
          result = ReadRow(*lookup);
          return Ok();
        }
      }
    }
    Attachment record;
    record.id = NewUUID();
    record.project_id = project_id;
    record.filename = filename;
    record.mime_type = mime_type;
    record.size = static_cast<int64_t>(data.size());
    record.sha256 = digest;
    record.created_at = clock_.Now().UTC();
    LH_ASSIGN_OR_RETURN(Stmt insert,
                        db_->Prepare(ctx,
                                     "INSERT INTO attachments (id, project_id, filename, "
                                     "mime_type, size, sha256, data, created_at) VALUES "
                                     "(?, ?, ?, ?, ?, ?, ?, ?)"));
    insert.BindText(record.id)
        .BindText(record.project_id)
        .BindText(record.filename)
        .BindText(record.mime_type)
        .BindInt(record.size)
        .BindText(record.sha256)
        .BindBlob(data)
        .BindText(FormatUTCText(record.created_at));
    LH_RETURN_IF_ERROR(insert.Run());
    result = std::move(record);
    return Ok();
  });
  // result is handed out only when the transaction as a whole succeeded, even if the lambda had
  // already filled it.
  if (!done) return Fail(done.error());
  return result;
}

lh::Result<std::string> BlobStore::GetDataURL(const Context& ctx, const std::string& attachment_id,
                                              const std::string& project_id) {
  // Both ids must match, so an attachment of another project is reported as not found.
  LH_ASSIGN_OR_RETURN(
      Stmt stmt,
      db_->Prepare(ctx, "SELECT mime_type, data FROM attachments WHERE id = ? AND project_id = ?"));
  stmt.BindText(attachment_id).BindText(project_id);
  LH_ASSIGN_OR_RETURN(bool row, stmt.Step());
  if (!row) return Fail(NotFound(attachment_id));
  return DataURL(stmt.Text(0), stmt.Blob(1));
}

lh::Result<std::string> BlobStore::GetPath(const Context& ctx, const std::string& attachment_id,
                                           const std::string& project_id) {
  // Declared outside the block so the values survive it. The block ends the statement before the
  // slower file work starts.
  std::string filename, mime_type, data;
  {
    LH_ASSIGN_OR_RETURN(Stmt stmt, db_->Prepare(ctx,
                                                "SELECT filename, mime_type, data FROM attachments"
                                                " WHERE id = ? AND project_id = ?"));
    stmt.BindText(attachment_id).BindText(project_id);
    LH_ASSIGN_OR_RETURN(bool row, stmt.Step());
    if (!row) return Fail(NotFound(attachment_id));
    filename = stmt.Text(0);
    mime_type = stmt.Text(1);
    data = stmt.Blob(2);
  }
  // The filename's own extension has priority; the MIME type is consulted only when there is none,
  // and ext stays empty if that type is unknown too.
  std::string ext = ExtFor(filename);
  if (ext.empty()) {
    auto known = ExtensionsByMimeType(mime_type);
    if (!known.empty()) ext = known.front();
  }
  if (ext.find('\0') != std::string::npos) ext.clear();  // cannot be part of a file name

  LH_ASSIGN_OR_RETURN(const std::string dir, CopiesDir());
  std::string path = fs::Join({dir, "lh-att-XXXXXX" + ext});
  // mkstemps replaces the six X's inside path itself and leaves the last ext.size() characters
  // alone: with ".pdf" the suffix length is 4 and path becomes something like "lh-att-a1B2c3.pdf".
  // A NUL in ext would make that length disagree with the C string.
  const int fd = ::mkstemps(path.data(), static_cast<int>(ext.size()));
  if (fd < 0) return Fail(OsError("create", path, errno));
  size_t written = 0;
  // write may accept only part of the data: if 4096 of 10000 bytes go out, the next round starts
  // at offset 4096 with 5904 left. Empty data skips the loop and leaves an empty file.
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      // A signal arrived before anything was written, so the same range is tried again.
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return Fail(OsError("write", path, err));
    }
    written += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close, so the copy counts as complete only
  // after this succeeds.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(path.c_str());
    return Fail(OsError("close", path, err));
  }
  return path;
}

lh::Status BlobStore::Delete(const Context& ctx, const std::string& attachment_id,
                             const std::string& project_id) {
  // A pair of ids that matches no row is not an error; deleting twice succeeds both times.
  LH_ASSIGN_OR_RETURN(Stmt stmt,
                      db_->Prepare(ctx, "DELETE FROM attachments WHERE id = ? AND project_id = ?"));
  stmt.BindText(attachment_id).BindText(project_id);
  LH_RETURN_IF_ERROR(stmt.Run());
  return Ok();
}

lh::Status BlobStore::DeleteProjectFolder(const Context&, const std::string&) { return Ok(); }

lh::Result<std::vector<Attachment>> BlobStore::ListByProject(const Context& ctx,
                                                             const std::string& project_id) {
  // The text form of created_at has a fixed width and is UTC, so sorting it as text is sorting by
  // time. Rows of the same second have no defined order among themselves.
  LH_ASSIGN_OR_RETURN(Stmt stmt, db_->Prepare(ctx, std::string("SELECT ") + kColumns +
                                                       " FROM attachments WHERE project_id = ?"
                                                       " ORDER BY created_at ASC"));
  stmt.BindText(project_id);
  std::vector<Attachment> out;
  for (;;) {
    // An error partway through returns the error and drops the rows gathered so far.
    LH_ASSIGN_OR_RETURN(bool row, stmt.Step());
    if (!row) break;
    out.push_back(ReadRow(stmt));
  }
  return out;
}

lh::Status BlobStore::AddReference(const Context& ctx, const std::string& attachment_id,
                                   const std::string& context_type, const std::string& context_id) {
  // OR IGNORE turns an insert that would break a uniqueness rule into a successful no-op.
  LH_ASSIGN_OR_RETURN(Stmt stmt, db_->Prepare(ctx,
                                              "INSERT OR IGNORE INTO attachment_refs "
                                              "(attachment_id, context_type, context_id) "
                                              "VALUES (?, ?, ?)"));
  stmt.BindText(attachment_id).BindText(context_type).BindText(context_id);
  LH_RETURN_IF_ERROR(stmt.Run());
  return Ok();
}

namespace {

// Shared by ReferenceCount and RemoveReference. An unknown attachment counts as 0, not as an
// error.
lh::Result<int64_t> CountRefs(storage::sqlite::Database& db, const Context& ctx,
                              const std::string& attachment_id) {
  LH_ASSIGN_OR_RETURN(
      Stmt stmt, db.Prepare(ctx, "SELECT COUNT(*) FROM attachment_refs WHERE attachment_id = ?"));
  stmt.BindText(attachment_id);
  LH_ASSIGN_OR_RETURN(bool row, stmt.Step());
  return row ? stmt.Int(0) : 0;
}

}  // namespace

lh::Result<int64_t> BlobStore::RemoveReference(const Context& ctx, const std::string& attachment_id,
                                               const std::string& context_type,
                                               const std::string& context_id) {
  int64_t remaining = 0;
  auto done = db_->Transaction(ctx, [&]() -> lh::Status {
    {
      LH_ASSIGN_OR_RETURN(Stmt del, db_->Prepare(ctx,
                                                 "DELETE FROM attachment_refs WHERE attachment_id"
                                                 " = ? AND context_type = ? AND context_id = ?"));
      del.BindText(attachment_id).BindText(context_type).BindText(context_id);
      LH_RETURN_IF_ERROR(del.Run());
    }
    // Runs after the delete in the same transaction, so it sees the result: with two references,
    // removing one gives 1 and stops here; removing the other gives 0 and goes on. A call that
    // matched no reference also goes on if the count is 0.
    LH_ASSIGN_OR_RETURN(remaining, CountRefs(*db_, ctx, attachment_id));
    if (remaining > 0) return Ok();
    // Nothing refers to it any more. An unknown attachment leaves the project empty and the
    // delete below matches nothing; failures here leave an unreferenced attachment, no harm.
    std::string project_id;
    // Delete needs the project id as well, which the caller did not pass. The statement's scope
    // ends with this if, before Delete runs.
    if (auto stmt = db_->Prepare(ctx, "SELECT project_id FROM attachments WHERE id = ?")) {
      stmt->BindText(attachment_id);
      if (auto row = stmt->Step(); row && *row) project_id = stmt->Text(0);
    }
    (void)Delete(ctx, attachment_id, project_id);
    return Ok();
  });
  if (!done) return Fail(done.error());
  return remaining;
}

lh::Result<int64_t> BlobStore::ReferenceCount(const Context& ctx,
                                              const std::string& attachment_id) {
  return CountRefs(*db_, ctx, attachment_id);
}

lh::Result<std::vector<AttachmentReference>> BlobStore::ListReferences(
    const Context& ctx, const std::string& attachment_id) {
  // No ORDER BY, so callers must not rely on the order of the references.
  LH_ASSIGN_OR_RETURN(Stmt stmt, db_->Prepare(ctx,
                                              "SELECT attachment_id, context_type, context_id "
                                              "FROM attachment_refs WHERE attachment_id = ?"));
  stmt.BindText(attachment_id);
  std::vector<AttachmentReference> out;
  for (;;) {
    LH_ASSIGN_OR_RETURN(bool row, stmt.Step());
    if (!row) break;
    out.push_back(
        {std::string(stmt.Text(0)), std::string(stmt.Text(1)), std::string(stmt.Text(2))});
  }
  return out;
}

}  // namespace lh::attachments
