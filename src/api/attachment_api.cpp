/*
 * Stands between the page's calls and the attachment store, which does the saving, lookup and
 * reference keeping. Each public method first obtains the store through Store(), so without one it
 * fails before doing anything else. Upload decodes text sent by the page, while PickAndUpload gets
 * a path from the shell's dialog and reads that file; both apply max_upload_ before handing the
 * bytes to Save. The remaining methods pass their arguments and the store's answer through
 * unchanged.
 */
#include "api/attachment_api.h"

#include "common/crypto.h"
#include "common/fs.h"
#include "common/mime.h"

namespace lh::api {

namespace {

// The MIME type of the path's last "."-segment, letter case as given; MimeTypeByExtension
// tries it exactly and then ignoring case.
std::string MimeTypeOfUpload(const std::string& path) {
  // Only the base name is searched, so a dot in a folder name is not taken for an extension.
  const std::string base = fs::Base(path);
  const size_t dot = base.rfind('.');
  if (dot == std::string::npos) return "application/octet-stream";
  // The dot stays in the text looked up: "report.tar.gz" gives ".gz", and a name such as
  // ".profile" is looked up whole.
  std::string type = MimeTypeByExtension(base.substr(dot));
  return type.empty() ? "application/octet-stream" : type;
}

}  // namespace

// The pointer is borrowed: store_ keeps the store alive for as long as this object exists, so
// callers must not delete it or keep it longer.
Result<attachments::Store*> AttachmentAPI::Store() const {
  if (store_ == nullptr) return Fail(ErrorCode::kUnavailable, "attachment store unavailable");
  return store_.get();
}

Result<domain::Attachment> AttachmentAPI::Upload(const Context& ctx, const std::string& project_id,
                                                 const std::string& filename,
                                                 const std::string& mime_type,
                                                 const std::string& data) {
  LH_ASSIGN_OR_RETURN(attachments::Store * store, Store());
  // Judge the size from the text before decoding it: 4 characters carry 3 bytes, less up to two
  // of padding, so only text that is surely too long is refused here.
  const int64_t approx = static_cast<int64_t>(data.size() / 4) * 3;
  // With a limit of 10 bytes, 16 characters give 12, which passes because padding may bring the
  // real size down to 10; 20 characters give 15 and are refused without decoding.
  if (approx > max_upload_ + 2) return Fail(attachments::TooLargeError(approx, max_upload_));
  LH_ASSIGN_OR_RETURN(std::string bytes, Base64Decode(data));
  // The exact check is still needed: in the same example, 16 characters without padding decode to
  // 12 bytes, pass the estimate and are refused here.
  if (static_cast<int64_t>(bytes.size()) > max_upload_) {
    return Fail(attachments::TooLargeError(static_cast<int64_t>(bytes.size()), max_upload_));
  }
  return store->Save(ctx, project_id, filename, mime_type, bytes);
}

Result<std::optional<domain::Attachment>> AttachmentAPI::PickAndUpload(
    const Context& ctx, const std::string& project_id) {
  LH_ASSIGN_OR_RETURN(attachments::Store * store, Store());
  // The window is looked up on each call, after the store check, so no dialog opens when there is
  // nowhere to save the file. The shared pointer holds the shell context while the dialog runs.
  std::shared_ptr<ShellContext> shell = shell_ ? shell_() : nullptr;
  if (shell == nullptr) {
    return Fail(ErrorCode::kUnavailable, "no window to show the file dialog");
  }
  DialogOptions options;
  options.title = kPickAttachmentTitle;
  LH_ASSIGN_OR_RETURN(const std::string path, shell->OpenFileDialog(options));
  // An empty path is a cancelled dialog and counts as success; a failed dialog has already
  // returned its error above.
  if (path.empty()) return std::optional<domain::Attachment>();
  LH_ASSIGN_OR_RETURN(std::string bytes, attachments::ReadUploadFile(path, max_upload_));
  LH_ASSIGN_OR_RETURN(domain::Attachment saved,
                      store->Save(ctx, project_id, fs::Base(path), MimeTypeOfUpload(path), bytes));
  return std::optional<domain::Attachment>(std::move(saved));
}

Result<std::string> AttachmentAPI::GetDataURL(const Context& ctx, const std::string& attachment_id,
                                              const std::string& project_id) {
  LH_ASSIGN_OR_RETURN(attachments::Store * store, Store());
  return store->GetDataURL(ctx, attachment_id, project_id);
}

// The attachment id comes before the project id, unlike Upload, where the project comes first.
// Both are strings, so the compiler does not catch a swap.
Result<std::string> AttachmentAPI::GetPath(const Context& ctx, const std::string& attachment_id,
                                           const std::string& project_id) {
  LH_ASSIGN_OR_RETURN(attachments::Store * store, Store());
  return store->GetPath(ctx, attachment_id, project_id);
}

lh::Status AttachmentAPI::Delete(const Context& ctx, const std::string& attachment_id,
                                 const std::string& project_id) {
  LH_ASSIGN_OR_RETURN(attachments::Store * store, Store());
  return store->Delete(ctx, attachment_id, project_id);
}

Result<std::vector<domain::Attachment>> AttachmentAPI::ListByProject(
    const Context& ctx, const std::string& project_id) {
  LH_ASSIGN_OR_RETURN(attachments::Store * store, Store());
  return store->ListByProject(ctx, project_id);
}

lh::Status AttachmentAPI::AddReference(const Context& ctx, const std::string& attachment_id,
                                       const std::string& context_type,
                                       const std::string& context_id) {
  LH_ASSIGN_OR_RETURN(attachments::Store * store, Store());
  return store->AddReference(ctx, attachment_id, context_type, context_id);
}

Result<int64_t> AttachmentAPI::RemoveReference(const Context& ctx, const std::string& attachment_id,
                                               const std::string& context_type,
                                               const std::string& context_id) {
  LH_ASSIGN_OR_RETURN(attachments::Store * store, Store());
  return store->RemoveReference(ctx, attachment_id, context_type, context_id);
}

Result<int64_t> AttachmentAPI::ReferenceCount(const Context& ctx,
                                              const std::string& attachment_id) {
  LH_ASSIGN_OR_RETURN(attachments::Store * store, Store());
  return store->ReferenceCount(ctx, attachment_id);
}

Result<std::vector<domain::AttachmentReference>> AttachmentAPI::ListReferences(
    const Context& ctx, const std::string& attachment_id) {
  LH_ASSIGN_OR_RETURN(attachments::Store * store, Store());
  return store->ListReferences(ctx, attachment_id);
}

}  // namespace lh::api
