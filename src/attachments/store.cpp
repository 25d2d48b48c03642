/*
 * Prepares attachments for storing and showing: derives extensions, builds data URLs and reads an
 * upload into memory under a size limit. The functions share no state and can be called in any
 * order. ReadUploadFile tests the size before reading and again while reading, and builds both
 * refusals with TooLargeError so that they are worded alike.
 */
#include "attachments/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "common/crypto.h"
#include "common/fs.h"
#include "common/strings.h"

namespace lh::attachments {

std::string ExtFor(std::string_view filename) {
  const size_t dot = filename.rfind('.');
  if (dot == std::string_view::npos) return "";
  // Here the last dot belongs to a folder name: "a.b/c" has its dot at 1 and a slash at 3, so
  // there is no extension.
  if (filename.find('/', dot) != std::string_view::npos) return "";
  return ToLowerASCII(filename.substr(dot));
}

std::string DataURL(std::string_view mime_type, std::string_view bytes) {
  // Encoded straight into one buffer of the final size: the bytes can be hundreds of MiB, and
  // building the prefix and the Base64 text apart would copy all of it once more.
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string prefix = "data:" + std::string(mime_type) + ";base64,";
  // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  // Filling with "=" supplies the padding, since the code below overwrites only the places that
  // carry data.
  std::string out(prefix.size() + (bytes.size() + 2) / 3 * 4, '=');
  std::copy(prefix.begin(), prefix.end(), out.begin());
  char* o = out.data() + prefix.size();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
  }
  if (const size_t left = bytes.size() - i; left > 0) {
    uint32_t v = uint32_t{in[i]} << 16;
    if (left == 2) v |= uint32_t{in[i + 1]} << 8;
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    if (left == 2) *o++ = kAlphabet[(v >> 6) & 63];  // the rest stays "="
  }
  return out;
}

Error TooLargeError(int64_t size, int64_t limit) {
  constexpr int64_t kMiB = int64_t{1} << 20;
  // A limit of 1048576 reads "1 MiB", one of 1500000 reads "1500000 bytes".
  const std::string limit_text =
      limit % kMiB == 0 ? std::to_string(limit / kMiB) + " MiB" : std::to_string(limit) + " bytes";
  return Error(ErrorCode::kInvalid, "attachment too large: " + std::to_string(size) +
                                        " bytes (limit " + limit_text + ")");
}

lh::Result<std::string> ReadUploadFile(const std::string& path, int64_t limit) {
  // O_NONBLOCK so that opening a FIFO does not wait for a writer; it is refused below anyway.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Fail(OsError("open", path, errno));
  // Closes the descriptor on every return path. The error values are built before it runs, so
  // close cannot change the errno they report.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail(OsError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) {
    return Fail(ErrorCode::kInvalid, "not a regular file: " + path);
  }
  if (st.st_size > limit) return Fail(TooLargeError(st.st_size, limit));
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(OsError("read", path, errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    // A file of exactly the limit passes. The size reported here is what has been read so far, at
    // most one buffer past the limit, not the file's full size.
    if (static_cast<int64_t>(out.size()) > limit) {
      return Fail(TooLargeError(static_cast<int64_t>(out.size()), limit));
    }
  }
  return out;
}

}  // namespace lh::attachments
