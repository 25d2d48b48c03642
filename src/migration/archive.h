// Zip archives for backups, on libzip: a writer whose entries are Deflate-compressed, carry no
// modification time and no directory entries, and a reader that streams entries out with their
// CRC checked and a cap on the bytes it hands out. Neither is thread-safe; each object belongs
// to one call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

typedef struct zip zip_t;

namespace lh::migration {

// Writes a new archive at path (which must not exist yet). Added files are read when Finish runs
// (streamed, never loaded whole). Destroying an unfinished writer discards the archive.
class ZipWriter {
 public:
  static Result<std::unique_ptr<ZipWriter>> Create(const std::string& path);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Adds the file at source_path as entry name. The file is opened now, so that a file that
  // cannot be read fails here with the file system's error naming it.
  Status AddFile(const std::string& name, const std::string& source_path);
  Status AddBytes(const std::string& name, std::string bytes);
  // Writes the archive ("write archive: <reason>") and then zeroes the DOS time and date fields
  // of every local and central header (libzip would otherwise stamp a time).
  Status Finish();

 private:
  ZipWriter(zip_t* zip, std::string path) : zip_(zip), path_(std::move(path)) {}
  Status SetDeflate(int64_t index, const std::string& name);

  zip_t* zip_;
  std::string path_;
  std::string last_error_;
};

// Zeroes the DOS time and date fields of every local and central header of the archive at path
// (zip64 included). Fails with a kParse error when the file is not a well-formed archive.
Status ZeroDosTimes(const std::string& path);

// The largest total a restore extracts from an archive of this size: 20 times the archive, at
// least 32 MiB, and never more than 8 GiB.
uint64_t ExtractLimit(uint64_t archive_bytes);

// Reads an archive. Open fails with "open archive %s: <reason>" for a missing file, a file that
// is not a zip, or an inconsistent or truncated one.
class ZipReader {
 public:
  static Result<std::unique_ptr<ZipReader>> Open(const std::string& path);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  int64_t count() const { return count_; }
  uint64_t archive_bytes() const { return archive_bytes_; }
  // The entry's name as stored (raw bytes; "" when it cannot be read).
  std::string Name(int64_t index) const;
  // The uncompressed size the archive declares.
  uint64_t DeclaredSize(int64_t index) const;
  // True when the entry is recorded as a symbolic link (Unix attributes).
  bool IsSymlink(int64_t index) const;
  std::optional<int64_t> Find(std::string_view name) const;

  // Streams the entry into fd, counting its bytes against *budget (reduced as they are
  // written). Errors: libzip's reason (a CRC mismatch included), "exceeds the extraction limit
  // of %d bytes", or the write's OS error.
  Status CopyTo(int64_t index, int fd, uint64_t* budget) const;
  // The whole entry as bytes, refused above max_bytes.
  Result<std::string> ReadAll(int64_t index, uint64_t max_bytes) const;

 private:
  ZipReader(zip_t* zip, int64_t count, uint64_t bytes)
      : zip_(zip), count_(count), archive_bytes_(bytes) {}
  zip_t* zip_;
  int64_t count_;
  uint64_t archive_bytes_;
};

// Why an entry name may not be extracted, or nullopt when it is a safe relative path: not empty,
// not absolute, no NUL, no backslash, no empty, "." or ".." component, no "_backup" component.
std::optional<std::string> UnsafeEntryName(std::string_view name);

}  // namespace lh::migration
