// The attachment store of the JSON back end: plain files under each project's folder.
//
//   {root}/{projectId}/attachments/{id}{ext}             the bytes (0600; folder 0700)
//   {root}/{projectId}/attachments/{id}{ext}.meta.json   the Attachment record, indented
//   {root}/{projectId}/attachments/refs.json             attachment id -> references, in the
//                                                        order added; keys sorted
//
// {ext} is ExtFor(filename). The metadata and refs.json are written to "<name>.tmp" and renamed,
// so a reader never sees half a file.
//
// Ids: a project id or attachment id that is not a single safe path component (empty, ".", "..",
// containing "/" or NUL) never becomes part of a path. Lookups of one attachment answer
// "attachment %q not found"; reference operations "attachment %q not found in any project";
// Save, ListByProject and DeleteProjectFolder refuse with "invalid project id %q"; Delete
// succeeds without effect. A metadata file belongs to an attachment only when its name is the id
// followed by ".meta.json" or by "." + extension + ".meta.json" (never a prefix match).
//
// Messages: "attachment %q not found" (the project's folder cannot be listed),
// "attachment %q not found in project %q", "attachment %q not found in any project",
// "attachments: read root: %w"; a damaged metadata file or refs.json gives its read or parse
// error where that attachment is looked up and is skipped by listings and duplicate checks.
//
// Delete removes the metadata first (failing if that fails, so the attachment stays whole and
// visible), then the content file (a failure there is only printed: the attachment is already
// gone for every reader), then the attachment's key in refs.json.
//
// Finding an attachment's project (the reference operations) would scan every folder under the
// root; the store keeps an index from attachment id to project, built when the store is created
// and kept in step by Save and Delete. A hit is confirmed against the folder; a miss or a stale
// entry falls back to the full scan, so files changed behind the store's back are still found.
//
// Threads: Save, Delete, AddReference and RemoveReference hold the store's one mutex for their
// whole run; the readers take none (the renames keep them from seeing partial files). The index
// has a mutex of its own, held only while it is read or changed.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "attachments/store.h"
#include "common/fs.h"
#include "common/time.h"

namespace lh::attachments {

class FileStore final : public Store {
 public:
  lh::Status AddReference(const Context& ctx, const std::string& attachment_id,
                          const std::string& context_type, const std::string& context_id) override;
  lh::Status Delete(const Context& ctx, const std::string& attachment_id,
                    const std::string& project_id) override;
  lh::Status DeleteProjectFolder(const Context& ctx, const std::string& project_id) override;
  lh::Result<std::string> GetDataURL(const Context& ctx, const std::string& attachment_id,
                                     const std::string& project_id) override;
  // The stored file itself; its existence is not checked.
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

  const std::string& root() const { return root_; }

 private:
  friend lh::Result<std::shared_ptr<FileStore>> NewFileStore(const std::string&, Fs&, const Clock&);
  FileStore(std::string root, Fs& fs, const Clock& clock)
      : root_(std::move(root)), fs_(fs), clock_(clock) {}

  struct Found {
    Attachment record;
    std::string dir;           // the project's attachment folder
    std::string content_path;  // dir/{id}{ext}
    std::string meta_path;     // the metadata file as found
  };
  using Refs = std::map<std::string, std::vector<AttachmentReference>>;

  std::string FolderOf(const std::string& project_id) const;
  lh::Result<Found> FindMetaForID(const std::string& attachment_id, const std::string& project_id);
  lh::Result<std::string> FindProjectForAttachment(const std::string& attachment_id);
  lh::Result<Refs> LoadRefs(const std::string& dir);
  lh::Status SaveRefs(const std::string& dir, const Refs& refs);
  // Delete's work; the caller holds mu_.
  lh::Status DeleteLocked(const std::string& attachment_id, const std::string& project_id);
  // Fills the index from the metadata file names under the root.
  void BuildIndex();
  std::string IndexedProject(const std::string& attachment_id);
  void Remember(const std::string& attachment_id, const std::string& project_id);
  void Forget(const std::string& attachment_id);

  std::string root_;
  Fs& fs_;
  const Clock& clock_;
  std::mutex mu_;
  std::mutex index_mu_;
  std::unordered_map<std::string, std::string> project_of_;  // attachment id -> project id
};

// Creates root and missing parents (0700) and returns the store on it. Failure:
// "attachments: create root %q: %w". fs and clock must outlive the store.
lh::Result<std::shared_ptr<FileStore>> NewFileStore(const std::string& root, Fs& fs = RealFs(),
                                                    const Clock& clock = SystemClock());

}  // namespace lh::attachments
