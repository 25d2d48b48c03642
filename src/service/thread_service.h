// Threads of a topic and their messages. A message body is the JSON text of one editor document
// (message_body.h); the attachments it embeds are counted by the attachment store, and its plain
// text becomes the snippet of a "topic-thread-message" activity entry.
//
// Messages: "name cannot be empty" (rename); an unknown id gives the repository's not-found
// error where the repository reports one.
//
// Attachment references (only with a reconciler wired; without one messages are stored without
// counting): a new message adds one reference ("topic", message id) per embed, in document
// order, after the message was stored. A reference is released only after the delete that stops
// using it succeeded: DeleteMessage deletes, then releases; Delete (a thread) and a topic's delete
// list the messages first, delete, then release. Failures to add or release are printed
// ("attachments: AddReference %s: %v", "attachments: RemoveReference %s: %v") and never fail
// the call.
//
// Locks: none. Every change is one repository operation (Rename, Create, Delete); there is no
// load-change-save here.
//
// Peers (optional, set once at start-up, not owned): the attachment reconciler, the activity
// recorder and the topic lookup (the project id of an entry).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "attachments/store.h"
#include "common/context.h"
#include "common/error.h"
#include "domain/records.h"
#include "service/peers.h"
#include "storage/repositories.h"

namespace lh::service {

class ThreadService {
 public:
  ThreadService(std::shared_ptr<storage::ThreadRepository> threads,
                std::shared_ptr<storage::MessageRepository> messages);

  void SetAttachmentReconciler(attachments::Reconciler* reconciler) {
    reconciler_ = reconciler;
  }
  void SetActivityRecorder(ActivityRecorder* recorder) { recorder_ = recorder; }
  void SetTopicLookup(TopicProjectLookup* lookup) { topic_lookup_ = lookup; }

  Result<std::vector<domain::Thread>> ListByTopic(const Context& ctx, const std::string& topic_id);
  // A new thread with the name as given (not trimmed, may be empty).
  Result<domain::Thread> Create(const Context& ctx, const std::string& topic_id,
                                const std::string& name);
  // Stores the trimmed name; "name cannot be empty" before anything is written.
  lh::Status Rename(const Context& ctx, const std::string& id, const std::string& name);
  // Deletes the thread (SQLite: with its messages), then releases its messages' references.
  lh::Status Delete(const Context& ctx, const std::string& id);

  // The thread's messages, oldest first.
  Result<std::vector<domain::Message>> ListMessages(const Context& ctx,
                                                    const std::string& thread_id);
  // Stores the message (absent or empty author: none), then adds its attachment references and
  // records its activity entry; neither of the last two fails the call.
  Result<domain::Message> AddMessage(const Context& ctx, const std::string& thread_id,
                                     const std::string& body,
                                     const std::optional<std::string>& author);
  // Deletes the message, then releases its references (a message that cannot be read first is
  // deleted without releasing anything).
  lh::Status DeleteMessage(const Context& ctx, const std::string& id);

  // For the topic service's delete. Whether message references are counted at all.
  bool CountsReferences() const { return reconciler_ != nullptr; }
  // Every message of every thread of the topic; the first failing list fails the call.
  Result<std::vector<domain::Message>> ListTopicMessages(const Context& ctx,
                                                         const std::string& topic_id);
  // Releases the references of messages that are gone.
  void ReleaseReferences(const Context& ctx, const std::vector<domain::Message>& messages);

 private:
  void RecordMessage(const Context& ctx, const domain::Message& message);

  std::shared_ptr<storage::ThreadRepository> threads_;
  std::shared_ptr<storage::MessageRepository> messages_;
  attachments::Reconciler* reconciler_ = nullptr;
  ActivityRecorder* recorder_ = nullptr;
  TopicProjectLookup* topic_lookup_ = nullptr;
};

}  // namespace lh::service
