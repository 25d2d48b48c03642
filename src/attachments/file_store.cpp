/*
 * Keeps each attachment as a content file plus a metadata file in its project's folder, with one
 * refs.json per folder for the references. The metadata file is what makes an attachment exist:
 * lookups, listings and the duplicate check all start from it, so Save writes it last and
 * DeleteLocked removes it first. Calls that name only an attachment go through
 * FindProjectForAttachment, which tries the in-memory index and then scans the root. Changes to
 * refs.json load the whole map, edit it and write it back, which is why they run under mu_.
 */
#include "attachments/file_store.h"

#include <algorithm>
#include <utility>

#include "common/crypto.h"
#include "common/json.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/uuid.h"

namespace lh::attachments {

namespace {

constexpr std::string_view kMetaSuffix = ".meta.json";
constexpr char kRefsFile[] = "refs.json";
constexpr mode_t kFileMode = 0600;
constexpr mode_t kDirMode = 0700;

// This and the next two errors differ in text but share kNotFound, the code DeleteLocked tests to
// tell an absent attachment from a damaged one.
Error NotFoundIn(const std::string& id) {
  return Error(ErrorCode::kNotFound, "attachment " + Quote(id) + " not found");
}
Error NotFoundInProject(const std::string& id, const std::string& project_id) {
  return Error(ErrorCode::kNotFound,
               "attachment " + Quote(id) + " not found in project " + Quote(project_id));
}
Error NotFoundAnywhere(const std::string& id) {
  return Error(ErrorCode::kNotFound, "attachment " + Quote(id) + " not found in any project");
}
Error InvalidProject(const std::string& project_id) {
  return Error(ErrorCode::kInvalid, "invalid project id " + Quote(project_id));
}

// refs.json, and a leftover "x.meta.json.tmp" from an interrupted write, do not end in the suffix
// and so are passed over.
bool IsMetaName(std::string_view name) { return name.ends_with(kMetaSuffix); }

// The metadata file of exactly this id: "{id}.meta.json" or "{id}.{ext}.meta.json".
bool IsMetaOf(std::string_view name, std::string_view id) {
  // For id "ab", "ab.meta.json" leaves ".meta.json" and "ab.png.meta.json" leaves
  // ".png.meta.json"; both match. "abc.meta.json" leaves "c.meta.json", which is longer than the
  // suffix but does not start with a dot, so it belongs to another id.
  if (!name.starts_with(id) || !IsMetaName(name)) return false;
  const std::string_view rest = name.substr(id.size());
  return rest == kMetaSuffix || (rest.size() > kMetaSuffix.size() && rest.front() == '.');
}

}  // namespace

lh::Result<std::shared_ptr<FileStore>> NewFileStore(const std::string& root, Fs& fs,
                                                    const Clock& clock) {
  // The root has to exist before BuildIndex lists it, and the index is filled before any caller
  // can hold the store.
  if (auto made = fs.MkdirAll(root, kDirMode); !made) {
    return Fail(made.error().Wrap("attachments: create root " + Quote(root)));
  }
  std::shared_ptr<FileStore> store(new FileStore(root, fs, clock));
  store->BuildIndex();
  return store;
}

// The index is only a shortcut, so a folder that cannot be listed is skipped without an error; its
// attachments are looked for by scanning later.
void FileStore::BuildIndex() {
  auto projects = fs_.ListDir(root_);
  if (!projects) return;  // lookups fall back to scanning
  std::lock_guard<std::mutex> lock(index_mu_);
  for (const DirEntry& project : *projects) {
    // FindMetaForID refuses such names, so an entry for one could never be confirmed.
    if (!project.is_dir || !fs::IsSafeComponent(project.name)) continue;
    auto entries = fs_.ListDir(FolderOf(project.name));
    if (!entries) continue;
    for (const DirEntry& entry : *entries) {
      if (entry.is_dir || !IsMetaName(entry.name)) continue;
      // "{id}.meta.json" or "{id}.{ext}.meta.json"; ids hold no dot.
      const std::string id = entry.name.substr(0, entry.name.find('.'));
      // A name that starts with a dot, such as ".meta.json" itself, gives an empty id and is left
      // out.
      if (!id.empty()) project_of_.emplace(id, project.name);  // the first folder wins, as a scan
    }
  }
}

// Returns a copy, so the caller holds no reference into the map once the lock is gone. An empty
// string means the id is not in the index.
std::string FileStore::IndexedProject(const std::string& attachment_id) {
  std::lock_guard<std::mutex> lock(index_mu_);
  auto it = project_of_.find(attachment_id);
  return it == project_of_.end() ? std::string() : it->second;
}

// Assignment replaces an older entry, unlike the emplace in BuildIndex, so a stale project is
// corrected here.
void FileStore::Remember(const std::string& attachment_id, const std::string& project_id) {
  std::lock_guard<std::mutex> lock(index_mu_);
  project_of_[attachment_id] = project_id;
}

void FileStore::Forget(const std::string& attachment_id) {
  std::lock_guard<std::mutex> lock(index_mu_);
  project_of_.erase(attachment_id);
}

// Only joins the parts. Callers must have passed project_id through IsSafeComponent first.
std::string FileStore::FolderOf(const std::string& project_id) const {
  return fs::Join({root_, project_id, "attachments"});
}

// The folder is listed because the id alone does not tell the extension in the metadata name.
// Absence gives kNotFound; a matching file that cannot be read or parsed gives its own error.
lh::Result<FileStore::Found> FileStore::FindMetaForID(const std::string& attachment_id,
                                                      const std::string& project_id) {
  if (!fs::IsSafeComponent(attachment_id) || !fs::IsSafeComponent(project_id)) {
    return Fail(NotFoundIn(attachment_id));
  }
  const std::string dir = FolderOf(project_id);
  auto entries = fs_.ListDir(dir);
  if (!entries) return Fail(NotFoundIn(attachment_id));
  for (const DirEntry& entry : *entries) {
    if (entry.is_dir || !IsMetaOf(entry.name, attachment_id)) continue;
    const std::string meta_path = fs::Join({dir, entry.name});
    LH_ASSIGN_OR_RETURN(std::string text, fs_.ReadFile(meta_path));
    LH_ASSIGN_OR_RETURN(Attachment record, domain::ParseRecord<Attachment>(text));
    Found found;
    // The content name is derived from the recorded filename with the same ExtFor that Save used:
    // id "1f" with "report.pdf" gives "1f.pdf". A change to ExtFor's results would cut existing
    // records off from their content.
    found.content_path = fs::Join({dir, attachment_id + ExtFor(record.filename)});
    found.record = std::move(record);
    found.dir = dir;
    found.meta_path = meta_path;
    return found;
  }
  return Fail(NotFoundInProject(attachment_id, project_id));
}

lh::Result<std::string> FileStore::FindProjectForAttachment(const std::string& attachment_id) {
  if (!fs::IsSafeComponent(attachment_id)) return Fail(NotFoundAnywhere(attachment_id));
  // The index may be out of date, so the folder has the last word; if the lookup there fails for
  // whatever reason, the full scan follows.
  if (std::string known = IndexedProject(attachment_id); !known.empty()) {
    if (FindMetaForID(attachment_id, known)) return known;
  }
  auto entries = fs_.ListDir(root_);
  if (!entries) return Fail(entries.error().Wrap("attachments: read root"));
  for (const DirEntry& entry : *entries) {
    if (!entry.is_dir) continue;
    // A failure of any kind in one folder just moves the scan on to the next. A hit is remembered,
    // so the next call for this id avoids the scan.
    if (FindMetaForID(attachment_id, entry.name)) {
      Remember(attachment_id, entry.name);
      return entry.name;
    }
  }
  // The scan found nothing, so an entry still in the index is stale.
  Forget(attachment_id);
  return Fail(NotFoundAnywhere(attachment_id));
}

lh::Result<FileStore::Refs> FileStore::LoadRefs(const std::string& dir) {
  const std::string path = fs::Join({dir, kRefsFile});
  auto text = fs_.ReadFile(path);
  if (!text) {
    // A missing file means no references yet. Other read errors must be passed on: taken as an
    // empty map, they would let the next SaveRefs overwrite every reference in the folder.
    if (IsNotExist(text.error())) return Refs{};
    return Fail(text.error());
  }
  LH_ASSIGN_OR_RETURN(Json parsed, json::parse(*text));
  if (!parsed.is_object()) {
    return Fail(ErrorCode::kParse, "parse " + path + ": expected an object");
  }
  Refs refs;
  for (const auto& [id, list] : parsed.items()) {
    if (!list.is_array()) {
      // The key is not quoted: error texts never carry a file's content.
      return Fail(ErrorCode::kParse, "parse " + path + ": a reference entry is not a list");
    }
    auto& out = refs[id];
    for (const Json& item : list) {
      AttachmentReference ref;
      if (auto st = domain::FromJson(item, &ref); !st) return Fail(st.error());
      out.push_back(std::move(ref));
    }
  }
  return refs;
}

// Replaces the whole file with the given map. The caller must hold mu_ from LoadRefs until here,
// or a change made in between would be lost.
lh::Status FileStore::SaveRefs(const std::string& dir, const Refs& refs) {
  OrderedJson out = OrderedJson::object();  // std::map iteration: keys ascending
  for (const auto& [id, list] : refs) out[id] = domain::ToJsonList(list);
  return fs_.WriteFileAtomic(fs::Join({dir, kRefsFile}), json::write(out), kFileMode);
}

lh::Result<Attachment> FileStore::Save(const Context&, const std::string& project_id,
                                       const std::string& filename, const std::string& mime_type,
                                       const std::string& data) {
  if (!fs::IsSafeComponent(project_id)) return Fail(InvalidProject(project_id));
  // The digest is computed before mu_ is taken, so hashing large data does not block other
  // writers.
  const std::string digest = Sha256Hex(data);
  // Covers the duplicate check and both writes; without it, two saves of the same bytes could each
  // find no duplicate and store the data twice.
  std::lock_guard<std::mutex> lock(mu_);
  const std::string dir = FolderOf(project_id);

  // Any listing failure counts as "no duplicate": the save then goes on and reports its own
  // failure if the folder is really unusable.
  if (auto entries = fs_.ListDir(dir)) {
    for (const DirEntry& entry : *entries) {
      if (entry.is_dir || !IsMetaName(entry.name)) continue;
      auto text = fs_.ReadFile(fs::Join({dir, entry.name}));
      if (!text) continue;
      auto record = domain::ParseRecord<Attachment>(*text);
      // The earlier record is returned as it is, so the filename and MIME type of this call are
      // dropped when the bytes are already stored.
      if (record && record->sha256 == digest) return *record;
    }
  }

  Attachment record;
  record.id = NewUUID();
  const std::string base = fs::Join({dir, record.id + ExtFor(filename)});
  // A project's first attachment finds no folder yet, so it is created here, after the duplicate
  // check and before the first write.
  LH_RETURN_IF_ERROR(fs_.MkdirAll(dir, kDirMode));
  // Content goes first: if the process stops between the two writes, a content file without
  // metadata remains, which no lookup reports, rather than a record without bytes.
  if (auto written = fs_.WriteFile(base, data, kFileMode); !written) {
    (void)fs_.Remove(base);  // a partial file must not stay behind
    return Fail(written.error());
  }
  record.project_id = project_id;
  record.filename = filename;
  record.mime_type = mime_type;
  record.size = static_cast<int64_t>(data.size());
  record.sha256 = digest;
  record.created_at = clock_.Now().UTC();
  // The suffix is added to the full content name, so "1f.png" gets "1f.png.meta.json". If this
  // write fails, the content is removed as well, since nothing would lead to it.
  if (auto meta = fs_.WriteFileAtomic(base + std::string(kMetaSuffix), domain::WriteRecord(record),
                                      kFileMode);
      !meta) {
    (void)fs_.Remove(base);
    return Fail(meta.error());
  }
  // The index learns the id only once both files are in place.
  Remember(record.id, project_id);
  return record;
}

lh::Status FileStore::DeleteLocked(const std::string& attachment_id,
                                   const std::string& project_id) {
  auto found = FindMetaForID(attachment_id, project_id);
  if (!found) {
    // Makes a repeated delete succeed. A damaged metadata file is a different error and does reach
    // the caller.
    if (found.error().code() == ErrorCode::kNotFound) return Ok();
    return Fail(found.error());
  }
  // Another process may have removed the file since the lookup; the goal is met either way.
  if (auto removed = fs_.Remove(found->meta_path); !removed && !IsNotExist(removed.error())) {
    return Fail(removed.error());
  }
  Forget(attachment_id);
  if (auto removed = fs_.Remove(found->content_path); !removed && !IsNotExist(removed.error())) {
    Print("attachments: Delete " + attachment_id + ": " + removed.error().message());
  }
  auto refs = LoadRefs(found->dir);
  // refs.json is rewritten only if the attachment had an entry. If the file cannot be loaded, it
  // is left untouched and the delete still succeeds.
  if (refs && refs->erase(attachment_id) > 0) {
    if (auto saved = SaveRefs(found->dir, *refs); !saved) {
      Print("attachments: Delete " + attachment_id + ": " + saved.error().message());
    }
  }
  return Ok();
}

lh::Status FileStore::Delete(const Context&, const std::string& attachment_id,
                             const std::string& project_id) {
  // The lock is taken here and not in DeleteLocked because RemoveReference calls that one with mu_
  // already held, and locking a std::mutex twice in one thread is not allowed.
  std::lock_guard<std::mutex> lock(mu_);
  return DeleteLocked(attachment_id, project_id);
}

lh::Status FileStore::AddReference(const Context&, const std::string& attachment_id,
                                   const std::string& context_type, const std::string& context_id) {
  // Taken before the lookup, so a Delete through this store cannot remove the attachment between
  // finding it and saving its reference.
  std::lock_guard<std::mutex> lock(mu_);
  LH_ASSIGN_OR_RETURN(const std::string project_id, FindProjectForAttachment(attachment_id));
  const std::string dir = FolderOf(project_id);
  LH_ASSIGN_OR_RETURN(Refs refs, LoadRefs(dir));
  auto& list = refs[attachment_id];
  for (const auto& ref : list) {
    // Adding the same context twice keeps one entry, succeeds and leaves refs.json unwritten.
    if (ref.context_type == context_type && ref.context_id == context_id) return Ok();
  }
  list.push_back({attachment_id, context_type, context_id});
  return SaveRefs(dir, refs);
}

lh::Result<int64_t> FileStore::RemoveReference(const Context&, const std::string& attachment_id,
                                               const std::string& context_type,
                                               const std::string& context_id) {
  std::lock_guard<std::mutex> lock(mu_);
  LH_ASSIGN_OR_RETURN(const std::string project_id, FindProjectForAttachment(attachment_id));
  const std::string dir = FolderOf(project_id);
  LH_ASSIGN_OR_RETURN(Refs refs, LoadRefs(dir));
  // Collects the references that stay, in their old order: from ("chat", "1") and ("chat", "2"),
  // removing ("chat", "1") keeps one, and 1 is returned. If nothing matches, all stay.
  std::vector<AttachmentReference> kept;
  if (auto it = refs.find(attachment_id); it != refs.end()) {
    for (auto& ref : it->second) {
      if (ref.context_type != context_type || ref.context_id != context_id) {
        kept.push_back(std::move(ref));
      }
    }
  }
  // Must be read before kept is moved into the map below, after which its size is no longer
  // meaningful.
  const auto remaining = static_cast<int64_t>(kept.size());
  // An attachment without references has no key at all, rather than an empty list.
  if (kept.empty()) {
    refs.erase(attachment_id);
  } else {
    refs[attachment_id] = std::move(kept);
  }
  // Saved before the attachment is deleted: if this fails, the call fails and the attachment is
  // still there.
  LH_RETURN_IF_ERROR(SaveRefs(dir, refs));
  if (remaining == 0) {
    // The reference is already gone from disk, so a failed delete is only printed and the caller
    // still gets 0.
    if (auto deleted = DeleteLocked(attachment_id, project_id); !deleted) {
      Print("attachments: RemoveReference " + attachment_id + ": " + deleted.error().message());
    }
  }
  return remaining;
}

lh::Result<int64_t> FileStore::ReferenceCount(const Context& ctx,
                                              const std::string& attachment_id) {
  // An id that no project holds is an error here, not a count of 0, because ListReferences must
  // find the project first.
  LH_ASSIGN_OR_RETURN(auto refs, ListReferences(ctx, attachment_id));
  return static_cast<int64_t>(refs.size());
}

lh::Result<std::vector<AttachmentReference>> FileStore::ListReferences(
    const Context&, const std::string& attachment_id) {
  LH_ASSIGN_OR_RETURN(const std::string project_id, FindProjectForAttachment(attachment_id));
  LH_ASSIGN_OR_RETURN(Refs refs, LoadRefs(FolderOf(project_id)));
  auto it = refs.find(attachment_id);
  // The attachment exists but has no key in refs.json, which means no references.
  if (it == refs.end()) return std::vector<AttachmentReference>{};
  return std::move(it->second);
}

lh::Result<std::vector<Attachment>> FileStore::ListByProject(const Context&,
                                                             const std::string& project_id) {
  if (!fs::IsSafeComponent(project_id)) return Fail(InvalidProject(project_id));
  const std::string dir = FolderOf(project_id);
  std::vector<Attachment> out;
  auto entries = fs_.ListDir(dir);
  if (!entries) {
    // A project that never had an attachment has no folder, which is an empty list; other listing
    // failures are errors.
    if (IsNotExist(entries.error())) return out;
    return Fail(entries.error());
  }
  // Results come in the order ListDir gives, not sorted by created_at.
  for (const DirEntry& entry : *entries) {
    if (entry.is_dir || !IsMetaName(entry.name)) continue;
    auto text = fs_.ReadFile(fs::Join({dir, entry.name}));
    if (!text) continue;
    if (auto record = domain::ParseRecord<Attachment>(*text)) out.push_back(std::move(*record));
  }
  return out;
}

lh::Result<std::string> FileStore::GetDataURL(const Context&, const std::string& attachment_id,
                                              const std::string& project_id) {
  LH_ASSIGN_OR_RETURN(Found found, FindMetaForID(attachment_id, project_id));
  // The metadata can exist while the content file is missing; that shows up here as the read
  // error.
  LH_ASSIGN_OR_RETURN(std::string bytes, fs_.ReadFile(found.content_path));
  return DataURL(found.record.mime_type, bytes);
}

lh::Result<std::string> FileStore::GetPath(const Context&, const std::string& attachment_id,
                                           const std::string& project_id) {
  // Callers should treat the file as read-only, because the size and sha256 in its record describe
  // these bytes.
  LH_ASSIGN_OR_RETURN(Found found, FindMetaForID(attachment_id, project_id));
  return found.content_path;
}

lh::Status FileStore::DeleteProjectFolder(const Context&, const std::string& project_id) {
  // Has to come before the path is built: a name like ".." would otherwise point RemoveAll at a
  // folder outside the root.
  if (!fs::IsSafeComponent(project_id)) return Fail(InvalidProject(project_id));
  const std::string dir = FolderOf(project_id);
  if (!fs_.Exists(dir)) return Ok();
  // The index keeps its entries for the removed attachments; FindProjectForAttachment drops each
  // one when its check and scan find nothing.
  return fs_.RemoveAll(dir);
}

}  // namespace lh::attachments
