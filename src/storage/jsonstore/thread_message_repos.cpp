// Threads and messages. Their records name only a topic or a thread, so they are filed under the
// project that holds that topic or thread, found by searching the project folders. The search
// takes no lock of the topic or thread repository. Parsed records are kept in a RecordCache.
#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "common/uuid.h"
#include "storage/jsonstore/record_cache.h"
#include "storage/jsonstore/repos.h"

namespace lh::storage::jsonstore {

namespace {

constexpr std::string_view kThreads = "threads";
constexpr std::string_view kMessages = "messages";

std::string ProjectSub(const std::string& root, const std::string& project, std::string_view sub) {
  std::string dir = PathIn(root, project);
  dir.push_back('/');
  dir.append(sub);
  return dir;
}

class ThreadRepo final : public ThreadRepository {
 public:
  explicit ThreadRepo(Env env) : env_(std::move(env)) {}

  // Filed under the project that holds the topic; an unknown topic fails with
  // "topic %q not found in any project".
  lh::Status Create(const Context&, Thread& thread) override {
    if (thread.id.empty()) thread.id = lh::NewUUID();
    thread.created_at = env_.clock->Now();
    if (!SafeId(thread.id)) return lh::Fail(UnsafeIdError("thread id", thread.id));
    std::unique_lock lock(mu_);
    LH_ASSIGN_OR_RETURN(std::string project,
                        FindProjectForTopic(*env_.fs, env_.dir, thread.topic_id));
    const std::string dir = ProjectSub(env_.dir, project, kThreads);
    LH_RETURN_IF_ERROR(env_.fs->MkdirAll(dir, kDirMode));
    return WriteCached(cache_, *env_.fs, dir, FileOf(thread.id), thread);
  }

  lh::Status Delete(const Context&, const std::string& id) override {
    std::unique_lock lock(mu_);
    LH_ASSIGN_OR_RETURN(FileRef file, Find(id));
    cache_.Forget(file.dir, file.name);
    return RemoveRecordFile(*env_.fs, PathIn(file.dir, file.name));
  }

  // Removes the topic's thread files, ignoring removal failures; their messages stay. An unknown
  // topic is success with nothing done.
  lh::Status DeleteByTopic(const Context&, const std::string& topic_id) override {
    std::unique_lock lock(mu_);
    auto project = FindProjectForTopic(*env_.fs, env_.dir, topic_id);
    if (!project) return {};
    const std::string dir = ProjectSub(env_.dir, *project, kThreads);
    LH_ASSIGN_OR_RETURN(std::vector<DirEntry> entries, ListStampedIfAny(cache_, *env_.fs, dir));
    std::vector<std::string> doomed;
    LH_RETURN_IF_ERROR(VisitListed(cache_, *env_.fs, dir, entries, Damaged::kSkip,
                                   [&](std::string_view file, const CachedRecord<Thread>& t) {
                                     if (t.head.topic_id == topic_id) doomed.emplace_back(file);
                                   }));
    for (const auto& file : doomed) {
      cache_.Forget(dir, file);
      (void)env_.fs->Remove(PathIn(dir, file));
    }
    return {};
  }

  lh::Result<Thread> GetByID(const Context&, const std::string& id) override {
    std::shared_lock lock(mu_);
    LH_ASSIGN_OR_RETURN(FileRef file, Find(id));
    return ReadCached(cache_, *env_.fs, file.dir, file.name);
  }

  // Lenient; an unknown topic gives an empty list.
  lh::Result<std::vector<Thread>> ListByTopic(const Context&,
                                              const std::string& topic_id) override {
    std::shared_lock lock(mu_);
    auto project = FindProjectForTopic(*env_.fs, env_.dir, topic_id);
    if (!project) return std::vector<Thread>{};
    return ListFolderCached(cache_, *env_.fs, ProjectSub(env_.dir, *project, kThreads), true,
                            Damaged::kSkip, Copy::kFull,
                            [&](const Thread& thread) { return thread.topic_id == topic_id; });
  }

  lh::Status Rename(const Context&, const std::string& id, const std::string& name) override {
    std::unique_lock lock(mu_);
    LH_ASSIGN_OR_RETURN(FileRef file, Find(id));
    LH_ASSIGN_OR_RETURN(Thread thread, ReadCached(cache_, *env_.fs, file.dir, file.name));
    thread.name = name;
    return WriteCached(cache_, *env_.fs, file.dir, file.name, thread);
  }

 private:
  lh::Result<FileRef> Find(const std::string& id) {
    LH_ASSIGN_OR_RETURN(std::string path, FindFileAcrossProjects(*env_.fs, env_.dir, kThreads, id));
    return SplitPath(path);
  }

  Env env_;
  std::shared_mutex mu_;
  RecordCache<Thread> cache_;
};

class MessageRepo final : public MessageRepository {
 public:
  explicit MessageRepo(Env env) : env_(std::move(env)) {}

  // Filed under the project that holds the thread; an unknown thread fails with
  // "thread %q not found in any project".
  lh::Status Create(const Context&, Message& message) override {
    if (message.id.empty()) message.id = lh::NewUUID();
    message.created_at = env_.clock->Now();
    if (!SafeId(message.id)) return lh::Fail(UnsafeIdError("message id", message.id));
    std::unique_lock lock(mu_);
    LH_ASSIGN_OR_RETURN(std::string project,
                        FindProjectForThread(*env_.fs, env_.dir, message.thread_id));
    const std::string dir = ProjectSub(env_.dir, project, kMessages);
    LH_RETURN_IF_ERROR(env_.fs->MkdirAll(dir, kDirMode));
    return WriteCached(cache_, *env_.fs, dir, FileOf(message.id), message);
  }

  lh::Status Delete(const Context&, const std::string& id) override {
    std::unique_lock lock(mu_);
    LH_ASSIGN_OR_RETURN(FileRef file, Find(id));
    cache_.Forget(file.dir, file.name);
    return RemoveRecordFile(*env_.fs, PathIn(file.dir, file.name));
  }

  lh::Result<Message> GetByID(const Context&, const std::string& id) override {
    std::shared_lock lock(mu_);
    LH_ASSIGN_OR_RETURN(FileRef file, Find(id));
    return ReadCached(cache_, *env_.fs, file.dir, file.name);
  }

  // Lenient; oldest first. An unknown thread gives an empty list.
  lh::Result<std::vector<Message>> ListByThread(const Context&,
                                                const std::string& thread_id) override {
    std::shared_lock lock(mu_);
    auto project = FindProjectForThread(*env_.fs, env_.dir, thread_id);
    if (!project) return std::vector<Message>{};
    LH_ASSIGN_OR_RETURN(std::vector<Message> messages,
                        ListFolderCached(cache_, *env_.fs,
                                         ProjectSub(env_.dir, *project, kMessages), true,
                                         Damaged::kSkip, Copy::kFull, [&](const Message& m) {
                                           return m.thread_id == thread_id;
                                         }));
    std::stable_sort(messages.begin(), messages.end(), [](const Message& a, const Message& b) {
      return a.created_at < b.created_at;
    });
    return messages;
  }

 private:
  lh::Result<FileRef> Find(const std::string& id) {
    LH_ASSIGN_OR_RETURN(std::string path,
                        FindFileAcrossProjects(*env_.fs, env_.dir, kMessages, id));
    return SplitPath(path);
  }

  Env env_;
  std::shared_mutex mu_;
  RecordCache<Message> cache_;
};

}  // namespace

std::shared_ptr<ThreadRepository> NewThreadRepo(Env env) {
  return std::make_shared<ThreadRepo>(std::move(env));
}
std::shared_ptr<MessageRepository> NewMessageRepo(Env env) {
  return std::make_shared<MessageRepo>(std::move(env));
}

}  // namespace lh::storage::jsonstore
