// Full-text search on both back ends, through SearchAPI: the index follows every write of every
// kind, cascades, matching rules (case, accents, CJK, short terms, query syntax), ranking and
// limits, and the JSON index's background build.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "search/search_fixture.h"

namespace lh::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Writes records through the bound API objects and then checks what a search returns, so the index
// is tested only from outside. Id and NewProject create records and give their ids, Call runs the
// other methods, Search returns full hits, and Found reduces them to "kind:id" strings. Containers
// come first, in the order project, topic, thread, message. The records of a test share one store,
// so its search word must stay out of titles that are not meant to match.
class SearchTest : public SearchFixture {};

// One row per record kind: how to create it with a word in its text, change that word, and
// delete it, through the bound objects.
struct KindCase {
  std::string kind;
  // Creates the record (containers as needed) with `word` in its text; its id.
  std::function<std::string(SearchTest&, const std::string& word)> create;
  // Replaces the word; null for kinds without an update (messages).
  std::function<void(SearchTest&, const std::string& id, const std::string& word)> update;
  std::function<void(SearchTest&, const std::string& id)> remove;
};

// Each create makes a new project and, where needed, a topic and thread, and puts `word` only in
// the record under test. A container holding the word would add a second hit and fail the exact
// match in the test that walks these rows.
std::vector<KindCase> Kinds() {
  auto del = [](std::string object, std::string method = "Delete") {
    // Captures copies, since both strings are parameters of `del` and are gone when the returned
    // function runs.
    return [object, method](SearchTest& t, const std::string& id) {
      t.Call(object, method, Json::array({id}));
    };
  };
  return {
      {"project",
       [](SearchTest& t, const std::string& w) { return t.NewProject("Project " + w); },
       [](SearchTest& t, const std::string& id, const std::string& w) {
         t.Call("ProjectAPI", "Rename", Json::array({id, "Project " + w}));
       },
       del("ProjectAPI")},
      {"wiki",
       [](SearchTest& t, const std::string& w) {
         return t.Id("WikiAPI", "Create", Json::array({t.NewProject(), "", "Page " + w}));
       },
       [](SearchTest& t, const std::string& id, const std::string& w) {
         t.Call("WikiAPI", "Rename", Json::array({id, "Page " + w}));
       },
       del("WikiAPI")},
      {"meeting",
       [](SearchTest& t, const std::string& w) {
         return t.Id("MeetingAPI", "Create",
                     Json::array({t.NewProject(), "Sync " + w, "2024-01-10"}));
       },
       [](SearchTest& t, const std::string& id, const std::string& w) {
         t.Call("MeetingAPI", "Update", Json::array({id, "Sync " + w, "2024-01-10"}));
       },
       del("MeetingAPI")},
      {"task",
       [](SearchTest& t, const std::string& w) {
         return t.Id("TaskAPI", "Create",
                     Json::array({Json::array({t.NewProject()}), "Fix " + w, false}));
       },
       [](SearchTest& t, const std::string& id, const std::string& w) {
         t.Call("TaskAPI", "UpdateTitle", Json::array({id, "Fix " + w}));
       },
       del("TaskAPI")},
      {"topic",
       [](SearchTest& t, const std::string& w) {
         return t.Id("TopicAPI", "Create", Json::array({t.NewProject(), "Topic", "about " + w}));
       },
       [](SearchTest& t, const std::string& id, const std::string& w) {
         t.Call("TopicAPI", "Update", Json::array({id, "Topic", "about " + w}));
       },
       del("TopicAPI")},
      {"thread",
       [](SearchTest& t, const std::string& w) {
         // The topic is titled "T" so that it cannot match the word itself.
         std::string topic = t.Id("TopicAPI", "Create", Json::array({t.NewProject(), "T", ""}));
         return t.Id("ThreadAPI", "Create", Json::array({topic, "Thread " + w}));
       },
       [](SearchTest& t, const std::string& id, const std::string& w) {
         t.Call("ThreadAPI", "Rename", Json::array({id, "Thread " + w}));
       },
       del("ThreadAPI")},
      {"message",
       [](SearchTest& t, const std::string& w) {
         std::string topic = t.Id("TopicAPI", "Create", Json::array({t.NewProject(), "T", ""}));
         std::string thread = t.Id("ThreadAPI", "Create", Json::array({topic, "Chat"}));
         // The word lies deep in a document tree, in the text node of a paragraph, and the index
         // has to read it from there. Other tests here pass a plain sentence as the body instead.
         Json body = {{"type", "doc"},
                      {"content", Json::array({{{"type", "paragraph"},
                                                {"content", Json::array({{{"type", "text"},
                                                                          {"text", "say " + w}}})}}})}};
         return t.Id("ThreadAPI", "AddMessage", Json::array({thread, body.dump(), "ann"}));
       },
       nullptr, del("ThreadAPI", "DeleteMessage")},
      {"actor",
       [](SearchTest& t, const std::string& w) {
         return t.Id("ActorAPI", "Create", Json::array({t.NewProject(), "Ann", w}));
       },
       [](SearchTest& t, const std::string& id, const std::string& w) {
         // The word moves: "Lee" takes the place it had in Create, and the word becomes an
         // attribute value. The row thus checks both that the old text is dropped and that
         // attributes are indexed.
         t.Call("ActorAPI", "Update", Json::array({id, "Ann", "Lee", {{"role", w}}}));
       },
       del("ActorAPI")},
      {"deadline",
       [](SearchTest& t, const std::string& w) {
         return t.Id("DeadlineAPI", "Create",
                     Json::array({t.NewProject(), "Launch", "2024-03-01", "ship " + w}));
       },
       [](SearchTest& t, const std::string& id, const std::string& w) {
         t.Call("DeadlineAPI", "Update", Json::array({id, "Launch", "2024-03-01", "ship " + w}));
       },
       del("DeadlineAPI")},
      {"reminder",
       [](SearchTest& t, const std::string& w) {
         return t.Id("ReminderAPI", "Create",
                     Json::array({t.NewProject(), "", "", "", "call " + w, "2024-02-01T09:00:00Z"}));
       },
       [](SearchTest& t, const std::string& id, const std::string& w) {
         t.Call("ReminderAPI", "Update", Json::array({id, "call " + w, "2024-02-01T09:00:00Z"}));
       },
       del("ReminderAPI")},
  };
}

// The rows run one after the other in one store with the same two words. That works because each
// row ends by deleting its record; a leftover "zebrafish" would break the exact match of the next
// row.
TEST_P(SearchTest, EveryKindIsFoundUpdatedAndForgotten) {
  for (const auto& k : Kinds()) {
    SCOPED_TRACE(k.kind);
    const std::string id = k.create(*this, "zebrafish");
    ASSERT_FALSE(id.empty());
    const std::string key = k.kind + ":" + id;
    EXPECT_THAT(Found("zebrafish"), ElementsAre(key));
    if (k.update) {
      k.update(*this, id, "kangaroo");
      // The old word must be gone as well: an index that only added the new text would still find
      // it.
      EXPECT_THAT(Found("zebrafish"), IsEmpty());
      EXPECT_THAT(Found("kangaroo"), ElementsAre(key));
      k.remove(*this, id);
      EXPECT_THAT(Found("kangaroo"), IsEmpty());
    } else {
      // With no update the record still holds the first word, so that is the one to look for after
      // the delete.
      k.remove(*this, id);
      EXPECT_THAT(Found("zebrafish"), IsEmpty());
    }
  }
}

TEST_P(SearchTest, BlockContentIsFoundWithItsNode) {
  const std::string project = NewProject();
  // The title shares no word with the queries, so a hit can come only from a block.
  const std::string page = Id("WikiAPI", "Create", Json::array({project, "", "Plain title"}));
  const std::string first =
      AddContent("wiki", page, "urn:lh:node:wiki-content-group", "nothing to see here");
  const std::string second =
      AddContent("wiki", page, "urn:lh:node:wiki-content-group", "the quarterly Forecast lives");
  auto hits = Search("forecast");
  // A match in a block is reported as the page that owns it, and nodeId has to pick the block with
  // the word, here the second of two.
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["kind"], "wiki");
  EXPECT_EQ(hits[0]["id"], page);
  EXPECT_EQ(hits[0]["nodeId"], second);
  EXPECT_EQ(hits[0]["projectId"], project);
  EXPECT_NE(hits[0]["nodeId"], first);

  // Changing the block's document replaces its text in the index.
  Json doc = {{"nodes", Json::array({{{"type", "paragraph"},
                                      {"children", Json::array({{{"type", "text"},
                                                                 {"text", "budget moved"}}})}}})}};
  Call("NodeAPI", "UpdateContent", Json::array({page, "wiki", second, doc}));
  EXPECT_THAT(Found("forecast"), IsEmpty());
  EXPECT_THAT(Found("budget"), ElementsAre("wiki:" + page));
  Call("NodeAPI", "Delete", Json::array({page, "wiki", second}));
  EXPECT_THAT(Found("budget"), IsEmpty());
}

// The delete has to reach down to the message, whose create call names only its thread, while the
// thread names only its topic.
TEST_P(SearchTest, ProjectDeleteTakesItsRecordsAlong) {
  const std::string project = NewProject("Walrus base");
  Id("WikiAPI", "Create", Json::array({project, "", "Walrus page"}));
  Id("MeetingAPI", "Create", Json::array({project, "Walrus sync", "2024-01-10"}));
  Id("ActorAPI", "Create", Json::array({project, "Walrus", "Keeper"}));
  Id("DeadlineAPI", "Create", Json::array({project, "Walrus day", "2024-03-01", ""}));
  const std::string topic = Id("TopicAPI", "Create", Json::array({project, "Walrus talk", ""}));
  const std::string thread = Id("ThreadAPI", "Create", Json::array({topic, "Walrus thread"}));
  Id("ThreadAPI", "AddMessage", Json::array({thread, "walrus message", ""}));
  const std::string other = NewProject("Other walrus");
  // Nine is the base project with its page, meeting, actor, deadline, topic, thread and message,
  // which makes eight, plus the other project. Without this count the check after the delete could
  // pass because some records were never indexed.
  ASSERT_EQ(Found("walrus").size(), 9u);

  Call("ProjectAPI", "Delete", Json::array({project}));
  EXPECT_THAT(Found("walrus"), ElementsAre("project:" + other));
}

TEST_P(SearchTest, ThreadAndTopicDeletesTakeTheirMessages) {
  const std::string project = NewProject();
  const std::string topic = Id("TopicAPI", "Create", Json::array({project, "Room", ""}));
  const std::string a = Id("ThreadAPI", "Create", Json::array({topic, "first"}));
  const std::string b = Id("ThreadAPI", "Create", Json::array({topic, "second"}));
  const std::string in_a = Id("ThreadAPI", "AddMessage", Json::array({a, "ocelot one", ""}));
  const std::string in_b = Id("ThreadAPI", "AddMessage", Json::array({b, "ocelot two", ""}));
  ASSERT_EQ(Found("ocelot").size(), 2u);

  Call("ThreadAPI", "Delete", Json::array({a}));
  EXPECT_THAT(Found("ocelot"), ElementsAre("message:" + in_b));
  // A message result names its thread (title) and topic for the page to open.
  auto hits = Search("ocelot");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["threadId"], b);
  EXPECT_EQ(hits[0]["topicId"], topic);
  EXPECT_EQ(hits[0]["projectId"], project);
  EXPECT_EQ(hits[0]["title"], "second");

  Call("TopicAPI", "Delete", Json::array({topic}));
  EXPECT_THAT(Found("ocelot"), IsEmpty());
  // The thread's own entry goes with the topic too, not just its message.
  EXPECT_THAT(Found("second"), IsEmpty());
}

TEST_P(SearchTest, CaseAccentsAndScriptsWithoutSpaces) {
  const std::string project = NewProject("Plain");
  auto page = [&](const std::string& title) {
    return "wiki:" + Id("WikiAPI", "Create", Json::array({project, "", title}));
  };
  const std::string umlaut = page("Ärger im Büro");
  const std::string cafe = page("Café Zentral");
  const std::string chinese = page("今天的会议记录");
  const std::string japanese = page("東京での打ち合わせメモ");
  const std::string meeting = page("Weekly MEETING notes");

  struct Case {
    std::string query;
    std::vector<std::string> found;
  };
  // Each row gives a query and the full list of keys it must return. "会", "ly" and "ür" are
  // shorter than three characters and still match, and "eting" matches inside MEETING. "zentral
  // café" finds its page with the words reversed, while "café büro" finds nothing, because every
  // word must be in the same record.
  const std::vector<Case> cases = {
      {"ärger", {umlaut}},     {"ÄRGER", {umlaut}},        {"büro", {umlaut}},
      {"café", {cafe}},        {"CAFÉ", {cafe}},           {"cafe", {}},  // accents are kept
      {"会议", {chinese}},     {"会", {chinese}},          {"会议记录", {chinese}},
      {"打ち合わせ", {japanese}}, {"meet", {meeting}},    {"Meeting notes", {meeting}},
      {"eting", {meeting}},    {"ly", {meeting}},          {"ür", {umlaut}},
      {"zentral café", {cafe}}, {"café büro", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(Found(c.query), c.found);
  }
}

TEST_P(SearchTest, QuerySyntaxIsPlainText) {
  const std::string project = NewProject("Plain");
  // A raw string ends at a closing bracket directly followed by a quote. The blank between (beta)
  // and "quoted" keeps this title from ending early.
  const std::string odd = "wiki:" + Id("WikiAPI", "Create",
                                       Json::array({project, "", R"(c++ (beta) "quoted" x:y -z)"}));
  // A decoy with the same words but without the signs: if a query lost its quotes or brackets,
  // this page would be found too.
  Id("WikiAPI", "Create", Json::array({project, "", "beta quoted plain"}));
  for (const std::string q : {"\"quoted\"", "(beta)", "x:y", "-z", "c++", "\"quoted\" -z"}) {
    SCOPED_TRACE(q);
    EXPECT_THAT(Found(q), ElementsAre(odd));
  }
  // Some of these would be syntax errors if they reached a full-text engine as query syntax. The
  // loop checks only that the call succeeds, not what it finds.
  for (const std::string q : {"\"", "*", "NEAR(a b)", ")", "beta OR zzz", "title:beta", "^", "{"}) {
    SCOPED_TRACE(q);
    auto got = d_->Call("SearchAPI", "Query", Json::array({q, 10}));
    EXPECT_TRUE(got.has_value()) << got.error().message();
  }
  // LIKE's wildcards are characters too.
  EXPECT_THAT(Found("%"), IsEmpty());
  // No title holds a "%" or "_", so a hit would mean that the sign had acted as a wildcard.
  EXPECT_THAT(Found("_"), IsEmpty());
  EXPECT_THAT(Found("a%"), IsEmpty());
  // Operators are words like any other: "OR" does not widen the query.
  EXPECT_THAT(Found("beta OR zzz"), IsEmpty());
  // A query without a word gives an empty list, not every record.
  EXPECT_THAT(Found("   "), IsEmpty());
  EXPECT_THAT(Found(""), IsEmpty());
}

// The place of the match outranks time. The records are made at 0, 60, 120 and 180 on the test
// clock; title hits come as 120, 0 and then text hits as 180, 60, so the newest record is only
// third.
TEST_P(SearchTest, TitleMatchesFirstThenNewest) {
  const std::string project = NewProject("Plain");
  const std::string old_title = Id("WikiAPI", "Create", Json::array({project, "", "Budget"}));
  clock_.Advance(60);
  const std::string in_text = Id("WikiAPI", "Create", Json::array({project, "", "Notes"}));
  AddContent("wiki", in_text, "urn:lh:node:wiki-content-group", "the budget is tight");
  clock_.Advance(60);
  const std::string new_title = Id("WikiAPI", "Create", Json::array({project, "", "Budget plan"}));
  clock_.Advance(60);
  const std::string newest_text =
      Id("TaskAPI", "Create", Json::array({Json::array({project}), "Call Bob", false}));
  Call("TaskAPI", "SetAttributes", Json::array({newest_text, {{"note", "budget review"}}}));

  EXPECT_THAT(Found("budget"), ElementsAre("wiki:" + new_title, "wiki:" + old_title,
                                           "task:" + newest_text, "wiki:" + in_text));
  // The limit cuts after ranking: both title hits stay although the task is newer.
  EXPECT_THAT(Found("budget", 2), ElementsAre("wiki:" + new_title, "wiki:" + old_title));
  EXPECT_THAT(Found("budget", 3).size(), 3u);
}

// Zero and negative limits fall back to 20, a limit of 7 is used as given, and 1000 is cut to 100.
TEST_P(SearchTest, LimitIsClamped) {
  const std::string project = NewProject("Plain");
  // 105 lies above the cap of 100; with fewer records the last check could not tell the cap from
  // running out of matches.
  for (int i = 0; i < 105; ++i) {
    Id("ReminderAPI", "Create",
       Json::array({project, "", "", "", "llama " + std::to_string(i), "2024-02-01T09:00:00Z"}));
  }
  EXPECT_EQ(Found("llama", 0).size(), 20u);
  EXPECT_EQ(Found("llama", -5).size(), 20u);
  EXPECT_EQ(Found("llama", 7).size(), 7u);
  EXPECT_EQ(Found("llama", 1000).size(), 100u);
}

TEST_P(SearchTest, ResultShapeForThePage) {
  const std::string project = NewProject("Plain");
  const std::string page =
      Id("WikiAPI", "Create", Json::array({project, "", "\U0001F642 Grüße aus Köln"}));
  // The match starts at 13: two units for the emoji, one blank, five for "Grüße", one blank, three
  // for "aus" and one blank. Counting UTF-8 bytes would give 17 and a length of 5, so the title
  // shows up a mix-up of the two.
  auto hits = Search("köln");
  ASSERT_EQ(hits.size(), 1u);
  const Json& h = hits[0];
  std::vector<std::string> keys;
  for (auto it = h.begin(); it != h.end(); ++it) keys.push_back(it.key());
  EXPECT_THAT(keys, ::testing::UnorderedElementsAre("kind", "id", "projectId", "topicId",
                                                    "threadId", "nodeId", "title", "snippet",
                                                    "matches"));
  EXPECT_EQ(h["kind"], "wiki");
  EXPECT_EQ(h["id"], page);
  EXPECT_EQ(h["title"], "\U0001F642 Grüße aus Köln");
  EXPECT_EQ(h["snippet"], "\U0001F642 Grüße aus Köln");
  // Empty because the title matched; a match in a block would give that block's id.
  EXPECT_EQ(h["nodeId"], "");
  // UTF-16 offsets: the emoji takes two units.
  EXPECT_EQ(h["matches"], Json::parse(R"([{"start": 13, "length": 4}])"));

  Json status = Call("SearchAPI", "Status", Json::array());
  EXPECT_EQ(status["ready"], true);
  EXPECT_GE(status["indexed"].get<int64_t>(), 2);
}

TEST_P(SearchTest, LongTextGivesAShortSnippetAroundTheMatch) {
  const std::string project = NewProject("Plain");
  const std::string page = Id("WikiAPI", "Create", Json::array({project, "", "Long"}));
  std::string text;
  // 40 times 18 bytes put 720 before the sentence, and the second loop puts 40 times 17, or 680,
  // after it. The match is far from both ends, so the snippet must be cut on both sides.
  for (int i = 0; i < 40; ++i) text += "filler words here ";
  text += "the Narwhal appears";
  for (int i = 0; i < 40; ++i) text += " more filler text";
  AddContent("wiki", page, "urn:lh:node:wiki-content-group", text);
  auto hits = Search("narwhal");
  ASSERT_EQ(hits.size(), 1u);
  const std::string snippet = hits[0]["snippet"];
  // size() counts bytes, so the two ellipses take six of the 140.
  EXPECT_LE(snippet.size(), 140u);
  EXPECT_TRUE(snippet.starts_with("\u2026")) << snippet;
  EXPECT_TRUE(snippet.ends_with("\u2026")) << snippet;
  ASSERT_EQ(hits[0]["matches"].size(), 1u);
  // The range marks "Narwhal" (the snippet is ASCII after the leading "…", one UTF-16 unit).
  const auto start = hits[0]["matches"][0]["start"].get<size_t>();
  const auto length = hits[0]["matches"][0]["length"].get<size_t>();
  EXPECT_EQ(length, 7u);
  // Turns the UTF-16 offset into a byte offset by taking off the ellipsis's one unit and adding
  // its three bytes: unit 50 would be byte 52.
  EXPECT_EQ(snippet.substr(start - 1 + 3, length), "Narwhal");
}

// Runs every TEST_P above once per back end. The lambda makes the value the test's name suffix, so
// values must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, SearchTest, ::testing::Values("json", "sqlite"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace lh::testing
