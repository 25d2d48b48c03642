// Files compiled into the program at build time: the built front end ("frontend/dist/..."), the
// schema files ("migrations/NNN_name.up.sql") and the window icon ("icon/larkhaven.png").
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace lh::embedded {

// The Content-Security-Policy under which the embedded page is served, by the window and by
// browser mode alike: no remote scripts, connections or frames; images from the app, data: and
// blob:.
inline constexpr char kPageContentSecurityPolicy[] =
    "default-src 'self'; script-src 'self'; connect-src 'self'; img-src 'self' data: blob:; "
    "style-src 'self' 'unsafe-inline'; object-src 'none'; frame-src 'none'";

// Relative path -> bytes. The table and the bytes live for the whole process.
const std::map<std::string, std::string_view>& files();

}  // namespace lh::embedded
