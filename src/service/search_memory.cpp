/*
 * Keeps a searchable copy of the records in memory. LoadEntry reads a record and MakeEntry packs
 * it into one entry; Put, Remove and RemoveWhere apply live changes while a background thread
 * started by StartBuild reads the existing records and adds them through PutFromBuild. Since the
 * two overlap, live changes made during the build leave marks that stop older data read by the
 * build from overwriting them. Query scans the entries under a shared lock on mu_, ranks the
 * matches and makes the snippets after releasing it.
 */
#include "service/search_memory.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/log.h"

namespace lh::service {
namespace {

// Sub-microsecond digits are cut off: 2 s and 1500 ns give 2000001.
int64_t Micros(const Time& t) { return t.unix_seconds() * 1000000 + t.nanos() / 1000; }

// An entry has room for one project, so a task in p1 and p2 is indexed under p1.
std::string FirstOr(const std::vector<std::string>& ids) { return ids.empty() ? "" : ids[0]; }

// Jumps to each occurrence of the term's first byte with memchr, as std::string::find does;
// string_view::find compares from every position and is several times slower over long bodies.
bool Contains(std::string_view text, std::string_view term) {
  // Also guards the read of term[0] below.
  if (term.empty()) return true;
  // Without this test the unsigned subtraction for last would wrap.
  if (text.size() < term.size()) return false;
  const char* at = text.data();
  // The last position where the term still fits: with 10 bytes of text and a 3-byte term it is
  // offset 7, so the first memchr covers 8 bytes.
  const char* const last = text.data() + (text.size() - term.size());
  while (at <= last) {
    at = static_cast<const char*>(std::memchr(at, term[0], static_cast<size_t>(last - at) + 1));
    if (at == nullptr) return false;
    // The first byte is already known to match. For a one-byte term the length is 0, which memcmp
    // reports as equal.
    if (std::memcmp(at + 1, term.data() + 1, term.size() - 1) == 0) return true;
    ++at;
  }
  return false;
}

bool FieldMatches(const MemoryIndex::Entry& e, MemoryIndex::Field field, const std::string& v) {
  switch (field) {
    case MemoryIndex::Field::kProject:
      return e.project_id() == v;
    case MemoryIndex::Field::kTopic:
      return e.topic_id() == v;
    case MemoryIndex::Field::kThread:
      return e.thread_id() == v;
    // The value is ignored here, so RemoveWhere then selects by kind alone.
    case MemoryIndex::Field::kAny:
      return true;
  }
  return false;
}

}  // namespace

// The build thread uses this object's members, so it must be joined before they are destroyed.
MemoryIndex::~MemoryIndex() { StopBuild(); }

// The line break keeps the two parts apart: without it, "ab" with "c" and "a" with "bc" would give
// the same key.
std::string MemoryIndex::Key(std::string_view kind, std::string_view id) {
  std::string key(kind);
  key.push_back('\n');
  key.append(id);
  return key;
}

// Packs all nine texts of an entry into one allocation, with ends_[i] holding the offset where
// part i stops. For kind "wiki", id "w1" and project "p7" the first ends are 4, 6 and 8, so the id
// occupies bytes 4 to 6. Title and body are stored twice: folded for matching, as written for
// display.
MemoryIndex::EntryPtr MemoryIndex::MakeEntry(std::string_view kind, std::string id,
                                             std::string project_id, std::string topic_id,
                                             std::string thread_id, const Time& time,
                                             search::Extracted text) {
  const std::string folded_title = search::Fold(text.title);
  const std::string folded_body = search::Fold(text.body);
  // The position in this list is the index into ends_, so its order is part of the entry's layout.
  // The views point at the arguments and the two folded strings, which live until the copying is
  // done.
  const std::array<std::string_view, Entry::kCount> parts = {
      kind, id, project_id, topic_id, thread_id, text.title, text.body, folded_title, folded_body};
  size_t total = 0;
  for (auto part : parts) total += part.size();
  auto e = std::make_shared<Entry>();
  // Offsets are 32 bits: a record's text is far below 4 GB (files are capped well before).
  e->text_ = std::make_unique_for_overwrite<char[]>(std::max<size_t>(total, 1));
  uint32_t at = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::copy(parts[i].begin(), parts[i].end(), e->text_.get() + at);
    at += static_cast<uint32_t>(parts[i].size());
    e->ends_[i] = at;
  }
  e->sort_time_ = Micros(time);
  e->spans_ = std::move(text.spans);
  return e;
}

// Hands the held lock to the caller. Put and Remove do not take it, so a caller that needs reading
// a record and storing its entry to be one step must hold it across both.
std::unique_lock<std::mutex> MemoryIndex::LockRecord(std::string_view kind, const std::string& id) {
  return record_locks_.Lock(Key(kind, id));
}

// The caller must hold mu_ exclusively. The old entry is erased first because emplace leaves an
// existing key's value in place.
void MemoryIndex::Replace(EntryPtr entry) {
  entries_.erase(KeyOf(*entry));
  const EntryKey key = KeyOf(*entry);
  entries_.emplace(key, std::move(entry));
}

void MemoryIndex::Put(EntryPtr entry) {
  std::unique_lock lock(mu_);
  // Marked before the entry is moved away on the next line.
  if (building_) touched_.insert(Key(entry->kind(), entry->id()));
  Replace(std::move(entry));
}

// Adds an entry read by the build unless a live change has overtaken it. Example: the build reads
// page w1, then w1 is deleted; Remove finds nothing to erase but marks w1, and the mark keeps the
// stale copy from bringing the page back. An entry already present is newer or equal and stays.
void MemoryIndex::PutFromBuild(EntryPtr entry) {
  std::unique_lock lock(mu_);
  if (entries_.contains(KeyOf(*entry)) || touched_.contains(Key(entry->kind(), entry->id()))) {
    return;
  }
  for (const auto& [field, value] : removed_scopes_) {
    if (FieldMatches(*entry, field, value)) return;
  }
  const EntryKey key = KeyOf(*entry);
  entries_.emplace(key, std::move(entry));
}

void MemoryIndex::Remove(std::string_view kind, const std::string& id) {
  std::unique_lock lock(mu_);
  entries_.erase(EntryKey{kind, id});
  // Marked even when nothing was erased, because the build may already hold the record in its
  // batch.
  if (building_) touched_.insert(Key(kind, id));
}

void MemoryIndex::RemoveWhere(Field field, const std::string& value, const Kinds& kinds) {
  std::unique_lock lock(mu_);
  std::erase_if(entries_, [&](const auto& kv) {
    return kinds.contains(kv.second->kind()) && FieldMatches(*kv.second, field, value);
  });
  if (building_) removed_scopes_.emplace_back(field, value);
}

void MemoryIndex::StartBuild(storage::Stores stores, std::function<void()> paused,
                             std::chrono::milliseconds delay) {
  {
    // Set before the thread starts, so a write landing before the build's first read is marked
    // too.
    std::unique_lock lock(mu_);
    building_ = true;
  }
  builder_ = std::jthread([this, stores = std::move(stores),
                           paused = std::move(paused), delay](std::stop_token stop) mutable {
    Build(stop, std::move(stores), std::move(paused), delay);
  });
}

// Does nothing when no build was started or it has been joined. The join waits until Build reaches
// its end, which can include a store read already under way.
void MemoryIndex::StopBuild() {
  if (builder_.joinable()) {
    builder_.request_stop();
    builder_.join();
  }
}

// Waits for the end of the build, not for success: a stopped build also sets build_done_ but
// leaves ready_ unset.
void MemoryIndex::WaitReady() {
  std::unique_lock lock(ready_mu_);
  ready_cv_.wait(lock, [this] { return build_done_; });
}

void MemoryIndex::Build(std::stop_token stop, storage::Stores stores,
                        std::function<void()> paused, std::chrono::milliseconds delay) {
  if (delay.count() > 0) {
    std::mutex mu;
    std::unique_lock lock(mu);
    // Nothing notifies this local condition variable and the predicate stays false, so the wait
    // ends at the timeout or at once on a stop request.
    std::condition_variable_any().wait_for(lock, stop, delay, [] { return false; });
  }
  const Context ctx = Context::background();
  // Everything is collected here first, without holding mu_, so queries and live writes carry on
  // during the slow reads.
  std::vector<EntryPtr> batch;
  bool complete = true;
  auto note = [&](const Error& e, std::string_view what) {
    // A record that cannot be read is left out; the rest is indexed.
    Log("search: " + std::string(what) + ": " + e.message());
  };
  auto add = [&](std::string_view kind, const std::string& id) {
    if (stop.stop_requested()) return;
    auto entry = LoadEntry(ctx, stores, kind, id);
    if (entry) {
      // A record deleted between the listing and this read is expected and passed over without a
      // log line.
      batch.push_back(std::move(*entry));
    } else if (!is_not_found(entry.error())) {
      note(entry.error(), kind);
    }
  };

  if (auto projects = stores.Projects->List(ctx); projects) {
    for (const auto& p : *projects) {
      if (stop.stop_requested()) break;
      add(kSearchProject, p.id);
      if (auto l = stores.Wiki->ListByProject(ctx, p.id)) {
        for (const auto& r : *l) add(kSearchWiki, r.id);
      }
      if (auto l = stores.Meetings->ListByProject(ctx, p.id)) {
        for (const auto& r : *l) add(kSearchMeeting, r.id);
      }
      // Actors and deadlines are built straight from the list records, without a second read by
      // id.
      if (auto l = stores.Actors->ListByProject(ctx, p.id)) {
        for (const auto& r : *l) batch.push_back(MakeEntry(kSearchActor, r.id, r.project_id, "", "",
                                                           r.updated_at, search::ExtractActor(r)));
      }
      if (auto l = stores.Deadlines->ListByProject(ctx, p.id)) {
        for (const auto& r : *l) {
          batch.push_back(MakeEntry(kSearchDeadline, r.id, r.project_id, "", "", r.created_at,
                                    search::ExtractDeadline(r)));
        }
      }
      auto topics = stores.Topics->ListByProject(ctx, p.id);
      if (!topics) continue;
      for (const auto& t : *topics) {
        add(kSearchTopic, t.id);
        auto threads = stores.Threads->ListByTopic(ctx, t.id);
        if (!threads) continue;
        for (const auto& th : *threads) {
          // Project and topic ids come from the enclosing loops, which spares the parent lookups
          // LoadEntry makes. A thread's own thread_id stays empty; only messages carry one, so a
          // removal by thread id matches the messages and not the thread.
          batch.push_back(MakeEntry(kSearchThread, th.id, p.id, t.id, "", th.created_at,
                                    search::ExtractThread(th)));
          if (auto msgs = stores.Messages->ListByThread(ctx, th.id)) {
            for (const auto& m : *msgs) {
              batch.push_back(MakeEntry(kSearchMessage, m.id, p.id, t.id, th.id, m.created_at,
                                        search::ExtractMessage(m)));
            }
          }
        }
      }
    }
  } else {
    note(projects.error(), "projects");
    complete = false;
  }
  // Tasks and reminders are listed globally, since they may belong to no project. This runs even
  // when the project list failed.
  if (!stop.stop_requested()) {
    if (auto tasks = stores.Tasks->ListAll(ctx)) {
      for (const auto& t : *tasks) {
        batch.push_back(MakeEntry(kSearchTask, t.id, FirstOr(t.project_ids), "", "", t.updated_at,
                                  search::ExtractTask(t)));
      }
    } else {
      note(tasks.error(), "tasks");
    }
    if (auto reminders = stores.Reminders->ListAll(ctx)) {
      for (const auto& r : *reminders) {
        batch.push_back(MakeEntry(kSearchReminder, r.id, r.project_id.value_or(""), "", "",
                                  r.created_at, search::ExtractReminder(r)));
      }
    } else {
      note(reminders.error(), "reminders");
    }
  }
  // Runs between the last read and the first insert, the point where a live change is sure to be
  // newer than the batch.
  if (paused) paused();
  // Each call takes mu_ for itself, so queries and writes can slip in between entries.
  for (auto& e : batch) PutFromBuild(std::move(e));
  batch.clear();
  {
    std::unique_lock lock(mu_);
    // The marks must last until the final insert. Clearing them in the same locked step that ends
    // building_ means no later write can leave a mark behind.
    building_ = false;
    touched_.clear();
    removed_scopes_.clear();
  }
  if (!stop.stop_requested()) {
    (void)complete;
    ready_ = true;
  }
  {
    // Set under the mutex so that a waiter which has just tested the flag cannot go to sleep and
    // miss the notification.
    std::lock_guard lock(ready_mu_);
    build_done_ = true;
  }
  ready_cv_.notify_all();
}

Result<std::vector<SearchHit>> MemoryIndex::Query(const Context& ctx, const SearchQuery& query,
                                                  size_t limit) {
  struct Candidate {
    EntryPtr entry;
    bool in_title;
  };
  std::vector<Candidate> found;
  std::vector<SearchHit> hits;
  std::vector<std::string> thread_titles;
  {
    std::shared_lock lock(mu_);
    for (const auto& [key, e] : entries_) {
      // Each term may be found in either field, but in_title survives only if the title holds them
      // all. Terms "budget" and "april" against title "budget" and body "april costs" match with
      // in_title false. An empty term list would match every entry, so the query must hold at
      // least one.
      bool in_title = true;
      bool all = true;
      for (const auto& t : query.terms) {
        if (Contains(e->folded_title(), t)) continue;
        in_title = false;
        if (!Contains(e->folded_body(), t)) {
          all = false;
          break;
        }
      }
      if (all) found.push_back(Candidate{e, in_title});
    }
    // Kind and id together identify an entry, so no two candidates tie. That matters because
    // partial_sort does not keep the order of equal elements.
    auto better = [](const Candidate& a, const Candidate& b) {
      if (a.in_title != b.in_title) return a.in_title;
      if (a.entry->sort_time() != b.entry->sort_time()) {
        return a.entry->sort_time() > b.entry->sort_time();
      }
      if (a.entry->kind() != b.entry->kind()) return a.entry->kind() < b.entry->kind();
      return a.entry->id() < b.entry->id();
    };
    // Only the best n are put in order; with 5000 matches and a limit of 20 the other 4980 are
    // dropped unsorted.
    const size_t n = std::min(limit, found.size());
    std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(n), found.end(),
                      better);
    found.resize(n);
    // Titles are settled while the lock is held because a message shows its thread's title, which
    // needs a lookup in entries_. If the thread is not indexed the title stays empty.
    for (const auto& c : found) {
      std::string title;
      if (c.entry->kind() == kSearchMessage) {
        auto th = entries_.find(EntryKey{kSearchThread, c.entry->thread_id()});
        if (th != entries_.end()) title = th->second->title();
      } else {
        title = c.entry->title();
      }
      thread_titles.push_back(std::move(title));
    }
  }
  // Snippets outside the lock: the entries are immutable and kept alive by their pointers.
  hits.reserve(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    const Entry& e = *found[i].entry;
    // Works on the text as written, not the folded copy, so the snippet keeps its original case.
    search::Snippet s = search::MakeSnippet(e.title(), e.body(), query.terms);
    SearchHit h;
    h.kind = e.kind();
    h.id = e.id();
    h.project_id = e.project_id();
    h.topic_id = e.topic_id();
    h.thread_id = e.thread_id();
    // Maps the match position in the body back to the block it came from, using the spans recorded
    // at extraction.
    h.node_id = search::NodeAt(e.spans(), s.body_match_pos);
    h.title = std::move(thread_titles[i]);
    h.snippet = std::move(s.text);
    h.matches = std::move(s.matches);
    hits.push_back(std::move(h));
  }
  return hits;
}

SearchStatus MemoryIndex::Status(const Context& ctx) {
  SearchStatus s;
  // Read before the count: the flag is set after the build's inserts, so a true value means the
  // count below was taken after them.
  s.ready = ready_.load();
  std::shared_lock lock(mu_);
  s.indexed = static_cast<int64_t>(entries_.size());
  return s;
}

// Reads the current record and builds its entry; an error from any read, parents included, is
// returned and no entry is made. Project, topic and thread ids must be filled as Build fills them,
// or RemoveWhere would miss entries depending on which path made them.
Result<MemoryIndex::EntryPtr> LoadEntry(const Context& ctx, const storage::Stores& stores,
                                        std::string_view kind, const std::string& id) {
  using M = MemoryIndex;
  if (kind == kSearchProject) {
    LH_ASSIGN_OR_RETURN(auto r, stores.Projects->GetByID(ctx, id));
    // A project carries its own id as project id, so a removal by project can cover the project
    // entry too.
    return M::MakeEntry(kind, r.id, r.id, "", "", r.updated_at, search::ExtractProject(r));
  }
  if (kind == kSearchWiki) {
    LH_ASSIGN_OR_RETURN(auto r, stores.Wiki->GetByID(ctx, id));
    return M::MakeEntry(kind, r.id, r.project_id, "", "", r.updated_at, search::ExtractWiki(r));
  }
  if (kind == kSearchMeeting) {
    LH_ASSIGN_OR_RETURN(auto r, stores.Meetings->GetByID(ctx, id));
    return M::MakeEntry(kind, r.id, r.project_id, "", "", r.updated_at,
                        search::ExtractMeeting(r));
  }
  if (kind == kSearchTask) {
    LH_ASSIGN_OR_RETURN(auto r, stores.Tasks->GetByID(ctx, id));
    return M::MakeEntry(kind, r.id, FirstOr(r.project_ids), "", "", r.updated_at,
                        search::ExtractTask(r));
  }
  if (kind == kSearchTopic) {
    LH_ASSIGN_OR_RETURN(auto r, stores.Topics->GetByID(ctx, id));
    return M::MakeEntry(kind, r.id, r.project_id, "", "", r.updated_at, search::ExtractTopic(r));
  }
  if (kind == kSearchThread) {
    LH_ASSIGN_OR_RETURN(auto r, stores.Threads->GetByID(ctx, id));
    // A thread names only its topic, so the project id has to come from the topic record.
    LH_ASSIGN_OR_RETURN(auto topic, stores.Topics->GetByID(ctx, r.topic_id));
    return M::MakeEntry(kind, r.id, topic.project_id, r.topic_id, "", r.created_at,
                        search::ExtractThread(r));
  }
  if (kind == kSearchMessage) {
    LH_ASSIGN_OR_RETURN(auto r, stores.Messages->GetByID(ctx, id));
    // Two steps up, from message to thread to topic, to learn the topic and project ids.
    LH_ASSIGN_OR_RETURN(auto thread, stores.Threads->GetByID(ctx, r.thread_id));
    LH_ASSIGN_OR_RETURN(auto topic, stores.Topics->GetByID(ctx, thread.topic_id));
    return M::MakeEntry(kind, r.id, topic.project_id, thread.topic_id, r.thread_id, r.created_at,
                        search::ExtractMessage(r));
  }
  if (kind == kSearchActor) {
    LH_ASSIGN_OR_RETURN(auto r, stores.Actors->GetByID(ctx, id));
    return M::MakeEntry(kind, r.id, r.project_id, "", "", r.updated_at, search::ExtractActor(r));
  }
  if (kind == kSearchDeadline) {
    LH_ASSIGN_OR_RETURN(auto r, stores.Deadlines->GetByID(ctx, id));
    return M::MakeEntry(kind, r.id, r.project_id, "", "", r.created_at,
                        search::ExtractDeadline(r));
  }
  if (kind == kSearchReminder) {
    LH_ASSIGN_OR_RETURN(auto r, stores.Reminders->GetByID(ctx, id));
    return M::MakeEntry(kind, r.id, r.project_id.value_or(""), "", "", r.created_at,
                        search::ExtractReminder(r));
  }
  // Reached only by a kind that none of the branches above handles.
  return Fail(ErrorCode::kInvalid, "unknown search kind " + std::string(kind));
}

}  // namespace lh::service
