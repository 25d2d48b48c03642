// MIME types by file extension and back: a built-in table of common types, completed by the
// system's /etc/mime.types when present (the built-in table wins where both name an extension).
// Loaded once on first use; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lh {

// The type for an extension given with its dot (".png"), ignoring letter case; "" when unknown.
// Text types carry "; charset=utf-8" ("text/plain; charset=utf-8").
std::string MimeTypeByExtension(std::string_view ext);

// The type of a file by the extension of its last path element; "application/octet-stream" when
// the name has no extension or an unknown one.
std::string MimeTypeForPath(std::string_view path);

// The extensions (with dot, lower case, sorted) whose type is this one; parameters such as
// "; charset=utf-8" and letter case of the type are ignored. Empty when none.
std::vector<std::string> ExtensionsByMimeType(std::string_view mime);

}  // namespace lh
