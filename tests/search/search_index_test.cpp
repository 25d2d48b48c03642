// What differs between the two indexes: the SQLite index rebuilds itself when it is missing or
// incomplete; the JSON index is built in the background and must not lose writes made meanwhile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "search/search_fixture.h"
#include "service/search_text.h"

namespace lh::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class SqliteSearchTest : public SearchFixture {};

TEST_P(SqliteSearchTest, IndexIsRebuiltWhenEmptiedOrDropped) {
  const std::string project = NewProject("Heron base");
  const std::string page = Id("WikiAPI", "Create", Json::array({project, "", "Heron page"}));
  const std::string node =
      AddContent("wiki", page, "urn:lh:node:wiki-content-group", "a heron in the text");
  ASSERT_EQ(Found("heron").size(), 2u);
  const Context ctx = Context::background();

  // An older backup's database: the tables hold records, the index nothing.
  ASSERT_TRUE(db_->Exec(ctx, "DELETE FROM search_docs; DELETE FROM search_text;").has_value());
  EXPECT_THAT(Found("heron"), IsEmpty());
  auto again = service::AttachSqliteSearch(db_);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_THAT(Found("heron"), UnorderedElementsAre("project:" + project, "wiki:" + page));
  EXPECT_EQ(Search("text")[0]["nodeId"], node);

  // A missing table is made again and filled.
  ASSERT_TRUE(db_->Exec(ctx, "DROP TABLE search_text").has_value());
  again = service::AttachSqliteSearch(db_);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_THAT(Found("heron"), UnorderedElementsAre("project:" + project, "wiki:" + page));

  // Writes made on a connection without the triggers leave the count off: the next attach
  // notices and rebuilds.
  ASSERT_TRUE(db_->Exec(ctx, "DROP TRIGGER temp.lh_search_wiki_pages_ai").has_value());
  Id("WikiAPI", "Create", Json::array({project, "", "Late heron"}));
  EXPECT_EQ(Found("heron").size(), 2u);
  again = service::AttachSqliteSearch(db_);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(Found("heron").size(), 3u);
}

TEST_P(SqliteSearchTest, IndexSurvivesReopening) {
  const std::string project = NewProject("Osprey");
  d_.reset();
  bundle_ = {};
  stores_ = {};
  index_.reset();
  ASSERT_TRUE(db_->Close().has_value());
  db_.reset();
  Open();
  EXPECT_THAT(Found("osprey"), ElementsAre("project:" + project));
  // The triggers are back on the new connection.
  Call("ProjectAPI", "Rename", Json::array({project, "Kestrel"}));
  EXPECT_THAT(Found("osprey"), IsEmpty());
  EXPECT_THAT(Found("kestrel"), ElementsAre("project:" + project));
}

TEST_P(SqliteSearchTest, IndexRowsShareTheWritesTransaction) {
  // A write rolled back takes its index rows with it; a committed one keeps them.
  const Context ctx = Context::background();
  auto rolled_back = db_->Transaction(ctx, [&]() -> lh::Status {
    domain::Project p;
    p.name = "Ghost project";
    LH_RETURN_IF_ERROR(stores_.Projects->Create(ctx, p));
    EXPECT_EQ(Found("ghost").size(), 1u);  // visible inside the transaction
    return Fail(ErrorCode::kInvalid, "changed my mind");
  });
  EXPECT_FALSE(rolled_back.has_value());
  EXPECT_THAT(Found("ghost"), IsEmpty());
  auto st = db_->Prepare(ctx, "SELECT COUNT(*) FROM search_docs");
  ASSERT_TRUE(st.has_value());
  ASSERT_TRUE(st->Step().value_or(false));
  EXPECT_EQ(st->Int(0), 0);
}

// Every index row with its text, in key order: what two index states are compared by.
std::vector<std::string> IndexRows(storage::sqlite::Database& db) {
  std::vector<std::string> out;
  auto st = db.Prepare(Context::background(),
                       "SELECT d.kind, d.id, d.project_id, d.topic_id, d.thread_id, d.sort_time, "
                       "d.node_spans, s.title, s.body FROM search_docs d JOIN search_text s ON "
                       "s.rowid = d.doc ORDER BY d.kind, d.id");
  EXPECT_TRUE(st.has_value());
  if (!st) return out;
  while (st->Step().value_or(false)) {
    std::string row;
    for (int c = 0; c < 9; ++c) row += std::string(st->Text(c)) + "|";
    out.push_back(row);
  }
  return out;
}

TEST_P(SqliteSearchTest, BackgroundRebuildKeepsWritesMadeBetweenChunks) {
  const std::string project = NewProject("Heron base");
  std::vector<std::string> pages;
  for (int i = 0; i < 7; ++i) {
    pages.push_back(Id("WikiAPI", "Create", Json::array({project, "", "Heron " + std::to_string(i)})));
  }
  const std::string topic = Id("TopicAPI", "Create", Json::array({project, "Heron topic", ""}));
  const std::string thread = Id("ThreadAPI", "Create", Json::array({topic, "Heron thread"}));
  Id("ThreadAPI", "AddMessage", Json::array({thread, "a heron message", ""}));
  ASSERT_EQ(IndexRows(*db_).size(), 11u);
  const Context ctx = Context::background();

  // An older backup: no rows at all but two left by records another program deleted, one
  // before and one after every real id.
  ASSERT_TRUE(db_->Exec(ctx,
                        "DELETE FROM search_docs; DELETE FROM search_text;"
                        "INSERT INTO search_docs(doc, kind, id) VALUES (900, 'wiki', '0-gone'), "
                        "(901, 'wiki', 'zzzz-gone');"
                        "INSERT INTO search_text(rowid, title, body) VALUES (900, 'Heron ghost', "
                        "''), (901, 'Heron ghost', '');")
                  .has_value());

  // Chunks of two; after the first chunk of pages (ids are random, so the pages written may lie
  // before or after it), one page is renamed, one deleted, one added, and a message arrives.
  int chunks = 0;
  std::string added;
  std::shared_ptr<service::SqliteSearchIndex> index;
  service::SqliteSearchOptions options;
  options.background = true;
  options.chunk = 2;
  options.after_chunk = [&] {
    if (++chunks != 2) return;  // chunk 1: the project; chunk 2: two pages
    EXPECT_FALSE(index->Status(ctx).ready);
    Call("WikiAPI", "Rename", Json::array({pages[5], "Egret five"}));
    Call("WikiAPI", "Delete", Json::array({pages[6]}));
    added = Id("WikiAPI", "Create", Json::array({project, "", "Late heron"}));
    Id("ThreadAPI", "AddMessage", Json::array({thread, "a second heron", ""}));
  };
  auto attached = service::AttachSqliteSearch(db_, std::move(options));
  ASSERT_TRUE(attached.has_value()) << attached.error().message();
  index = *attached;
  ASSERT_TRUE(index->WaitReady());
  EXPECT_TRUE(index->Status(ctx).ready);
  EXPECT_GT(chunks, 5);

  // The result is what a rebuild from scratch makes of the tables now.
  const std::vector<std::string> background = IndexRows(*db_);
  ASSERT_TRUE(service::RebuildSqliteSearch(*db_).has_value());
  EXPECT_EQ(background, IndexRows(*db_));
  EXPECT_THAT(Found("ghost"), IsEmpty());
  EXPECT_THAT(Found("egret"), ElementsAre("wiki:" + pages[5]));
  EXPECT_EQ(Found("late heron").size(), 1u);
  // The project, pages 0-4 and the added one, the topic, the thread and both messages.
  EXPECT_EQ(Found("heron").size(), 11u);
}

TEST_P(SqliteSearchTest, StoppedRebuildStaysNotReady) {
  NewProject("Heron base");
  ASSERT_TRUE(db_->Exec(Context::background(), "DELETE FROM search_docs; DELETE FROM search_text;")
                  .has_value());
  service::SqliteSearchOptions options;
  options.background = true;
  options.delay = std::chrono::seconds(30);
  auto index = service::AttachSqliteSearch(db_, std::move(options));
  ASSERT_TRUE(index.has_value());
  EXPECT_FALSE((*index)->Status(Context::background()).ready);
  (*index)->StopRebuild();  // returns at once although the delay has not passed
  EXPECT_FALSE((*index)->WaitReady());
  EXPECT_THAT(Found("heron"), IsEmpty());
}

// The check runs beside start-up: a complete index is ready as soon as it is done, without
// waiting for the rebuild's delay.
TEST_P(SqliteSearchTest, CompleteIndexIsReadyAfterTheBackgroundCheck) {
  NewProject("Heron base");
  service::SqliteSearchOptions options;
  options.background = true;
  options.delay = std::chrono::seconds(30);
  auto index = service::AttachSqliteSearch(db_, std::move(options));
  ASSERT_TRUE(index.has_value()) << index.error().message();
  EXPECT_TRUE((*index)->WaitReady());
  EXPECT_TRUE((*index)->Status(Context::background()).ready);
  EXPECT_EQ(Found("heron").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteSearchTest, ::testing::Values("sqlite"),
                         [](const auto& info) { return info.param; });

class JsonSearchTest : public SearchFixture {};

TEST_P(JsonSearchTest, BuildIndexesExistingDataAndKeepsWritesMadeMeanwhile) {
  // Records written before the index exists (an earlier run), straight to the store.
  const Context ctx = Context::background();
  domain::Project project;
  project.name = "Badger base";
  ASSERT_TRUE(inner_.Projects->Create(ctx, project).has_value());
  std::vector<std::string> pages;
  for (const char* title : {"Badger one", "Badger two", "Badger three"}) {
    domain::WikiPage p;
    p.project_id = project.id;
    p.title = title;
    ASSERT_TRUE(inner_.Wiki->Create(ctx, p).has_value());
    pages.push_back(p.id);
  }

  // A fresh index over the same folder; between reading the records and putting them, the
  // page is renamed and another deleted through the wrapped repositories.
  auto index = std::make_shared<service::MemoryIndex>();
  storage::Stores wrapped = service::WrapStoresForSearch(inner_, index);
  EXPECT_FALSE(index->Status(ctx).ready);
  index->StartBuild(inner_, [&] {
    auto page = inner_.Wiki->GetByID(ctx, pages[0]);
    ASSERT_TRUE(page.has_value());
    page->title = "Marmot one";
    ASSERT_TRUE(wrapped.Wiki->Update(ctx, *page).has_value());
    ASSERT_TRUE(wrapped.Wiki->Delete(ctx, pages[1]).has_value());
  });
  index->WaitReady();
  service::SearchService search(index);
  auto found = [&](const std::string& text) {
    std::vector<std::string> out;
    auto hits = search.Query(ctx, text, 20);
    EXPECT_TRUE(hits.has_value());
    for (const auto& h : hits.value_or(std::vector<service::SearchHit>{})) {
      out.push_back(h.kind + ":" + h.id);
    }
    return out;
  };
  EXPECT_TRUE(index->Status(ctx).ready);
  EXPECT_EQ(index->Status(ctx).indexed, 3);
  EXPECT_THAT(found("badger"), UnorderedElementsAre("project:" + project.id, "wiki:" + pages[2]));
  EXPECT_THAT(found("marmot"), ElementsAre("wiki:" + pages[0]));
}

TEST_P(JsonSearchTest, ProjectDeletedDuringTheBuildDoesNotComeBack) {
  const Context ctx = Context::background();
  domain::Project project;
  project.name = "Stoat base";
  ASSERT_TRUE(inner_.Projects->Create(ctx, project).has_value());
  domain::MeetingNote note;
  note.project_id = project.id;
  note.title = "Stoat sync";
  ASSERT_TRUE(inner_.Meetings->Create(ctx, note).has_value());

  auto index = std::make_shared<service::MemoryIndex>();
  storage::Stores wrapped = service::WrapStoresForSearch(inner_, index);
  index->StartBuild(inner_, [&] { ASSERT_TRUE(wrapped.Projects->Delete(ctx, project.id)); });
  index->WaitReady();
  service::SearchService search(index);
  EXPECT_THAT(search.Query(ctx, "stoat", 20).value(), IsEmpty());
}

TEST_P(JsonSearchTest, ConcurrentWritesAndQueriesLoseNothing) {
  const std::string project = NewProject("Plain");
  const std::vector<std::string> slots = {"alpha", "bravo", "charlie", "delta",
                                          "echo", "foxtrot", "golf", "hotel"};
  std::vector<std::string> pages;
  for (int i = 0; i < 8; ++i) {
    pages.push_back(Id("WikiAPI", "Create", Json::array({project, "", "page " + std::to_string(i)})));
  }
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      auto r = d_->Call("SearchAPI", "Query", Json::array({"round", 100}));
      ASSERT_TRUE(r.has_value());
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      for (int round = 0; round < 25; ++round) {
        for (size_t p = static_cast<size_t>(w); p < pages.size(); p += 4) {
          auto r = d_->Call("WikiAPI", "Rename",
                            Json::array({pages[p], "round" + std::to_string(round) + " " +
                                                       slots[p]}));
          ASSERT_TRUE(r.has_value());
        }
      }
    });
  }
  for (auto& t : writers) t.join();
  stop = true;
  reader.join();
  // Every page's last title is what the index holds.
  for (size_t p = 0; p < pages.size(); ++p) {
    EXPECT_THAT(Found("round24 " + slots[p]), ElementsAre("wiki:" + pages[p]));
  }
  EXPECT_THAT(Found("round23"), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Json, JsonSearchTest, ::testing::Values("json"),
                         [](const auto& info) { return info.param; });

TEST(SearchTextTest, TextOfDocumentsSkipsIdsAndKeepsMentionLabels) {
  Json doc = Json::parse(R"({"nodes": [
      {"type": "paragraph", "attrs": {"id": "n-1"}, "children": [
        {"type": "text", "text": "Ask", "marks": [{"type": "link", "attrs": {"href": "https://x.example"}}]},
        {"type": "urn:lh:node:rtt:actor-mention", "attrs": {"actorId": "a-9", "label": "Ann Lee"}},
        {"type": "urn:lh:node:rtt:attachment-embed", "attrs": {"attachmentId": "f-1"}}]}]})");
  std::string text;
  service::search::AppendJsonText(doc, text);
  EXPECT_EQ(text, "Ask\nAnn Lee");

  // Older message bodies are plain text.
  std::string plain;
  service::search::AppendRawText("just words {not json", plain);
  EXPECT_EQ(plain, "just words {not json");
}

TEST(SearchTextTest, SnippetRangesCountUtf16Units) {
  struct Case {
    std::string title, body, term;
    std::string snippet;
    int64_t start, length;
  };
  const std::vector<Case> cases = {
      {"Title", "plain match here", "match", "plain match here", 6, 5},
      {"x", "\U0001F600\U0001F600 Éclair", "éclair", "\U0001F600\U0001F600 Éclair", 5, 6},
      {"今天的会议记录", "", "会议", "今天的会议记录", 3, 2},
      {"No body match", "other", "body", "No body match", 3, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body + "/" + c.term);
    auto s = service::search::MakeSnippet(c.title, c.body, {service::search::Fold(c.term)});
    EXPECT_EQ(s.text, c.snippet);
    ASSERT_EQ(s.matches.size(), 1u);
    EXPECT_EQ(s.matches[0].start, c.start);
    EXPECT_EQ(s.matches[0].length, c.length);
  }
}

}  // namespace
}  // namespace lh::testing
