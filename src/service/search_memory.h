// The JSON back end's search index: every record's title and text, with folded copies, in
// memory. Nothing is written to the data directory. A background thread fills it at start
// (StartBuild); the repositories that WrapStoresForSearch returns keep it in step with every
// write after that, deletes and the back end's cascades included.
//
// Why the repositories and not the services: every write of every service, and every cascade
// the store performs (a project folder removed with its pages, topics and threads), passes
// through one of them, so no service can forget the index.
//
// Consistency:
// - Entries are immutable and swapped whole under a writer lock; a query scans under a reader
//   lock and never sees a half-updated entry.
// - A write re-reads its record by id after it succeeded and puts what it read, under a lock
//   keyed by the record, so two writes of one record cannot leave the older text behind.
// - While the build runs, records written (or removed) meanwhile are remembered: the build never
//   puts an older copy over them or brings a removed one back. Status is ready once the build
//   has finished; queries before that answer from what is indexed so far.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/striped_lock.h"
#include "common/time.h"
#include "service/search_index.h"
#include "service/search_text.h"
#include "storage/repositories.h"

namespace lh::service {

class MemoryIndex final : public SearchIndex {
 public:
  // One record's searchable parts, immutable once made. The strings sit in one buffer: with ten
  // thousand small records (reminders), separate strings and their map keys were most of the
  // index's memory.
  class Entry {
   public:
    std::string_view kind() const { return Part(kKind); }
    std::string_view id() const { return Part(kId); }
    std::string_view project_id() const { return Part(kProject); }
    std::string_view topic_id() const { return Part(kTopic); }
    std::string_view thread_id() const { return Part(kThread); }
    std::string_view title() const { return Part(kTitle); }
    std::string_view body() const { return Part(kBody); }
    std::string_view folded_title() const { return Part(kFoldedTitle); }
    std::string_view folded_body() const { return Part(kFoldedBody); }
    int64_t sort_time() const { return sort_time_; }  // microseconds since 1970
    // Where each block's text starts in the body (offset, node id).
    const std::vector<std::pair<size_t, std::string>>& spans() const { return spans_; }

   private:
    friend class MemoryIndex;
    enum Index { kKind, kId, kProject, kTopic, kThread, kTitle, kBody, kFoldedTitle, kFoldedBody,
                 kCount };
    std::string_view Part(Index i) const {
      const uint32_t begin = i == 0 ? 0 : ends_[i - 1];
      return {text_.get() + begin, ends_[i] - begin};
    }
    int64_t sort_time_ = 0;
    std::vector<std::pair<size_t, std::string>> spans_;
    std::array<uint32_t, kCount> ends_{};
    std::unique_ptr<char[]> text_;
  };
  using EntryPtr = std::shared_ptr<const Entry>;

  MemoryIndex() = default;
  // Stops a running build and waits for it.
  ~MemoryIndex() override;
  MemoryIndex(const MemoryIndex&) = delete;
  MemoryIndex& operator=(const MemoryIndex&) = delete;

  // Starts the background build over stores (the unwrapped repositories), after delay (the
  // window's first screen reads the same files meanwhile). paused, when given, runs on the build
  // thread after the records were read and before they are put (tests use it to write in
  // between). Call once.
  void StartBuild(storage::Stores stores, std::function<void()> paused = {},
                  std::chrono::milliseconds delay = {});
  // Asks the build to stop and waits for it; the index stays not ready if it had not finished.
  void StopBuild();
  // Blocks until the build finished (tests and benchmarks).
  void WaitReady();

  // Builds an entry (folds the text) from a record's parts.
  static EntryPtr MakeEntry(std::string_view kind, std::string id, std::string project_id,
                            std::string topic_id, std::string thread_id, const Time& time,
                            search::Extracted text);

  // Write side, for the wrapped repositories.
  void Put(EntryPtr entry);
  void Remove(std::string_view kind, const std::string& id);
  // Removes every entry of the kinds listed whose field matches value (project, topic or thread
  // id), e.g. the pages, topics, threads and messages of a removed project.
  enum class Field { kProject, kTopic, kThread, kAny };
  using Kinds = std::set<std::string, std::less<>>;  // looked up by an entry's kind view
  void RemoveWhere(Field field, const std::string& value, const Kinds& kinds);
  // The lock a write holds from its write to its Put, keyed by kind and id.
  std::unique_lock<std::mutex> LockRecord(std::string_view kind, const std::string& id);

  Result<std::vector<SearchHit>> Query(const Context& ctx, const SearchQuery& query,
                                       size_t limit) override;
  SearchStatus Status(const Context& ctx) override;

 private:
  static std::string Key(std::string_view kind, std::string_view id);
  // A map key: views of the kind and id held by the entry it maps to, so a key costs no
  // allocation of its own. Replacing an entry therefore replaces its key too (erase, then emplace).
  struct EntryKey {
    std::string_view kind;
    std::string_view id;
    bool operator==(const EntryKey&) const = default;
  };
  struct EntryKeyHash {
    size_t operator()(const EntryKey& k) const {
      const size_t h = std::hash<std::string_view>()(k.id);
      return h ^ (std::hash<std::string_view>()(k.kind) + 0x9e3779b97f4a7c15ULL + (h << 6) +
                  (h >> 2));
    }
  };
  static EntryKey KeyOf(const Entry& e) { return {e.kind(), e.id()}; }
  // Puts entry under its key, replacing an entry there. Call under the writer lock.
  void Replace(EntryPtr entry);
  void Build(std::stop_token stop, storage::Stores stores, std::function<void()> paused,
             std::chrono::milliseconds delay);
  // The build's put: skipped for records written or removed since the build began.
  void PutFromBuild(EntryPtr entry);

  mutable std::shared_mutex mu_;
  std::unordered_map<EntryKey, EntryPtr, EntryKeyHash> entries_;
  // While building: keys written or removed meanwhile, and removed scopes (field, value).
  bool building_ = false;
  std::unordered_set<std::string> touched_;
  std::vector<std::pair<Field, std::string>> removed_scopes_;
  std::atomic<bool> ready_{false};

  StripedLock record_locks_;
  std::mutex ready_mu_;
  std::condition_variable ready_cv_;
  bool build_done_ = false;
  std::jthread builder_;
};

// Reads the record of that kind by id from stores and makes its entry (a thread's and a
// message's project and topic through their topic and thread). Errors: the repositories'
// (not-found when the record is gone).
Result<MemoryIndex::EntryPtr> LoadEntry(const Context& ctx, const storage::Stores& stores,
                                        std::string_view kind, const std::string& id);

// The same repositories with every write also applied to index. Statuses, task groups and
// activity entries pass through unchanged (nothing of theirs is searched).
storage::Stores WrapStoresForSearch(const storage::Stores& inner,
                                    std::shared_ptr<MemoryIndex> index);

}  // namespace lh::service
