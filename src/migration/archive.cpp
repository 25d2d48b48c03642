/*
 * Builds and reads zip archives through libzip, and patches finished ones directly at the byte
 * level. A writer queues entries, Finish lets libzip write them, and ZeroDosTimes then reopens the
 * file and walks its central directory. The reader takes the archive's size on opening, because
 * ExtractLimit derives the extraction cap from it. Callers check names with UnsafeEntryName and
 * pass one shared budget through their CopyTo calls, so the cap covers the sum of the entries. The
 * small helpers at the top decode little-endian fields and finish partial reads and writes.
 */
#include "migration/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/fs.h"

namespace lh::migration {
namespace {

// Upper bound of ExtractLimit, whatever the archive's size.
constexpr uint64_t kMaxExtract = 8ull << 30;  // 8 GiB
constexpr uint64_t kExtractRatio = 20;
// A compacted database with little data compresses far beyond 20:1 (empty pages); below this
// size the ratio is not what makes an archive dangerous.
constexpr uint64_t kExtractFloor = 32ull << 20;  // 32 MiB

// The text belongs to the zip_error_t, so it is copied before zip_error_fini releases it.
std::string ZipErrorText(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  std::string text = zip_error_strerror(&err);
  zip_error_fini(&err);
  return text;
}

Error ParseError(const std::string& path, std::string_view why) {
  return Error(ErrorCode::kParse, "zero archive times " + path + ": " + std::string(why));
}

// Zip fields are little-endian: the bytes 50 4b read as 0x4b50. Assembling them byte by byte works
// at odd addresses and on hosts of either byte order.
uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) {
  // Each byte is widened before its shift; p[3] << 24 on a promoted int could run into the sign
  // bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Get64(const unsigned char* p) {
  return static_cast<uint64_t>(Get32(p)) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}

// Fills the whole buffer or returns false. pread may deliver fewer bytes than asked, so the loop
// advances and asks again; a result of 0 means the file ends before n bytes, which counts as
// failure. The descriptor's own position does not move.
bool ReadAt(int fd, void* buf, size_t n, uint64_t off) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t r = ::pread(fd, p, n, static_cast<off_t>(off));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
    off += static_cast<uint64_t>(r);
  }
  return true;
}

// A short write counts as failure.
bool WriteAt(int fd, const void* buf, size_t n, uint64_t off) {
  return ::pwrite(fd, buf, n, static_cast<off_t>(off)) == static_cast<ssize_t>(n);
}

// write may accept part of the buffer, so the loop continues with the rest. The error carries an
// empty path because just the descriptor is known here.
Status WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return Fail(OsError("write", "", errno));
    p += w;
    n -= static_cast<size_t>(w);
  }
  return Ok();
}

}  // namespace

// --- writer ---

Result<std::unique_ptr<ZipWriter>> ZipWriter::Create(const std::string& path) {
  int code = 0;
  // ZIP_EXCL makes an existing file an error, so a writer never adds to or replaces an archive
  // that is already there.
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (zip == nullptr) {
    return Fail(ErrorCode::kIo, "create archive " + path + ": " + ZipErrorText(code));
  }
  return std::unique_ptr<ZipWriter>(new ZipWriter(zip, path));
}

ZipWriter::~ZipWriter() {
  // Finish sets zip_ to null on both of its outcomes, so the handle is released exactly once.
  if (zip_ != nullptr) zip_discard(zip_);
}

Status ZipWriter::SetDeflate(int64_t index, const std::string& name) {
  // The last argument, 0, selects the default compression level.
  if (zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
    return Fail(ErrorCode::kIo, "add " + name + ": " + zip_strerror(zip_));
  }
  return Ok();
}

Status ZipWriter::AddFile(const std::string& name, const std::string& source_path) {
  // libzip opens the file only when the archive is written; opening it here reports an
  // unreadable file with its own name and reason.
  int fd = ::open(source_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Fail(OsError("open", source_path, errno));
  ::close(fd);
  zip_error_t err;
  zip_error_init(&err);
  // Start 0 and length -1 cover the file to its end. The source holds a path, not the contents, so
  // the file must stay in place until Finish has run.
  zip_source_t* src = zip_source_file_create(source_path.c_str(), 0, -1, &err);
  if (src == nullptr) {
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return Fail(ErrorCode::kIo, "add " + name + ": " + text);
  }
  zip_error_fini(&err);
  zip_int64_t index = zip_file_add(zip_, name.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // zip_file_add takes ownership of the source only when it succeeds; after a failure it is
    // still ours to free.
    zip_source_free(src);
    return Fail(ErrorCode::kIo, "add " + name + ": " + zip_strerror(zip_));
  }
  return SetDeflate(index, name);
}

Status ZipWriter::AddBytes(const std::string& name, std::string bytes) {
  // The source keeps its own copy: the buffer must live until the archive is written.
  void* copy = std::malloc(std::max<size_t>(bytes.size(), 1));
  // The buffer has at least one byte because malloc(0) may return null, which would look like
  // exhausted memory for an empty entry.
  if (copy == nullptr) return Fail(ErrorCode::kInternal, "add " + name + ": out of memory");
  std::memcpy(copy, bytes.data(), bytes.size());
  // The final 1 hands the buffer to libzip, which releases it with free; it must therefore come
  // from malloc. If no source is created, ownership stays here.
  zip_source_t* src = zip_source_buffer(zip_, copy, bytes.size(), 1);
  if (src == nullptr) {
    std::free(copy);
    return Fail(ErrorCode::kIo, "add " + name + ": " + zip_strerror(zip_));
  }
  zip_int64_t index = zip_file_add(zip_, name.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(src);
    return Fail(ErrorCode::kIo, "add " + name + ": " + zip_strerror(zip_));
  }
  return SetDeflate(index, name);
}

Status ZipWriter::Finish() {
  // A failed zip_close leaves the archive open, so the handle must still be discarded, and the
  // error text has to be copied out first. After Finish the writer holds no handle and takes no
  // more entries.
  if (zip_close(zip_) != 0) {
    std::string text = zip_strerror(zip_);
    zip_discard(zip_);
    zip_ = nullptr;
    return Fail(ErrorCode::kIo, "write archive: " + text);
  }
  zip_ = nullptr;
  // An archive without entries is not written at all by libzip; callers always add the manifest.
  return ZeroDosTimes(path_);
}

// Finds the end record, follows it to the central directory, and from each central header reaches
// the matching local header. Both copies of the time are overwritten in place, so no offset or
// length changes. A failure midway leaves the earlier entries already zeroed.
Status ZeroDosTimes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Fail(OsError("open", path, errno));
  // Closes the descriptor on each of the many return paths below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail(OsError("stat", path, errno));
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // 22 bytes is the end record without a comment, the least a zip file can hold.
  if (size < 22) return Fail(ParseError(path, "too short"));
  // The end record sits in the last 22 bytes plus at most a 64 KiB comment.
  const uint64_t tail_len = std::min<uint64_t>(size, 22 + 65535);
  std::vector<unsigned char> tail(tail_len);
  if (!ReadAt(fd, tail.data(), tail_len, size - tail_len)) return Fail(ParseError(path, "read"));
  int64_t eocd = -1;
  // Searches backwards, so the match nearest the end of the file wins. Starting 22 bytes before
  // the end keeps the fixed fields read below inside the buffer.
  for (int64_t i = static_cast<int64_t>(tail_len) - 22; i >= 0; --i) {
    if (Get32(&tail[i]) == 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd < 0) return Fail(ParseError(path, "no end of central directory"));
  // Turns the index in the tail into a file offset. For a file of 100000 bytes the tail holds
  // 65557, so index 0 stands for offset 34443.
  const uint64_t eocd_off = size - tail_len + static_cast<uint64_t>(eocd);
  uint64_t entries = Get16(&tail[eocd + 10]);
  uint64_t cd_off = Get32(&tail[eocd + 16]);
  // A field with all bits set means that the real value did not fit and is in the zip64 end
  // record. Its locator is the 20 bytes right before the ordinary end record and holds that
  // record's offset at byte 8.
  if (cd_off == 0xffffffffu || entries == 0xffff) {
    unsigned char loc[20];
    if (eocd_off < 20 || !ReadAt(fd, loc, 20, eocd_off - 20) || Get32(loc) != 0x07064b50) {
      return Fail(ParseError(path, "no zip64 locator"));
    }
    unsigned char rec[56];
    if (!ReadAt(fd, rec, 56, Get64(loc + 8)) || Get32(rec) != 0x06064b50) {
      return Fail(ParseError(path, "no zip64 end record"));
    }
    entries = Get64(rec + 32);
    cd_off = Get64(rec + 48);
  }
  const unsigned char zero[4] = {0, 0, 0, 0};
  uint64_t pos = cd_off;
  for (uint64_t n = 0; n < entries; ++n) {
    unsigned char h[46];
    if (!ReadAt(fd, h, 46, pos) || Get32(h) != 0x02014b50) {
      return Fail(ParseError(path, "bad central header"));
    }
    const uint16_t name_len = Get16(h + 28), extra_len = Get16(h + 30), comment_len = Get16(h + 32);
    uint64_t local = Get32(h + 42);
    if (local == 0xffffffffu) {
      // The zip64 extra field lists, in order, the fields whose 32-bit value is 0xffffffff.
      std::vector<unsigned char> extra(extra_len);
      if (!ReadAt(fd, extra.data(), extra_len, pos + 46 + name_len)) {
        return Fail(ParseError(path, "bad extra field"));
      }
      bool found = false;
      // Each extra field is a 2-byte id, a 2-byte length and then the data, so the next one starts
      // 4 + len bytes on.
      for (size_t i = 0; i + 4 <= extra.size() && !found;) {
        const uint16_t id = Get16(&extra[i]), len = Get16(&extra[i + 2]);
        if (id == 0x0001) {
          size_t at = i + 4;
          // The 8-byte uncompressed and compressed sizes come before the offset, each present only
          // if its 32-bit field is saturated. With both present, the offset is at i + 4 + 16.
          if (Get32(h + 24) == 0xffffffffu) at += 8;
          if (Get32(h + 20) == 0xffffffffu) at += 8;
          // The offset must fit both the field's stated length and the bytes really read;
          // otherwise found stays false and the archive is refused.
          if (at + 8 > i + 4 + len || at + 8 > extra.size()) break;
          local = Get64(&extra[at]);
          found = true;
        }
        i += 4 + len;
      }
      if (!found) return Fail(ParseError(path, "no zip64 offset"));
    }
    unsigned char lh[4];
    // The signature is checked before anything is written, so a wrong offset does not put zeros
    // into other data.
    if (!ReadAt(fd, lh, 4, local) || Get32(lh) != 0x04034b50) {
      return Fail(ParseError(path, "bad local header"));
    }
    // Central header: time at 12, date at 14; local header: time at 10, date at 12.
    if (!WriteAt(fd, zero, 4, pos + 12) || !WriteAt(fd, zero, 4, local + 10)) {
      return Fail(OsError("write", path, errno));
    }
    // A central header is 46 fixed bytes followed by name, extra field and comment; the next one
    // starts right after them.
    pos += 46u + name_len + extra_len + comment_len;
  }
  if (::fsync(fd) != 0) return Fail(OsError("fsync", path, errno));
  return Ok();
}

uint64_t ExtractLimit(uint64_t archive_bytes) {
  // Dividing first keeps the multiplication from overflowing: above 429496729 bytes the cap
  // applies directly. Below that, a 1 MiB archive gives 20 MiB, raised to the 32 MiB floor, and a
  // 10 MiB archive gives 200 MiB.
  if (archive_bytes > kMaxExtract / kExtractRatio) return kMaxExtract;
  return std::max(archive_bytes * kExtractRatio, kExtractFloor);
}

// --- reader ---

Result<std::unique_ptr<ZipReader>> ZipReader::Open(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Fail(OsError("open archive", path, errno));
  int code = 0;
  // ZIP_CHECKCONS makes libzip compare the local headers with the central directory and refuse the
  // archive when they disagree.
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (zip == nullptr) {
    return Fail(ErrorCode::kIo, "open archive " + path + ": " + ZipErrorText(code));
  }
  zip_int64_t n = zip_get_num_entries(zip, 0);
  return std::unique_ptr<ZipReader>(
      new ZipReader(zip, n < 0 ? 0 : n, static_cast<uint64_t>(st.st_size)));
}

ZipReader::~ZipReader() { zip_discard(zip_); }

std::string ZipReader::Name(int64_t index) const {
  // ZIP_FL_ENC_RAW skips character set conversion, so name checks see the stored bytes.
  const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
  return name != nullptr ? std::string(name) : std::string();
}

uint64_t ZipReader::DeclaredSize(int64_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  // An unknown size reads as 0, so a size from here can refuse an entry early but cannot prove
  // that it is small. CopyTo and ReadAll count the real bytes as well.
  if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) != 0) return 0;
  return (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
}

bool ZipReader::IsSymlink(int64_t index) const {
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(zip_, static_cast<zip_uint64_t>(index), 0, &opsys, &attr) !=
      0) {
    return false;
  }
  // Unix entries keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, whose type bits
  // 0xA000 mean a symbolic link.
  return opsys == ZIP_OPSYS_UNIX && ((attr >> 16) & S_IFMT) == S_IFLNK;
}

std::optional<int64_t> ZipReader::Find(std::string_view name) const {
  // Compares exact bytes in archive order; among entries with the same name the first one wins.
  for (int64_t i = 0; i < count_; ++i) {
    if (Name(i) == name) return i;
  }
  return std::nullopt;
}

// The caller owns fd and whatever has been written to it: after an error the file may hold part of
// the entry and has to be removed by the caller.
Status ZipReader::CopyTo(int64_t index, int fd, uint64_t* budget) const {
  zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) return Fail(ErrorCode::kIo, zip_strerror(zip_));
  std::vector<char> buf(256 * 1024);
  Status result = Ok();
  for (;;) {
    zip_int64_t n = zip_fread(file, buf.data(), buf.size());
    if (n < 0) {
      result = Fail(ErrorCode::kIo, zip_file_strerror(file));
      break;
    }
    if (n == 0) break;
    // Checked before the write, so the chunk that would pass the budget never reaches the file.
    // The message names the archive's whole limit, not what was left of it.
    if (static_cast<uint64_t>(n) > *budget) {
      result =
          Fail(ErrorCode::kInvalid, "exceeds the extraction limit of " +
                                        std::to_string(ExtractLimit(archive_bytes_)) + " bytes");
      break;
    }
    *budget -= static_cast<uint64_t>(n);
    result = WriteAll(fd, buf.data(), static_cast<size_t>(n));
    if (!result) break;
  }
  int close_code = zip_fclose(file);
  // An error from closing is reported only if nothing failed earlier, so the first cause is kept.
  if (result && close_code != 0) return Fail(ErrorCode::kIo, ZipErrorText(close_code));
  return result;
}

Result<std::string> ZipReader::ReadAll(int64_t index, uint64_t max_bytes) const {
  // The declared size refuses a large entry before any of it is unpacked; the check in the loop
  // covers a declaration that is too low. Exactly max_bytes is still accepted.
  if (DeclaredSize(index) > max_bytes) {
    return Fail(ErrorCode::kInvalid,
                Name(index) + " is larger than " + std::to_string(max_bytes) + " bytes");
  }
  zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) return Fail(ErrorCode::kIo, zip_strerror(zip_));
  std::string out;
  char buf[16 * 1024];
  for (;;) {
    zip_int64_t n = zip_fread(file, buf, sizeof buf);
    if (n < 0) {
      // The error is built before zip_fclose, because the text belongs to the file handle.
      Error err(ErrorCode::kIo, zip_file_strerror(file));
      zip_fclose(file);
      return Fail(std::move(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > max_bytes) {
      zip_fclose(file);
      return Fail(ErrorCode::kInvalid,
                  Name(index) + " is larger than " + std::to_string(max_bytes) + " bytes");
    }
  }
  int close_code = zip_fclose(file);
  if (close_code != 0) return Fail(ErrorCode::kIo, ZipErrorText(close_code));
  return out;
}

std::optional<std::string> UnsafeEntryName(std::string_view name) {
  if (name.empty()) return "empty name";
  if (name.front() == '/') return "absolute path";
  if (name.find('\0') != std::string_view::npos) return "NUL in name";
  if (name.find('\\') != std::string_view::npos) return "backslash in name";
  // Checks the name one component at a time: "a/../b" is refused at its second part, while "a/..b"
  // passes. A trailing slash leaves an empty last part, so callers strip it from folder entries
  // first.
  size_t start = 0;
  for (;;) {
    size_t end = name.find('/', start);
    std::string_view part =
        name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == ".") return "empty or \".\" path element";
    if (part == "..") return "path leaves the data directory";
    if (part == "_backup") return "entry inside _backup";
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace lh::migration
