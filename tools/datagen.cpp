// The project's large-data generator: writes a data set of a given size into either store
// through the real repositories, with content built by the same helpers as the demo seeder, so
// benchmarks, the start-up and idle harness and manual checks run on data the program itself
// would have written. The usage text below is the reference for its options and marker words.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/context.h"
#include "common/embedded.h"
#include "common/error.h"
#include "common/fs.h"
#include "common/json.h"
#include "common/time.h"
#include "common/uuid.h"
#include "service/activity_service.h"
#include "service/search_sqlite.h"
#include "service/seed_content.h"
#include "storage/jsonstore/jsonstore.h"
#include "storage/repositories.h"
#include "storage/sqlite/sqlite.h"

namespace {

namespace seed = lh::service::seed;
using lh::Json;

// Printed by --help and after every usage error. The defaults named here are repeated by hand in
// Options, and the marker words and their counts in the constants below it, so a change to one
// needs the same change in the other.
constexpr char kUsage[] = R"(usage: lh-datagen --store json|sqlite --out PATH [options]

Writes a data set into an empty JSON data directory or a new SQLite file (PATH), through the
program's repositories. On SQLite every batch of 500 records is one transaction and the search
index is built once at the end; on JSON the record files are synced to disk once at the end
rather than one by one. A failure leaves what was written before it.

  --projects N           projects (default 20); every other record is spread over them
  --tasks N              tasks (default 10000); every 5th has a paragraph or two of block
                         content, every 4th has attributes (priority, estimate, component)
  --reminders N          reminders (default 10000)
  --pending N            the first N reminders are due an hour ago (default 500); the others
                         trigger a year from now
  --pages N              wiki pages (default 0); about a third are nested under an earlier page
                         of the same project
  --page-bytes B         text per page, in bytes (default 2000), as paragraphs of rich text
  --meetings N           meeting notes (default 0), dated within a year either side of today
  --topics N             topics (default 0)
  --threads-per-topic N  threads in each topic (default 3)
  --messages N           messages (default 0), spread over the threads round-robin; each body
                         is an editor document of one to three sentences
  --actors N             actors (default 0)
  --deadlines N          deadlines (default 0), within 90 days either side of today
  --activity N           activity-log entries (default 0) over the last 30 days, naming the
                         generated tasks, topics and threads
  --seed N               seed of the text generator (default 1); same seed, same text

Text: sentences drawn from a word list, with a share of accented words (café, über, mañana)
and of CJK sentences (今天的会议记录, プロジェクト計画). Marker words that appear nowhere else:
  zephyrine  in exactly one wiki page's text (the middle page by creation order)
  quokka     in exactly 10 messages (fewer when there are fewer than 10)
)";

// The precision argument is needed because a string_view need not end in a zero byte. The exit
// code 2 marks a run that could not start, as opposed to 1 for one that failed while writing.
int Usage(std::string_view why) {
  std::fprintf(stderr, "lh-datagen: %.*s\n%s", static_cast<int>(why.size()), why.data(), kUsage);
  return 2;
}

// The whole text must be one number. "12x" fails because parsing stops before the end, an empty
// value and one too large for int fail through the error code, and "-5" parses but is refused by
// the range check. In that last case out has already been overwritten, so callers must not use it
// after a false return.
bool ParseCount(std::string_view text, int& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out >= 0;
}

// Holds the run's settings; the initial values apply to flags that are not given. Generator keeps
// a reference to this object, so it must outlive the generator and stay unchanged during the run.
struct Options {
  std::string store;
  std::string out;
  int projects = 20;
  int tasks = 10'000;
  int reminders = 10'000;
  int pending = 500;
  int pages = 0;
  int page_bytes = 2000;
  int meetings = 0;
  int topics = 0;
  int threads_per_topic = 3;
  int messages = 0;
  int actors = 0;
  int deadlines = 0;
  int activity = 0;
  int seed = 1;
};

// Neither marker may occur in the word lists below, or a search for it would find more records
// than the usage text promises.
constexpr std::string_view kPageMarker = "zephyrine";
constexpr std::string_view kMessageMarker = "quokka";
constexpr int kMessageMarkerCount = 10;

// ---- Text ------------------------------------------------------------------------------------

constexpr std::string_view kWords[] = {
    "project",  "plan",     "review",   "release",  "draft",    "budget",   "design",
    "meeting",  "customer", "feedback", "schedule", "report",   "team",     "sprint",
    "goal",     "risk",     "issue",    "decision", "question", "update",   "launch",
    "test",     "build",    "server",   "client",   "screen",   "layout",   "search",
    "index",    "archive",  "backup",   "summary",  "detail",   "note",     "list",
    "week",     "month",    "quarter",  "morning",  "evening",  "office",   "remote",
    "quick",    "careful",  "new",      "old",      "large",    "small",    "early",
    "late",     "open",     "closed",   "shared",   "private",  "simple",   "clear",
    "we",       "they",     "the",      "a",        "this",     "that",     "every",
    "some",     "should",   "could",    "will",     "must",     "might",    "can",
    "check",    "move",     "write",    "read",     "send",     "keep",     "change",
    "finish",   "start",    "ask",      "agree",    "prepare",  "compare",  "merge",
    "with",     "for",      "before",   "after",    "about",    "from",     "into",
    "and",      "or",       "but",      "then",     "again",    "soon",     "today",
    "tomorrow", "river",    "mountain", "garden",   "window",   "lantern",  "harbour",
    "copper",   "amber",    "violet",   "silver",   "orchard",  "meadow",   "falcon",
};
// About one word in 25 comes from here, so search and layout meet non-ASCII letters.
constexpr std::string_view kAccented[] = {
    "café", "résumé", "déjà", "über", "Zürich", "müsli", "mañana", "jalapeño", "señal", "piñata",
};
// About one sentence in 12 is one of these.
constexpr std::string_view kCjk[] = {
    "今天的会议记录。",           "进度报告已经更新。",     "プロジェクト計画を確認する。",
    "下周的发布计划。",           "请检查设计文档。",       "次のスプリントの目標。",
    "客户反馈需要整理。",         "会議の議事録を共有します。",
};

// Deterministic text: std::mt19937_64's sequence is fixed by the standard, and only its raw
// output is used (distributions differ between standard libraries).
class TextGen {
 public:
  // The seed alone fixes the sequence of draws. Each call below consumes draws, so adding,
  // removing or reordering calls anywhere in the generator changes all the text that follows.
  explicit TextGen(int seed) : rng_(static_cast<uint64_t>(seed)) {}

  // Gives a number from 0 to n - 1, and 0 for n = 0 without consuming a draw. The remainder
  // favours small values slightly, which does not matter for bounds this far below 64 bits.
  uint64_t Below(uint64_t n) { return n == 0 ? 0 : rng_() % n; }
  bool OneIn(uint64_t n) { return Below(n) == 0; }

  // Uses two draws: one to choose the list and one for the index within it.
  std::string Word() {
    if (OneIn(25)) return std::string(kAccented[Below(std::size(kAccented))]);
    return std::string(kWords[Below(std::size(kWords))]);
  }

  // One sentence: 6 to 14 words, capitalised, ending in a full stop; or a CJK sentence.
  std::string Sentence() {
    if (OneIn(12)) return std::string(kCjk[Below(std::size(kCjk))]);
    // Below(9) gives 0 to 8, hence 6 to 14 words.
    return Phrase(6 + static_cast<int>(Below(9)), '.');
  }

  // `words` words, the first capitalised, then `end` (none when 0).
  std::string Phrase(int words, char end) {
    std::string s;
    for (int i = 0; i < words; ++i) {
      if (i > 0) s += ' ';
      s += Word();
    }
    // Only a plain ASCII letter is raised: "café" becomes "Café", while "über" stays as it is
    // because its first byte is part of a multi-byte character. The casts are needed because these
    // functions are undefined for negative char values.
    if (!s.empty() && std::islower(static_cast<unsigned char>(s[0]))) {
      s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    }
    if (end != 0) s += end;
    return s;
  }

  // CJK sentences are joined with a space like the others. Zero sentences give an empty string.
  std::string Sentences(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      if (i > 0) s += ' ';
      s += Sentence();
    }
    return s;
  }

 private:
  std::mt19937_64 rng_;
};

// ---- Writing ---------------------------------------------------------------------------------

// The real file system without the fsync of every atomic write: the JSON store syncs each record
// file before its rename, which makes tens of thousands of records take minutes. The files are
// the same bytes; the generator syncs the file system once at the end instead.
class DeferredSyncFs final : public lh::Fs {
 public:
  lh::Result<std::string> ReadFile(const std::string& path) override {
    return real_.ReadFile(path);
  }
  lh::Result<std::string> ReadRegularFile(const std::string& path, size_t max_bytes,
                                          std::optional<lh::FileStamp>* stamp) override {
    return real_.ReadRegularFile(path, max_bytes, stamp);
  }
  lh::Result<lh::FileStamp> Stat(const std::string& path) override { return real_.Stat(path); }
  lh::Status WriteFile(const std::string& path, std::string_view bytes, mode_t mode) override {
    return real_.WriteFile(path, bytes, mode);
  }
  // Fs's own composition: WriteFile to path.tmp, then Rename (no fsync).
  lh::Status WriteFileAtomic(const std::string& path, std::string_view bytes,
                             mode_t mode) override {
    // The qualified call runs the base class version, which comes back to this object's WriteFile
    // and Rename and so to the real file system. Forwarding to real_.WriteFileAtomic, as the other
    // methods forward, would bring back a sync for every record.
    return Fs::WriteFileAtomic(path, bytes, mode);
  }
  lh::Status MkdirAll(const std::string& path, mode_t mode) override {
    return real_.MkdirAll(path, mode);
  }
  lh::Result<std::vector<lh::DirEntry>> ListDir(const std::string& path) override {
    return real_.ListDir(path);
  }
  lh::Result<std::vector<lh::DirEntry>> ListDirStamped(const std::string& path) override {
    return real_.ListDirStamped(path);
  }
  lh::Status Rename(const std::string& from, const std::string& to) override {
    return real_.Rename(from, to);
  }
  lh::Status Remove(const std::string& path) override { return real_.Remove(path); }
  lh::Status RemoveAll(const std::string& path) override { return real_.RemoveAll(path); }
  bool Exists(const std::string& path) override { return real_.Exists(path); }
  bool IsDir(const std::string& path) override { return real_.IsDir(path); }

 private:
  lh::Fs& real_ = lh::RealFs();
};

// Flushes the file system that holds path to disk.
lh::Status SyncFileSystem(const std::string& path) {
  // O_DIRECTORY makes the open fail unless the path is a directory, which the JSON data directory
  // is. The descriptor only tells syncfs which file system to flush; the flush covers that whole
  // file system, not just this directory.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return lh::Fail(lh::ErrorCode::kIo, "open " + path + ": " + std::strerror(errno));
  const int rc = ::syncfs(fd);
  // The error number is saved at once because close may overwrite it before the message is built.
  const int err = errno;
  ::close(fd);
  if (rc != 0) return lh::Fail(lh::ErrorCode::kIo, "sync " + path + ": " + std::strerror(err));
  return lh::Ok();
}

// Runs fn as one unit: on SQLite one transaction, on JSON directly (each record is its own file).
using TxnRunner = std::function<lh::Status(const std::function<lh::Status()>&)>;

// Upper limit of records per TxnRunner call. The usage text names this number too.
constexpr int kBatch = 500;

class Generator {
 public:
  // Keeps references to the options and stores, so both must outlive the generator. The time is
  // read once, so that "an hour ago" and "a year from now" are measured from the same moment for
  // the whole run.
  Generator(const Options& o, const lh::storage::Stores& st, TxnRunner txn)
      : o_(o), st_(st), txn_(std::move(txn)), text_(o.seed), now_(lh::Now().UTC()) {}

  // The order follows the references between records. Projects come first because the others take
  // ids from project_ids_, topics create the threads that messages go into, and activity comes
  // last because it names tasks, topics and threads and quotes message bodies. All steps share one
  // text generator, so reordering them would also change the text for a given seed.
  lh::Status Run() {
    LH_RETURN_IF_ERROR(Batches(o_.projects, [&](int i) { return Project(i); }));
    LH_RETURN_IF_ERROR(Batches(o_.actors, [&](int i) { return Actor(i); }));
    LH_RETURN_IF_ERROR(Batches(o_.deadlines, [&](int i) { return Deadline(i); }));
    LH_RETURN_IF_ERROR(Batches(o_.tasks, [&](int i) { return Task(i); }));
    LH_RETURN_IF_ERROR(Batches(o_.reminders, [&](int i) { return Reminder(i); }));
    LH_RETURN_IF_ERROR(Batches(o_.pages, [&](int i) { return Page(i); }));
    LH_RETURN_IF_ERROR(Batches(o_.meetings, [&](int i) { return Meeting(i); }));
    LH_RETURN_IF_ERROR(Batches(o_.topics, [&](int i) { return Topic(i); }));
    LH_RETURN_IF_ERROR(Batches(o_.messages, [&](int i) { return Message(i); }));
    if (o_.activity > 0) LH_RETURN_IF_ERROR(txn_([&] { return Statuses(); }));
    return Batches(o_.activity, [&](int i) { return Activity(i); });
  }

 private:
  const lh::Context& ctx() const { return ctx_; }

  // Cuts count into runs of at most kBatch: 1200 records become 0 to 499, 500 to 999 and 1000 to
  // 1199. A count of 0 starts no transaction. The first error ends the batch and then the whole
  // run, so ids remembered from a failed batch are not used by later steps.
  lh::Status Batches(int count, const std::function<lh::Status(int)>& one) {
    for (int start = 0; start < count; start += kBatch) {
      const int end = std::min(count, start + kBatch);
      LH_RETURN_IF_ERROR(txn_([&]() -> lh::Status {
        for (int i = start; i < end; ++i) LH_RETURN_IF_ERROR(one(i));
        return lh::Ok();
      }));
    }
    return lh::Ok();
  }

  // Deals records out in turn: with 3 projects, record 7 goes to project index 1. There must be at
  // least one project, since the remainder by zero is undefined. The option checks in main ensure
  // this for the kinds that need a project, while tasks and reminders test for it themselves.
  const std::string& ProjectOf(int i) const {
    return project_ids_[static_cast<size_t>(i) % project_ids_.size()];
  }

  // Midnight UTC of the calendar day `days` away from today: deadlines and meetings are days.
  lh::Time Day(int days) const {
    // Going through the date text drops the time of day. If the text could not be parsed, the
    // shifted time is used with its time of day kept.
    auto parsed = lh::ParseDate(now_.AddDays(days).DateText());
    return parsed ? *parsed : now_.AddDays(days);
  }

  // Paragraphs of rich text holding `sentences` sentences, every 7th one bold.
  Json Paragraphs(int paragraphs, int sentences_each) {
    Json out = Json::array();
    for (int p = 0; p < paragraphs; ++p) {
      Json runs = Json::array();
      for (int s = 0; s < sentences_each; ++s) {
        // The separating space belongs to the later run, so that sentences do not stick together
        // when bold and plain runs meet.
        std::string sentence = (s > 0 ? " " : "") + text_.Sentence();
        // A draw decides for each sentence, so about one in seven is bold, with no fixed spacing
        // between them.
        if (text_.OneIn(7)) {
          runs.push_back(seed::Text(sentence, {"bold"}));
        } else {
          runs.push_back(seed::Text(sentence));
        }
      }
      out.push_back(seed::Para(std::move(runs)));
    }
    return out;
  }

  lh::Status Project(int i) {
    lh::domain::Project p;
    // The id is made here rather than left to the store, because the content tree is built with it
    // before the record is saved.
    p.id = lh::NewUUID();
    p.name = "Project " + std::to_string(i + 1) + " " + text_.Phrase(2, 0);
    p.nodes = seed::Tree(p.id, "project", Paragraphs(1, 2), now_);
    LH_RETURN_IF_ERROR(st_.Projects->Create(ctx(), p));
    // Remembered only after the store accepted the project, so later records do not point at one
    // that failed.
    project_ids_.push_back(p.id);
    return lh::Ok();
  }

  lh::Status Actor(int i) {
    static constexpr std::string_view kFirst[] = {"Maya", "Lukas", "Priya", "Sofia", "Tom",
                                                  "Hana", "José", "Zoë",   "Björn", "Li"};
    static constexpr std::string_view kLast[] = {"Chen",  "Berg",  "Nair",   "Álvarez", "Okafor",
                                                 "Sato",  "Müller", "Núñez", "Kowalski", "王"};
    static constexpr std::string_view kRoles[] = {"Developer", "Designer", "Product manager",
                                                  "Tester", "Writer"};
    lh::domain::Actor a;
    a.project_id = ProjectOf(i);
    // First names change with every actor and last names after every ten, which gives 100 pairs
    // before they repeat. Actor index 23, for example, takes first name 3 and last name 2.
    a.name = std::string(kFirst[static_cast<size_t>(i) % std::size(kFirst)]);
    a.last_name = std::string(kLast[static_cast<size_t>(i / 10) % std::size(kLast)]);
    a.attributes = Json{{"role", std::string(kRoles[text_.Below(std::size(kRoles))])},
                        {"email", "actor" + std::to_string(i + 1) + "@example.com"}};
    return st_.Actors->Create(ctx(), a);
  }

  lh::Status Deadline(int i) {
    lh::domain::Deadline d;
    d.project_id = ProjectOf(i);
    d.name = text_.Phrase(3, 0);
    d.description = text_.Sentence();
    // Below(181) gives 0 to 180, so the day lies between 90 days ago and 90 days ahead, both
    // included.
    d.date = Day(static_cast<int>(text_.Below(181)) - 90);
    return st_.Deadlines->Create(ctx(), d);
  }

  lh::Status Task(int i) {
    static constexpr std::string_view kPriorities[] = {"low", "medium", "high"};
    lh::domain::Task t;
    t.id = lh::NewUUID();
    t.title = "Task " + std::to_string(i + 1) + " " + text_.Phrase(3, 0);
    // Tasks may exist without a project, so with --projects 0 the list simply stays empty.
    if (!project_ids_.empty()) t.project_ids.push_back(ProjectOf(i));
    // A third started within the last month, half of those done since.
    if (i % 3 == 1) {
      const int started_days = 1 + static_cast<int>(text_.Below(30));
      t.started_at = now_.AddDays(-started_days);
      // Indexes 1, 7 and 13 are started and done, 4 and 10 only started. The draw stays below
      // started_days, so the end is at least one day after the start and not in the future: a task
      // started 10 days ago was finished 0 to 9 days ago.
      if (i % 6 == 1) t.done_at = now_.AddDays(-static_cast<int>(text_.Below(started_days)));
    }
    // This test and the one for content are independent of each other, so index 20 gets both
    // attributes and content, and index 1 neither.
    if (i % 4 == 0) {
      t.attributes = Json{{"priority", std::string(kPriorities[text_.Below(3)])},
                          {"estimate", std::to_string(1 + text_.Below(8)) + "d"},
                          {"component", text_.Word()}};
    }
    if (i % 5 == 0) {
      t.nodes = seed::Tree(t.id, "task", Paragraphs(1 + static_cast<int>(text_.Below(2)), 3),
                           now_);
    }
    LH_RETURN_IF_ERROR(st_.Tasks->Create(ctx(), t));
    // Kept for the activity log, which needs the task's id and project. The project is empty for a
    // task without one.
    tasks_.push_back({t.id, t.project_ids.empty() ? std::string() : t.project_ids.front()});
    return lh::Ok();
  }

  lh::Status Reminder(int i) {
    lh::domain::Reminder r;
    if (!project_ids_.empty()) r.project_id = ProjectOf(i);
    r.message = "Reminder " + std::to_string(i + 1);
    // If --pending is larger than --reminders, all reminders are due; the summary in main prints
    // the smaller of the two.
    r.trigger_at = i < o_.pending ? now_.AddSeconds(-3600) : now_.AddDays(365);
    return st_.Reminders->Create(ctx(), r);
  }

  // Pages go round-robin over the projects; about a third sit under an earlier page of their
  // project, so the tree has depth. Positions count up among siblings.
  lh::Status Page(int i) {
    const size_t project = static_cast<size_t>(i) % project_ids_.size();
    // The per-project lists get their full size on the first page. This must happen before the
    // reference below is taken, because resizing would invalidate it.
    if (pages_by_project_.size() < project_ids_.size()) {
      pages_by_project_.resize(project_ids_.size());
      top_level_pages_by_project_.resize(project_ids_.size(), 0);
    }
    std::vector<PageSlot>& earlier = pages_by_project_[project];

    lh::domain::WikiPage w;
    w.id = lh::NewUUID();
    w.project_id = project_ids_[project];
    w.title = text_.Phrase(2 + static_cast<int>(text_.Below(3)), 0);
    PageSlot* parent = nullptr;
    if (!earlier.empty() && text_.OneIn(3)) {
      // The parent comes from the pages already stored for this project, so it exists and no cycle
      // can form. The pointer is valid only until a new page is added to the list at the end.
      parent = &earlier[text_.Below(earlier.size())];
      w.parent_page_id = parent->id;
      // Siblings are numbered from 0 under each parent, and top-level pages separately for each
      // project. The counter moves on before the page is stored; a failed store ends the run, so
      // no gap is carried on.
      w.position = parent->children++;
    } else {
      w.position = top_level_pages_by_project_[project]++;
    }

    Json doc = Json::array();
    doc.push_back(seed::Element("heading", Json::array({seed::Text(w.title)}), {{"level", 1}}));
    size_t bytes = 0;
    // With 5 pages the marker goes into index 2, with 4 pages into index 1.
    bool marker = i == (o_.pages - 1) / 2;
    // Sentences are added until the text reaches the wanted size, so a page may run over by part
    // of its last sentence. The heading is not counted. The marker keeps the loop going at least
    // once, so the marked page has its word even with --page-bytes 0.
    while (bytes < static_cast<size_t>(o_.page_bytes) || marker) {
      Json runs = Json::array();
      const int sentences = 2 + static_cast<int>(text_.Below(4));
      for (int s = 0; s < sentences && (bytes < static_cast<size_t>(o_.page_bytes) || marker);
           ++s) {
        std::string sentence = text_.Sentence();
        // The marker replaces the first sentence of the page, and clearing the flag keeps it from
        // appearing again.
        if (marker) {
          sentence = "The " + std::string(kPageMarker) + " note is here.";
          marker = false;
        }
        if (s > 0) sentence.insert(0, " ");
        // Counts bytes rather than characters, including the leading space, so pages with more CJK
        // text hold fewer characters.
        bytes += sentence.size();
        if (text_.OneIn(7)) {
          runs.push_back(seed::Text(sentence, {"italic"}));
        } else {
          runs.push_back(seed::Text(sentence));
        }
      }
      doc.push_back(seed::Para(std::move(runs)));
    }
    w.nodes = seed::Tree(w.id, "wiki", std::move(doc), now_);
    LH_RETURN_IF_ERROR(st_.Wiki->Create(ctx(), w));
    // The page joins the list only after it was stored, with no children yet, and can then become
    // a parent itself.
    earlier.push_back({w.id, 0});
    return lh::Ok();
  }

  lh::Status Meeting(int i) {
    lh::domain::MeetingNote m;
    m.id = lh::NewUUID();
    m.project_id = ProjectOf(i);
    m.title = text_.Phrase(3, 0);
    // Below(731) gives 0 to 730, so meetings fall from 365 days ago to 365 days ahead.
    m.date = Day(static_cast<int>(text_.Below(731)) - 365);
    m.nodes = seed::Tree(m.id, "meeting", Paragraphs(1 + static_cast<int>(text_.Below(2)), 2),
                         now_);
    return st_.Meetings->Create(ctx(), m);
  }

  lh::Status Topic(int i) {
    lh::domain::Topic t;
    t.project_id = ProjectOf(i);
    t.name = text_.Phrase(3, '?');
    t.description = text_.Sentence();
    // Every fourth topic is closed, starting with index 3, and only those get a resolution.
    t.state = i % 4 == 3 ? "closed" : "open";
    if (t.state == "closed") t.resolution = text_.Sentence();
    LH_RETURN_IF_ERROR(st_.Topics->Create(ctx(), t));
    // The description is saved a second time as editor content holding the same text. This needs
    // the topic's id, which is not set here and is read from t only after Create.
    LH_RETURN_IF_ERROR(st_.Topics->SaveDescriptionNodes(
        ctx(), t.id,
        lh::json::write(Json::array({seed::Line(t.description)}), lh::json::Style::kCompact)));
    topics_.push_back({t.id, t.project_id});
    for (int k = 0; k < o_.threads_per_topic; ++k) {
      lh::domain::Thread th;
      th.topic_id = t.id;
      th.name = text_.Phrase(2, 0);
      LH_RETURN_IF_ERROR(st_.Threads->Create(ctx(), th));
      // The thread takes over its topic's project, because the thread record names only its topic
      // while activity entries need the project.
      threads_.push_back({th.id, t.project_id});
    }
    return lh::Ok();
  }

  // A message body is the editor's document: {"type": "doc", "content": [paragraph]}.
  lh::Status Message(int i) {
    static constexpr std::string_view kAuthors[] = {"Maya", "Lukas", "Priya", "Sofia", "José"};
    std::string body_text = text_.Sentences(1 + static_cast<int>(text_.Below(3)));
    // Spreads the marker evenly: with 100 messages the step is 10 and indexes 0, 10 and so on up
    // to 90 carry it. With 25 the step is 2 and the second condition stops after index 18, leaving
    // ten. Below ten messages the step is 1 and all of them carry it.
    const int step = std::max(1, o_.messages / kMessageMarkerCount);
    const bool marker = i % step == 0 && i / step < kMessageMarkerCount;
    // Activity snippets quote bodies without the marker, so it stays in messages only.
    if (!marker && quotable_bodies_.size() < 64) quotable_bodies_.push_back(body_text);
    if (marker) body_text += " A " + std::string(kMessageMarker) + " was seen.";
    Json doc = {{"type", "doc"},
                {"content", Json::array({{{"type", "paragraph"},
                                          {"content", Json::array({{{"type", "text"},
                                                                    {"text", body_text}}})}}})}};
    lh::domain::Message m;
    // Messages go round all threads of all topics: with 2 topics of 3 threads each, message 7
    // lands in thread index 1. The option checks in main ensure that there is at least one thread.
    m.thread_id = threads_[static_cast<size_t>(i) % threads_.size()].id;
    m.body = lh::json::write(doc, lh::json::Style::kCompact);
    m.author = std::string(kAuthors[text_.Below(std::size(kAuthors))]);
    return st_.Messages->Create(ctx(), m);
  }

  // The user statuses that task-status-changed entries name.
  lh::Status Statuses() {
    // These names must match kStatusNames in Activity, whose snippets refer to statuses by name.
    for (const char* name : {"In review", "Blocked", "Waiting"}) {
      lh::domain::Status s;
      s.name = name;
      LH_RETURN_IF_ERROR(st_.Statuses->Create(ctx(), s));
    }
    return lh::Ok();
  }

  // Entries of the stored kinds, each naming a generated record, at random moments of the last
  // 30 days. Kinds whose records were not generated are skipped in the rotation.
  lh::Status Activity(int i) {
    static constexpr const char* kStatusNames[] = {"In review", "Blocked", "Waiting"};
    std::vector<int> kinds;
    // The list holds only kinds that have something to refer to, and the entry index picks from it
    // in turn. With tasks, topics and quotable messages it is 0 to 4, so entry 7 gets kind 2;
    // without tasks it starts at 1. With ten messages or fewer all bodies carry the marker, so
    // there is nothing to quote and kind 4 is left out.
    if (!tasks_.empty()) kinds.push_back(0);
    if (!topics_.empty()) kinds.insert(kinds.end(), {1, 2, 3});
    if (!threads_.empty() && !quotable_bodies_.empty()) kinds.push_back(4);
    lh::domain::ActivityEntry e;
    // The number of seconds is drawn separately for each entry, so entries are not written in
    // order of time.
    e.created_at = now_.AddSeconds(-static_cast<int64_t>(text_.Below(30ull * 24 * 3600)));
    const int kind = kinds.empty() ? -1 : kinds[static_cast<size_t>(i) % kinds.size()];
    switch (kind) {
      case 0: {
        const Ref& t = tasks_[text_.Below(tasks_.size())];
        e.kind = "task-status-changed";
        e.resource_id = t.id;
        e.project_id = t.project_id;
        e.snippet = kStatusNames[text_.Below(std::size(kStatusNames))];
        break;
      }
      case 1:
      case 2:
      case 3: {
        const Ref& t = topics_[text_.Below(topics_.size())];
        static constexpr const char* kTopicKinds[] = {"topic-updated", "topic-state-changed",
                                                      "topic-resolution-changed"};
        // Kinds 1 to 3 map to indexes 0 to 2. Only the state change gets a snippet, and it is
        // drawn at random, so it need not agree with the state stored in the topic.
        e.kind = kTopicKinds[kind - 1];
        e.resource_id = t.id;
        e.project_id = t.project_id;
        if (e.kind == "topic-state-changed") e.snippet = text_.OneIn(2) ? "closed" : "open";
        break;
      }
      case 4: {
        const Ref& th = threads_[text_.Below(threads_.size())];
        e.kind = "topic-thread-message";
        e.resource_id = th.id;
        e.project_id = th.project_id;
        e.snippet =
            lh::service::TruncateSnippet(quotable_bodies_[text_.Below(quotable_bodies_.size())]);
        break;
      }
      // Reached only when there is nothing to refer to. The option checks in main refuse such a
      // run earlier, before anything is written.
      default:
        return lh::Fail(lh::ErrorCode::kInvalid,
                        "activity entries need tasks, topics or messages to refer to");
    }
    return st_.ActivityEntries->Create(ctx(), e);
  }

  struct Ref {
    std::string id;
    std::string project_id;
  };
  // A page that can become a parent, with the number of children it has so far, which is also the
  // position of the next one.
  struct PageSlot {
    std::string id;
    int64_t children;
  };

  const lh::Context ctx_ = lh::Context::background();
  const Options& o_;
  const lh::storage::Stores& st_;
  TxnRunner txn_;
  TextGen text_;
  lh::Time now_;
  std::vector<std::string> project_ids_;
  // One list per project, in the order of project_ids_, holding the pages stored so far.
  std::vector<std::vector<PageSlot>> pages_by_project_;
  std::vector<int64_t> top_level_pages_by_project_;
  std::vector<Ref> tasks_;
  std::vector<Ref> topics_;
  std::vector<Ref> threads_;
  // At most 64 message bodies without the marker, so memory use does not grow with the number of
  // messages.
  std::vector<std::string> quotable_bodies_;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Flags and values are read in pairs, and whatever follows a flag is taken as its value, even
    // if it looks like a flag. A flag given twice keeps the last value.
    if (i + 1 >= argc) return Usage("every flag takes a value");
    std::string_view value = argv[++i];
    // Stays null for the two text options, so the number check below is skipped for them. For the
    // others it points at the field to fill.
    int* count = nullptr;
    if (flag == "--store") {
      o.store = value;
    } else if (flag == "--out") {
      o.out = value;
    } else if (flag == "--projects") {
      count = &o.projects;
    } else if (flag == "--tasks") {
      count = &o.tasks;
    } else if (flag == "--reminders") {
      count = &o.reminders;
    } else if (flag == "--pending") {
      count = &o.pending;
    } else if (flag == "--pages") {
      count = &o.pages;
    } else if (flag == "--page-bytes") {
      count = &o.page_bytes;
    } else if (flag == "--meetings") {
      count = &o.meetings;
    } else if (flag == "--topics") {
      count = &o.topics;
    } else if (flag == "--threads-per-topic") {
      count = &o.threads_per_topic;
    } else if (flag == "--messages") {
      count = &o.messages;
    } else if (flag == "--actors") {
      count = &o.actors;
    } else if (flag == "--deadlines") {
      count = &o.deadlines;
    } else if (flag == "--activity") {
      count = &o.activity;
    } else if (flag == "--seed") {
      count = &o.seed;
    } else {
      return Usage("unknown flag " + std::string(flag));
    }
    if (count != nullptr && !ParseCount(value, *count)) {
      return Usage("counts are whole numbers from 0");
    }
  }
  if (o.out.empty() || (o.store != "json" && o.store != "sqlite")) {
    return Usage("--store json|sqlite and --out are required");
  }
  // Without this check ProjectOf would divide by zero. Messages are not listed because they need
  // topics, which are.
  if (o.projects == 0 && o.pages + o.meetings + o.topics + o.actors + o.deadlines > 0) {
    return Usage("pages, meetings, topics, actors and deadlines need --projects of 1 or more");
  }
  if (o.activity > 0 && o.tasks + o.topics == 0) {
    return Usage("activity entries need --tasks, --topics or --messages to refer to");
  }
  if (o.messages > 0 && (o.topics == 0 || o.threads_per_topic == 0)) {
    return Usage("messages need --topics and --threads-per-topic of 1 or more");
  }

  const auto started = std::chrono::steady_clock::now();
  lh::Status done = lh::Ok();
  if (o.store == "json") {
    // Static, so that the file system object outlives the stores that are given it.
    static DeferredSyncFs fs;
    auto stores = lh::storage::jsonstore::NewStores(o.out, lh::SystemClock(), fs);
    // A store that cannot be opened counts as a wrong argument: its message is printed with the
    // usage text and the exit code is 2.
    if (!stores) return Usage(stores.error().message());
    Generator g(o, *stores, [](const std::function<lh::Status()>& fn) { return fn(); });
    done = g.Run();
    // The one sync that stands in for those left out per record. It runs only after a complete run
    // and can itself turn the run into a failure.
    if (done) done = SyncFileSystem(o.out);
  } else {
    auto db = lh::storage::sqlite::Open(o.out, lh::embedded::files());
    if (!db) return Usage(db.error().message());
    auto stores = lh::storage::sqlite::NewStores(*db);
    // One transaction per batch: one commit per record would take minutes at these counts.
    Generator g(o, stores, [&](const std::function<lh::Status()>& fn) {
      return (*db)->Transaction(lh::Context::background(), fn);
    });
    done = g.Run();
    // The file as the program keeps it: with a complete search index (built once here rather
    // than by triggers record by record), so its first start does not rebuild it.
    if (done) {
      // A failure to build the index makes the run fail with exit code 1, although the records
      // have already been written.
      if (auto index = lh::service::AttachSqliteSearch(*db); !index) done = lh::Fail(index.error());
    }
  }
  if (!done) {
    std::fprintf(stderr, "lh-datagen: %s\n", done.error().message().c_str());
    return 1;
  }
  // The time includes opening the store and the final sync or index build, not only the writing of
  // records.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The numbers are the requested counts, which equal what was written because any error has
  // already returned above.
  std::printf(
      "%s: %d projects, %d tasks, %d reminders (%d pending), %d pages, %d meetings, %d topics "
      "(%d threads), %d messages, %d actors, %d deadlines, %d activity entries in %s (%.1f s)\n",
      o.store.c_str(), o.projects, o.tasks, o.reminders, std::min(o.pending, o.reminders),
      o.pages, o.meetings, o.topics, o.topics * o.threads_per_topic, o.messages, o.actors,
      o.deadlines, o.activity, o.out.c_str(), seconds);
  return 0;
}
