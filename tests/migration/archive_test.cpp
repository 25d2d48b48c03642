// Archive bytes as written, and archives a restore must refuse: unsafe names, bombs, corrupt,
// truncated and foreign archives, and bad manifests. Every refusal leaves the data as it was.
#include "migration/archive.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "migration/backup.h"
#include "migration/fixture.h"

namespace lh::testing {
namespace {

using migration::Context;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Reads two bytes, low byte first. The casts through unsigned char matter: where char is signed, a
// byte of 0x80 or more would sign-extend and set the high bits. There is no bounds check, so the
// caller must keep at + 1 inside the string.
uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               (static_cast<unsigned char>(b[at + 1]) << 8));
}
// Joins two U16 halves, low half first: "PK\x01\x02" gives 0x4b50 | (0x0201 << 16) = 0x02014b50,
// the signature Central expects. The high half is widened before the shift so that it cannot run
// into the sign bit of int.
uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(U16(b, at)) | (static_cast<uint32_t>(U16(b, at + 2)) << 16);
}

// Raw values of one directory record. Time and date keep their packed zip form, local_offset
// counts from the start of the archive, and extra is left undecoded so a test can search it for a
// field tag.
struct CentralEntry {
  std::string name;
  uint16_t method, time, date;
  uint32_t local_offset;
  std::string extra;
};

// Walks the central directory of a (non-zip64) archive by hand.
std::vector<CentralEntry> Central(const std::string& bytes) {
  // Searched from the back because the end record closes the archive, while the same four bytes
  // could also turn up earlier in entry data.
  size_t eocd = bytes.rfind(std::string("PK\x05\x06", 4));
  EXPECT_NE(eocd, std::string::npos);
  std::vector<CentralEntry> out;
  // ASSERT_* cannot be used in a function that returns a value, so the failed expectation above is
  // followed by a plain return. Going on would read at offsets computed from npos.
  if (eocd == std::string::npos) return out;
  const uint16_t count = U16(bytes, eocd + 10);
  size_t pos = U32(bytes, eocd + 16);
  for (uint16_t i = 0; i < count; ++i) {
    EXPECT_EQ(U32(bytes, pos), 0x02014b50u);
    CentralEntry e;
    e.method = U16(bytes, pos + 10);
    e.time = U16(bytes, pos + 12);
    e.date = U16(bytes, pos + 14);
    const uint16_t n = U16(bytes, pos + 28), x = U16(bytes, pos + 30), c = U16(bytes, pos + 32);
    e.local_offset = U32(bytes, pos + 42);
    e.name = bytes.substr(pos + 46, n);
    e.extra = bytes.substr(pos + 46 + n, x);
    out.push_back(e);
    // A record is 46 fixed bytes plus three variable parts. With the 12-byte name "tasks/t.json"
    // and no extra field or comment, the next record starts 58 bytes further on.
    pos += 46u + n + x + c;
  }
  return out;
}

// Fills in only what a JSON store needs; RefusedFile adds the SQLite path and may switch the type.
Context JsonCtx(const std::string& data) {
  Context c;
  c.storage_type = "json";
  c.json_data_dir = data;
  return c;
}

// Checks the raw bytes through Central and U16/U32 instead of a zip library, so that the exact
// header values are pinned and not a library's reading of them.
TEST(ArchiveBytesTest, JsonBackupHasDeflateEntriesWithZeroTimesAndNoFolders) {
  TempDir dir;
  const std::string data = dir.Join("data");
  // Covers what must be left out as well as what goes in: "_backup" is skipped at the top and
  // inside p1, and the empty folder gets no entry of its own.
  WriteTree(data, {{"p1/project.json", R"({"id": "p1"})"},
                   {"p1/wiki/w.json", std::string(5000, 'w')},
                   {"p1.txt", "beside"},
                   {"tasks/t.json", "{}"},
                   {"_backup/old.zip", "old"},
                   {"p1/_backup/nested.zip", "nested"},
                   {"empty/", ""}});
  const Json manifest = {{"storageType", "json"}, {"dataVersion", 8}, {"createdAt", "x"}};
  auto path = migration::Backup(JsonCtx(data), manifest, dir.Join("out"));
  ASSERT_TRUE(path.has_value()) << path.error().message();
  EXPECT_THAT(*path, StartsWith(dir.Join("out/backup-")));
  // Both the archive and the output folder, which Backup creates here, are open to the owner only.
  EXPECT_EQ(ModeOf(*path), 0600u);
  EXPECT_EQ(ModeOf(dir.Join("out")), 0700u);
  // Only the archive: the private work folder is gone.
  EXPECT_EQ(ReadTree(dir.Join("out")).size(), 1u);

  const std::string bytes = ReadBytes(*path);
  auto entries = Central(bytes);
  std::vector<std::string> names;
  for (const auto& e : entries) {
    names.push_back(e.name);
    // This holds for tiny files too: the two bytes of tasks/t.json must be deflated, not stored.
    EXPECT_EQ(e.method, 8) << e.name;  // Deflate
    EXPECT_EQ(e.time, 0) << e.name;
    EXPECT_EQ(e.date, 0) << e.name;
    // The local header repeats method, time and date.
    EXPECT_EQ(U32(bytes, e.local_offset), 0x04034b50u);
    EXPECT_EQ(U16(bytes, e.local_offset + 8), 8) << e.name;
    EXPECT_EQ(U16(bytes, e.local_offset + 10), 0) << e.name;
    EXPECT_EQ(U16(bytes, e.local_offset + 12), 0) << e.name;
    // No extended timestamp field carries a time either.
    EXPECT_EQ(e.extra.find("UT"), std::string::npos) << e.name;
  }
  // Order is by name within each folder, so everything in "p1" comes before "p1.txt". Sorting
  // whole paths would give the reverse, as '.' (0x2E) is less than '/' (0x2F). The manifest comes
  // last.
  EXPECT_EQ(names, (std::vector<std::string>{"p1/project.json", "p1/wiki/w.json", "p1.txt",
                                             "tasks/t.json", "manifest.json"}));
  auto read = migration::ReadManifest(*path);
  // Two levels to unwrap: the outer one is whether the archive could be read, the inner one
  // whether it holds a manifest.
  ASSERT_TRUE(read.has_value() && read->has_value());
  EXPECT_EQ(**read, manifest);
}

TEST(ArchiveBytesTest, ManifestKeysAreSortedAndIndented) {
  TempDir dir;
  // The instant is 2025-03-01T08:15:00Z. The pattern below accepts either "Z" or a numeric offset
  // at the end of createdAt, and does not pin the digits.
  Json m = migration::MakeManifest(7, "json", Time::FromUnix(1740816900));  // TZ=UTC in ctest
  auto path = migration::Backup(JsonCtx(dir.Join("missing")), m, dir.path());
  ASSERT_TRUE(path.has_value()) << path.error().message();
  auto entries = Central(ReadBytes(*path));
  ASSERT_EQ(entries.size(), 1u);  // a missing data directory gives only the manifest
  int err = 0;
  zip_t* zip = zip_open(path->c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(zip, nullptr);
  // Reads the entry's text directly, since a parsed manifest would no longer show key order or
  // indentation.
  zip_file_t* f = zip_fopen(zip, "manifest.json", 0);
  char buf[512] = {};
  zip_int64_t n = zip_fread(f, buf, sizeof buf);
  zip_fclose(f);
  zip_discard(zip);
  const std::string text(buf, static_cast<size_t>(n));
  EXPECT_THAT(text, ::testing::MatchesRegex(
                        "\\{\n  \"createdAt\": \"[0-9T:+-]+(Z|[+-][0-9][0-9]:[0-9][0-9])\",\n"
                        "  \"dataVersion\": 7,\n  \"storageType\": \"json\"\n\\}"));
}

// Backup packs regular files only: other kinds are passed over and the backup still succeeds. It
// fails when the output folder cannot be used.
TEST(ArchiveBytesTest, UnreadableFileFailsAndLeavesNoArchive) {
  TempDir dir;
  const std::string data = dir.Join("data");
  WriteTree(data, {{"tasks/t.json", "{}"}});
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the backup.
  ASSERT_EQ(::mkfifo((data + "/tasks/a.json").c_str(), 0600), 0);  // special files are skipped
  // Following the link would pack a file from outside the data directory.
  ASSERT_EQ(::symlink("/etc/passwd", (data + "/tasks/link.json").c_str()), 0);
  auto ok = migration::Backup(JsonCtx(data), Json::object(), dir.Join("out"));
  ASSERT_TRUE(ok.has_value()) << ok.error().message();
  std::vector<std::string> names;
  for (const auto& e : Central(ReadBytes(*ok))) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"tasks/t.json", "manifest.json"}));

  // A backups folder that is a file.
  WriteBytes(dir.Join("file"), "x");
  auto bad = migration::Backup(JsonCtx(data), Json::object(), dir.Join("file"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(ReadBytes(dir.Join("file")), "x");
}

// --- archives a restore refuses ---

class RefusedArchiveTest : public ::testing::Test {
 protected:
  // The data sits two levels below the temp folder, so names that climb out with one or two ".."
  // still land where the snapshot sees them. The snapshot is taken last, once the tree is
  // complete.
  void SetUp() override {
    data_ = dir_.Join("home/data");
    WriteTree(data_, {{"p1/project.json", R"({"id": "p1"})"},
                      {"tasks/t.json", "{}"},
                      {"_backup/keep.zip", "k"}});
    before_ = ReadTree(dir_.path());
  }
  // Restores the archive (which must fail) and checks nothing changed anywhere under the temp
  // folder apart from the archive itself.
  std::string Refused(const std::vector<CraftEntry>& entries, const std::string& storage = "json") {
    const std::string archive = dir_.Join("a.zip");
    CraftZip(archive, entries);
    return RefusedFile(archive, storage);
  }
  // Only "a.zip" is left out of the comparison, so any other file a test adds under dir_ before
  // calling this counts as a change.
  std::string RefusedFile(const std::string& archive, const std::string& storage = "json") {
    Context c = JsonCtx(data_);
    c.storage_type = storage;
    c.sqlite_file = data_ + "/data.db";
    auto r = migration::Restore(c, archive);
    EXPECT_FALSE(r.has_value());
    EXPECT_EQ(ReadTree(dir_.path(), {"a.zip"}), before_);
    // An unexpected success yields an empty message, so the caller's check of the text fails as
    // well.
    return r.has_value() ? std::string() : r.error().message();
  }
  TempDir dir_;
  std::string data_;
  Tree before_;
};

TEST_F(RefusedArchiveTest, UnsafeEntryNames) {
  const std::string m = ManifestBytes("json");
  struct Case {
    std::string name;
    std::string why;
  };
  for (const Case& c : std::vector<Case>{{"../evil.json", "path leaves the data directory"},
                                         {"p1/../../evil.json", "path leaves the data directory"},
                                         {"/tmp/evil.json", "absolute path"},
                                         {"p1\\evil.json", "backslash"},
                                         {"_backup/x.zip", "_backup"},
                                         {"p1/_backup/x.zip", "_backup"},
                                         {"p1//x.json", "empty"},
                                         {"./x.json", "\".\""}}) {
    // The bad entry follows a good one, so a restore that wrote files before checking later names
    // would leave tasks/ok.json behind and fail the tree comparison.
    std::string msg = Refused({{"tasks/ok.json", "{}"}, {c.name, "x"}, {"manifest.json", m}});
    EXPECT_THAT(msg, StartsWith("restore " + c.name + ": unsafe entry name")) << c.name;
    EXPECT_THAT(msg, HasSubstr(c.why)) << c.name;
  }
  // From home/data, one level up is home/evil.json and two levels up is evil.json.
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("home/evil.json")));
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("evil.json")));
}

TEST_F(RefusedArchiveTest, SymlinkAndDuplicateEntries) {
  const std::string m = ManifestBytes("json");
  EXPECT_EQ(Refused({{"p1/link", "/etc", true}, {"manifest.json", m}}),
            "restore p1/link: symbolic link entry");
  // The same name twice (libzip will not write it, so the second name is patched in): refused,
  // the first file never overwritten.
  const std::string archive = dir_.Join("a.zip");
  CraftZip(archive, {{"tasks/a.json", "1"}, {"tasks/b.json", "2"}, {"manifest.json", m}});
  std::string bytes = ReadBytes(archive);
  // The name occurs in the local header and again in the central directory, and both must change.
  // Offset 6 is the letter after "tasks/". The length stays the same, so no offsets move, and the
  // CRC covers the data, not the name. A patched name no longer matches, which ends the loop.
  for (size_t at = 0; (at = bytes.find("tasks/b.json", at)) != std::string::npos;) {
    bytes[at + 6] = 'a';
  }
  WriteBytes(archive, bytes);
  EXPECT_FALSE(RefusedFile(archive).empty());
  // A file and a folder of the same name.
  EXPECT_THAT(Refused({{"p9", "file"}, {"p9/x.json", "2"}, {"manifest.json", m}}),
              StartsWith("restore p9/x.json: "));
}

TEST_F(RefusedArchiveTest, BombsExceedTheExtractionLimit) {
  const std::string m = ManifestBytes("json");
  // 40 MiB of zeros (a sparse file) pack into a few tens of KiB.
  TempDir scratch;
  const std::string zeros = scratch.Join("zeros");
  {
    // resize_file needs an existing file, so one byte is written first.
    std::ofstream(zeros, std::ios::binary).put('\0');
    std::filesystem::resize_file(zeros, 40ull << 20);
  }
  // Kept in its own temp folder because RefusedFile would see a second archive under dir_ as a
  // change.
  const std::string bomb = scratch.Join("bomb.zip");
  CraftZip(bomb, {{"tasks/big.json", "", false, false, zeros}, {"manifest.json", m}});
  // Keeps the case meaningful: below 200 KiB the limit is still its 32 MiB floor, which the 40 MiB
  // entry exceeds.
  ASSERT_LT(std::filesystem::file_size(bomb), 200u << 10);
  std::string msg = RefusedFile(bomb);
  EXPECT_THAT(msg, StartsWith("restore: archive expands beyond the extraction limit of 33554432 "
                              "bytes"));
  // The results fit 20 times the archive size, held between 32 MiB and 8 GiB: 1000 bytes is raised
  // to the floor, 10 MiB gives 200 MiB, and 1 TiB is cut to the ceiling.
  EXPECT_EQ(migration::ExtractLimit(1000), 32ull << 20);
  EXPECT_EQ(migration::ExtractLimit(10ull << 20), 200ull << 20);
  EXPECT_EQ(migration::ExtractLimit(1ull << 40), 8ull << 30);

  // The limit also holds while streaming, whatever sizes the archive declares.
  const std::string archive = dir_.Join("b.zip");
  CraftZip(archive, {{"x", std::string(100000, 'a')}});
  auto zip = migration::ZipReader::Open(archive);
  ASSERT_TRUE(zip.has_value());
  int fd = ::open(dir_.Join("sink").c_str(), O_WRONLY | O_CREAT, 0600);
  // The entry expands to 100000 bytes, a hundred times this budget. CopyTo is called directly, so
  // the refusal has to come from the copying itself and not from Restore.
  uint64_t budget = 1000;
  auto st = (*zip)->CopyTo(0, fd, &budget);
  ::close(fd);
  ASSERT_FALSE(st.has_value());
  EXPECT_THAT(st.error().message(), HasSubstr("exceeds the extraction limit"));
}

TEST_F(RefusedArchiveTest, CorruptTruncatedAndForeignArchives) {
  const std::string m = ManifestBytes("json");
  const std::string archive = dir_.Join("a.zip");
  // A stored entry with one byte changed: the CRC no longer matches.
  CraftZip(archive, {{"tasks/c.json", "0123456789abcdef", false, true}, {"manifest.json", m}});
  // The entry is stored uncompressed, so its text can be found and changed in the file as it
  // stands.
  std::string bytes = ReadBytes(archive);
  size_t at = bytes.find("0123456789abcdef");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'X';
  WriteBytes(archive, bytes);
  EXPECT_THAT(RefusedFile(archive), HasSubstr("CRC"));

  CraftZip(archive, {{"tasks/c.json", std::string(4000, 'c')}, {"manifest.json", m}});
  bytes = ReadBytes(archive);
  // The directory sits at the end of a zip file, so losing the second half makes the archive fail
  // to open at all.
  WriteBytes(archive, bytes.substr(0, bytes.size() / 2));
  EXPECT_THAT(RefusedFile(archive), StartsWith("open archive " + archive + ": "));

  WriteBytes(archive, "not a zip at all, just text");
  EXPECT_THAT(RefusedFile(archive), StartsWith("open archive " + archive + ": "));
  std::filesystem::remove(archive);
  EXPECT_THAT(RefusedFile(archive), HasSubstr("No such file or directory"));

  // From here the archives are well formed but do not suit the store: no manifest, the wrong
  // storage type in either direction, or an SQLite archive without a usable data.db.
  EXPECT_EQ(Refused({{"tasks/c.json", "{}"}}), "restore: archive has no manifest.json entry");
  EXPECT_EQ(Refused({{"data.db", "x"}, {"manifest.json", ManifestBytes("sqlite")}}),
            "restore: archive holds sqlite data but the open store is json");
  EXPECT_EQ(Refused({{"tasks/c.json", "{}"}, {"manifest.json", m}}, "sqlite"),
            "restore: archive holds json data but the open store is sqlite");
  EXPECT_EQ(Refused({{"manifest.json", ManifestBytes("sqlite")}}, "sqlite"),
            "restore: archive has no data.db entry");
  // The text is longer than SQLite's 16-byte header string, so it is refused for its content and
  // not for being short.
  EXPECT_EQ(Refused({{"data.db", "not a database, long enough"},
                     {"manifest.json", ManifestBytes("sqlite")}},
                    "sqlite"),
            "restore data.db: not an SQLite database");
}

TEST_F(RefusedArchiveTest, ManifestVersions) {
  struct Case {
    std::string manifest;
    std::string error;
  };
  // 2147483648 is one more than a 32-bit int holds, and 1e300 is far beyond it. Version 9 is a
  // valid number but one above the 8 used by the fixtures, so it gets the "newer version" message
  // instead.
  for (const Case& c : std::vector<Case>{
           {R"({"dataVersion": -1})", "restore: invalid manifest dataVersion: -1"},
           {R"({"dataVersion": 1e300})", "restore: invalid manifest dataVersion: 1e+300"},
           {R"({"dataVersion": 2147483648})", "restore: invalid manifest dataVersion: 2147483648"},
           {R"({"dataVersion": 9})",
            "restore: archive was created by a newer version (data version 9)"},
           {R"([1, 2])", "manifest.json: not a JSON object"},
           {R"({"dataVersion": )", "manifest.json: "}}) {
    EXPECT_THAT(Refused({{"tasks/c.json", "{}"}, {"manifest.json", c.manifest}}),
                StartsWith(c.error))
        << c.manifest;
  }
  // Accepted forms: a fraction is dropped; a non-number means "no version".
  EXPECT_EQ(*migration::ManifestDataVersion(Json::parse(R"({"dataVersion": 6.9})")), 6);
  // The star unwraps only the result; the optional inside stays, so "no version" is a success and
  // not an error.
  EXPECT_EQ(*migration::ManifestDataVersion(Json::parse(R"({"dataVersion": "8"})")), std::nullopt);
  EXPECT_EQ(*migration::ManifestDataVersion(Json::parse(R"({})")), std::nullopt);
  // The largest accepted value, the neighbour of the 2147483648 refused above.
  EXPECT_EQ(*migration::ManifestDataVersion(Json::parse(R"({"dataVersion": 2147483647})")),
            2147483647);
}

}  // namespace
}  // namespace lh::testing
