/*
 * Decides whether a file address may be opened, in two stages. FileURIPath works on the text alone
 * and yields a decoded path; OpenableFile then resolves that path on disk and compares it with the
 * resolved roots. The caller gets back the resolved path, not the one written in the address.
 */
#include "app/open_file.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace lh::app {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

// realpath(3), or "" when the path does not resolve.
std::string Canonical(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

// Expects two canonical paths. The slash check stops at whole folder names: root "/data" accepts
// "/data/a" but not "/database/a", nor "/data" itself.
bool Inside(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

}  // namespace

Result<std::string> FileURIPath(std::string_view uri) {
  auto refuse = [uri](std::string_view why) {
    return Fail(ErrorCode::kInvalid, "open file " + std::string(uri) + ": " + std::string(why));
  };
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || !EqualsIgnoreCase(uri.substr(0, colon), "file")) {
    return refuse("not a file address");
  }
  std::string_view rest = uri.substr(colon + 1);
  if (!rest.starts_with("//")) return refuse("not a file address");
  rest.remove_prefix(2);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return refuse("no path");
  std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !EqualsIgnoreCase(host, "localhost")) return refuse("not a local file");
  std::string_view encoded = rest.substr(slash);
  // Checked before decoding, so a file name may still contain these characters as %3F or %23.
  if (encoded.find_first_of("?#") != std::string_view::npos) return refuse("query or fragment");
  std::string path;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      path += encoded[i];
      continue;
    }
    // Both digits must exist: in "/a%4" i is 2 and 2 + 2 reaches the size 4, so it is refused.
    if (i + 2 >= encoded.size()) return refuse("malformed escape");
    int hi = HexValue(encoded[i + 1]);
    int lo = HexValue(encoded[i + 2]);
    if (hi < 0 || lo < 0) return refuse("malformed escape");
    char c = static_cast<char>(hi * 16 + lo);
    // A NUL would cut the path short at c_str(), and a different file would be checked.
    if (c == '\0') return refuse("malformed escape");
    path += c;
    // Skipping the digits keeps decoding to one pass: "%2541" becomes "%41", not "A".
    i += 2;
  }
  return path;
}

Result<std::string> OpenableFile(std::string_view uri, const std::vector<std::string>& roots) {
  LH_ASSIGN_OR_RETURN(std::string path, FileURIPath(uri));
  // Resolving first removes ".." and links, which a plain prefix comparison would let lead out of
  // a root.
  const std::string real = Canonical(path);
  struct stat st;
  if (real.empty() || ::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Fail(ErrorCode::kInvalid, "open file " + std::string(uri) + ": no such file");
  }
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    const std::string real_root = Canonical(root);
    // The empty check matters: Inside would accept every absolute path for an empty root.
    if (!real_root.empty() && Inside(real, real_root)) return real;
  }
  return Fail(ErrorCode::kInvalid,
              "open file " + std::string(uri) + ": outside the data and attachment folders");
}

}  // namespace lh::app
