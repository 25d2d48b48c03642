/*
 * Stores threads and messages through two repositories and keeps attachment references and
 * activity entries in line with those writes. The repository call decides the result of each
 * change; the reconciler, recorder and topic lookup may be null, and the work that needs them is
 * then skipped. References are keyed by message id and derived from the message body, so the
 * deleting methods must get hold of the messages before the rows go. ListTopicMessages and
 * ReleaseReferences give a topic's delete the same two halves to wrap around its own delete.
 */
#include "service/thread_service.h"

#include <utility>

#include "common/log.h"
#include "common/strings.h"
#include "common/uuid.h"
#include "service/activity_service.h"
#include "service/message_body.h"

namespace lh::service {

using domain::Message;
using domain::Thread;

namespace {
// Messages hold their references under the topic's context type, owned by the message's id.
constexpr char kContextType[] = "topic";
}  // namespace

ThreadService::ThreadService(std::shared_ptr<storage::ThreadRepository> threads,
                             std::shared_ptr<storage::MessageRepository> messages)
    : threads_(std::move(threads)), messages_(std::move(messages)) {}

Result<std::vector<Thread>> ThreadService::ListByTopic(const Context& ctx,
                                                       const std::string& topic_id) {
  return threads_->ListByTopic(ctx, topic_id);
}

Result<Thread> ThreadService::Create(const Context& ctx, const std::string& topic_id,
                                     const std::string& name) {
  Thread thread;
  thread.id = NewUUID();
  thread.topic_id = topic_id;
  thread.name = name;
  LH_RETURN_IF_ERROR(threads_->Create(ctx, thread));
  return thread;
}

lh::Status ThreadService::Rename(const Context& ctx, const std::string& id,
                                 const std::string& name) {
  const std::string trimmed(TrimSpace(name));
  if (trimmed.empty()) return Fail(ErrorCode::kInvalid, "name cannot be empty");
  return threads_->Rename(ctx, id, trimmed);
}

// The bodies are the only source of the attachment ids here, so they are read while the messages
// still exist. If that listing fails, the call returns before anything is deleted, and no
// reference is left without a message to release it from.
lh::Status ThreadService::Delete(const Context& ctx, const std::string& id) {
  std::vector<Message> held;
  if (reconciler_ != nullptr) {
    LH_ASSIGN_OR_RETURN(held, messages_->ListByThread(ctx, id));
  }
  LH_RETURN_IF_ERROR(threads_->Delete(ctx, id));
  ReleaseReferences(ctx, held);
  return Ok();
}

Result<std::vector<Message>> ThreadService::ListMessages(const Context& ctx,
                                                         const std::string& thread_id) {
  return messages_->ListByThread(ctx, thread_id);
}

Result<Message> ThreadService::AddMessage(const Context& ctx, const std::string& thread_id,
                                          const std::string& body,
                                          const std::optional<std::string>& author) {
  Message message;
  message.id = NewUUID();
  message.thread_id = thread_id;
  message.body = body;
  // An empty author is stored as no author, so readers have one case to handle instead of two.
  if (author && !author->empty()) message.author = author;
  LH_RETURN_IF_ERROR(messages_->Create(ctx, message));

  if (reconciler_ != nullptr) {
    for (const std::string& attachment_id : CollectMessageAttachmentIDs(message.body)) {
      auto added = reconciler_->AddReference(ctx, attachment_id, kContextType, message.id);
      if (!added) {
        Print("attachments: AddReference " + attachment_id + ": " + added.error().message());
      }
    }
  }
  // Runs last because the entry describes a message that is already stored.
  RecordMessage(ctx, message);
  return message;
}

lh::Status ThreadService::DeleteMessage(const Context& ctx, const std::string& id) {
  std::vector<Message> held;
  if (reconciler_ != nullptr) {
    // Unlike the listing in Delete, a failed read here does not end the call: held stays empty and
    // the repository's delete still decides the result.
    if (auto message = messages_->GetByID(ctx, id)) held.push_back(std::move(*message));
  }
  LH_RETURN_IF_ERROR(messages_->Delete(ctx, id));
  ReleaseReferences(ctx, held);
  return Ok();
}

Result<std::vector<Message>> ThreadService::ListTopicMessages(const Context& ctx,
                                                              const std::string& topic_id) {
  LH_ASSIGN_OR_RETURN(const std::vector<Thread> threads, threads_->ListByTopic(ctx, topic_id));
  std::vector<Message> all;
  for (const Thread& thread : threads) {
    LH_ASSIGN_OR_RETURN(std::vector<Message> messages, messages_->ListByThread(ctx, thread.id));
    // Messages stay grouped by thread, in the order the threads were listed; they are not merged
    // by time across threads.
    for (Message& m : messages) all.push_back(std::move(m));
  }
  return all;
}

void ThreadService::ReleaseReferences(const Context& ctx, const std::vector<Message>& messages) {
  if (reconciler_ == nullptr) return;
  for (const Message& message : messages) {
    // The ids are collected again from the body with the function AddMessage uses, and the context
    // type and message id match too. Changing one side alone would leave references that are never
    // released.
    for (const std::string& attachment_id : CollectMessageAttachmentIDs(message.body)) {
      auto removed = reconciler_->RemoveReference(ctx, attachment_id, kContextType, message.id);
      if (!removed) {
        Print("attachments: RemoveReference " + attachment_id + ": " + removed.error().message());
      }
    }
  }
}

void ThreadService::RecordMessage(const Context& ctx, const Message& message) {
  if (recorder_ == nullptr) return;
  // The message carries only its thread id; the thread supplies the topic id for the project
  // lookup. If the thread cannot be read, no entry is made.
  auto thread = threads_->GetByID(ctx, message.thread_id);
  if (!thread) return;
  std::string project_id;
  if (topic_lookup_ != nullptr) {
    // A failed lookup leaves the project id empty, and the entry is still recorded.
    if (auto found = topic_lookup_->ProjectIDForTopic(ctx, thread->topic_id)) project_id = *found;
  }
  const std::string kind(kActivityTopicThreadMessage);
  auto recorded =
      recorder_->Record(ctx, kind, thread->id, project_id, ExtractPlainText(message.body));
  if (!recorded) {
    Print("activity: Record " + kind + " for " + thread->id + ": " + recorded.error().message());
  }
}

}  // namespace lh::service
