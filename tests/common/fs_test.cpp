/*
 * Runs file system operations against a temporary directory, first through the real implementation
 * and then through a wrapper that injects failures. Results are checked by reading back content,
 * modes and listings, and errors by their code, message and whether they mean a missing path. The
 * wrapper is told which operation to fail, by call number or by part of a path, and passes other
 * calls through to disk. The last tests cover path functions that work on text alone.
 */
#include "common/fs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/fault_fs.h"
#include "support/temp_dir.h"

namespace lh {
namespace {

using ::lh::testing::FaultFs;
using ::lh::testing::TempDir;
using ::testing::ElementsAre;
using ::testing::Field;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // Drops the file type bits and keeps the permission, setuid, setgid and sticky bits, so the
  // result compares directly with an octal mode.
  return st.st_mode & 07777;
}

TEST(FsTest, WriteReadAndModesIgnoreUmask) {
  TempDir dir;
  Fs& fs = RealFs();
  const std::string path = dir.Join("a.json");
  // Under this mask a plain open with 0644 would yield 0600, which is what makes the mode check
  // below meaningful. The mask belongs to the whole process, so it is put back right after the
  // write.
  const mode_t old_umask = ::umask(0077);
  ASSERT_TRUE(fs.WriteFileAtomic(path, "one", 0644));
  ::umask(old_umask);
  EXPECT_EQ(*fs.ReadFile(path), "one");
  EXPECT_EQ(ModeOf(path), 0644u);  // applied after open, so the umask did not narrow it
  EXPECT_FALSE(fs.Exists(path + ".tmp"));

  // Replacing an existing file takes the new mode as well as the new content: 0644 becomes 0600.
  ASSERT_TRUE(fs.WriteFileAtomic(path, std::string(100000, 'x'), 0600));
  EXPECT_EQ(fs.ReadFile(path)->size(), 100000u);
  EXPECT_EQ(ModeOf(path), 0600u);

  ASSERT_TRUE(fs.WriteFile(dir.Join("b"), "", 0600));
  EXPECT_EQ(*fs.ReadFile(dir.Join("b")), "");
  // The explicit length of 5 is needed because the data starts with a NUL byte, at which a plain C
  // string would end.
  ASSERT_TRUE(fs.WriteFile(dir.Join("b"), std::string("\0bin\xff", 5), 0600));
  EXPECT_EQ(*fs.ReadFile(dir.Join("b")), std::string("\0bin\xff", 5));
}

TEST(FsTest, ErrorsNameOperationPathAndCause) {
  TempDir dir;
  Fs& fs = RealFs();
  auto missing = fs.ReadFile(dir.Join("nope.json"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), ErrorCode::kIo);
  EXPECT_EQ(missing.error().message(),
            "open " + dir.Join("nope.json") + ": No such file or directory");
  EXPECT_TRUE(IsNotExist(missing.error()));
  // Wrapping adds context without losing the missing-path condition.
  EXPECT_TRUE(IsNotExist(missing.error().Wrap("load settings")));
  // A missing path and the not-found error are separate conditions, so one must not be tested with
  // the other's function.
  EXPECT_FALSE(is_not_found(missing.error()));

  auto listing = fs.ListDir(dir.Join("absent"));
  ASSERT_FALSE(listing);
  EXPECT_TRUE(IsNotExist(listing.error()));

  ASSERT_TRUE(fs.MkdirAll(dir.Join("d"), 0700));
  auto read_dir = fs.ReadFile(dir.Join("d"));
  ASSERT_FALSE(read_dir);
  // The message says "read", not "open", because a directory can be opened for reading and fails
  // at the first read.
  EXPECT_EQ(read_dir.error().message(), "read " + dir.Join("d") + ": Is a directory");
  EXPECT_FALSE(IsNotExist(read_dir.error()));

  // Writing into a folder that does not exist fails and leaves nothing behind.
  auto st = fs.WriteFileAtomic(dir.Join("absent/x.json"), "x", 0600);
  ASSERT_FALSE(st);
  EXPECT_TRUE(IsNotExist(st.error()));
  // An error built by hand with the same words does not count: the condition is not derived from
  // the message text.
  EXPECT_FALSE(IsNotExist(Error(ErrorCode::kIo, "open x: No such file or directory")));
}

TEST(FsTest, MkdirAllListDirRemove) {
  TempDir dir;
  Fs& fs = RealFs();
  const std::string deep = dir.Join("p/q/r");
  ASSERT_TRUE(fs.MkdirAll(deep, 0700));
  ASSERT_TRUE(fs.MkdirAll(deep, 0700));  // existing is fine
  EXPECT_TRUE(fs.IsDir(deep));
  EXPECT_EQ(ModeOf(dir.Join("p/q")), 0700u);

  for (const char* name : {"b.json", "a.json", "B.json", "_x", "\xc3\xa9.json"}) {
    ASSERT_TRUE(fs.WriteFile(fs::Join({dir.path(), "p", name}), name, 0600));
  }
  auto entries = fs.ListDir(dir.Join("p"));
  ASSERT_TRUE(entries);
  // Entries come sorted by byte value: B is 0x42, _ is 0x5f, lowercase letters start at 0x61, and
  // the two-byte é starts with 0xc3. The directory q is sorted in among the files.
  EXPECT_THAT(*entries,
              ElementsAre(Field(&DirEntry::name, "B.json"), Field(&DirEntry::name, "_x"),
                          Field(&DirEntry::name, "a.json"), Field(&DirEntry::name, "b.json"),
                          Field(&DirEntry::name, "q"), Field(&DirEntry::name, "\xc3\xa9.json")));
  EXPECT_FALSE((*entries)[0].is_dir);
  EXPECT_TRUE((*entries)[4].is_dir);

  // A regular file in the middle of the path stops the creation.
  auto file_as_dir = fs.MkdirAll(dir.Join("p/a.json/sub"), 0700);
  ASSERT_FALSE(file_as_dir);
  EXPECT_EQ(file_as_dir.error().code(), ErrorCode::kIo);

  // Remove does not descend: q still holds r here. Once r is gone, q stays as the empty target
  // directory for the rename below.
  auto not_empty = fs.Remove(dir.Join("p/q"));
  ASSERT_FALSE(not_empty);
  EXPECT_THAT(not_empty.error().message(), ::testing::HasSubstr("not empty"));
  ASSERT_TRUE(fs.Remove(dir.Join("p/q/r")));
  ASSERT_TRUE(fs.Remove(dir.Join("p/b.json")));
  EXPECT_TRUE(IsNotExist(fs.Remove(dir.Join("p/b.json")).error()));

  ASSERT_TRUE(fs.Rename(dir.Join("p/a.json"), dir.Join("p/q/moved.json")));
  // Each file was written with its own name as content, so the old name proves that the data moved
  // along.
  EXPECT_EQ(*fs.ReadFile(dir.Join("p/q/moved.json")), "a.json");

  ASSERT_TRUE(fs.RemoveAll(dir.Join("p")));
  EXPECT_FALSE(fs.Exists(dir.Join("p")));
  EXPECT_TRUE(fs.RemoveAll(dir.Join("p")));  // missing is no error
}

TEST(FsTest, RemoveAllDoesNotFollowSymlinks) {
  TempDir dir;
  Fs& fs = RealFs();
  ASSERT_TRUE(fs.MkdirAll(dir.Join("keep"), 0700));
  ASSERT_TRUE(fs.WriteFile(dir.Join("keep/file"), "kept", 0600));
  ASSERT_TRUE(fs.MkdirAll(dir.Join("tree"), 0700));
  // The link points at a directory outside the tree. The removal has to delete the link itself;
  // descending through it would destroy keep/file.
  ASSERT_EQ(::symlink(dir.Join("keep").c_str(), dir.Join("tree/link").c_str()), 0);
  ASSERT_TRUE(fs.RemoveAll(dir.Join("tree")));
  EXPECT_FALSE(fs.Exists(dir.Join("tree")));
  EXPECT_EQ(*fs.ReadFile(dir.Join("keep/file")), "kept");
}

TEST(FaultFsTest, FailedAtomicWriteKeepsOldContent) {
  TempDir dir;
  const std::string path = dir.Join("record.json");
  ASSERT_TRUE(RealFs().WriteFileAtomic(path, "old", 0600));

  struct Case {
    const char* name;
    // A plain function pointer suffices because the lambdas in the table capture nothing.
    void (*arrange)(FaultFs&);
  } cases[] = {
      {"write fails after half the bytes",
       [](FaultFs& f) {
         f.SetPartialWrites(true);
         f.FailNth(FaultFs::Op::kWrite, 1, ENOSPC);
       }},
      {"rename fails", [](FaultFs& f) { f.FailPaths(FaultFs::Op::kRename, "record.json"); }},
      {"writes to temporary files fail",
       [](FaultFs& f) { f.FailPaths(FaultFs::Op::kWrite, ".tmp", EACCES); }},
  };
  for (const Case& c : cases) {
    // A fresh wrapper for each case keeps one case's faults from carrying over into the next.
    FaultFs fault;
    c.arrange(fault);
    Status st = fault.WriteFileAtomic(path, "new content that is longer", 0600);
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().code(), ErrorCode::kIo) << c.name;
    // Read through the real file system, so that injected faults cannot influence the check.
    EXPECT_EQ(*RealFs().ReadFile(path), "old") << c.name;
    EXPECT_FALSE(RealFs().Exists(path + ".tmp")) << c.name;
  }

  // Without faults the same wrapper writes through.
  FaultFs fault;
  ASSERT_TRUE(fault.WriteFileAtomic(path, "new", 0600));
  EXPECT_EQ(*RealFs().ReadFile(path), "new");
  EXPECT_EQ(fault.calls(FaultFs::Op::kWrite), 1);
  EXPECT_EQ(fault.calls(FaultFs::Op::kRename), 1);
}

TEST(FaultFsTest, NthFailureHappensOnceAndCarriesErrno) {
  TempDir dir;
  FaultFs fault;
  ASSERT_TRUE(fault.WriteFile(dir.Join("a"), "a", 0600));
  // The count covers reads: the first passes, the second fails with ENOENT, and the third passes
  // again because the fault is used up.
  fault.FailNth(FaultFs::Op::kRead, 2, ENOENT);
  EXPECT_TRUE(fault.ReadFile(dir.Join("a")));
  auto second = fault.ReadFile(dir.Join("a"));
  ASSERT_FALSE(second);
  EXPECT_TRUE(IsNotExist(second.error()));
  EXPECT_EQ(second.error().message(), "open " + dir.Join("a") + ": No such file or directory");
  EXPECT_TRUE(fault.ReadFile(dir.Join("a")));

  fault.FailPaths(FaultFs::Op::kList, "");
  EXPECT_FALSE(fault.ListDir(dir.path()));
  // The fault matches part of the path, so creating p1/attachments fails while p1/wiki goes
  // through.
  fault.FailPaths(FaultFs::Op::kMkdir, "/attachments");
  EXPECT_FALSE(fault.MkdirAll(dir.Join("p1/attachments"), 0700));
  EXPECT_TRUE(fault.MkdirAll(dir.Join("p1/wiki"), 0700));
  fault.Clear();
  EXPECT_TRUE(fault.ListDir(dir.path()));
  // The injected failure counts as a call too, and Clear drops the faults but keeps the counters.
  EXPECT_EQ(fault.calls(FaultFs::Op::kRead), 3);
}

TEST(FsPathTest, CleanJoinDirBase) {
  struct Case {
    const char* in;
    const char* clean;
    const char* dir;
    const char* base;
  } cases[] = {
      {"", ".", ".", "."},
      {"a", "a", ".", "a"},
      {"/", "/", "/", "/"},
      {"a//b/", "a/b", "a/b", "b"},
      {"a/./b", "a/b", "a/.", "b"},
      {"a/x/../b", "a/b", "a/x/..", "b"},
      {"/../a", "/a", "/..", "a"},
      {"../../a", "../../a", "../..", "a"},
      {"/data/p1/wiki/x.json", "/data/p1/wiki/x.json", "/data/p1/wiki", "x.json"},
      {"a/..", ".", "a", ".."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fs::Clean(c.in), c.clean) << c.in;
    // The dir column holds the uncleaned parent, so it is cleaned before comparing: for "a/./b"
    // the column says "a/." and the expected result is "a".
    EXPECT_EQ(fs::Dir(c.in), fs::Clean(c.dir)) << c.in;
    // Base drops trailing slashes but does not resolve dots: "a/.." gives "..", although Clean
    // turns the same path into ".".
    EXPECT_EQ(fs::Base(c.in), c.base) << c.in;
  }
  EXPECT_EQ(fs::Join({"/data", "p1", "", "wiki/", "x.json"}), "/data/p1/wiki/x.json");
  // The joined path is cleaned as a whole, so a later part can cancel an earlier one: "a/../b"
  // becomes "b".
  EXPECT_EQ(fs::Join({"a", "../b"}), "b");
  EXPECT_EQ(fs::Join({"", ""}), ".");
}

TEST(FsPathTest, SafeComponent) {
  // Dots are refused just when they are the whole name, so "..a" passes.
  for (const char* ok : {"3f2c1d9e-0000-4000-8000-000000000000", "a.json", "..a", "a b", "é"}) {
    EXPECT_TRUE(fs::IsSafeComponent(ok)) << ok;
  }
  // String views with an explicit length let the NUL byte in "a\0b" reach the function.
  for (std::string_view bad :
       {std::string_view(""), std::string_view("."), std::string_view(".."),
        std::string_view("a/b"), std::string_view("/etc"), std::string_view("a\0b", 3)}) {
    EXPECT_FALSE(fs::IsSafeComponent(bad)) << bad;
  }
}

}  // namespace
}  // namespace lh
