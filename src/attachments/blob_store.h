// The attachment store of the SQLite back end: rows of `attachments` (the bytes in `data`) and
// `attachment_refs`, on the back end's one connection.
//
// - created_at is written as UTC text with whole seconds ("2025-03-01T08:15:00Z") and read with
//   the RFC 3339 parser; text that does not parse reads as the zero time.
// - Save's duplicate lookup and insert run in one transaction, so two saves of the same bytes
//   into one project give one row. A project id no project has fails with the foreign-key error.
// - RemoveReference's delete, count and attachment delete run in one transaction: a concurrent
//   AddReference cannot slip in between the count and the delete.
// - "attachment %q not found" when GetDataURL or GetPath finds no row; database errors pass
//   through unchanged.
// - GetPath copies the bytes into a new file on every call: "lh-att-<random><ext>" (0600) inside
//   a private folder (0700) under $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp. The extension is
//   ExtFor(filename), else the first one the MIME table lists for the type. The folder of a
//   previous run (same base, same user) is removed when the store is created, so copies live
//   until the next start.
//
// Threads: no lock of its own; the database serialises statements and transactions.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "attachments/store.h"
#include "common/time.h"
#include "storage/sqlite/sqlite.h"

namespace lh::attachments {

class BlobStore final : public Store {
 public:
  lh::Status AddReference(const Context& ctx, const std::string& attachment_id,
                          const std::string& context_type, const std::string& context_id) override;
  lh::Status Delete(const Context& ctx, const std::string& attachment_id,
                    const std::string& project_id) override;
  // Nothing to do: the rows go with the project by cascade.
  lh::Status DeleteProjectFolder(const Context& ctx, const std::string& project_id) override;
  lh::Result<std::string> GetDataURL(const Context& ctx, const std::string& attachment_id,
                                     const std::string& project_id) override;
  lh::Result<std::string> GetPath(const Context& ctx, const std::string& attachment_id,
                                  const std::string& project_id) override;
  lh::Result<std::vector<Attachment>> ListByProject(const Context& ctx,
                                                    const std::string& project_id) override;
  lh::Result<std::vector<AttachmentReference>> ListReferences(
      const Context& ctx, const std::string& attachment_id) override;
  lh::Result<int64_t> ReferenceCount(const Context& ctx, const std::string& attachment_id) override;
  lh::Result<int64_t> RemoveReference(const Context& ctx, const std::string& attachment_id,
                                      const std::string& context_type,
                                      const std::string& context_id) override;
  lh::Result<Attachment> Save(const Context& ctx, const std::string& project_id,
                              const std::string& filename, const std::string& mime_type,
                              const std::string& data) override;

  // The private folder that holds GetPath's copies ("" until the first copy).
  std::string copies_dir() const;

 private:
  friend std::shared_ptr<BlobStore> NewBlobStore(std::shared_ptr<storage::sqlite::Database>,
                                                 const Clock&, std::string);
  BlobStore(std::shared_ptr<storage::sqlite::Database> db, const Clock& clock,
            std::string temp_base)
      : db_(std::move(db)), clock_(clock), temp_base_(std::move(temp_base)) {}

  // Creates the private folder on first use.
  lh::Result<std::string> CopiesDir();

  std::shared_ptr<storage::sqlite::Database> db_;
  const Clock& clock_;
  std::string temp_base_;
  mutable std::mutex dir_mu_;
  std::string copies_dir_;
};

// The store on the open database. temp_base is the folder under which GetPath's private folder
// is made ("" for the default above); leftovers of an earlier run there are removed now.
std::shared_ptr<BlobStore> NewBlobStore(std::shared_ptr<storage::sqlite::Database> db,
                                        const Clock& clock = SystemClock(),
                                        std::string temp_base = "");

}  // namespace lh::attachments
