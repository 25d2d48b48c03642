// The rule for the shell's one way of opening a local file: a file:// address the page navigates
// to (an attachment's stored file or private copy) is opened in the desktop's default application
// only when it names a regular file inside one of a few allowed folders.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace lh::app {

// The path of a file:// address: scheme "file" (any case), host empty or "localhost", an
// absolute path with %XX escapes decoded once. Refused (kInvalid): another scheme or host, a
// query or fragment, a malformed escape, an encoded NUL, a relative path.
Result<std::string> FileURIPath(std::string_view uri);

// The canonical path (symbolic links resolved) of the regular file that `uri` names, when it lies
// inside one of `roots` (each canonicalised too; roots that are empty or do not exist are
// skipped). kInvalid otherwise, with a message naming the address.
Result<std::string> OpenableFile(std::string_view uri, const std::vector<std::string>& roots);

}  // namespace lh::app
