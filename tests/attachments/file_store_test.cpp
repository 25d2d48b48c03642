// The file store's layout and formats, its id checks, damaged files, and what failed writes and
// removals leave behind (faults injected through lh::Fs).
#include "attachments/file_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/crypto.h"
#include "common/fs.h"
#include "common/strings.h"
#include "common/time.h"
#include "support/fake_clock.h"
#include "support/fault_fs.h"
#include "support/temp_dir.h"

namespace lh::attachments {
namespace {

using lh::testing::FaultFs;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Op = lh::testing::FaultFs::Op;

// The message of a failed call, or "<ok>".
template <typename R>
std::string ErrorText(const R& result) {
  // Turns an unexpected success into text, so a comparison fails readably instead of asking a
  // successful result for its error.
  return result.has_value() ? "<ok>" : result.error().message();
}

// The store under test works through fs_, where faults can be injected, while the helpers look at
// and damage files through RealFs(). A fault left active therefore cannot distort what a check
// reads. The members the store is built from are declared before store_, so they are destroyed
// after it.
class FileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The half second is there for the metadata text: 500000000 ns must come out as ".5", without
    // trailing zeros.
    clock_.Set(Time::FromCivil(2025, 3, 1, 8, 15, 0, 500000000, 0, "UTC"));
    auto store = NewFileStore(root_, fs_, clock_);
    ASSERT_TRUE(store.has_value()) << store.error().message();
    store_ = *store;
  }

  Attachment MustSave(const std::string& project, const std::string& name,
                      const std::string& data) {
    auto saved = store_->Save(ctx_, project, name, "application/octet-stream", data);
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed
    // save the test goes on with an empty Attachment.
    EXPECT_TRUE(saved.has_value()) << saved.error().message();
    return saved.value_or(Attachment{});
  }

  std::string Folder(const std::string& project = "p1") const {
    return root_ + "/" + project + "/attachments";
  }

  std::vector<std::string> Names(const std::string& project = "p1") {
    std::vector<std::string> out;
    auto entries = RealFs().ListDir(Folder(project));
    // A folder that cannot be listed counts as empty, so a check for no leftovers also passes when
    // the folder was not made at all.
    if (!entries) return out;
    for (const auto& e : *entries) out.push_back(e.name);
    return out;
  }

  static std::string Read(const std::string& path) {
    // Any read failure gives this marker, which matches none of the contents the tests expect.
    return RealFs().ReadFile(path).value_or("<missing>");
  }

  static unsigned Mode(const std::string& path) {
    struct stat st {};
    // Zero stands for a file that cannot be examined; it equals none of the expected modes, so a
    // missing file fails the check.
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
  }

  lh::testing::TempDir dir_;
  // A folder below the temporary one rather than that folder itself, so that tests can place files
  // beside the root and see whether the store climbs out of it.
  std::string root_ = dir_.Join("data");
  lh::testing::FakeClock clock_;
  FaultFs fs_;
  std::shared_ptr<FileStore> store_;
  Context ctx_ = Context::background();
};

TEST(ExtForTest, Table) {
  // Only the last dot of the last path component counts, and the result is in lower case. A
  // leading dot is no exception, so ".profile" is all extension, while the dot in "dir.d/file"
  // belongs to the folder. A final dot gives just ".".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Report.PDF", ".pdf"},   {"archive.tar.gz", ".gz"}, {"README", ""},
      {".profile", ".profile"}, {"dir.d/file", ""},        {"a.", "."},
      {"Photo.JPG", ".jpg"},
  };
  for (const auto& [name, ext] : cases) EXPECT_EQ(ExtFor(name), ext) << name;
}

TEST(DataURLTest, IsStandardBase64WithPadding) {
  std::string bytes;
  // Lengths 0 to 7 pass through each remainder of a division by three, so no padding, two signs
  // and one sign all occur, and so does the empty input.
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(DataURL("a/b", bytes), "data:a/b;base64," + Base64Encode(bytes)) << n;
    // Bytes from 0xf0 up are negative where char is signed, which exposes an encoder that shifts
    // them without converting to unsigned first.
    bytes += static_cast<char>(0xf0 + n);
  }
  EXPECT_EQ(DataURL("text/plain", "hi"), "data:text/plain;base64,aGk=");
}

TEST_F(FileStoreTest, LayoutModesAndFormats) {
  const Attachment a = MustSave("p1", "Photo.JPG", "jpeg");
  // The extension on disk is in lower case, while the name as given survives only in the metadata.
  EXPECT_THAT(Names(), ElementsAre(a.id + ".jpg", a.id + ".jpg.meta.json"));
  EXPECT_EQ(Read(Folder() + "/" + a.id + ".jpg"), "jpeg");
  EXPECT_EQ(Mode(Folder()), 0700u);
  EXPECT_EQ(Mode(Folder() + "/" + a.id + ".jpg"), 0600u);
  EXPECT_EQ(Mode(Folder() + "/" + a.id + ".jpg.meta.json"), 0600u);
  // Compared as whole text, so key order, the indent of two blanks and the missing final newline
  // are all part of the format. The size 4 is the length of "jpeg".
  EXPECT_EQ(Read(Folder() + "/" + a.id + ".jpg.meta.json"),
            "{\n  \"id\": \"" + a.id +
                "\",\n  \"projectId\": \"p1\",\n  \"filename\": \"Photo.JPG\",\n"
                "  \"mimeType\": \"application/octet-stream\",\n  \"size\": 4,\n"
                "  \"sha256\": \"" +
                a.sha256 + "\",\n  \"createdAt\": \"2025-03-01T08:15:00.5Z\"\n}");

  // Without an extension the content file is named by the bare id, and the metadata suffix follows
  // it directly.
  const Attachment plain = MustSave("p1", "Makefile", "all:");
  EXPECT_TRUE(RealFs().Exists(Folder() + "/" + plain.id));
  EXPECT_TRUE(RealFs().Exists(Folder() + "/" + plain.id + ".meta.json"));

  // The second attachment gets its reference first, so the order of insertion and the order of
  // keys can differ.
  ASSERT_TRUE(store_->AddReference(ctx_, plain.id, "wiki", "w1").has_value());
  ASSERT_TRUE(store_->AddReference(ctx_, a.id, "task", "t1").has_value());
  ASSERT_TRUE(store_->AddReference(ctx_, a.id, "meeting", "m1").has_value());
  // Keys ascending, references in the order added.
  std::string first = a.id, second = plain.id;
  auto ref = [](const std::string& id, const std::string& type, const std::string& ctx) {
    return "{\n      \"attachmentId\": \"" + id + "\",\n      \"contextType\": \"" + type +
           "\",\n      \"contextId\": \"" + ctx + "\"\n    }";
  };
  std::string a_refs = "\"" + a.id + "\": [\n    " + ref(a.id, "task", "t1") + ",\n    " +
                       ref(a.id, "meeting", "m1") + "\n  ]";
  std::string p_refs = "\"" + plain.id + "\": [\n    " + ref(plain.id, "wiki", "w1") + "\n  ]";
  // The ids are made during the save and either may be the smaller one, so the expected text is
  // put together in whichever order they sort.
  const std::string expected = a.id < plain.id ? "{\n  " + a_refs + ",\n  " + p_refs + "\n}"
                                               : "{\n  " + p_refs + ",\n  " + a_refs + "\n}";
  EXPECT_EQ(Read(Folder() + "/refs.json"), expected);
  EXPECT_EQ(Mode(Folder() + "/refs.json"), 0600u);
  // The references are written to this name and then renamed; a finished write leaves no temporary
  // file.
  EXPECT_FALSE(RealFs().Exists(Folder() + "/refs.json.tmp"));
}

TEST_F(FileStoreTest, RemovingTheLastReferenceRemovesFilesAndKey) {
  const Attachment a = MustSave("p1", "a.txt", "aaa");
  const Attachment b = MustSave("p1", "b.txt", "bbb");
  ASSERT_TRUE(store_->AddReference(ctx_, a.id, "wiki", "w").has_value());
  ASSERT_TRUE(store_->AddReference(ctx_, b.id, "wiki", "w").has_value());
  auto left = store_->RemoveReference(ctx_, a.id, "wiki", "w");
  ASSERT_TRUE(left.has_value()) << left.error().message();
  EXPECT_EQ(*left, 0);
  // The other attachment and its key stay although both were referenced from the same context. The
  // exact match also relies on ListDir returning sorted names.
  EXPECT_THAT(Names(), ElementsAre(b.id + ".txt", b.id + ".txt.meta.json", "refs.json"));
  EXPECT_THAT(Read(Folder() + "/refs.json"), ::testing::Not(HasSubstr(a.id)));
}

// Ids that are not one safe path component never reach a path.
TEST_F(FileStoreTest, UnsafeIdsNeverReachAPath) {
  // A healthy attachment with one reference, checked again after the loop to show that no refused
  // call touched it.
  const Attachment a = MustSave("p1", "a.txt", "aaa");
  ASSERT_TRUE(store_->AddReference(ctx_, a.id, "wiki", "w").has_value());
  // Bait outside the root and at the root itself that a joined ".." or "" would hit.
  ASSERT_TRUE(RealFs().MkdirAll(dir_.Join("attachments"), 0700).has_value());
  // With ".." as project the joined path would be this folder, and with "" or "." it would be the
  // one inside the root. Both hold metadata for the id x, which the Delete of x below would remove
  // if such a path were ever used.
  ASSERT_TRUE(RealFs().WriteFile(dir_.Join("attachments/x.meta.json"), "{}", 0600).has_value());
  ASSERT_TRUE(RealFs().MkdirAll(root_ + "/attachments", 0700).has_value());
  ASSERT_TRUE(RealFs().WriteFile(root_ + "/attachments/x.meta.json", "{}", 0600).has_value());

  // The last id has its length given because it contains a zero byte. Without the 4 the string
  // would end at "p1", and a path cut at that byte would likewise name the real project.
  const std::vector<std::string> unsafe = {
      "", ".", "..", "../p1", "p1/attachments", std::string("p1\0x", 4)};
  for (const std::string& bad : unsafe) {
    SCOPED_TRACE(::testing::PrintToString(bad));
    // As a project id.
    auto url = store_->GetDataURL(ctx_, a.id, bad);
    ASSERT_FALSE(url.has_value());
    // For a refused project id the message leaves out the project, unlike the one for a valid
    // project that lacks the attachment.
    EXPECT_EQ(url.error().message(), "attachment \"" + a.id + "\" not found");
    EXPECT_FALSE(store_->GetPath(ctx_, a.id, bad).has_value());
    // Delete treats an id that can name nothing as already gone and succeeds, whereas the calls
    // below, which would create, list or remove a whole folder, report the bad project id.
    EXPECT_TRUE(store_->Delete(ctx_, "x", bad).has_value());
    const std::string refused = "invalid project id " + Quote(bad);
    EXPECT_EQ(ErrorText(store_->Save(ctx_, bad, "n.txt", "text/plain", "zz")), refused);
    EXPECT_EQ(ErrorText(store_->ListByProject(ctx_, bad)), refused);
    EXPECT_EQ(ErrorText(store_->DeleteProjectFolder(ctx_, bad)), refused);
    // As an attachment id.
    EXPECT_FALSE(store_->GetDataURL(ctx_, bad, "p1").has_value());
    EXPECT_TRUE(store_->Delete(ctx_, bad, "p1").has_value());
    auto added = store_->AddReference(ctx_, bad, "wiki", "w");
    ASSERT_FALSE(added.has_value());
    // A bad attachment id gets the same answer as an unknown one, so callers need no separate case
    // for it.
    EXPECT_THAT(added.error().message(), HasSubstr("not found in any project"));
    EXPECT_FALSE(store_->RemoveReference(ctx_, bad, "wiki", "w").has_value());
    EXPECT_FALSE(store_->ReferenceCount(ctx_, bad).has_value());
    EXPECT_FALSE(store_->ListReferences(ctx_, bad).has_value());
  }
  EXPECT_EQ(Read(dir_.Join("attachments/x.meta.json")), "{}");
  EXPECT_EQ(Read(root_ + "/attachments/x.meta.json"), "{}");
  EXPECT_TRUE(RealFs().Exists(dir_.Join("data/p1/attachments")));
  EXPECT_EQ(store_->ReferenceCount(ctx_, a.id).value_or(-1), 1);
}

// A metadata file belongs to an id only by its exact name, never by a prefix.
TEST_F(FileStoreTest, MetadataIsMatchedExactly) {
  const Attachment a = MustSave("p1", "a.txt", "aaa");
  // The start of a real id: a search for file names beginning with it would find the attachment
  // and delete it.
  const std::string prefix = a.id.substr(0, 8);
  EXPECT_TRUE(store_->Delete(ctx_, prefix, "p1").has_value());
  auto url = store_->GetDataURL(ctx_, prefix, "p1");
  ASSERT_FALSE(url.has_value());
  EXPECT_EQ(url.error().message(), "attachment \"" + prefix + "\" not found in project \"p1\"");
  // Content and metadata are both still there, although the Delete above reported success.
  EXPECT_EQ(Names().size(), 2u);
  EXPECT_TRUE(store_->GetDataURL(ctx_, a.id, "p1").has_value());
}

TEST_F(FileStoreTest, DamagedFiles) {
  const Attachment good = MustSave("p1", "good.txt", "good");
  const Attachment bad = MustSave("p1", "bad.txt", "bad");
  ASSERT_TRUE(RealFs()
                  .WriteFile(Folder() + "/" + bad.id + ".txt.meta.json", "{not json", 0600)
                  .has_value());
  // Listing and duplicate checks skip it; a lookup of that attachment reports it.
  auto listed = store_->ListByProject(ctx_, "p1");
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().id, good.id);
  auto url = store_->GetDataURL(ctx_, bad.id, "p1");
  ASSERT_FALSE(url.has_value());
  EXPECT_EQ(url.error().code(), ErrorCode::kParse);
  // The same bytes are already on disk, but their digest stood in the damaged metadata, so the
  // save cannot match them and stores a new attachment.
  EXPECT_NE(MustSave("p1", "again.txt", "bad").id, bad.id);

  // A damaged refs.json fails the reference operations and stays as it is; Delete still works.
  ASSERT_TRUE(RealFs().WriteFile(Folder() + "/refs.json", "[1,2]", 0600).has_value());
  // The file holds valid JSON that is not an object keyed by id. Treating it as empty would let
  // the next write wipe out whatever a person might still rescue, so the operations fail instead.
  EXPECT_FALSE(store_->AddReference(ctx_, good.id, "wiki", "w").has_value());
  EXPECT_FALSE(store_->RemoveReference(ctx_, good.id, "wiki", "w").has_value());
  EXPECT_FALSE(store_->ReferenceCount(ctx_, good.id).has_value());
  // Delete normally drops the references as well; here it must remove the attachment without being
  // able to read them.
  ASSERT_TRUE(store_->Delete(ctx_, good.id, "p1").has_value());
  EXPECT_FALSE(RealFs().Exists(Folder() + "/" + good.id + ".txt"));
  EXPECT_EQ(Read(Folder() + "/refs.json"), "[1,2]");
}

TEST_F(FileStoreTest, AContentFileThatVanishedIsAReadError) {
  const Attachment a = MustSave("p1", "a.txt", "aaa");
  // The metadata stays, so the lookup still finds the attachment and the failure comes from
  // reading its content. The error keeps its not-exist kind for callers that test for it.
  ASSERT_TRUE(RealFs().Remove(Folder() + "/" + a.id + ".txt").has_value());
  auto url = store_->GetDataURL(ctx_, a.id, "p1");
  ASSERT_FALSE(url.has_value());
  EXPECT_TRUE(IsNotExist(url.error()));
}

TEST_F(FileStoreTest, FailedSavesLeaveNothingBehind) {
  struct Case {
    const char* name;
    Op op;
    const char* path_part;
  };
  // The cases follow a save from step to step; the later one fails, the more there is to take
  // back, up to a complete content file and metadata waiting for its rename.
  const std::vector<Case> cases = {
      {"content write", Op::kWrite, ".bin"},
      {"metadata write", Op::kWrite, ".meta.json"},
      {"metadata rename", Op::kRename, ".meta.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Partial writes are switched on so that a failing write can leave a piece of a file, which
    // the save then has to remove as well.
    fs_.SetPartialWrites(true);
    fs_.FailPaths(c.op, c.path_part);
    auto saved = store_->Save(ctx_, "p1", "f.bin", "application/octet-stream", "payload");
    // Cleared before the checks, so that neither the next case nor the final save meets an old
    // fault.
    fs_.Clear();
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().code(), ErrorCode::kIo);
    EXPECT_TRUE(Names().empty()) << ::testing::PrintToString(Names());
  }
  // The same bytes save normally after three failures, so no failed attempt was remembered as a
  // stored duplicate.
  EXPECT_TRUE(store_->Save(ctx_, "p1", "f.bin", "application/octet-stream", "payload"));
}

TEST_F(FileStoreTest, DeleteRemovesMetadataFirst) {
  const Attachment a = MustSave("p1", "a.txt", "aaa");
  ASSERT_TRUE(store_->AddReference(ctx_, a.id, "wiki", "w").has_value());
  // The metadata cannot be removed: the call fails and the attachment stays whole.
  fs_.FailPaths(Op::kRemove, ".meta.json");
  auto deleted = store_->Delete(ctx_, a.id, "p1");
  fs_.Clear();
  ASSERT_FALSE(deleted.has_value());
  // Content and reference are untouched as well, since the step that failed comes before theirs;
  // the caller can simply try again.
  EXPECT_TRUE(store_->GetDataURL(ctx_, a.id, "p1").has_value());
  EXPECT_EQ(store_->ReferenceCount(ctx_, a.id).value_or(-1), 1);

  // The content file cannot be removed: the attachment is gone for readers; the file is left.
  // The second removal is the content file's: the metadata went first.
  fs_.FailNth(Op::kRemove, 2);
  ::testing::internal::CaptureStdout();
  // Output is captured because this failure is only logged. The call reports success: without
  // metadata the attachment no longer exists for readers.
  deleted = store_->Delete(ctx_, a.id, "p1");
  const std::string out = ::testing::internal::GetCapturedStdout();
  fs_.Clear();
  ASSERT_TRUE(deleted.has_value()) << deleted.error().message();
  EXPECT_THAT(out, HasSubstr("attachments: Delete " + a.id + ": "));
  EXPECT_TRUE(store_->ListByProject(ctx_, "p1")->empty());
  EXPECT_THAT(Read(Folder() + "/refs.json"), ::testing::Not(HasSubstr(a.id)));
  EXPECT_FALSE(RealFs().Exists(Folder() + "/" + a.id + ".txt.meta.json"));
  // An orphan without metadata is harmless to listings, while the opposite order could leave
  // metadata pointing at missing content.
  EXPECT_TRUE(RealFs().Exists(Folder() + "/" + a.id + ".txt"));
}

TEST_F(FileStoreTest, FailedReferenceWritesChangeNothing) {
  const Attachment a = MustSave("p1", "a.txt", "aaa");
  ASSERT_TRUE(store_->AddReference(ctx_, a.id, "wiki", "w").has_value());
  const std::string before = Read(Folder() + "/refs.json");
  // Failing the rename stops the write at its last step, when the new text exists only under the
  // temporary name and refs.json is still the old file.
  fs_.FailPaths(Op::kRename, "refs.json");
  EXPECT_FALSE(store_->AddReference(ctx_, a.id, "task", "t").has_value());
  // This is the last reference, so success would also delete the attachment. The files may go only
  // after the new reference list is in place, or a failure here would leave a reference to
  // nothing.
  auto removed = store_->RemoveReference(ctx_, a.id, "wiki", "w");
  fs_.Clear();
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(Read(Folder() + "/refs.json"), before);
  EXPECT_TRUE(store_->GetDataURL(ctx_, a.id, "p1").has_value());
  EXPECT_FALSE(RealFs().Exists(Folder() + "/refs.json.tmp"));
}

TEST_F(FileStoreTest, RootThatCannotBeCreated) {
  FaultFs fs;
  // The empty part does not narrow the fault to certain paths, so making the root itself fails. A
  // separate FaultFs keeps this away from the fixture's store.
  fs.FailPaths(Op::kMkdir, "");
  auto store = NewFileStore(dir_.Join("elsewhere"), fs, clock_);
  ASSERT_FALSE(store.has_value());
  EXPECT_THAT(store.error().message(), ::testing::StartsWith("attachments: create root \"" +
                                                             dir_.Join("elsewhere") + "\": "));
}

TEST_F(FileStoreTest, ReferenceLookupsScanEveryFolderOfTheRoot) {
  // Folders that are not projects, and a file at the root, are passed over.
  ASSERT_TRUE(RealFs().MkdirAll(root_ + "/aaa-not-a-project", 0700).has_value());
  ASSERT_TRUE(RealFs().WriteFile(root_ + "/settings-like.json", "{}", 0600).has_value());
  // The project's name sorts after the stray folder, so a scan in name order has to get past that
  // folder, which has no attachments in it, before it finds the id.
  const Attachment a = MustSave("zz-project", "a.txt", "aaa");
  ASSERT_TRUE(store_->AddReference(ctx_, a.id, "wiki", "w").has_value());
  EXPECT_EQ(store_->ReferenceCount(ctx_, a.id).value_or(-1), 1);
  fs_.FailPaths(Op::kList, root_);
  auto count = store_->ReferenceCount(ctx_, a.id);
  fs_.Clear();
  ASSERT_FALSE(count.has_value());
  // A root that cannot be read must show up as such. Reporting the attachment as not found would
  // make a disk fault look like a deletion.
  EXPECT_THAT(count.error().message(), ::testing::StartsWith("attachments: read root: "));
}

// The project of an attachment is remembered, but files moved or added by something else (a
// restore, a hand edit) are still found, and a store opened on an existing tree knows its files.
TEST_F(FileStoreTest, ReferenceLookupsFollowFilesChangedBehindTheStore) {
  const Attachment a = MustSave("p1", "a.txt", "aaa");
  ASSERT_TRUE(store_->AddReference(ctx_, a.id, "wiki", "w").has_value());
  // Renamed without the store's knowledge: it still remembers p1, has to notice that the id is no
  // longer there and then look elsewhere.
  ASSERT_TRUE(RealFs().Rename(root_ + "/p1", root_ + "/p2").has_value());
  EXPECT_EQ(store_->ReferenceCount(ctx_, a.id).value_or(-1), 1);
  ASSERT_TRUE(store_->AddReference(ctx_, a.id, "wiki", "w2").has_value());
  // The new reference goes to the folder where the files are now, beside the first one.
  EXPECT_THAT(Read(root_ + "/p2/attachments/refs.json"), HasSubstr("w2"));

  auto reopened = NewFileStore(root_, fs_, clock_);
  ASSERT_TRUE(reopened.has_value());
  // Taken after the store was opened, so the listings needed to build its index are not counted.
  const int lists_before = fs_.calls(Op::kList);
  EXPECT_EQ((*reopened)->ReferenceCount(ctx_, a.id).value_or(-1), 2);
  // Found through the index: one listing of the project's folder, not a scan of the root.
  EXPECT_EQ(fs_.calls(Op::kList) - lists_before, 1);
  // Now the index names a folder that is gone. The lookup has to end in the ordinary not-found
  // answer, not in an error about the missing folder.
  ASSERT_TRUE(RealFs().RemoveAll(root_ + "/p2").has_value());
  auto gone = (*reopened)->ReferenceCount(ctx_, a.id);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().message(), "attachment \"" + a.id + "\" not found in any project");
}

}  // namespace
}  // namespace lh::attachments
