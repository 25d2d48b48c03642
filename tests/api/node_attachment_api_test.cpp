// NodeAPI and AttachmentAPI through the dispatcher on both back ends with their real attachment
// store: concurrent changes of one tree, references that follow content, ids that try to leave
// the data directory, the file dialog path, the upload size limit and a disabled store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/attachment_api.h"
#include "api/dispatcher.h"
#include "api/register_all.h"
#include "api/test_bundle.h"
#include "common/crypto.h"
#include "common/fs.h"
#include "support/attachment_backends.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace lh::api {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A window whose file dialogs answer from a queue ("" = cancelled once it is empty).
class QueueShell final : public ShellContext {
 public:
  void Emit(const std::string&, const Json&) override {}
  Result<std::string> OpenFileDialog(const DialogOptions& options) override {
    // The lock covers both titles and answers, so overlapping dialog calls each take a different
    // answer. The tests read and fill the two members without it, so they may do that only while
    // no call is running.
    std::lock_guard<std::mutex> lock(mu_);
    titles.push_back(options.title);
    // These checks apply to every file dialog opened in this suite: the attachment picker suggests
    // no folder or name and sets no filter. A failed check is recorded, but the dialog still
    // answers.
    EXPECT_TRUE(options.default_directory.empty());
    EXPECT_TRUE(options.default_filename.empty());
    EXPECT_TRUE(options.filters.empty());
    if (answers.empty()) return std::string();
    std::string next = answers.front();
    answers.pop_front();
    return next;
  }
  Result<std::string> OpenDirectoryDialog(const DialogOptions&) override { return std::string(); }
  Result<std::string> SaveFileDialog(const DialogOptions&) override { return std::string(); }
  void Quit() override {}

  std::deque<std::string> answers;
  std::vector<std::string> titles;

 private:
  std::mutex mu_;
};

// Content with one paragraph that embeds one attachment, found under nodes, children, attrs and
// attachmentId. The tests pass it to UpdateContent and also compare it with what the store holds
// afterwards.
Json Doc(const std::string& attachment_id) {
  return Json{
      {"nodes",
       Json::array({Json{
           {"type", "urn:lh:node:rtt:paragraph"},
           {"children", Json::array({Json{{"type", "urn:lh:node:rtt:attachment-embed"},
                                          {"attrs", {{"attachmentId", attachment_id}}}}})}}})}};
}

// Gives each test, on each back end, its own directory, stores, dispatcher and project. SetUp
// opens the stores first, then wires the bundle, then registers the APIs, because each step uses
// the result of the one before.
class NodeAttachmentApiTest : public ::testing::TestWithParam<lh::testing::AttachmentBackend> {
 protected:
  void SetUp() override {
    // The data directory is a subfolder of the temporary one, so a test can put files beside it
    // that are still removed with the test: "../bait" seen from here is dir_/bait.
    ASSERT_TRUE(RealFs().MkdirAll(data_, 0700).has_value());
    auto opened = GetParam().open(data_, clock_, RealFs());
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    opened_ = std::move(*opened);
    bundle_ = lh::testing::WiredBundle(opened_.stores, clock_);
    bundle_.shell = [this] { return shell_; };
    bundle_.attachment_store = opened_.store;
    // This link makes content changes reach the attachment store. Without it UpdateContent would
    // leave the reference counts at 0. It is a plain pointer, so the store has to outlive the node
    // code; opened_ is declared before bundle_ and d_ and is therefore destroyed after them.
    bundle_.nodes->SetAttachmentReconciler(opened_.store.get());
    ASSERT_TRUE(RegisterAll(d_, bundle_).has_value());
    // Uploads need an existing project: on the database back end a foreign key refuses an
    // attachment whose project is unknown.
    storage::Project p;
    p.name = "Apollo";
    ASSERT_TRUE(opened_.stores.Projects->Create(Context::background(), p).has_value());
    project_ = p.id;
  }

  // Calls a method that must succeed. A failure is recorded without ending the test, and null is
  // returned so the caller can go on. The error text is only evaluated when the expectation fails,
  // so a successful result is never asked for its error.
  Json Ok(const std::string& object, const std::string& method, Json args = Json::array()) {
    auto got = d_.Call(object, method, args);
    EXPECT_TRUE(got.has_value()) << object << "." << method << ": " << got.error().message();
    return got.value_or(Json(nullptr));
  }
  // The counterpart of Ok for calls that must fail: it returns the error message, or an empty
  // string after recording an unexpected success.
  std::string Err(const std::string& object, const std::string& method, Json args) {
    auto got = d_.Call(object, method, args);
    EXPECT_FALSE(got.has_value()) << object << "." << method << " succeeded: " << got->dump();
    return got ? "" : got.error().message();
  }
  bool IsFile() const { return GetParam().name == "file"; }

  // The order of these members matters. data_ is built from dir_, and members are destroyed in
  // reverse, so the dispatcher, the bundle and the stores are gone before the directory object is.
  lh::testing::TempDir dir_;
  std::string data_ = dir_.Join("data");
  lh::testing::FakeClock clock_;
  lh::testing::AttachmentBackend::Opened opened_;
  std::shared_ptr<QueueShell> shell_ = std::make_shared<QueueShell>();
  ApiBundle bundle_;
  Dispatcher d_;
  std::string project_;
};

// The back end's name becomes the last part of the test name, as in
// Stores/NodeAttachmentApiTest.UploadsAboveTheLimitAreRefused/file. GoogleTest therefore needs
// these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, NodeAttachmentApiTest,
                         ::testing::ValuesIn(lh::testing::AllAttachmentBackends()),
                         [](const auto& info) { return info.param.name; });

// 64 Create, UpdateContent and Delete calls on one task tree at once: every change survives and
// every embedded attachment ends with exactly its one reference.
TEST_P(NodeAttachmentApiTest, SixtyFourConcurrentCallsOnOneTreeLoseNothing) {
  const std::string task =
      Ok("TaskAPI", "Create", {{project_}, "Tree", false})["id"].get<std::string>();
  std::vector<std::string> groups, doomed, attachments;
  // Each round prepares three nodes: a block, a content group inside it and a text node after it.
  // That makes 48 nodes before the threads start.
  for (int i = 0; i < 16; ++i) {
    const Json block = Ok("NodeAPI", "Create",
                          {{{"type", "urn:lh:node:task-block"},
                            {"contextId", task},
                            {"contextType", "task"},
                            {"position", -1}}});
    const Json group = Ok("NodeAPI", "Create",
                          {{{"type", "urn:lh:node:task-content-group"},
                            {"parentId", block["id"]},
                            {"contextId", task},
                            {"contextType", "task"},
                            {"content", Json::object()}}});
    groups.push_back(group["id"].get<std::string>());
    doomed.push_back(
        Ok("NodeAPI", "CreateAfter", {task, "task", block["id"], "urn:lh:node:text"})["id"]
            .get<std::string>());
    // Each group has an attachment of its own, so a lost content change shows up as a count of 0
    // for that one attachment.
    attachments.push_back(
        Ok("AttachmentAPI", "Upload",
           {project_, "f" + std::to_string(i) + ".bin", "application/octet-stream",
            Base64Encode("bytes " + std::to_string(i))})["id"]
            .get<std::string>());
  }
  struct Pending {
    std::string method;
    Json args;
  };
  std::vector<Pending> calls;
  // Each round queues one update, one delete and two creates, so 16 rounds give 64 calls. No two
  // calls aim at the same existing node; what they share is the tree. The value i * 2 + k runs
  // from 0 to 31 without repeats and identifies each created node later.
  for (int i = 0; i < 16; ++i) {
    calls.push_back({"UpdateContent", {task, "task", groups[i], Doc(attachments[i])}});
    calls.push_back({"Delete", {task, "task", doomed[i]}});
    for (int k = 0; k < 2; ++k) {
      calls.push_back({"Create",
                       {{{"type", "urn:lh:node:text"},
                         {"contextId", task},
                         {"contextType", "task"},
                         {"position", -1},
                         {"content", {{"n", i * 2 + k}}}}}});
    }
  }
  ASSERT_EQ(calls.size(), 64u);
  // One slot per call, sized before the threads start, so each thread writes only its own element
  // and no lock is needed.
  std::vector<std::string> failures(calls.size());
  // The count must equal the number of threads. With fewer arrivals every thread would wait
  // forever; with exactly 64 they are all released together, which makes the calls overlap.
  std::latch start(static_cast<std::ptrdiff_t>(calls.size()));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < calls.size(); ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    // The rest is captured by reference, which is valid because all threads are joined before
    // those variables go out of scope.
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      auto got = d_.Call("NodeAPI", calls[i].method, calls[i].args);
      if (!got) failures[i] = calls[i].method + ": " + got.error().message();
    });
  }
  for (auto& t : threads) t.join();
  // Successful calls left their slot empty. Removing those leaves only the real failures in the
  // message.
  std::erase(failures, std::string());
  EXPECT_THAT(failures, ::testing::IsEmpty());

  auto stored = opened_.stores.Tasks->GetByID(Context::background(), task);
  ASSERT_TRUE(stored.has_value());
  std::set<int> created;
  std::set<std::string> ids;
  for (const auto& n : stored->nodes) {
    ids.insert(n.id);
    // Content groups hold objects too, but with the key "nodes", so only the nodes created by the
    // threads are counted here. The set drops repeats, so 32 entries mean that every value
    // arrived.
    if (n.content.is_object() && n.content.contains("n")) created.insert(n.content["n"].get<int>());
  }
  // 48 prepared nodes minus 16 deleted plus 32 created gives 64: the 16 blocks, the 16 groups and
  // the 32 new text nodes.
  EXPECT_EQ(stored->nodes.size(), 16u * 2 + 32u);
  EXPECT_EQ(created.size(), 32u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_FALSE(ids.contains(doomed[i]));
    auto it = std::find_if(stored->nodes.begin(), stored->nodes.end(),
                           [&](const domain::Node& n) { return n.id == groups[i]; });
    ASSERT_NE(it, stored->nodes.end());
    EXPECT_EQ(it->content, Doc(attachments[i]));
    EXPECT_EQ(Ok("AttachmentAPI", "ReferenceCount", {attachments[i]}), 1);
    // The reference names the task that owns the tree, not the content group in which the embed
    // sits.
    EXPECT_EQ(
        Ok("AttachmentAPI", "ListReferences", {attachments[i]}),
        Json::array(
            {{{"attachmentId", attachments[i]}, {"contextType", "task"}, {"contextId", task}}}));
  }
}

// Follows one attachment from upload through embedding to the removal of its embed, then checks
// the shape of the tree and how a wrongly typed argument is reported.
TEST_P(NodeAttachmentApiTest, RemovingTheLastEmbedDeletesTheAttachment) {
  const Json a =
      Ok("AttachmentAPI", "Upload", {project_, "notes.txt", "text/plain", Base64Encode("hello")});
  const Json block = Ok("NodeAPI", "Create",
                        {{{"type", "urn:lh:node:project-block"},
                          {"contextId", project_},
                          {"contextType", "project"},
                          {"position", -1}}});
  const Json group = Ok("NodeAPI", "Create",
                        {{{"type", "urn:lh:node:project-content-group"},
                          {"parentId", block["id"]},
                          {"contextId", project_},
                          {"contextType", "project"}}});
  EXPECT_EQ(group["content"], (Json{{"nodes", Json::array()}}));  // the default content
  Ok("NodeAPI", "UpdateContent", {project_, "project", group["id"], Doc(a["id"])});
  EXPECT_EQ(Ok("AttachmentAPI", "ReferenceCount", {a["id"]}), 1);
  // The five bytes of "hello" become eight base64 characters, the last one padding, after the MIME
  // type given at the upload.
  EXPECT_EQ(Ok("AttachmentAPI", "GetDataURL", {a["id"], project_}),
            "data:text/plain;base64,aGVsbG8=");
  // UpdateContent replaces the whole content. The new one has no embed, so the only reference goes
  // away, and the attachment is deleted with it.
  Ok("NodeAPI", "UpdateContent", {project_, "project", group["id"], {{"nodes", Json::array()}}});
  // A list without entries is answered as null, not as an empty array.
  EXPECT_EQ(Ok("AttachmentAPI", "ListByProject", {project_}), nullptr);
  EXPECT_THAT(Err("AttachmentAPI", "GetDataURL", {a["id"], project_}), HasSubstr("not found"));
  // The tree answers with nested children; an empty parent id moves a node to the roots.
  const Json tree = Ok("NodeAPI", "GetTree", {project_, "project"});
  // The group is a child of the block, so there is a single root until the move below makes the
  // group the second one. The position 4 lies beyond the end of the roots and is still accepted.
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0]["children"][0]["id"], group["id"]);
  Ok("NodeAPI", "Move", {project_, "project", group["id"], "", 4});
  EXPECT_EQ(Ok("NodeAPI", "GetTree", {project_, "project"}).size(), 2u);
  // An unknown context is not an error here: its tree is simply null.
  EXPECT_EQ(Ok("NodeAPI", "GetTree", {"nothing", "wiki"}), nullptr);
  EXPECT_EQ(Err("NodeAPI", "Create", {{{"type", "urn:lh:node:text"}, {"position", "first"}}}),
            "NodeAPI.Create: argument 1: json: cannot read \"position\": expected number, got "
            "string");
}

// Every AttachmentAPI method with ids that would lead out of the data directory.
TEST_P(NodeAttachmentApiTest, TraversalAttemptsStayInside) {
  const Json a =
      Ok("AttachmentAPI", "Upload", {project_, "a.txt", "text/plain", Base64Encode("inside")});
  // This reference is the one that must still be there after the loop, where the count is checked
  // to be 1.
  Ok("AttachmentAPI", "AddReference", {a["id"], "wiki", "w"});
  // Bait: a project-like folder beside the data directory and an attachment folder in it.
  ASSERT_TRUE(RealFs().MkdirAll(dir_.Join("bait/attachments"), 0700).has_value());
  // The bait has a metadata file next to the content file of the same id. A lookup that followed
  // "../bait" could reach both and return the word "secret".
  const std::string bait_meta = dir_.Join("bait/attachments/x.meta.json");
  ASSERT_TRUE(RealFs()
                  .WriteFile(bait_meta,
                             R"({"id":"x","projectId":"bait","filename":"x","mimeType":"a/b"})",
                             0600)
                  .has_value());
  ASSERT_TRUE(RealFs().WriteFile(dir_.Join("bait/attachments/x"), "secret", 0600).has_value());
  const std::string chosen = dir_.Join("chosen.txt");
  ASSERT_TRUE(RealFs().WriteFile(chosen, "chosen", 0600).has_value());

  // The first three values climb out of a folder; the empty string and "." would name the folder
  // itself. Each is tried as an attachment id and as a project id.
  for (const std::string bad : {"..", "../bait", "../bait/attachments/x", "", "."}) {
    SCOPED_TRACE(bad);
    for (const auto& [method, args] : std::vector<std::pair<std::string, Json>>{
             {"GetDataURL", {"x", "../bait"}},
             {"GetDataURL", {bad, project_}},
             {"GetPath", {"x", bad}},
             {"GetPath", {bad, project_}},
             {"AddReference", {bad, "wiki", "w"}},
             {"RemoveReference", {bad, "wiki", "w"}},
             {"ReferenceCount", {bad}},
             {"ListReferences", {bad}},
         }) {
      auto got = d_.Call("AttachmentAPI", method, args);
      if (!IsFile() && (method == "RemoveReference" || method == "ReferenceCount" ||
                        method == "ListReferences")) {
        // The database answers these by matching rows: nothing matches, nothing is touched.
        ASSERT_TRUE(got.has_value()) << method;
        // ReferenceCount answers 0, and the other two answer null.
        EXPECT_TRUE(*got == 0 || got->is_null()) << method << ": " << got->dump();
        continue;
      }
      ASSERT_FALSE(got.has_value()) << method << " " << args.dump() << " -> " << got->dump();
      // A refusal must not carry the content of the bait file in its message either.
      EXPECT_THAT(got.error().message(), ::testing::Not(HasSubstr("secret")));
    }
    // Delete succeeds for ids that match nothing, on both back ends, so success alone proves
    // little. The checks after the loop show that the bait files are still there.
    Ok("AttachmentAPI", "Delete", {"x", bad});
    Ok("AttachmentAPI", "Delete", {bad, project_});
    // The dialog offers a readable file, so the upload can only fail because of the project id. If
    // a call is refused before the dialog opens, the answer stays queued, which is harmless
    // because every round adds the same path.
    shell_->answers.push_back(chosen);
    auto picked = d_.Call("AttachmentAPI", "PickAndUpload", {bad});
    auto uploaded =
        d_.Call("AttachmentAPI", "Upload", {bad, "n.txt", "text/plain", Base64Encode("zz")});
    auto listed = d_.Call("AttachmentAPI", "ListByProject", {bad});
    if (IsFile()) {
      EXPECT_FALSE(picked.has_value());
      EXPECT_FALSE(uploaded.has_value());
      ASSERT_FALSE(listed.has_value());
      EXPECT_EQ(listed.error().message(), "invalid project id \"" + bad + "\"");
    } else {
      // No project has such an id: the foreign key refuses the row.
      EXPECT_FALSE(picked.has_value());
      EXPECT_FALSE(uploaded.has_value());
      EXPECT_EQ(*listed, nullptr);
    }
  }
  // A missing file reads as an empty string here, so these two comparisons catch deletion as well
  // as changed content.
  EXPECT_EQ(RealFs().ReadFile(bait_meta).value_or(""),
            R"({"id":"x","projectId":"bait","filename":"x","mimeType":"a/b"})");
  EXPECT_EQ(RealFs().ReadFile(dir_.Join("bait/attachments/x")).value_or(""), "secret");
  EXPECT_EQ(Ok("AttachmentAPI", "ReferenceCount", {a["id"]}), 1);
  EXPECT_EQ(Ok("AttachmentAPI", "GetDataURL", {a["id"], project_}),
            "data:text/plain;base64," + Base64Encode("inside"));
}

TEST_P(NodeAttachmentApiTest, PickAndUploadThroughTheFileDialog) {
  EXPECT_EQ(Ok("AttachmentAPI", "PickAndUpload", {project_}), nullptr);  // cancelled
  const std::string photo = dir_.Join("Photo.PNG");
  const std::string odd = dir_.Join("data.weird-ext");
  ASSERT_TRUE(RealFs().WriteFile(photo, "png", 0600).has_value());
  ASSERT_TRUE(RealFs().WriteFile(odd, "odd", 0600).has_value());
  // The three calls below take these in order: a known extension, an unknown one and a directory.
  shell_->answers = {photo, odd, dir_.path()};
  const Json first = Ok("AttachmentAPI", "PickAndUpload", {project_});
  EXPECT_EQ(first["filename"], "Photo.PNG");
  // The type follows the file name, whatever its letter case: the content is just the three
  // letters "png", not a real image.
  EXPECT_EQ(first["mimeType"], "image/png");
  EXPECT_EQ(first["size"], 3);
  EXPECT_EQ(Ok("AttachmentAPI", "PickAndUpload", {project_})["mimeType"],
            "application/octet-stream");
  EXPECT_EQ(Err("AttachmentAPI", "PickAndUpload", {project_}),
            "not a regular file: " + dir_.path());
  // This covers all four dialogs, including the cancelled one, because the title is recorded
  // before the answer is chosen.
  EXPECT_THAT(shell_->titles, ::testing::Each(std::string("Choose file to attach")));
  // No reference is added by an upload.
  EXPECT_EQ(Ok("AttachmentAPI", "ReferenceCount", {first["id"]}), 0);
}

TEST_P(NodeAttachmentApiTest, UploadsAboveTheLimitAreRefused) {
  // A second API object on the same store, with a limit of 16 bytes. It is called directly and not
  // through the dispatcher, so each call passes a context itself.
  AttachmentAPI api([this] { return shell_; }, opened_.store, 16);
  const Context ctx = Context::background();
  // The limit counts decoded bytes and is inclusive. Both 17 and 16 bytes encode to 24 characters
  // and differ only in padding, so the encoded length alone could not tell them apart.
  auto over = api.Upload(ctx, project_, "a.bin", "x/y", Base64Encode(std::string(17, 'a')));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message(), "attachment too large: 17 bytes (limit 16 bytes)");
  EXPECT_TRUE(api.Upload(ctx, project_, "a.bin", "x/y", Base64Encode(std::string(16, 'a'))));
  // 4000 characters without padding are 1000 groups of four, each worth three bytes: 3000 bytes.
  auto far_over = api.Upload(ctx, project_, "a.bin", "x/y", std::string(4000, 'A'));
  ASSERT_FALSE(far_over.has_value());
  EXPECT_EQ(far_over.error().message(), "attachment too large: 3000 bytes (limit 16 bytes)");
  auto bad = api.Upload(ctx, project_, "a.bin", "x/y", "not*base64");
  ASSERT_FALSE(bad.has_value());
  EXPECT_THAT(bad.error().message(), HasSubstr("illegal base64 data at input byte"));

  const std::string big = dir_.Join("big.bin");
  ASSERT_TRUE(RealFs().WriteFile(big, std::string(17, 'b'), 0600).has_value());
  const std::string fifo = dir_.Join("pipe");
  // Opening a pipe for reading normally waits for a writer, and this one has none. The file type
  // therefore has to be checked before the file is opened, or the test would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  shell_->answers = {big, fifo};
  auto picked = api.PickAndUpload(ctx, project_);
  ASSERT_FALSE(picked.has_value());
  EXPECT_EQ(picked.error().message(), "attachment too large: 17 bytes (limit 16 bytes)");
  picked = api.PickAndUpload(ctx, project_);  // returns at once: a pipe is not read
  ASSERT_FALSE(picked.has_value());
  EXPECT_EQ(picked.error().message(), "not a regular file: " + fifo);
  // Only the upload of exactly 16 bytes was stored; the refused ones left no record behind.
  EXPECT_EQ(api.ListByProject(ctx, project_).value_or(std::vector<domain::Attachment>{}).size(),
            1u);
}

// With no attachment store in the bundle, registration still succeeds and the refusal comes at
// each call.
TEST(AttachmentApiDisabledTest, EveryMethodAnswersUnavailable) {
  Dispatcher d;
  ApiBundle bundle;
  bundle.shell = [] { return std::shared_ptr<ShellContext>(); };
  ASSERT_TRUE(RegisterAll(d, bundle).has_value());
  // The arguments have the right number and types, so the error can only come from the absent
  // store. PickAndUpload gives the same message although the shell is null, so the store is
  // checked before the dialog is needed.
  const std::vector<std::pair<std::string, Json>> calls = {
      {"Upload", {"p", "a.txt", "text/plain", "aGk="}},
      {"PickAndUpload", {"p"}},
      {"GetDataURL", {"a", "p"}},
      {"GetPath", {"a", "p"}},
      {"Delete", {"a", "p"}},
      {"ListByProject", {"p"}},
      {"AddReference", {"a", "wiki", "w"}},
      {"RemoveReference", {"a", "wiki", "w"}},
      {"ReferenceCount", {"a"}},
      {"ListReferences", {"a"}},
  };
  for (const auto& [method, args] : calls) {
    auto got = d.Call("AttachmentAPI", method, args);
    ASSERT_FALSE(got.has_value()) << method;
    EXPECT_EQ(got.error().message(), "attachment store unavailable") << method;
  }
}

}  // namespace
}  // namespace lh::api
