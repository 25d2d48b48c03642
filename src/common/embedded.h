// Files compiled into the program at build time: the built front end ("frontend/dist/..."), the
// schema files ("migrations/NNN_name.up.sql") and the window icon ("icon/larkhaven.png").
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace lh::embedded {

// Relative path -> bytes. The table and the bytes live for the whole process.
const std::map<std::string, std::string_view>& files();

}  // namespace lh::embedded
