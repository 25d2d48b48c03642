/*
 * Answers lookups between file extensions and MIME types from two maps that are built together on
 * the first call and stay constant afterwards, so readers need no lock. The forward map takes the
 * compiled-in list first and the system file second, and the reverse map is derived from the
 * finished forward map, so that order must stay. Lookups normalise their argument the same way the
 * keys were normalised and otherwise report an empty result.
 */
#include "common/mime.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "common/strings.h"

namespace lh {

namespace {

// Keys go into the map unchanged while lookups lower-case only the query, so an entry must be
// lower case and start with a dot or it is never found.
constexpr std::pair<std::string_view, std::string_view> kBuiltin[] = {
    {".7z", "application/x-7z-compressed"},
    {".avif", "image/avif"},
    {".bmp", "image/bmp"},
    {".css", "text/css; charset=utf-8"},
    {".csv", "text/csv; charset=utf-8"},
    {".doc", "application/msword"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".gif", "image/gif"},
    {".gz", "application/gzip"},
    {".heic", "image/heic"},
    {".htm", "text/html; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".ico", "image/x-icon"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".m4a", "audio/mp4"},
    {".md", "text/markdown; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".mov", "video/quicktime"},
    {".mp3", "audio/mpeg"},
    {".mp4", "video/mp4"},
    {".odp", "application/vnd.oasis.opendocument.presentation"},
    {".ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {".odt", "application/vnd.oasis.opendocument.text"},
    {".ogg", "audio/ogg"},
    {".otf", "font/otf"},
    {".pdf", "application/pdf"},
    {".png", "image/png"},
    {".ppt", "application/vnd.ms-powerpoint"},
    {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {".rtf", "application/rtf"},
    {".svg", "image/svg+xml"},
    {".tar", "application/x-tar"},
    {".tif", "image/tiff"},
    {".tiff", "image/tiff"},
    {".ttf", "font/ttf"},
    {".txt", "text/plain; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".wav", "audio/wav"},
    {".webm", "video/webm"},
    {".webp", "image/webp"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".xls", "application/vnd.ms-excel"},
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {".xml", "text/xml; charset=utf-8"},
    {".zip", "application/zip"},
};

// "text/plain; charset=utf-8" -> "text/plain".
std::string BaseType(std::string_view mime) {
  const size_t semicolon = mime.find(';');
  if (semicolon != std::string_view::npos) mime = mime.substr(0, semicolon);
  return ToLowerASCII(TrimSpace(mime));
}

// The forward map keeps parameters such as the charset in its values; the keys of the reverse map
// have them removed.
struct Tables {
  std::map<std::string, std::string> by_extension;       // ".png" -> "image/png"
  std::map<std::string, std::set<std::string>> by_type;  // "image/png" -> {".png"}
};

// Reads lines of a type followed by any number of extensions. A file that cannot be opened leaves
// the map as it was.
void LoadSystemFile(std::map<std::string, std::string>& by_extension) {
  std::ifstream in("/etc/mime.types");
  if (!in) return;
  std::string line;
  while (std::getline(in, line)) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream fields(line);
    std::string type, ext;
    // Skips blank lines, lines holding only a comment, and lines whose first field has no slash.
    if (!(fields >> type) || type.find('/') == std::string::npos) continue;
    type = ToLowerASCII(type);
    // Text types read as UTF-8 like the built-in ones.
    if (type.starts_with("text/")) type += "; charset=utf-8";
    while (fields >> ext) {
      by_extension.emplace("." + ToLowerASCII(ext), type);  // emplace keeps an existing entry
    }
  }
}

const Tables& GetTables() {
  static const Tables tables = [] {
    Tables t;
    for (const auto& [ext, type] : kBuiltin) t.by_extension.emplace(ext, type);
    LoadSystemFile(t.by_extension);
    // Each extension has one type here, so it is listed under that type alone: ".jpg" and ".jpeg"
    // both land under "image/jpeg".
    for (const auto& [ext, type] : t.by_extension) t.by_type[BaseType(type)].insert(ext);
    return t;
  }();
  return tables;
}

}  // namespace

std::string MimeTypeForPath(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  std::string mime;
  // A dot before the last slash belongs to a directory: "a.d/file" has its dot at 1 and its slash
  // at 3, so no extension is looked up. "x.tar.gz" yields ".gz".
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    mime = MimeTypeByExtension(path.substr(dot));
  }
  return mime.empty() ? "application/octet-stream" : mime;
}

// The leading dot is part of the key, so "png" finds nothing.
std::string MimeTypeByExtension(std::string_view ext) {
  const Tables& t = GetTables();
  auto it = t.by_extension.find(ToLowerASCII(ext));
  return it == t.by_extension.end() ? "" : it->second;
}

std::vector<std::string> ExtensionsByMimeType(std::string_view mime) {
  const Tables& t = GetTables();
  auto it = t.by_type.find(BaseType(mime));
  if (it == t.by_type.end()) return {};
  return {it->second.begin(), it->second.end()};
}

}  // namespace lh
