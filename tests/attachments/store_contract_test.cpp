// The attachment store contract, run over the file store and the blob store, followed by each
// store's "Differs" lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "attachments/store.h"
#include "common/crypto.h"
#include "common/fs.h"
#include "common/time.h"
#include "support/attachment_backends.h"
#include "support/fake_clock.h"
#include "support/fault_fs.h"
#include "support/temp_dir.h"

namespace lh::testing {
namespace {

using attachments::Attachment;
using attachments::AttachmentReference;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// The fixture for both kinds of store. A test body runs once per backend, and SetUp opens the
// store on a fresh temporary folder with two projects in it. Tests registered here must hold for
// either store; those of StoreDiffersTest branch on IsFile(). The folder, clock and file system
// are declared before opened_, so they are destroyed after the store built on them.
class StoreContractTest : public ::testing::TestWithParam<AttachmentBackend> {
 protected:
  void SetUp() override {
    auto opened = GetParam().open(dir_.path(), clock_, fs_);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    opened_ = std::move(*opened);
    // A borrowed pointer: opened_ owns the store and has to stay in place as long as store_ is
    // used.
    store_ = opened_.store.get();
    project_ = MakeProject("Apollo");
    other_project_ = MakeProject("Gemini");
  }

  std::string MakeProject(const std::string& name) {
    storage::Project p;
    p.name = name;
    // Create writes the new id into p, which is why p is read again after the call.
    auto st = opened_.stores.Projects->Create(ctx_, p);
    EXPECT_TRUE(st.has_value()) << st.error().message();
    return p.id;
  }

  Attachment MustSave(const std::string& project, const std::string& name, const std::string& mime,
                      const std::string& data) {
    auto saved = store_->Save(ctx_, project, name, mime, data);
    EXPECT_TRUE(saved.has_value()) << saved.error().message();
    return saved.value_or(Attachment{});
  }

  std::vector<std::string> ListedIds(const std::string& project) {
    auto listed = store_->ListByProject(ctx_, project);
    EXPECT_TRUE(listed.has_value()) << listed.error().message();
    std::vector<std::string> ids;
    for (const auto& a : listed.value_or(std::vector<Attachment>{})) ids.push_back(a.id);
    return ids;
  }

  // Decided by the backend's name, so renaming that backend would send the file store down the
  // other branch of the tests below.
  bool IsFile() const { return GetParam().name == "file"; }

  TempDir dir_;
  FakeClock clock_;
  FaultFs fs_;
  AttachmentBackend::Opened opened_;
  attachments::Store* store_ = nullptr;
  Context ctx_ = Context::background();
  std::string project_, other_project_;
};

TEST_P(StoreContractTest, SaveStoresOncePerProjectByDigest) {
  const Attachment first = MustSave(project_, "Photo.JPG", "image/jpeg", "jpeg-bytes");
  EXPECT_EQ(first.project_id, project_);
  EXPECT_EQ(first.filename, "Photo.JPG");
  EXPECT_EQ(first.mime_type, "image/jpeg");
  EXPECT_EQ(first.size, 10);
  EXPECT_EQ(first.sha256, Sha256Hex("jpeg-bytes"));
  EXPECT_EQ(first.id.size(), 36u);

  // Moves the clock on, so that a second save that made a new record, or refreshed the old one,
  // would show a different creation time.
  clock_.Advance(5);
  const Attachment again = MustSave(project_, "other.png", "image/png", "jpeg-bytes");
  // The digest alone decides. The new name and type are dropped, and the caller gets the first
  // record back.
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(again.filename, "Photo.JPG");
  EXPECT_EQ(again.mime_type, "image/jpeg");
  EXPECT_EQ(again.created_at.unix_seconds(), first.created_at.unix_seconds());

  const Attachment elsewhere = MustSave(other_project_, "Photo.JPG", "image/jpeg", "jpeg-bytes");
  // Duplicates are looked for within one project only, so removing one project cannot take away
  // another's bytes.
  EXPECT_NE(elsewhere.id, first.id);
  EXPECT_THAT(ListedIds(project_), ElementsAre(first.id));
  EXPECT_THAT(ListedIds(other_project_), ElementsAre(elsewhere.id));
}

TEST_P(StoreContractTest, ConcurrentSavesOfTheSameBytesGiveOneAttachment) {
  // One slot per thread. The vector is not resized while they run and each thread writes only its
  // own element, so it needs no lock.
  std::vector<std::string> ids(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < ids.size(); ++i) {
    threads.emplace_back([&, i] {
      auto saved = store_->Save(ctx_, project_, "f" + std::to_string(i) + ".bin",
                                "application/octet-stream", "same bytes");
      if (saved) ids[i] = saved->id;
    });
  }
  for (auto& t : threads) t.join();
  // Looking for the digest and storing the attachment must act as one step, or two threads could
  // both find nothing and both save. A failed save leaves an empty slot, which would count as a
  // second value.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u);
  // If all eight saves failed, the set would hold one empty string and pass the check above.
  EXPECT_FALSE(ids[0].empty());
  EXPECT_EQ(ListedIds(project_).size(), 1u);
}

TEST_P(StoreContractTest, DataURLAndPathGiveTheBytes) {
  const Attachment a =
      MustSave(project_, "Photo.JPG", "image/jpeg", std::string("\x00\xff\x10", 3));
  auto url = store_->GetDataURL(ctx_, a.id, project_);
  ASSERT_TRUE(url.has_value()) << url.error().message();
  // The bytes 00 ff 10 split into the six-bit groups 0, 15, 60 and 16, which are A, P, 8 and Q.
  // The leading zero byte also shows that the content is not treated as a C string.
  EXPECT_EQ(*url, "data:image/jpeg;base64,AP8Q");

  auto path = store_->GetPath(ctx_, a.id, project_);
  ASSERT_TRUE(path.has_value()) << path.error().message();
  EXPECT_TRUE(path->ends_with(".jpg")) << *path;
  // Read back from disk, because the path may be the stored file itself or a copy made for the
  // call, depending on the store.
  auto bytes = RealFs().ReadFile(*path);
  ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
  EXPECT_EQ(*bytes, std::string("\x00\xff\x10", 3));

  // The right id in the wrong project is not found.
  EXPECT_FALSE(store_->GetDataURL(ctx_, a.id, other_project_).has_value());
  EXPECT_FALSE(store_->GetPath(ctx_, "no-such-id", project_).has_value());
}

TEST_P(StoreContractTest, ReferencesAreCountedAndTheLastOneDeletesTheAttachment) {
  const Attachment a = MustSave(project_, "notes.txt", "text/plain", "notes");
  ASSERT_TRUE(store_->AddReference(ctx_, a.id, "wiki", "page-1").has_value());
  ASSERT_TRUE(store_->AddReference(ctx_, a.id, "wiki", "page-1").has_value());  // no second row
  EXPECT_EQ(store_->ReferenceCount(ctx_, a.id).value_or(-1), 1);
  ASSERT_TRUE(store_->AddReference(ctx_, a.id, "topic", "message-9").has_value());
  EXPECT_EQ(store_->ReferenceCount(ctx_, a.id).value_or(-1), 2);
  auto refs = store_->ListReferences(ctx_, a.id);
  ASSERT_TRUE(refs.has_value()) << refs.error().message();
  std::vector<std::string> pairs;
  for (const auto& r : *refs) {
    EXPECT_EQ(r.attachment_id, a.id);
    pairs.push_back(r.context_type + "/" + r.context_id);
  }
  // Compared without order, since the order of references is one of the points on which the stores
  // differ.
  EXPECT_THAT(pairs, UnorderedElementsAre("wiki/page-1", "topic/message-9"));

  auto left = store_->RemoveReference(ctx_, a.id, "wiki", "page-1");
  ASSERT_TRUE(left.has_value()) << left.error().message();
  EXPECT_EQ(*left, 1);
  EXPECT_TRUE(store_->GetDataURL(ctx_, a.id, project_).has_value());

  left = store_->RemoveReference(ctx_, a.id, "topic", "message-9");
  ASSERT_TRUE(left.has_value()) << left.error().message();
  EXPECT_EQ(*left, 0);
  // No Delete was called: removing the last reference takes the attachment with it.
  EXPECT_FALSE(store_->GetDataURL(ctx_, a.id, project_).has_value());
  EXPECT_TRUE(ListedIds(project_).empty());
}

TEST_P(StoreContractTest, RemovingAReferenceItNeverHadDeletesAnUnreferencedAttachment) {
  const Attachment a = MustSave(project_, "a.bin", "application/octet-stream", "aaa");
  // The rule looks at the count after the call, not at whether a reference was removed. A caller
  // that names the wrong context for a freshly saved attachment therefore loses it.
  auto left = store_->RemoveReference(ctx_, a.id, "task", "never-added");
  ASSERT_TRUE(left.has_value()) << left.error().message();
  EXPECT_EQ(*left, 0);
  EXPECT_TRUE(ListedIds(project_).empty());
}

TEST_P(StoreContractTest, DeleteRemovesTheAttachmentAndItsReferences) {
  const Attachment a = MustSave(project_, "a.bin", "application/octet-stream", "aaa");
  const Attachment b = MustSave(project_, "b.bin", "application/octet-stream", "bbb");
  ASSERT_TRUE(store_->AddReference(ctx_, a.id, "wiki", "p").has_value());
  // Both attachments share the context wiki/p, so a Delete that cleared references by context
  // instead of by attachment would lower the other count.
  ASSERT_TRUE(store_->AddReference(ctx_, b.id, "wiki", "p").has_value());
  ASSERT_TRUE(store_->Delete(ctx_, a.id, project_).has_value());
  EXPECT_THAT(ListedIds(project_), ElementsAre(b.id));
  EXPECT_EQ(store_->ReferenceCount(ctx_, b.id).value_or(-1), 1);
  // Saving the same bytes again makes a new attachment without references.
  const Attachment again = MustSave(project_, "a.bin", "application/octet-stream", "aaa");
  // A new id shows that the digest was forgotten too; a stale match would hand back a record whose
  // bytes are gone.
  EXPECT_NE(again.id, a.id);
  EXPECT_EQ(store_->ReferenceCount(ctx_, again.id).value_or(-1), 0);
  // Deleting what does not exist succeeds.
  EXPECT_TRUE(store_->Delete(ctx_, "no-such-id", project_).has_value());
  // Deleting twice is allowed, so a caller may repeat a delete whose outcome it does not know.
  EXPECT_TRUE(store_->Delete(ctx_, a.id, project_).has_value());
}

TEST_P(StoreContractTest, EmptyListsAreEmpty) {
  EXPECT_TRUE(ListedIds(project_).empty());
  // Listing an unknown project is not an error in either store, although saving into one differs.
  EXPECT_TRUE(ListedIds("project-without-anything").empty());
  const Attachment a = MustSave(project_, "a.bin", "application/octet-stream", "aaa");
  auto refs = store_->ListReferences(ctx_, a.id);
  ASSERT_TRUE(refs.has_value()) << refs.error().message();
  EXPECT_TRUE(refs->empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContractTest, ::testing::ValuesIn(AllAttachmentBackends()),
                         [](const auto& info) { return info.param.name; });

// ---- Differs ----

class StoreDiffersTest : public StoreContractTest {};

TEST_P(StoreDiffersTest, ReferenceOrder) {
  const Attachment a = MustSave(project_, "a.bin", "application/octet-stream", "aaa");
  // Added in an order that is neither ascending nor descending, so a sorted result cannot pass for
  // the order of insertion.
  for (const char* id : {"c", "a", "b"}) {
    ASSERT_TRUE(store_->AddReference(ctx_, a.id, "wiki", id).has_value());
  }
  auto refs = store_->ListReferences(ctx_, a.id);
  ASSERT_TRUE(refs.has_value());
  std::vector<std::string> ids;
  for (const auto& r : *refs) ids.push_back(r.context_id);
  if (IsFile()) {
    EXPECT_THAT(ids, ElementsAre("c", "a", "b"));  // in the order added
  } else {
    EXPECT_THAT(ids, UnorderedElementsAre("a", "b", "c"));
  }
}

// The file store has to find the project folder that holds the id before it can do anything, so
// all three calls fail alike. The blob store works on rows: only the insert breaks a constraint,
// while removing or counting no rows gives 0.
TEST_P(StoreDiffersTest, ReferencesOfAnUnknownAttachment) {
  auto added = store_->AddReference(ctx_, "ghost", "wiki", "p");
  auto removed = store_->RemoveReference(ctx_, "ghost", "wiki", "p");
  auto count = store_->ReferenceCount(ctx_, "ghost");
  ASSERT_FALSE(added.has_value());
  if (IsFile()) {
    const std::string msg = "attachment \"ghost\" not found in any project";
    EXPECT_EQ(added.error().message(), msg);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().message(), msg);
    ASSERT_FALSE(count.has_value());
    EXPECT_EQ(count.error().message(), msg);
  } else {
    EXPECT_EQ(added.error().message(), "FOREIGN KEY constraint failed");
    ASSERT_TRUE(removed.has_value()) << removed.error().message();
    EXPECT_EQ(*removed, 0);
    EXPECT_EQ(count.value_or(-1), 0);
  }
}

TEST_P(StoreDiffersTest, NotFoundMessagesAndOrderOfListing) {
  // Asked before anything is saved, when the file store has no folder for this project yet; that
  // must be an error as well, not a crash.
  auto missing = store_->GetDataURL(ctx_, "ghost", project_);
  ASSERT_FALSE(missing.has_value());
  // Give the project an attachment folder so the file store can list it.
  const Attachment later = MustSave(project_, "z.bin", "application/octet-stream", "zzz");
  clock_.Advance(-60);  // the second save is older
  const Attachment earlier = MustSave(project_, "y.bin", "application/octet-stream", "yyy");
  missing = store_->GetDataURL(ctx_, "ghost", project_);
  ASSERT_FALSE(missing.has_value());
  if (IsFile()) {
    EXPECT_EQ(missing.error().message(),
              "attachment \"ghost\" not found in project \"" + project_ + "\"");
    // The file store lists by id, whose order has nothing to do with the time of saving, so the
    // expectation is sorted the same way.
    std::vector<std::string> by_id = {later.id, earlier.id};
    std::sort(by_id.begin(), by_id.end());
    EXPECT_EQ(ListedIds(project_), by_id);
  } else {
    EXPECT_EQ(missing.error().message(), "attachment \"ghost\" not found");
    // The blob store lists the oldest first. The clock was set back by a minute, so the attachment
    // saved second comes out first.
    EXPECT_THAT(ListedIds(project_), ElementsAre(earlier.id, later.id));
  }
}

TEST_P(StoreDiffersTest, CreationTimePrecision) {
  // A local time one hour ahead of UTC with a quarter second: 08:15 here is 07:15 UTC, so both the
  // conversion and the fraction can be checked.
  clock_.Set(Time::FromCivil(2025, 3, 1, 8, 15, 0, 250000000, 3600, "CET"));
  const Attachment a = MustSave(project_, "a.bin", "application/octet-stream", "aaa");
  EXPECT_EQ(a.created_at.nanos(), 250000000);   // both return the full time on save
  EXPECT_EQ(a.created_at.offset_seconds(), 0);  // in UTC
  auto listed = store_->ListByProject(ctx_, project_);
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().created_at.unix_seconds(), a.created_at.unix_seconds());
  // Only the listed value differs. The blob store keeps whole seconds, so a time returned by Save
  // need not equal the same attachment's time when read back.
  EXPECT_EQ(listed->front().created_at.nanos(), IsFile() ? 250000000 : 0);
}

TEST_P(StoreDiffersTest, PathsOfCopies) {
  const Attachment a = MustSave(project_, "notes.TXT", "text/plain", "notes");
  // Asked twice, because the file store hands out its own file each time while the blob store
  // writes a new copy for each call.
  auto first = store_->GetPath(ctx_, a.id, project_);
  auto second = store_->GetPath(ctx_, a.id, project_);
  ASSERT_TRUE(first.has_value() && second.has_value());
  if (IsFile()) {
    EXPECT_EQ(*first, *second);
    // This is the stored file, not a copy: a program that edits it changes the attachment.
    EXPECT_EQ(*first, dir_.path() + "/" + project_ + "/attachments/" + a.id + ".txt");
    return;
  }
  EXPECT_NE(*first, *second);
  for (const auto& path : {*first, *second}) {
    EXPECT_TRUE(fs::Base(path).starts_with("lh-att-")) << path;
    EXPECT_TRUE(path.ends_with(".txt")) << path;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The copies hold the attachment's content in plain form, so file and folder are open to their
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(fs::Dir(path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The slash after tmp means the copies lie in a folder below it, not in tmp itself.
    EXPECT_TRUE(fs::Dir(path).starts_with(dir_.path() + "/tmp/")) << path;
  }
  // No extension in the name: the first one the MIME table lists for the type.
  const Attachment pdf = MustSave(project_, "scan", "application/pdf", "%PDF");
  auto pdf_path = store_->GetPath(ctx_, pdf.id, project_);
  ASSERT_TRUE(pdf_path.has_value()) << pdf_path.error().message();
  // The name "scan" gives no extension, yet the desktop needs one to choose a program, so it comes
  // from the type.
  EXPECT_TRUE(pdf_path->ends_with(".pdf")) << *pdf_path;
  // A new store on the same folder (the next start) removes the copies of the previous run.
  auto next = attachments::NewBlobStore(opened_.db, clock_, dir_.path() + "/tmp");
  // Paths handed out earlier stop working here even though the first store object still exists, so
  // a path must not be kept beyond one run.
  EXPECT_FALSE(RealFs().Exists(*first));
  EXPECT_FALSE(RealFs().Exists(*pdf_path));
  // The content itself is in the database, so clearing the copies loses nothing and a new one can
  // be made.
  auto fresh = next->GetPath(ctx_, a.id, project_);
  ASSERT_TRUE(fresh.has_value()) << fresh.error().message();
  EXPECT_TRUE(RealFs().Exists(*fresh));
}

TEST_P(StoreDiffersTest, ProjectRemoval) {
  const Attachment a = MustSave(project_, "a.bin", "application/octet-stream", "aaa");
  ASSERT_TRUE(store_->AddReference(ctx_, a.id, "wiki", "p").has_value());
  // A project without attachments: there is nothing to remove, and that counts as success.
  ASSERT_TRUE(store_->DeleteProjectFolder(ctx_, other_project_).has_value());
  if (IsFile()) {
    ASSERT_TRUE(store_->DeleteProjectFolder(ctx_, project_).has_value());
    EXPECT_FALSE(RealFs().Exists(dir_.path() + "/" + project_ + "/attachments"));
    EXPECT_TRUE(ListedIds(project_).empty());
    return;
  }
  // The blob store leaves it to the cascade of the project's row.
  ASSERT_TRUE(store_->DeleteProjectFolder(ctx_, project_).has_value());
  // The call succeeded without removing anything, so its success does not mean that the
  // attachments are gone.
  EXPECT_THAT(ListedIds(project_), ElementsAre(a.id));
  // Deleting the project's row is what removes the attachments and their references, and
  // afterwards the count is 0 rather than an error.
  ASSERT_TRUE(opened_.stores.Projects->Delete(ctx_, project_).has_value());
  EXPECT_TRUE(ListedIds(project_).empty());
  EXPECT_EQ(store_->ReferenceCount(ctx_, a.id).value_or(-1), 0);
}

TEST_P(StoreDiffersTest, SaveIntoAnUnknownProject) {
  auto saved = store_->Save(ctx_, "no-such-project", "a.bin", "application/octet-stream", "x");
  if (IsFile()) {
    // The file store has no project table to check against; the folder is made.
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    return;
  }
  ASSERT_FALSE(saved.has_value());
  // The database refuses the row because its project does not exist; the text is the database's
  // own and is passed on unchanged.
  EXPECT_EQ(saved.error().message(), "FOREIGN KEY constraint failed");
  EXPECT_TRUE(ListedIds("no-such-project").empty());
}

// The derived fixture is a suite of its own and needs its own instantiation. The contract tests
// are registered under the base suite and do not run a second time here.
INSTANTIATE_TEST_SUITE_P(Stores, StoreDiffersTest, ::testing::ValuesIn(AllAttachmentBackends()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lh::testing
