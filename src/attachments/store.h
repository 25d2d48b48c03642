// The attachment store contract: files attached to a project's content, stored once per project
// (deduplicated by SHA-256) and kept alive by references from the contexts that embed them.
//
// Implementations: FileStore (files beside the JSON data, file_store.h) and BlobStore (rows of the
// SQLite database, blob_store.h). Both are thread-safe.
//
// Common to both:
// - Save returns the project's existing attachment when one holds the same bytes (its own file
//   name, MIME type and creation time); otherwise it stores the bytes under a new UUID. It adds
//   no reference.
// - AddReference records (attachment, context type, context id) once; a second identical call
//   changes nothing. RemoveReference removes the triple if present and returns how many
//   references remain; at 0 the attachment itself is deleted (also when the triple was not there
//   and the attachment had none).
// - Delete of an unknown attachment succeeds. Empty lists are empty vectors (the page gets null).
// - GetDataURL gives "data:<mimeType>;base64,<standard Base64 with padding>".
//
// Differs:
// - References of an unknown attachment: FileStore fails with "attachment %q not found in any
//   project"; BlobStore fails AddReference with the foreign-key error, and RemoveReference answers
//   0 without error.
// - ListReferences: FileStore in the order added; BlobStore in no defined order.
// - ListByProject: FileStore by attachment id; BlobStore oldest first.
// - createdAt: FileStore keeps full precision; BlobStore stores whole seconds (the record Save
//   returns for a new attachment still has full precision).
// - GetPath: FileStore returns the stored file itself; BlobStore writes a new private copy on
//   every call (see blob_store.h).
// - DeleteProjectFolder: FileStore removes the project's attachment folder; BlobStore does
//   nothing (the rows go with the project by cascade).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "domain/records.h"

namespace lh::attachments {

using domain::Attachment;
using domain::AttachmentReference;

// The part of the store that keeps references in step with content: what the node tree service
// needs to reconcile the embeds of a document.
class Reconciler {
 public:
  virtual ~Reconciler() = default;
  virtual lh::Status AddReference(const Context& ctx, const std::string& attachment_id,
                                  const std::string& context_type,
                                  const std::string& context_id) = 0;
  virtual lh::Result<int64_t> RemoveReference(const Context& ctx, const std::string& attachment_id,
                                              const std::string& context_type,
                                              const std::string& context_id) = 0;
  virtual lh::Result<std::vector<AttachmentReference>> ListReferences(
      const Context& ctx, const std::string& attachment_id) = 0;
};

class Store : public Reconciler {
 public:
  // Removes the attachment and all its references; unknown ids succeed.
  virtual lh::Status Delete(const Context& ctx, const std::string& attachment_id,
                            const std::string& project_id) = 0;
  // Removes what the store keeps for the project besides the project record.
  virtual lh::Status DeleteProjectFolder(const Context& ctx, const std::string& project_id) = 0;
  virtual lh::Result<std::string> GetDataURL(const Context& ctx, const std::string& attachment_id,
                                             const std::string& project_id) = 0;
  // A path other programs can open; its extension is the attachment's.
  virtual lh::Result<std::string> GetPath(const Context& ctx, const std::string& attachment_id,
                                          const std::string& project_id) = 0;
  virtual lh::Result<std::vector<Attachment>> ListByProject(const Context& ctx,
                                                            const std::string& project_id) = 0;
  virtual lh::Result<int64_t> ReferenceCount(const Context& ctx,
                                             const std::string& attachment_id) = 0;
  virtual lh::Result<Attachment> Save(const Context& ctx, const std::string& project_id,
                                      const std::string& filename, const std::string& mime_type,
                                      const std::string& data) = 0;
};

// The extension rule shared by both stores: from the name's last "." to the end, provided no "/"
// follows it, in lower case ("Report.PDF" -> ".pdf", "README" -> "", ".profile" -> ".profile").
std::string ExtFor(std::string_view filename);

// "data:%s;base64,%s".
std::string DataURL(std::string_view mime_type, std::string_view bytes);

// Uploads larger than this are refused before they are read whole into memory.
inline constexpr int64_t kMaxUploadBytes = int64_t{256} << 20;

// "attachment too large: %d bytes (limit %s)", the limit in MiB when whole ("256 MiB"), else in
// bytes.
Error TooLargeError(int64_t size, int64_t limit = kMaxUploadBytes);

// Reads a file chosen for upload: it must be a regular file of at most limit bytes ("not a
// regular file: %s", TooLargeError). A file that grows past the limit while it is read is
// refused too. OS errors come back in the form of common/fs.h.
lh::Result<std::string> ReadUploadFile(const std::string& path, int64_t limit = kMaxUploadBytes);

}  // namespace lh::attachments
