// Wiki pages, meeting notes, actors, topics and deadlines: the records filed in a subfolder of
// their project folder.
#include <algorithm>

#include "storage/jsonstore/family.h"
#include "storage/jsonstore/repos.h"

namespace lh::storage::jsonstore {

namespace {

// Success for record kinds with nothing to refuse. FamilyStore::Write calls Traits::Check before
// each write, so a kind without a rule still has to supply one.
lh::Status NoCheck() { return {}; }

}  // namespace

// The primary template is only declared, so FamilyStore<T> compiles only for kinds specialised
// here. The specialisations stand outside the unnamed namespace because C++ wants them in a
// namespace that encloses the template, and before the repositories because those instantiate the
// stores.
template <>
struct FamilyTraits<WikiPage> {
  // Part of the path on disk: page "p1" of project "a" is root/a/wiki/p1.json. With another name
  // here, pages already stored would no longer be found.
  static std::string_view Sub() { return "wiki"; }
  // Both times get the same value and replace whatever the caller had set. Create stamps before it
  // checks the ids, so the caller's record is changed even when Create then fails.
  static void StampCreate(WikiPage& r, const lh::Time& now) { r.created_at = r.updated_at = now; }
  // A listed page comes without its blocks; code that needs them has to read the page through
  // GetByID.
  static constexpr Copy kListCopy = Copy::kWithoutNodes;
  static lh::Status Check(const WikiPage&) { return NoCheck(); }
};

template <>
struct FamilyTraits<MeetingNote> {
  static std::string_view Sub() { return "meetings"; }
  static void StampCreate(MeetingNote& r, const lh::Time& now) {
    r.created_at = r.updated_at = now;
  }
  static constexpr Copy kListCopy = Copy::kWithoutNodes;
  static lh::Status Check(const MeetingNote&) { return NoCheck(); }
};

template <>
struct FamilyTraits<Actor> {
  static std::string_view Sub() { return "actors"; }
  static void StampCreate(Actor& r, const lh::Time& now) { r.created_at = r.updated_at = now; }
  // Lists hand out whole actors, so nothing has to be read again by id.
  static constexpr Copy kListCopy = Copy::kFull;
  static lh::Status Check(const Actor&) { return NoCheck(); }
};

template <>
struct FamilyTraits<Topic> {
  static std::string_view Sub() { return "topics"; }
  static void StampCreate(Topic& r, const lh::Time& now) { r.created_at = r.updated_at = now; }
  // Lists keep links and the description document; only the block tree goes.
  static constexpr Copy kListCopy = Copy::kWithoutNodes;
  // The description document is embedded as JSON, so text that is not JSON cannot be written.
  static lh::Status Check(const Topic& r) {
    // Empty text means the topic has no description document and passes without parsing.
    if (r.description_nodes.empty()) return {};
    // Parsed only to learn whether it is JSON; the text itself is stored as given. As
    // FamilyStore::Write runs this first, it covers Create, Update and each link or node change,
    // and a refusal leaves the stored file as it was.
    auto parsed = lh::json::parse(r.description_nodes);
    if (!parsed) return std::unexpected(std::move(parsed).error());
    return {};
  }
};

template <>
struct FamilyTraits<Deadline> {
  static std::string_view Sub() { return "deadlines"; }
  // Only the creation time is set, as a deadline has no update time. FamilyStore::UpdateInProject
  // assigns updated_at and so cannot serve this kind; DeadlineRepo has its own Update.
  static void StampCreate(Deadline& r, const lh::Time& now) { r.created_at = now; }
  static constexpr Copy kListCopy = Copy::kFull;
  static lh::Status Check(const Deadline&) { return NoCheck(); }
};

namespace {

// Fits the store to the repository interface. The context is ignored, and locking, caching and
// file access happen in store_, so these methods must not take the store's mutex themselves before
// forwarding.
class WikiRepo final : public WikiRepository {
 public:
  explicit WikiRepo(Env env) : store_(std::move(env)) {}

  // The caller's page is filled in: a new id when it had none, and both times.
  lh::Status Create(const Context&, WikiPage& page) override { return store_.Create(page); }
  lh::Status Delete(const Context&, const std::string& id) override { return store_.Delete(id); }
  lh::Result<WikiPage> GetByID(const Context&, const std::string& id) override {
    return store_.GetByID(id);
  }
  lh::Result<std::vector<WikiPage>> ListByProject(const Context&,
                                                  const std::string& project_id) override {
    return store_.ListByProject(project_id);
  }
  lh::Status Purge(const Context&) override { return store_.Purge(); }
  // Finds the page by id in whichever project holds it and leaves its updated time alone, unlike
  // Update.
  lh::Status SaveNodes(const Context&, const std::string& id,
                       const std::vector<Node>& nodes) override {
    return store_.SaveNodes(id, nodes);
  }
  // Needs page.project_id as well as the id: the stored page is read from that project's folder
  // only, and other projects are not searched.
  lh::Status Update(const Context&, WikiPage& page) override {
    return store_.UpdateInProject(page);
  }

 private:
  FamilyStore<WikiPage> store_;
};

class MeetingRepo final : public MeetingRepository {
 public:
  explicit MeetingRepo(Env env) : store_(std::move(env)) {}

  lh::Status Create(const Context&, MeetingNote& note) override { return store_.Create(note); }
  lh::Status Delete(const Context&, const std::string& id) override { return store_.Delete(id); }
  lh::Result<MeetingNote> GetByID(const Context&, const std::string& id) override {
    return store_.GetByID(id);
  }
  lh::Result<std::vector<MeetingNote>> ListByProject(const Context&,
                                                     const std::string& project_id) override {
    return store_.ListByProject(project_id);
  }
  lh::Status Purge(const Context&) override { return store_.Purge(); }
  lh::Status SaveNodes(const Context&, const std::string& id,
                       const std::vector<Node>& nodes) override {
    return store_.SaveNodes(id, nodes);
  }
  lh::Status Update(const Context&, MeetingNote& note) override {
    return store_.UpdateInProject(note);
  }

 private:
  FamilyStore<MeetingNote> store_;
};

class ActorRepo final : public ActorRepository {
 public:
  explicit ActorRepo(Env env) : store_(std::move(env)) {}

  lh::Status Create(const Context&, Actor& actor) override { return store_.Create(actor); }
  lh::Status Delete(const Context&, const std::string& id) override { return store_.Delete(id); }
  lh::Result<Actor> GetByID(const Context&, const std::string& id) override {
    return store_.GetByID(id);
  }
  lh::Result<std::vector<Actor>> ListByProject(const Context&,
                                               const std::string& project_id) override {
    return store_.ListByProject(project_id);
  }
  lh::Status Purge(const Context&) override { return store_.Purge(); }
  lh::Status Update(const Context&, Actor& actor) override { return store_.UpdateInProject(actor); }

 private:
  FamilyStore<Actor> store_;
};

// Links and the description document live inside the topic's own file, so changing one rewrites
// the whole topic. Going through Modify keeps the read, the change and the write under one
// exclusive lock; two AddLink calls at once therefore both keep their link.
class TopicRepo final : public TopicRepository {
 public:
  explicit TopicRepo(Env env) : store_(std::move(env)) {}

  // Appends the link (no check of its type or of duplicates) and stamps the topic's update time.
  lh::Status AddLink(const Context&, TopicLink link) override {
    // link is this method's own copy, so an id made here goes into the stored topic and not back
    // to the caller.
    if (link.id.empty()) link.id = lh::NewUUID();
    const lh::Time now = store_.Now();
    return FamilyStore<Topic>::Discard(
        store_.Modify(link.topic_id, [&](Topic& topic) -> lh::Status {
          // Modify holds a reference to link.topic_id, which this move may empty. That works only
          // because Modify uses the id for Find, before it calls this lambda, and not afterwards.
          topic.links.push_back(std::move(link));
          topic.updated_at = now;
          return {};
        }));
  }
  lh::Status Create(const Context&, Topic& topic) override { return store_.Create(topic); }
  lh::Status Delete(const Context&, const std::string& id) override { return store_.Delete(id); }
  lh::Result<Topic> GetByID(const Context&, const std::string& id) override {
    return store_.GetByID(id);
  }
  lh::Result<std::vector<Topic>> ListByProject(const Context&,
                                               const std::string& project_id) override {
    return store_.ListByProject(project_id);
  }
  lh::Status Purge(const Context&) override { return store_.Purge(); }
  // Writes the topic even when no link matched, so its update time moves either way.
  lh::Status RemoveLink(const Context&, const std::string& topic_id,
                        const std::string& link_id) override {
    const lh::Time now = store_.Now();
    return FamilyStore<Topic>::Discard(store_.Modify(topic_id, [&](Topic& topic) -> lh::Status {
      // Removes each link with this id, not just the first: AddLink lets duplicates in, so two
      // links with id "x" both go.
      std::erase_if(topic.links, [&](const TopicLink& l) { return l.id == link_id; });
      topic.updated_at = now;
      return {};
    }));
  }
  // Empty bytes remove the document; bytes that are not JSON are refused and nothing is written.
  lh::Status SaveDescriptionNodes(const Context&, const std::string& topic_id,
                                  const std::string& raw_json) override {
    const lh::Time now = store_.Now();
    return FamilyStore<Topic>::Discard(store_.Modify(topic_id, [&](Topic& topic) -> lh::Status {
      // Changes only the copy that Modify read. The JSON test comes afterwards, in
      // FamilyTraits<Topic>::Check, when Modify writes the topic.
      topic.description_nodes = raw_json;
      topic.updated_at = now;
      return {};
    }));
  }
  lh::Status SaveNodes(const Context&, const std::string& id,
                       const std::vector<Node>& nodes) override {
    return store_.SaveNodes(id, nodes);
  }
  lh::Status Update(const Context&, Topic& topic) override { return store_.UpdateInProject(topic); }

 private:
  FamilyStore<Topic> store_;
};

// ListAll and Update lock store_.mutex() themselves and then use only the parts of the store that
// take no lock, such as Find, Write and SubDirOf. Calling GetByID or Create from there would lock
// the same mutex twice on one thread, which std::shared_mutex does not allow.
class DeadlineRepo final : public DeadlineRepository {
 public:
  explicit DeadlineRepo(Env env) : store_(std::move(env)) {}

  lh::Status Create(const Context&, Deadline& deadline) override { return store_.Create(deadline); }
  lh::Status Delete(const Context&, const std::string& id) override { return store_.Delete(id); }
  lh::Result<Deadline> GetByID(const Context&, const std::string& id) override {
    return store_.GetByID(id);
  }

  // Every folder of the root in name order, each folder's deadlines in file order (strict). A
  // root that cannot be listed gives an empty list.
  lh::Result<std::vector<Deadline>> ListAll(const Context&) override {
    // Shared, so other readers go on while Create, Update, SetDone, Delete and Purge wait until
    // the scan ends.
    std::shared_lock lock(store_.mutex());
    std::vector<Deadline> out;
    lh::Fs& fs = *store_.env().fs;
    auto& cache = store_.cache();
    auto entries = fs.ListDir(store_.env().dir);
    if (!entries) return out;
    std::vector<std::string> dirs;
    for (const auto& entry : *entries) {
      if (!entry.is_dir) continue;
      // A folder without "deadlines" has none.
      std::string dir = store_.SubDirOf(entry.name);
      LH_ASSIGN_OR_RETURN(std::vector<DirEntry> listed, ListStampedIfAny(cache, fs, dir));
      LH_RETURN_IF_ERROR(
          ReadListed(cache, fs, dir, listed, Damaged::kFail, Copy::kFull, kKeepAll, out));
      // Reached only after the folder was read without error; a failure returns earlier, so
      // RetainFolders is not given a partial list. With folders a (two deadlines), b (no
      // subfolder) and c (one), out ends with three deadlines and dirs with three paths, b's
      // included.
      dirs.push_back(std::move(dir));
    }
    // Every folder was scanned: what the cache holds for folders gone with their project goes.
    std::sort(dirs.begin(), dirs.end());
    // Folder name order is not path order, hence the sort: "a" comes before "a-b", but
    // "a-b/deadlines" comes before "a/deadlines" because '-' is less than '/'.
    cache.RetainFolders(dirs);
    return out;
  }

  lh::Result<std::vector<Deadline>> ListByProject(const Context&,
                                                  const std::string& project_id) override {
    return store_.ListByProject(project_id);
  }
  lh::Status Purge(const Context&) override { return store_.Purge(); }

  // Writes the file even when the flag already has this value, and returns the deadline as
  // written.
  lh::Result<Deadline> SetDone(const Context&, const std::string& id, bool done) override {
    return store_.Modify(id, [&](Deadline& deadline) -> lh::Status {
      deadline.done = done;
      return {};
    });
  }

  // Found by id in any project and written back in place, with the passed project id inside; the
  // creation time and the done flag stay as stored. Deadlines have no update time.
  lh::Status Update(const Context&, Deadline& deadline) override {
    // Exclusive from the read on, so a SetDone cannot slip in between and have its flag
    // overwritten with the older one.
    std::unique_lock lock(store_.mutex());
    LH_ASSIGN_OR_RETURN(FileRef file, store_.Find(deadline.id));
    LH_ASSIGN_OR_RETURN(Deadline stored,
                        ReadCached(store_.cache(), *store_.env().fs, file.dir, file.name));
    // With done stored as true and passed as false, true is written and the caller's deadline also
    // ends up true. SetDone is the way to change the flag.
    domain::KeepStored(deadline, stored);
    // The folder is the one where the file was found, not one derived from deadline.project_id, so
    // an update does not move the file.
    return store_.Write(file.dir, file.name, deadline);
  }

 private:
  FamilyStore<Deadline> store_;
};

}  // namespace

// Each call builds a store with its own mutex and cache. Two repositories over one root would not
// wait for each other's writes, so callers should share one.
std::shared_ptr<WikiRepository> NewWikiRepo(Env env) {
  return std::make_shared<WikiRepo>(std::move(env));
}
std::shared_ptr<MeetingRepository> NewMeetingRepo(Env env) {
  return std::make_shared<MeetingRepo>(std::move(env));
}
std::shared_ptr<ActorRepository> NewActorRepo(Env env) {
  return std::make_shared<ActorRepo>(std::move(env));
}
std::shared_ptr<TopicRepository> NewTopicRepo(Env env) {
  return std::make_shared<TopicRepo>(std::move(env));
}
std::shared_ptr<DeadlineRepository> NewDeadlineRepo(Env env) {
  return std::make_shared<DeadlineRepo>(std::move(env));
}

}  // namespace lh::storage::jsonstore
