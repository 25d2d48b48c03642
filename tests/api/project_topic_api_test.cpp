// ProjectAPI, DeadlineAPI, TopicAPI and ThreadAPI called the way the page calls them: through the
// dispatcher with JSON arguments, on both back ends. The image dialog is answered by a shell
// context that records what it was asked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/dispatcher.h"
#include "api/register_all.h"
#include "api/test_bundle.h"
#include "common/crypto.h"
#include "common/time.h"
#include "support/backends.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace lh::api {
namespace {

using ::testing::ElementsAre;

// Answers file dialogs from a queue (empty: cancelled) and keeps the options it was shown.
class ScriptedShell final : public ShellContext {
 public:
  void Emit(const std::string&, const Json&) override {}
  Result<std::string> OpenFileDialog(const DialogOptions& options) override {
    // In the concurrent test the dialog is opened from a worker thread. The test bodies change
    // answers and error without this lock, so they do so only between calls.
    std::lock_guard<std::mutex> lock(mu_);
    // The options are recorded before the outcome is decided, so cancelled and failing dialogs are
    // kept as well.
    shown.push_back(options);
    // A set error takes precedence over queued answers and stays in force until the test clears
    // it.
    if (!error.empty()) return Fail(ErrorCode::kUnavailable, error);
    if (answers.empty()) return std::string();
    std::string next = answers.front();
    answers.erase(answers.begin());
    return next;
  }
  Result<std::string> OpenDirectoryDialog(const DialogOptions&) override { return std::string(); }
  Result<std::string> SaveFileDialog(const DialogOptions&) override { return std::string(); }
  void Quit() override {}

  std::vector<std::string> answers;
  std::string error;
  std::vector<DialogOptions> shown;

 private:
  std::mutex mu_;
};

// Opens one back end in its own directory for each test and puts the registered APIs on top of it.
// Tests mostly go through d_ and use stores_ directly where they need to write or read a record
// without the API.
class ProjectTopicApiTest : public ::testing::TestWithParam<lh::testing::Backend> {
 protected:
  void SetUp() override {
    auto opened = GetParam().open(dir_.path(), clock_);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    stores_ = *opened;
    bundle_ = lh::testing::WiredBundle(stores_, clock_);
    // The lambda holds its own shared pointer to the shell, so the shell lives as long as the
    // bundle can ask for it.
    bundle_.shell = [shell = shell_] { return std::static_pointer_cast<ShellContext>(shell); };
    ASSERT_TRUE(RegisterAll(d_, bundle_).has_value());
  }

  // Calls a method that must succeed. A failed call returns a marker string and not null, because
  // null is the expected answer of many methods here and a failure must not look like one.
  Json Ok(const std::string& object, const std::string& method, Json args = Json::array()) {
    auto got = d_.Call(object, method, args);
    EXPECT_TRUE(got.has_value()) << object << "." << method << ": " << got.error().message();
    return got.value_or(Json("<error>"));
  }
  // For calls that must fail: returns the error message, or an empty string once an unexpected
  // success has been recorded.
  std::string Err(const std::string& object, const std::string& method, Json args) {
    auto got = d_.Call(object, method, args);
    EXPECT_FALSE(got.has_value()) << object << "." << method << " resolved with " << got->dump();
    return got.has_value() ? "" : got.error().message();
  }
  bool IsSQLite() const { return GetParam().name == "sqlite"; }

  // The directory comes first so that it is destroyed last, after the dispatcher, the bundle and
  // the stores opened in it.
  lh::testing::TempDir dir_;
  lh::testing::FakeClock clock_;
  storage::Stores stores_;
  std::shared_ptr<ScriptedShell> shell_ = std::make_shared<ScriptedShell>();
  ApiBundle bundle_;
  Dispatcher d_;
};

INSTANTIATE_TEST_SUITE_P(Backends, ProjectTopicApiTest,
                         ::testing::ValuesIn(lh::testing::AllBackends()),
                         [](const auto& info) { return info.param.name; });

TEST_P(ProjectTopicApiTest, ProjectMethods) {
  // Names are trimmed before they are checked and saved, so "  Alpha  " becomes "Alpha" and a name
  // of blanks counts as empty.
  const Json project = Ok("ProjectAPI", "Create", {"  Alpha  "});
  const Json id = project["id"];
  EXPECT_EQ(project["name"], "Alpha");
  EXPECT_EQ(Err("ProjectAPI", "Create", {"   "}), "project name cannot be empty");
  EXPECT_EQ(Ok("ProjectAPI", "Rename", {id, " Beta "}), Json(nullptr));
  // No deadline with this id exists: the project stores the id without looking it up.
  EXPECT_EQ(Ok("ProjectAPI", "SetDeadline", {id, "d-1"}), Json(nullptr));
  EXPECT_EQ(Ok("ProjectAPI", "List")[0]["deadlineId"], "d-1");
  // An empty id clears the deadline, and the field then disappears from the JSON instead of
  // staying as an empty string.
  EXPECT_EQ(Ok("ProjectAPI", "SetDeadline", {id, ""}), Json(nullptr));
  Json listed = Ok("ProjectAPI", "List");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "Beta");
  EXPECT_FALSE(listed[0].contains("deadlineId"));
  EXPECT_EQ(Err("ProjectAPI", "Rename", {"ghost", "X"}), "not found");
  EXPECT_EQ(Ok("ProjectAPI", "Delete", {id}), Json(nullptr));
  // As in the other list methods, an empty result is null.
  EXPECT_EQ(Ok("ProjectAPI", "List"), Json(nullptr));
}

TEST_P(ProjectTopicApiTest, PickAndSetImageGoesThroughTheDialog) {
  const Json id = Ok("ProjectAPI", "Create", {"Alpha"})["id"];
  const std::string image = dir_.Join("Photo.JPG");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the API reads it.
  std::ofstream(image, std::ios::binary) << "\xff\xd8\xff";

  // Cancelled: null, nothing changes.
  EXPECT_EQ(Ok("ProjectAPI", "PickAndSetImage", {id}), Json(nullptr));
  EXPECT_FALSE(Ok("ProjectAPI", "List")[0].contains("imageDataUrl"));
  ASSERT_EQ(shell_->shown.size(), 1u);
  // This refers into the shell's vector, which may move its elements when the next dialog is
  // recorded. It must not be used after another call that opens one.
  const DialogOptions& options = shell_->shown[0];
  EXPECT_EQ(options.title, "Choose project image");
  EXPECT_EQ(options.default_directory, "");
  EXPECT_EQ(options.default_filename, "");
  ASSERT_EQ(options.filters.size(), 1u);
  EXPECT_EQ(options.filters[0].display_name, "Images");
  // ElementsAre also checks the order: the six lower-case patterns first, then the same six in
  // upper case.
  EXPECT_THAT(options.filters[0].patterns,
              ElementsAre("*.png", "*.jpg", "*.jpeg", "*.gif", "*.webp", "*.svg", "*.PNG", "*.JPG",
                          "*.JPEG", "*.GIF", "*.WEBP", "*.SVG"));

  shell_->answers = {image};
  const Json updated = Ok("ProjectAPI", "PickAndSetImage", {id});
  const std::string url = "data:image/jpeg;base64," + Base64Encode("\xff\xd8\xff");
  EXPECT_EQ(updated["imageDataUrl"], url);
  // The returned record alone would not show that the image was saved, so the list is read again.
  EXPECT_EQ(Ok("ProjectAPI", "List")[0]["imageDataUrl"], url);

  // The dialog can return a path that no longer exists. The read error reaches the caller, and the
  // image set before stays, as the list shows after both failures.
  shell_->answers = {dir_.Join("missing.png")};
  EXPECT_THAT(Err("ProjectAPI", "PickAndSetImage", {id}),
              ::testing::HasSubstr("No such file or directory"));
  shell_->error = "dialog broke";
  EXPECT_EQ(Err("ProjectAPI", "PickAndSetImage", {id}), "dialog broke");
  EXPECT_EQ(Ok("ProjectAPI", "List")[0]["imageDataUrl"], url);

  EXPECT_EQ(Ok("ProjectAPI", "ClearImage", {id}), Json(nullptr));
  EXPECT_FALSE(Ok("ProjectAPI", "List")[0].contains("imageDataUrl"));
}

// Takes a deadline through its life: how dates are read and kept, which error wins when two apply,
// and how a mention in a wiki page is found.
TEST_P(ProjectTopicApiTest, DeadlineMethods) {
  const Json p = Ok("ProjectAPI", "Create", {"Alpha"})["id"];
  EXPECT_EQ(Ok("DeadlineAPI", "ListAll"), Json(nullptr));
  const Json d = Ok("DeadlineAPI", "Create", {p, "Launch", "2025-03-01", "Go"});
  // A date without a time is stored as midnight UTC.
  EXPECT_EQ(d["date"], "2025-03-01T00:00:00Z");
  EXPECT_EQ(d["done"], false);
  // The expected text is taken from ParseDate itself, so this checks that its message is passed on
  // unchanged, whatever the wording is.
  EXPECT_EQ(Err("DeadlineAPI", "Create", {p, "Bad", "1 March", ""}),
            ParseDate("1 March").error().message());
  const Json updated =
      Ok("DeadlineAPI", "Update", {d["id"], "Ship", "2025-03-01T09:30:00+02:00", ""});
  // The offset is kept as given; the time is not converted to 07:30 UTC.
  EXPECT_EQ(updated["date"], "2025-03-01T09:30:00+02:00");
  // Both the id and the date are wrong here. The answer shows that the deadline is looked up
  // before the date is read.
  EXPECT_EQ(Err("DeadlineAPI", "Update", {"ghost", "X", "soon", ""}), "not found");
  EXPECT_EQ(Ok("DeadlineAPI", "SetDone", {d["id"], true})["done"], true);
  EXPECT_EQ(Ok("DeadlineAPI", "ListByProject", {p}).size(), 1u);
  EXPECT_EQ(Ok("DeadlineAPI", "ListAll")[0]["name"], "Ship");
  EXPECT_EQ(Ok("DeadlineAPI", "FindReferences", {d["id"]}), Json(nullptr));

  // A wiki page mentioning the deadline is found, as a Reference record.
  const Json page = Ok("WikiAPI", "Create", {p, "", "Plan"});
  // The node goes straight into the wiki store. The search has to find the deadline's id inside
  // the content, in the attrs of a mention.
  domain::Node block;
  block.id = "n1";
  block.type = "urn:lh:node:block";
  block.content = {{"nodes", Json::array({{{"type", "urn:lh:node:rtt:deadline-mention"},
                                           {"attrs", {{"id", d["id"]}}}}})}};
  ASSERT_TRUE(stores_.Wiki->SaveNodes(Context::background(), page["id"], {block}).has_value());
  // The result names the page and its title, not the node that holds the mention.
  EXPECT_EQ(
      Ok("DeadlineAPI", "FindReferences", {d["id"]}),
      (Json::array(
          {{{"resourceType", "wiki"}, {"resourceId", page["id"]}, {"resourceTitle", "Plan"}}})));

  EXPECT_EQ(Ok("DeadlineAPI", "Delete", {d["id"]}), Json(nullptr));
  EXPECT_EQ(Ok("DeadlineAPI", "ListByProject", {p}), Json(nullptr));
}

// Runs one topic through its states and its extra fields, then checks the final record, the
// activity it left and its deletion.
TEST_P(ProjectTopicApiTest, TopicMethods) {
  const Json p = Ok("ProjectAPI", "Create", {"Alpha"})["id"];
  const Json topic = Ok("TopicAPI", "Create", {p, " Scope ", " In or out "});
  const Json id = topic["id"];
  EXPECT_EQ(topic["state"], "open");
  EXPECT_EQ(Err("TopicAPI", "Create", {p, "  ", ""}), "topic name cannot be empty");
  EXPECT_EQ(Ok("TopicAPI", "Update", {id, "Range", "d"})["name"], "Range");
  EXPECT_EQ(Ok("TopicAPI", "Close", {id, "Agreed"}), Json(nullptr));
  EXPECT_EQ(Ok("TopicAPI", "GetByID", {id})["state"], "closed");
  EXPECT_EQ(Ok("TopicAPI", "Reopen", {id}), Json(nullptr));
  // The topic is open again at this point: a resolution can be set without closing it, so the
  // record read below is open and has the resolution "Later".
  EXPECT_EQ(Ok("TopicAPI", "SetResolution", {id, "Later"}), Json(nullptr));
  const Json link = Ok("TopicAPI", "AddLink", {id, "w1", "wiki", "Plan"});
  EXPECT_EQ(link["resourceTitle"], "Plan");
  // A topic cannot link to another topic; the type is refused by name.
  EXPECT_EQ(Err("TopicAPI", "AddLink", {id, "t1", "topic", "Other"}),
            "invalid resource type: topic");
  EXPECT_EQ(Ok("TopicAPI", "RemoveLink", {id, link["id"]}), Json(nullptr));
  // An empty string is accepted, although it is not valid JSON, while the unfinished "[{" is
  // refused. Only the start of that message is compared, because the rest describes the parse
  // error.
  EXPECT_EQ(Ok("TopicAPI", "SaveDescriptionNodes", {id, ""}), Json(nullptr));
  EXPECT_THAT(Err("TopicAPI", "SaveDescriptionNodes", {id, "[{"}),
              ::testing::StartsWith("description nodes are not valid JSON: "));
  EXPECT_EQ(Ok("TopicAPI", "SaveDescriptionNodes", {id, R"([{"type":"p"}])"}), Json(nullptr));

  const Json got = Ok("TopicAPI", "GetByID", {id});
  EXPECT_EQ(got["state"], "open");
  EXPECT_EQ(got["resolution"], "Later");
  // With its only link removed, the field is left out of the answer.
  EXPECT_FALSE(got.contains("links"));
  // The nodes were sent as text but come back as JSON values.
  EXPECT_EQ(got["descriptionNodes"], Json::parse(R"([{"type":"p"}])"));
  EXPECT_EQ(Ok("TopicAPI", "ListByProject", {p})[0]["name"], "Range");
  // Creating the topic, adding or removing a link and saving description nodes leave no entry.
  EXPECT_EQ(Ok("ActivityAPI", "ListAll").size(), 4u);  // rename, close, reopen, resolution

  EXPECT_EQ(Ok("TopicAPI", "Delete", {id}), Json(nullptr));
  EXPECT_EQ(Ok("TopicAPI", "ListByProject", {p}), Json(nullptr));
  EXPECT_EQ(Err("TopicAPI", "GetByID", {id}), "not found");
}

// Covers renaming a thread, its messages and the activity entries they cause.
TEST_P(ProjectTopicApiTest, ThreadMethods) {
  const Json p = Ok("ProjectAPI", "Create", {"Alpha"})["id"];
  const Json topic = Ok("TopicAPI", "Create", {p, "Scope", ""})["id"];
  const Json thread = Ok("ThreadAPI", "Create", {topic, "Main"});
  EXPECT_EQ(Ok("ThreadAPI", "Rename", {thread["id"], " Side "}), Json(nullptr));
  EXPECT_EQ(Err("ThreadAPI", "Rename", {thread["id"], " "}), "name cannot be empty");
  EXPECT_EQ(Ok("ThreadAPI", "ListByTopic", {topic})[0]["name"], "Side");

  // A rich text document with its text two levels down. The snippet in the activity entry is that
  // inner text, "Hi".
  const std::string body =
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Hi"}]}]})";
  const Json message = Ok("ThreadAPI", "AddMessage", {thread["id"], body, ""});
  // An empty author is left out of the message instead of being stored as a blank name.
  EXPECT_FALSE(message.contains("author"));
  // A body that is not JSON is accepted as well, but it yields no snippet, so the list below holds
  // an empty string for it.
  EXPECT_EQ(Ok("ThreadAPI", "AddMessage", {thread["id"], "plain", "Ada"})["author"], "Ada");
  const Json activity = Ok("ActivityAPI", "ListAll");
  // Only the two messages are recorded; creating the topic and creating or renaming the thread add
  // nothing.
  ASSERT_EQ(activity.size(), 2u);
  std::vector<std::string> snippets;
  for (const auto& e : activity) {
    EXPECT_EQ(e["kind"], "topic-thread-message");
    // The caller gave only a thread id, so the project is found by way of the thread's topic.
    EXPECT_EQ(e["projectId"], p);
    snippets.push_back(e.value("snippet", ""));
  }
  EXPECT_THAT(snippets, ::testing::UnorderedElementsAre("Hi", ""));
  EXPECT_EQ(Ok("ThreadAPI", "ListMessages", {thread["id"]}).size(), 2u);
  EXPECT_EQ(Ok("ThreadAPI", "DeleteMessage", {message["id"]}), Json(nullptr));
  EXPECT_EQ(Ok("ThreadAPI", "ListMessages", {thread["id"]}).size(), 1u);
  EXPECT_EQ(Ok("ThreadAPI", "Delete", {thread["id"]}), Json(nullptr));
  EXPECT_EQ(Ok("ThreadAPI", "ListByTopic", {topic}), Json(nullptr));
}

// Changes of different fields of one project, and of one topic, at the same time: every one
// survives because each load-change-save holds the record's lock.
TEST_P(ProjectTopicApiTest, ConcurrentChangesOfOneProjectAndOneTopicAllSurvive) {
  const std::string image = dir_.Join("logo.png");
  std::ofstream(image, std::ios::binary) << "png";
  shell_->answers = {image};
  constexpr int kRounds = 8;
  // Each round races on a fresh project and topic. A lost change depends on timing, so one round
  // could miss it.
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Json p = Ok("ProjectAPI", "Create", {"P"})["id"];
    const Json t = Ok("TopicAPI", "Create", {p, "T", ""})["id"];
    // One answer for the single image call of this round. With an empty queue that call would
    // count as cancelled: it would succeed without setting an image, and the image check below
    // would fail.
    shell_->answers = {image};
    struct Call {
      std::string object, method;
      Json args;
    };
    // Three calls change the project and four the topic, each a different part of the record. The
    // expected end state is therefore the same in whatever order they run.
    const std::vector<Call> calls = {
        {"ProjectAPI", "Rename", {p, "Renamed"}},
        {"ProjectAPI", "SetDeadline", {p, "d-1"}},
        {"ProjectAPI", "PickAndSetImage", {p}},
        {"TopicAPI", "Update", {t, "T", "Described"}},
        {"TopicAPI", "Close", {t, "Agreed"}},
        {"TopicAPI", "AddLink", {t, "w1", "wiki", "Plan"}},
        {"TopicAPI", "SaveDescriptionNodes", {t, "[1]"}},
    };
    // Holds the threads back until all seven have arrived, so the count has to match the number of
    // calls.
    std::latch start(static_cast<std::ptrdiff_t>(calls.size()));
    std::vector<std::thread> threads;
    std::vector<std::string> failures(calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        auto got = d_.Call(calls[i].object, calls[i].method, calls[i].args);
        // Each thread writes only to its own slot, and the slots are read after the join, so no
        // lock is needed.
        if (!got) failures[i] = calls[i].method + ": " + got.error().message();
      });
    }
    for (auto& th : threads) th.join();
    std::erase(failures, std::string());
    EXPECT_THAT(failures, ::testing::IsEmpty());

    auto project = stores_.Projects->GetByID(Context::background(), p);
    ASSERT_TRUE(project.has_value());
    EXPECT_EQ(project->name, "Renamed");
    EXPECT_EQ(project->deadline_id, "d-1");
    EXPECT_FALSE(project->image_data_url.empty());
    // Each check below belongs to one of the calls. If Close, for example, saved a copy loaded
    // before Update had finished, the old empty description would come back and the first check
    // would fail.
    const Json topic = Ok("TopicAPI", "GetByID", {t});
    EXPECT_EQ(topic["description"], "Described");
    EXPECT_EQ(topic["state"], "closed");
    EXPECT_EQ(topic["resolution"], "Agreed");
    EXPECT_EQ(topic["links"].size(), 1u);
    EXPECT_EQ(topic["descriptionNodes"], Json::array({1}));
  }
}

}  // namespace
}  // namespace lh::api
