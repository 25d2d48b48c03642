// Topics, threads and messages over both back ends: state, resolution and their activity
// entries, links, the description document, message plain text and attachment references.
#include <functional>
#include <mutex>

#include "service/message_body.h"
#include "service/thread_service.h"
#include "service/topic_service.h"
#include "service_fixture.h"

namespace lh::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Records the reference calls of the thread service. still_stored tells, at each RemoveReference,
// whether what the reference belongs to could still be read: a reference must only be released
// once the record that used it is gone.
class RecordingReconciler final : public attachments::Reconciler {
 public:
  // One logged call. The defaulted comparison lets a test match whole calls, including their order
  // and the owner flag.
  struct Call {
    std::string op, attachment_id, context_type, context_id;
    bool owner_still_stored = false;
    bool operator==(const Call&) const = default;
  };
  // The call is logged before the failure is returned, so a test can count failed attempts as
  // well.
  lh::Status AddReference(const Context&, const std::string& attachment_id,
                          const std::string& context_type, const std::string& context_id) override {
    // The owner flag is fixed to true for additions. It is looked up for removals alone.
    calls.push_back({"add", attachment_id, context_type, context_id, true});
    if (attachment_id == fail_for) return Fail(ErrorCode::kIo, "disk full");
    return Ok();
  }
  lh::Result<int64_t> RemoveReference(const Context&, const std::string& attachment_id,
                                      const std::string& context_type,
                                      const std::string& context_id) override {
    // still_stored runs at the moment of the release, which is what makes the order of delete and
    // release visible. Asking after the test step would find the record gone either way.
    calls.push_back({"remove", attachment_id, context_type, context_id, still_stored(context_id)});
    return 0;
  }
  lh::Result<std::vector<attachments::AttachmentReference>> ListReferences(
      const Context&, const std::string&) override {
    return std::vector<attachments::AttachmentReference>{};
  }
  std::vector<Call> calls;
  // The attachment id whose AddReference fails. Other ids keep working, so a test can see whether
  // the caller goes on after a failure.
  std::string fail_for;
  // The default answers that the owner is gone. The fixture and some tests put in a real lookup.
  std::function<bool(const std::string&)> still_stored = [](const std::string&) { return false; };
};

// Topic lookup that always fails.
class FailingLookup final : public service::TopicProjectLookup {
 public:
  lh::Result<std::string> ProjectIDForTopic(const Context&, const std::string&) override {
    return Fail(ErrorCode::kIo, "lookup failed");
  }
};

// {"type":"doc","content":[...]} with the given blocks. (Vectors, not braced Json: a braced
// single element would not become an array.)
std::string Doc(const std::vector<Json>& blocks) {
  Json doc = Json::object();
  doc["type"] = "doc";
  doc["content"] = blocks;
  return json::write(doc, json::Style::kCompact);
}
// Takes a vector for the same reason as Doc: a paragraph with one node must still hold an array.
Json Para(const std::vector<Json>& inline_nodes) {
  Json p = Json::object();
  p["type"] = "paragraph";
  p["content"] = inline_nodes;
  return p;
}
Json Text(const std::string& t) { return {{"type", "text"}, {"text", t}}; }
Json Embed(const std::string& id) {
  return {{"type", "attachmentEmbed"}, {"attrs", {{"attachmentId", id}, {"filename", "f"}}}};
}

TEST(MessageBodyTest, PlainTextAndAttachmentIdsInDocumentOrder) {
  // The second part of a word that an editor has split in two because one part is bold.
  const Json bold_half = {{"type", "text"}, {"text", "lo"}, {"marks", {{{"type", "bold"}}}}};
  struct Case {
    std::string name;
    std::string body;
    std::string text;
    std::vector<std::string> ids;
  };
  // Each text node becomes one piece and the pieces are joined by single spaces, without regard to
  // paragraphs or marks. So "Hel" and a bold "lo" give "Hel lo", and an empty text adds neither a
  // piece nor a second space. Ids are listed in document order with duplicates kept, as references
  // are counted once per embed.
  const std::vector<Case> cases = {
      {"two paragraphs", Doc({Para({Text("Hello")}), Para({Text("world")})}), "Hello world", {}},
      {"a word split by a mark", Doc({Para({Text("Hel"), bold_half})}), "Hel lo", {}},
      {"mentions, breaks and empty texts give nothing",
       Doc({Para({Text("a"),
                  {{"type", "hardBreak"}},
                  Text(""),
                  {{"type", "taskMention"}, {"attrs", {{"id", "t"}, {"title", "T"}}}},
                  Text("b")})}),
       "a b",
       {}},
      {"embeds nested in lists, duplicates kept, parent before children",
       Doc({Embed("A"),
            {{"type", "bulletList"},
             {"content",
              Json::array({{{"type", "listItem"},
                            {"content", Json::array({Para({Embed("B"), Embed("A")})})}}})}},
            Para({Text("x")})}),
       "x",
       {"A", "B", "A"}},
      {"embeds without a usable id are skipped",
       Doc({{{"type", "attachmentEmbed"}, {"attrs", {{"attachmentId", ""}}}},
            {{"type", "attachmentEmbed"}, {"attrs", {{"attachmentId", 7}}}},
            {{"type", "attachmentEmbed"}, {"attrs", "A"}},
            {{"type", "attachmentEmbed"}}}),
       "",
       {}},
      {"non-objects inside content are skipped",
       Doc({1, "two", nullptr, Para({Text("ok")})}),
       "ok",
       {}},
      {"plain-text body", "just words", "", {}},
      {"a JSON array is not a document", R"([{"type":"text","text":"x"}])", "", {}},
      {"content that is not an array", R"({"type":"doc","content":{"type":"text"}})", "", {}},
  };
  // Both functions run on each body, so a case about text also shows that no ids are invented, and
  // the other way round.
  for (const Case& c : cases) {
    EXPECT_EQ(service::ExtractPlainText(c.body), c.text) << c.name;
    EXPECT_EQ(service::CollectMessageAttachmentIDs(c.body), c.ids) << c.name;
  }
}

TEST(MessageBodyTest, DeeplyNestedBodiesAreWalkedOrLeftAloneWithoutRecursion) {
  // Each quote level nests an array and an object. 200 levels are within the reader's cap and
  // are walked; 200,000 are past it, and such a body yields no text and no embeds (no crash).
  for (int depth : {200, 200000}) {
    // The body is put together as text, so the test itself does not have to build or destroy a
    // value nested this deeply.
    std::string body = R"({"type":"doc","content":)";
    // Each level opens one array and one object. At depth 200 that makes 400 containers, plus the
    // outer object, the innermost array, the embed and its attributes: 404 in all.
    for (int i = 0; i < depth; ++i) body += R"([{"type":"blockquote","content":)";
    body +=
        R"([{"type":"text","text":"deep"},)" + json::write(Embed("Z"), json::Style::kCompact) + "]";
    // Closes the object and the array of each level, in the reverse of the order in which they
    // were opened.
    for (int i = 0; i < depth; ++i) body += "}]";
    body += "}";
    if (depth == 200) {
      EXPECT_EQ(service::ExtractPlainText(body), "deep");
      EXPECT_THAT(service::CollectMessageAttachmentIDs(body), ElementsAre("Z"));
    } else {
      // A body that is too deep is treated like one that is not a document: empty results, not an
      // error.
      EXPECT_EQ(service::ExtractPlainText(body), "");
      EXPECT_THAT(service::CollectMessageAttachmentIDs(body), IsEmpty());
    }
  }
}

// Adds topics and threads to the common fixture, with a reconciler that logs instead of keeping
// references. It derives by hand because the suite macro leaves no room for an extra SetUp.
class TopicThreadServiceTest : public ServiceTest {
 protected:
  void SetUp() override {
    // Has to run first: the lines below use the opened stores and the activity service that it
    // creates.
    ServiceTest::SetUp();
    topics_ = std::make_unique<service::TopicService>(s_.Topics, clock_);
    threads_ = std::make_unique<service::ThreadService>(s_.Threads, s_.Messages);
    // Topics and threads refer to each other: deleting a topic goes through the thread service to
    // release references, and a new message asks the topic service for its project.
    topics_->SetActivityRecorder(activity_.get());
    topics_->SetThreadService(threads_.get());
    threads_->SetActivityRecorder(activity_.get());
    threads_->SetTopicLookup(topics_.get());
    threads_->SetAttachmentReconciler(&refs_);
    // References carry the message id as their context id, so the message repository can tell
    // whether the owner still exists.
    refs_.still_stored = [this](const std::string& id) {
      return s_.Messages->GetByID(ctx_, id).has_value();
    };
    // The topics need a stored project, because SQLite refuses records of an unknown one.
    project_ = MakeProject();
  }

  // Stored activity entries as "kind|resource|project|snippet".
  std::vector<std::string> Activity() {
    std::vector<std::string> out;
    auto entries = activity_->ListAll(ctx_);
    EXPECT_TRUE(entries.has_value());
    // A failed listing has already been reported above, so it continues here as an empty list.
    for (const auto& e : entries.value_or(std::vector<domain::ActivityEntry>{})) {
      out.push_back(e.kind + "|" + e.resource_id + "|" + e.project_id + "|" + e.snippet);
    }
    return out;
  }

  domain::Topic MakeTopic(const std::string& name = "Scope") {
    auto t = topics_->Create(ctx_, project_, name, "");
    EXPECT_TRUE(t.has_value());
    return t.value_or(domain::Topic{});
  }

  std::unique_ptr<service::TopicService> topics_;
  std::unique_ptr<service::ThreadService> threads_;
  RecordingReconciler refs_;
  std::string project_;
};

INSTANTIATE_TEST_SUITE_P(Backends, TopicThreadServiceTest, ::testing::ValuesIn(AllBackends()),
                         ServiceBackendName);

TEST_P(TopicThreadServiceTest, CreateAndUpdateTrimAndRecordOnlyRenames) {
  auto topic = topics_->Create(ctx_, project_, "  Scope ", "  What is in  ");
  LH_ASSERT_OK(topic);
  EXPECT_EQ(topic->name, "Scope");
  EXPECT_EQ(topic->description, "What is in");
  EXPECT_EQ(topic->state, "open");
  EXPECT_EQ(topic->resolution, "");
  LH_EXPECT_ERROR(topics_->Create(ctx_, project_, "   ", ""), "topic name cannot be empty");
  // The refused Create stored nothing, leaving the first topic alone in the project.
  EXPECT_EQ(topics_->ListByProject(ctx_, project_)->size(), 1u);

  // Changes the description but not the name, which must not produce an entry.
  LH_ASSERT_OK(topics_->Update(ctx_, topic->id, "Scope", "New text"));
  EXPECT_THAT(Activity(), IsEmpty());
  // The new name counts after trimming. The entry has an empty snippet, so it tells that the topic
  // was updated but not what the name became.
  auto renamed = topics_->Update(ctx_, topic->id, " Range ", " d ");
  LH_ASSERT_OK(renamed);
  EXPECT_EQ(renamed->name, "Range");
  EXPECT_THAT(Activity(), ElementsAre("topic-updated|" + topic->id + "|" + project_ + "|"));
  auto stored = topics_->GetByID(ctx_, topic->id);
  LH_ASSERT_OK(stored);
  EXPECT_EQ(stored->name, "Range");
  EXPECT_EQ(stored->description, "d");

  LH_EXPECT_ERROR(topics_->Update(ctx_, topic->id, " ", "x"), "topic name cannot be empty");
  // The name is valid here, so the error must come from the unknown id.
  LH_EXPECT_NOT_FOUND(topics_->Update(ctx_, "ghost", "Name", ""));
  EXPECT_EQ(Activity().size(), 1u);  // failed calls record nothing
}

TEST_P(TopicThreadServiceTest, StateAndResolutionWithTheirActivity) {
  const auto topic = MakeTopic();
  // The middle of an entry: resource and project between bars. What follows it is the snippet,
  // which is the new state for state changes and empty for resolution changes.
  const std::string head = "|" + topic.id + "|" + project_ + "|";
  LH_ASSERT_OK(topics_->SetResolution(ctx_, topic.id, "Ship it"));
  // The topic is open already, yet the call is recorded as a change to "open". Unlike task status
  // changes, topic state changes are recorded without comparing old and new.
  LH_ASSERT_OK(topics_->Reopen(ctx_, topic.id));
  EXPECT_EQ(topics_->GetByID(ctx_, topic.id)->resolution, "Ship it");  // reopen keeps it
  LH_ASSERT_OK(topics_->Close(ctx_, topic.id, ""));
  auto closed = topics_->GetByID(ctx_, topic.id);
  LH_ASSERT_OK(closed);
  EXPECT_EQ(closed->state, "closed");
  EXPECT_EQ(closed->resolution, "");  // empty resolution clears the old one
  // Closes a topic that is closed already, giving the second "closed" entry.
  LH_ASSERT_OK(topics_->Close(ctx_, topic.id, "Done"));
  LH_ASSERT_OK(topics_->SetResolution(ctx_, topic.id, "Done"));  // unchanged: recorded anyway

  // The JSON back end lists entries in file (id) order, so only the set is compared.
  EXPECT_THAT(Activity(), UnorderedElementsAre("topic-resolution-changed" + head,
                                               "topic-state-changed" + head + "open",
                                               "topic-state-changed" + head + "closed",
                                               "topic-state-changed" + head + "closed",
                                               "topic-resolution-changed" + head));
  LH_EXPECT_NOT_FOUND(topics_->Close(ctx_, "ghost", "x"));
  LH_EXPECT_NOT_FOUND(topics_->Reopen(ctx_, "ghost"));
  LH_EXPECT_NOT_FOUND(topics_->SetResolution(ctx_, "ghost", "x"));
  // Still the five entries of the successful calls, so the three failed ones added nothing.
  EXPECT_EQ(Activity().size(), 5u);
}

TEST_P(TopicThreadServiceTest, LinksAcceptOnlyTheFiveResourceTypes) {
  const auto topic = MakeTopic();
  // The types are matched exactly: "Wiki" with a capital is refused. Topics and projects exist as
  // records but cannot be linked.
  for (const char* bad : {"Wiki", "topic", "project", ""}) {
    LH_EXPECT_ERROR(topics_->AddLink(ctx_, topic.id, "r", bad, "T"),
                    std::string("invalid resource type: ") + bad);
  }
  std::vector<std::string> ids;
  for (const char* type : {"wiki", "meeting", "actor", "task", "deadline"}) {
    // No record with the id "r1" exists. The type is checked, the target is not.
    auto link = topics_->AddLink(ctx_, topic.id, "r1", type, "Title");
    LH_ASSERT_OK(link);
    EXPECT_EQ(link->topic_id, topic.id);
    ids.push_back(link->id);
  }
  // The links share one resource id, so removal has to go by the link's own id. Removing by
  // resource would take all of them.
  LH_ASSERT_OK(topics_->RemoveLink(ctx_, topic.id, ids[0]));
  auto stored = topics_->GetByID(ctx_, topic.id);
  LH_ASSERT_OK(stored);
  ASSERT_EQ(stored->links.size(), 4u);
  // The meeting link was second and is now first, so the remaining links kept their order.
  EXPECT_EQ(stored->links[0].resource_type, "meeting");
}

TEST_P(TopicThreadServiceTest, DescriptionNodesMustBeJsonOnBothBackEnds) {
  const auto topic = MakeTopic();
  // The stored document, parsed; SQLite reads a stored "[]" back as no document.
  auto stored_doc = [&]() -> Json {
    auto t = topics_->GetByID(ctx_, topic.id);
    EXPECT_TRUE(t.has_value());
    if (!t || t->description_nodes.empty()) return Json::array();
    // Text that cannot be parsed becomes a marker string, so it fails the comparison and is not
    // taken for an empty document.
    return json::parse(t->description_nodes).value_or(Json("<unparsable>"));
  };
  // Empty text is accepted and means no document, although it is not valid JSON.
  LH_ASSERT_OK(topics_->SaveDescriptionNodes(ctx_, topic.id, ""));
  EXPECT_EQ(stored_doc(), Json::array());
  const std::string doc = R"([{"type":"paragraph","children":[{"text":"hi"}]}])";
  LH_ASSERT_OK(topics_->SaveDescriptionNodes(ctx_, topic.id, doc));

  // One bracket more than the limit, opened and closed properly, so depth is the one thing wrong
  // with it. Its neighbour at_limit has exactly the allowed depth and must be accepted.
  std::string deep(service::kMaxDescriptionDepth + 1, '[');
  deep += std::string(service::kMaxDescriptionDepth + 1, ']');
  std::string at_limit(service::kMaxDescriptionDepth, '[');
  at_limit += std::string(service::kMaxDescriptionDepth, ']');
  struct Case {
    std::string text;
    std::string error_prefix;
  };
  for (const Case& c : std::vector<Case>{
           {"[{\"type\":", "description nodes are not valid JSON: "},
           {"not json", "description nodes are not valid JSON: "},
           {deep, "description nodes are nested too deeply (max 512 levels)"},
       }) {
    auto got = topics_->SaveDescriptionNodes(ctx_, topic.id, c.text);
    // Shortened because the deep case would otherwise fill the message with brackets.
    ASSERT_FALSE(got.has_value()) << c.text.substr(0, 20);
    // Just the beginning is compared, since the detail after the colon comes from the parser.
    EXPECT_THAT(got.error().message(), ::testing::StartsWith(c.error_prefix));
    // Each refused text is followed by a read of the good document, which proves that checking
    // comes before writing.
    EXPECT_EQ(stored_doc(), json::parse(doc).value());  // still readable, unchanged
  }
  // Brackets inside strings do not count as nesting.
  LH_ASSERT_OK(topics_->SaveDescriptionNodes(ctx_, topic.id, "[\"" + deep + "\"]"));
  LH_ASSERT_OK(topics_->SaveDescriptionNodes(ctx_, topic.id, at_limit));
  // The text is valid, so the unknown topic is what makes this fail.
  LH_EXPECT_NOT_FOUND(topics_->SaveDescriptionNodes(ctx_, "ghost", "[]"));
}

TEST_P(TopicThreadServiceTest, ThreadsAreCreatedAsNamedAndRenamedTrimmed) {
  const auto topic = MakeTopic();
  auto thread = threads_->Create(ctx_, topic.id, "  Main ");
  LH_ASSERT_OK(thread);
  // Create stores the name as given, with its spaces. Rename trims, and refuses a name that is
  // blank after trimming.
  EXPECT_EQ(threads_->ListByTopic(ctx_, topic.id)->at(0).name, "  Main ");
  LH_EXPECT_ERROR(threads_->Rename(ctx_, thread->id, " \n"), "name cannot be empty");
  LH_ASSERT_OK(threads_->Rename(ctx_, thread->id, " Side "));
  EXPECT_EQ(s_.Threads->GetByID(ctx_, thread->id)->name, "Side");
  // A thread needs an existing topic. The kind of error is left open here and may differ between
  // the back ends.
  EXPECT_FALSE(threads_->Create(ctx_, "ghost-topic", "X").has_value());
}

TEST_P(TopicThreadServiceTest, AddMessageCountsEmbedsAndRecordsItsPlainText) {
  const auto topic = MakeTopic();
  const std::string thread = threads_->Create(ctx_, topic.id, "Main")->id;
  // Text and embeds are mixed, and "A" occurs in both paragraphs, so the plain text must skip
  // embeds while the references must count both uses of "A".
  const std::string body =
      Doc({Para({Text("Hello"), Embed("A")}), Para({Text("world"), Embed("B"), Embed("A")})});
  auto message = threads_->AddMessage(ctx_, thread, body, std::string("Ada"));
  LH_ASSERT_OK(message);
  EXPECT_EQ(message->author, "Ada");
  using Call = RecordingReconciler::Call;
  // One reference per embed, in document order, without merging the two for "A". The context type
  // is "topic" although the context id is that of the message.
  EXPECT_THAT(refs_.calls, ElementsAre(Call{"add", "A", "topic", message->id, true},
                                       Call{"add", "B", "topic", message->id, true},
                                       Call{"add", "A", "topic", message->id, true}));
  clock_.Advance(1);  // messages list oldest first; equal times have no order
  // An empty author is stored as no author. The body is not a document, so it adds no references
  // and its activity entry has an empty snippet.
  auto plain = threads_->AddMessage(ctx_, thread, "old plain text", std::string());
  LH_ASSERT_OK(plain);
  EXPECT_EQ(plain->author, std::nullopt);
  EXPECT_EQ(refs_.calls.size(), 3u);
  EXPECT_THAT(Activity(), UnorderedElementsAre(
                              "topic-thread-message|" + thread + "|" + project_ + "|Hello world",
                              "topic-thread-message|" + thread + "|" + project_ + "|"));
  auto listed = threads_->ListMessages(ctx_, thread);
  LH_ASSERT_OK(listed);
  ASSERT_EQ(listed->size(), 2u);
  // The body comes back exactly as it was passed in, not rewritten from its parsed form.
  EXPECT_EQ((*listed)[0].body, body);
}

TEST_P(TopicThreadServiceTest, MessageSurvivesFailedReferenceAndFailedTopicLookup) {
  const auto topic = MakeTopic();
  const std::string thread = threads_->Create(ctx_, topic.id, "Main")->id;
  // Replaces the topic service as the lookup, so the project of the new message cannot be found.
  FailingLookup lookup;
  threads_->SetTopicLookup(&lookup);
  // The first of the two embeds fails, so reaching the second shows that the loop went on.
  refs_.fail_for = "A";
  auto message = threads_->AddMessage(ctx_, thread, Doc({Embed("A"), Embed("B")}), std::nullopt);
  LH_ASSERT_OK(message);
  EXPECT_EQ(refs_.calls.size(), 2u);  // the failure did not stop the loop
  LH_ASSERT_OK(s_.Messages->GetByID(ctx_, message->id));
  // Both fields after the thread id are empty: the project because the lookup failed, the snippet
  // because the message holds embeds and no text.
  EXPECT_THAT(Activity(), ElementsAre("topic-thread-message|" + thread + "||"));

  // A message for a thread that does not exist is not stored and counts nothing.
  refs_.calls.clear();
  // The thread is checked by storing the message first. References counted before that would have
  // no owner and would not be released.
  EXPECT_FALSE(threads_->AddMessage(ctx_, "ghost", Doc({Embed("A")}), std::nullopt).has_value());
  EXPECT_THAT(refs_.calls, IsEmpty());
}

TEST_P(TopicThreadServiceTest, ReferencesAreReleasedOnlyAfterTheDeleteSucceeded) {
  const auto topic = MakeTopic();
  const std::string thread = threads_->Create(ctx_, topic.id, "Main")->id;
  // Two embeds of "A" count two references, so deleting the message has to release "A" twice.
  const std::string id =
      threads_->AddMessage(ctx_, thread, Doc({Embed("A"), Embed("A"), Embed("B")}), std::nullopt)
          ->id;
  // Drops the additions made by AddMessage, leaving the log to the delete.
  refs_.calls.clear();
  LH_ASSERT_OK(threads_->DeleteMessage(ctx_, id));
  using Call = RecordingReconciler::Call;
  // The false at the end says that the message could no longer be read when its reference was
  // released. Releasing first would lose the attachment's reference if the delete then failed.
  EXPECT_THAT(refs_.calls, ElementsAre(Call{"remove", "A", "topic", id, false},
                                       Call{"remove", "A", "topic", id, false},
                                       Call{"remove", "B", "topic", id, false}));

  refs_.calls.clear();
  auto unknown = threads_->DeleteMessage(ctx_, "ghost");
  // SQLite treats deleting an unknown id as success, the JSON back end reports an error. Neither
  // may release anything.
  EXPECT_EQ(unknown.has_value(), IsSQLite());
  EXPECT_THAT(refs_.calls, IsEmpty());
}

TEST_P(TopicThreadServiceTest, DeletingAThreadOrTopicReleasesItsMessagesReferences) {
  const auto topic = MakeTopic();
  const std::string t1 = threads_->Create(ctx_, topic.id, "One")->id;
  const std::string t2 = threads_->Create(ctx_, topic.id, "Two")->id;
  // The two messages use different attachments, so the log shows which thread a release belongs
  // to.
  const std::string m1 = threads_->AddMessage(ctx_, t1, Doc({Embed("A")}), std::nullopt)->id;
  const std::string m2 = threads_->AddMessage(ctx_, t2, Doc({Embed("B")}), std::nullopt)->id;
  // At each release the thread (then the topic) must already be gone. The JSON back end leaves
  // message files behind, so the container is what is checked here.
  refs_.still_stored = [&](const std::string&) {
    // Captures locals by reference, which is fine as long as it is called within this test body.
    return s_.Threads->GetByID(ctx_, t1).has_value();
  };
  refs_.calls.clear();
  LH_ASSERT_OK(threads_->Delete(ctx_, t1));
  using Call = RecordingReconciler::Call;
  // Just the reference of the first thread is released. The second thread and its message are
  // untouched.
  EXPECT_THAT(refs_.calls, ElementsAre(Call{"remove", "A", "topic", m1, false}));
  LH_EXPECT_NOT_FOUND(s_.Threads->GetByID(ctx_, t1));

  // From here on the container to check is the topic, since its deletion is what must come before
  // the release.
  refs_.still_stored = [&](const std::string&) {
    return s_.Topics->GetByID(ctx_, topic.id).has_value();
  };
  refs_.calls.clear();
  LH_ASSERT_OK(topics_->Delete(ctx_, topic.id));
  // "A" must not appear again: its thread is gone, and a message file left behind by the JSON back
  // end must not lead to a second release.
  EXPECT_THAT(refs_.calls, ElementsAre(Call{"remove", "B", "topic", m2, false}));
  LH_EXPECT_NOT_FOUND(topics_->GetByID(ctx_, topic.id));

  // A failed delete releases nothing.
  refs_.calls.clear();
  auto unknown = topics_->Delete(ctx_, "ghost");
  // The same difference as for messages: success with SQLite, an error with JSON, and no release
  // in either case.
  EXPECT_EQ(unknown.has_value(), IsSQLite());
  EXPECT_THAT(refs_.calls, IsEmpty());
}

}  // namespace
}  // namespace lh::testing
