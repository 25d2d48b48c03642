// AttachmentAPI: the page's way to the attachment store. Every method first checks that a store
// exists (it is absent when the file store could not be created at start-up) and otherwise fails
// with "attachment store unavailable"; the rest forwards to the store (attachments/store.h).
//
// Uploads (Upload's Base64 bytes, PickAndUpload's chosen file) are refused above 256 MiB with
// "attachment too large: %d bytes (limit 256 MiB)" before they are decoded or read whole, and
// PickAndUpload takes only a regular file ("not a regular file: %s"), so a device or an endless
// pipe cannot exhaust memory.
//
// Thread-safe: the object holds no state of its own beyond what it was built with.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/shell_context.h"
#include "attachments/store.h"
#include "common/context.h"
#include "common/error.h"
#include "domain/records.h"

namespace lh::api {

inline constexpr char kPickAttachmentTitle[] = "Choose file to attach";

class AttachmentAPI {
 public:
  // max_upload: the size limit of uploads (tests lower it).
  AttachmentAPI(ShellContextAccessor shell, std::shared_ptr<attachments::Store> store,
                int64_t max_upload = attachments::kMaxUploadBytes)
      : shell_(std::move(shell)), store_(std::move(store)), max_upload_(max_upload) {}

  // data is standard Base64 text.
  Result<domain::Attachment> Upload(const Context& ctx, const std::string& project_id,
                                    const std::string& filename, const std::string& mime_type,
                                    const std::string& data);
  // Opens the open-file dialog titled "Choose file to attach" (no folder, name or filters) and
  // saves the chosen file under its base name with the MIME type of its extension (exact, then
  // ignoring case; "application/octet-stream" when unknown). Cancel: none, no error. No
  // reference is added. Without a window: kUnavailable "no window to show the file dialog".
  Result<std::optional<domain::Attachment>> PickAndUpload(const Context& ctx,
                                                          const std::string& project_id);
  Result<std::string> GetDataURL(const Context& ctx, const std::string& attachment_id,
                                 const std::string& project_id);
  Result<std::string> GetPath(const Context& ctx, const std::string& attachment_id,
                              const std::string& project_id);
  lh::Status Delete(const Context& ctx, const std::string& attachment_id,
                    const std::string& project_id);
  Result<std::vector<domain::Attachment>> ListByProject(const Context& ctx,
                                                        const std::string& project_id);
  lh::Status AddReference(const Context& ctx, const std::string& attachment_id,
                          const std::string& context_type, const std::string& context_id);
  Result<int64_t> RemoveReference(const Context& ctx, const std::string& attachment_id,
                                  const std::string& context_type, const std::string& context_id);
  Result<int64_t> ReferenceCount(const Context& ctx, const std::string& attachment_id);
  Result<std::vector<domain::AttachmentReference>> ListReferences(const Context& ctx,
                                                                  const std::string& attachment_id);

 private:
  Result<attachments::Store*> Store() const;

  ShellContextAccessor shell_;
  std::shared_ptr<attachments::Store> store_;
  int64_t max_upload_;
};

}  // namespace lh::api
