// Runs the large-data generator (tools/datagen.cpp) as a process on small counts into both
// stores and reads the data back through the repositories: the counts, the content of pages and
// messages, and the marker words where its usage text puts them.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/context.h"
#include "common/embedded.h"
#include "common/json.h"
#include "service/message_body.h"
#include "storage/jsonstore/jsonstore.h"
#include "storage/repositories.h"
#include "storage/sqlite/sqlite.h"
#include "support/temp_dir.h"

// Handed to posix_spawn so that the child inherits this process's environment; POSIX leaves the
// declaration to the program.
extern char** environ;

namespace {

using lh::Json;

// Exit status of lh-datagen with these arguments; its output goes to /dev/null.
int RunDatagen(std::vector<std::string> args) {
  // Holds bare pointers into program and args, so both must stay alive and unchanged until the
  // spawn call returns.
  std::vector<char*> argv;
  std::string program = LH_DATAGEN_PATH;
  argv.push_back(program.data());
  for (std::string& a : args) argv.push_back(a.data());
  // The argument list has no length; the null pointer marks its end.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number instead of setting errno. -1 cannot be mistaken for an
  // exit status, which lies between 0 and 255.
  if (rc != 0) return -1;
  int status = 0;
  // A child killed by a signal has no exit status and also gives -1, so it fails tests that expect
  // 0 as well as those that expect 2.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The text of every text run in a rich-text element list, runs joined without separator.
void CollectText(const Json& elements, std::string& out) {
  // Ends the recursion quietly when the value is not a list of elements.
  if (!elements.is_array()) return;
  for (const Json& e : elements) {
    // An element's own text is added before that of its children, which keeps the text in document
    // order.
    if (e.contains("text") && e["text"].is_string()) out += e["text"].get<std::string>();
    if (e.contains("children")) CollectText(e["children"], out);
  }
}

// Joins the text of all blocks of a page. Blocks whose content is not an object with a "nodes"
// entry add nothing.
std::string PageText(const lh::domain::WikiPage& page) {
  std::string text;
  for (const auto& node : page.nodes) {
    if (node.content.is_object() && node.content.contains("nodes")) {
      CollectText(node.content["nodes"], text);
    }
  }
  return text;
}

// The search resumes one character after the last hit, so overlapping hits count: "aa" occurs
// twice in "aaa".
int Occurrences(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// The parameter is the store name. It goes to the generator as --store and also picks the code
// that reads the result back.
class DatagenTest : public ::testing::TestWithParam<std::string> {
 protected:
  // The store the generator wrote, opened the way the program opens it.
  lh::storage::Stores Open(const std::string& out) {
    if (GetParam() == "json") {
      auto stores = lh::storage::jsonstore::NewStores(out);
      EXPECT_TRUE(stores.has_value());
      return *stores;
    }
    auto db = lh::storage::sqlite::Open(out, lh::embedded::files());
    EXPECT_TRUE(db.has_value());
    // Kept in the fixture so that the database object lives until the test is over.
    db_ = *db;
    return lh::storage::sqlite::NewStores(db_);
  }
  // The JSON store is a folder and the SQLite store a single file. Neither exists before the
  // generator runs.
  std::string OutPath() const {
    return GetParam() == "json" ? dir_.Join("data") : dir_.Join("data.db");
  }

  // Members are destroyed in reverse order, so db_ is let go before the folder is deleted.
  lh::testing::TempDir dir_;
  std::shared_ptr<lh::storage::sqlite::Database> db_;
  const lh::Context ctx_ = lh::Context::background();
};

TEST_P(DatagenTest, WritesEveryKindOfRecordWithContentAndMarkers) {
  ASSERT_EQ(RunDatagen({"--store", GetParam(), "--out", OutPath(), "--projects", "3", "--tasks",
                        "20", "--reminders", "10", "--pending", "4", "--pages", "12",
                        "--page-bytes", "500", "--meetings", "5", "--topics", "4",
                        "--threads-per-topic", "2", "--messages", "30", "--actors", "6",
                        "--deadlines", "5", "--activity", "15"}),
            0);
  // Opened only after the generator has exited, so the checks see what it left on disk.
  lh::storage::Stores st = Open(OutPath());

  auto projects = st.Projects->List(ctx_);
  ASSERT_TRUE(projects.has_value());
  ASSERT_EQ(projects->size(), 3u);

  // The requested counts are totals, so they are summed over the projects; how records are spread
  // among them is not checked.
  size_t pages = 0, nested = 0, meetings = 0, actors = 0, topics = 0, threads = 0;
  int zephyrine_pages = 0, quokka_messages = 0, messages = 0;
  for (const auto& project : *projects) {
    auto listed = st.Wiki->ListByProject(ctx_, project.id);
    ASSERT_TRUE(listed.has_value());
    pages += listed->size();
    for (const auto& summary : *listed) {
      if (summary.parent_page_id) ++nested;
      // The listing yields summaries, so each page is loaded by its id to get at its blocks.
      auto page = st.Wiki->GetByID(ctx_, summary.id);
      ASSERT_TRUE(page.has_value());
      const std::string text = PageText(*page);
      // --page-bytes is tested as a lower limit on the plain text of each single page, without the
      // JSON around it.
      EXPECT_GE(text.size(), 500u) << page->title;
      // Adds at most 1 per page, so the sum is the number of pages with the word, not the number
      // of hits.
      zephyrine_pages += Occurrences(text, "zephyrine") > 0 ? 1 : 0;
    }
    // value() throws on an error result, which ends the test as a failure.
    meetings += st.Meetings->ListByProject(ctx_, project.id).value().size();
    actors += st.Actors->ListByProject(ctx_, project.id).value().size();
    auto project_topics = st.Topics->ListByProject(ctx_, project.id);
    ASSERT_TRUE(project_topics.has_value());
    topics += project_topics->size();
    for (const auto& topic : *project_topics) {
      auto topic_threads = st.Threads->ListByTopic(ctx_, topic.id);
      ASSERT_TRUE(topic_threads.has_value());
      threads += topic_threads->size();
      for (const auto& thread : *topic_threads) {
        auto thread_messages = st.Messages->ListByThread(ctx_, thread.id);
        ASSERT_TRUE(thread_messages.has_value());
        for (const auto& m : *thread_messages) {
          ++messages;
          // The editor's document form: the plain text comes out of the JSON body.
          const std::string plain = lh::service::ExtractPlainText(m.body);
          EXPECT_FALSE(plain.empty()) << m.body;
          quokka_messages += Occurrences(plain, "quokka") > 0 ? 1 : 0;
        }
      }
    }
  }
  EXPECT_EQ(pages, 12u);
  EXPECT_GT(nested, 0u);
  EXPECT_EQ(zephyrine_pages, 1);
  EXPECT_EQ(meetings, 5u);
  EXPECT_EQ(actors, 6u);
  EXPECT_EQ(topics, 4u);
  // --threads-per-topic multiplies: 4 topics with 2 threads each make 8.
  EXPECT_EQ(threads, 8u);
  // --messages is a total over all threads, so 30 here and not 30 for each of the 8.
  EXPECT_EQ(messages, 30);
  // One message in three carries the word: 30 / 3 = 10.
  EXPECT_EQ(quokka_messages, 10);

  EXPECT_EQ(st.Deadlines->ListAll(ctx_).value().size(), 5u);
  EXPECT_EQ(st.Reminders->ListAll(ctx_).value().size(), 10u);
  // Pending reminders are part of the 10 above, not added to them.
  EXPECT_EQ(st.Reminders->ListPending(ctx_).value().size(), 4u);
  auto entries = st.ActivityEntries->ListAll(ctx_);
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(entries->size(), 15u);
  for (const auto& e : *entries) {
    EXPECT_FALSE(e.resource_id.empty()) << e.kind;
    // The marker word must not show up in activity snippets, so that only messages account for it.
    EXPECT_EQ(Occurrences(e.snippet, "quokka"), 0) << e.snippet;
  }

  // Every 5th task carries block content, every 4th attributes.
  auto tasks = st.Tasks->ListAll(ctx_);
  ASSERT_TRUE(tasks.has_value());
  ASSERT_EQ(tasks->size(), 20u);
  int with_content = 0, with_attributes = 0;
  for (const auto& listed : *tasks) {
    // Content and attributes are checked on the singly loaded task, so the test does not depend on
    // what a listing fills in.
    auto task = st.Tasks->GetByID(ctx_, listed.id);
    ASSERT_TRUE(task.has_value());
    if (!task->nodes.empty()) ++with_content;
    if (task->attributes.is_object() && !task->attributes.empty()) ++with_attributes;
  }
  // With 20 tasks, 20 / 5 = 4 have content and 20 / 4 = 5 have attributes.
  EXPECT_EQ(with_content, 4);
  EXPECT_EQ(with_attributes, 5);
}

// The store name becomes the test name's suffix, so a failure shows which store it came from.
INSTANTIATE_TEST_SUITE_P(Stores, DatagenTest, ::testing::Values("json", "sqlite"),
                         [](const auto& info) { return info.param; });

// The same seed gives the same text, so figures can be reproduced; another seed changes it.
TEST(DatagenSeedTest, TheSeedFixesTheText) {
  lh::testing::TempDir dir;
  // Returns the page texts, not the titles, of one generator run. Each call needs its own name so
  // that runs do not write into the same folder.
  auto titles = [&](const std::string& name, const std::string& seed) {
    const std::string out = dir.Join(name);
    EXPECT_EQ(RunDatagen({"--store", "json", "--out", out, "--projects", "1", "--tasks", "0",
                          "--reminders", "0", "--pages", "5", "--seed", seed}),
              0);
    auto stores = lh::storage::jsonstore::NewStores(out);
    EXPECT_TRUE(stores.has_value());
    const lh::Context ctx = lh::Context::background();
    auto projects = stores->Projects->List(ctx).value();
    std::vector<std::string> texts;
    auto pages = stores->Wiki->ListByProject(ctx, projects.at(0).id).value();
    for (const auto& summary : pages) {
      texts.push_back(PageText(stores->Wiki->GetByID(ctx, summary.id).value()));
    }
    // Sorted so that the comparison depends on the texts alone and not on the order in which pages
    // are listed.
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  const auto first = titles("a", "1");
  // Stops here if pages are missing; otherwise two empty lists would pass as equal.
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(titles("b", "1"), first);
  EXPECT_NE(titles("c", "7"), first);
}

// Each argument list must end in exit status 2, which tells a refusal apart from success (0) and
// from a crash or failed start (-1).
TEST(DatagenUsageTest, RefusesArgumentsItCannotHonour) {
  lh::testing::TempDir dir;
  const std::string out = dir.Join("data");
  const std::vector<std::vector<std::string>> cases = {
      {"--store", "json"},                                    // no --out
      {"--store", "xml", "--out", out},                       // unknown store
      {"--store", "json", "--out", out, "--colour", "1"},     // unknown flag
      {"--store", "json", "--out", out, "--pages", "-1"},     // negative count
      {"--store", "json", "--out", out, "--projects", "0", "--pages", "1"},
      {"--store", "json", "--out", out, "--messages", "5"},   // no topics to hold them
  };
  for (const auto& args : cases) {
    EXPECT_EQ(RunDatagen(args), 2) << ::testing::PrintToString(args);
  }
}

}  // namespace
