/*
 * Validates and applies changes to topics, their links and their description and block content, on
 * top of one topic repository. Changes to a topic's own fields go through Mutate, which hands back
 * the topic as written; the activity entry is built from that copy after the lock is released.
 * Creation, links and node saves are single repository calls made without the lock. Delete
 * cooperates with the thread service: collect the messages, delete the topic, then release the
 * messages' attachment references.
 */
#include "service/topic_service.h"

#include <algorithm>
#include <utility>

#include "common/json.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/uuid.h"
#include "service/activity_service.h"
#include "service/thread_service.h"

namespace lh::service {

using domain::Topic;
using domain::TopicLink;

namespace {

constexpr char kNameEmpty[] = "topic name cannot be empty";
// Both words serve as the stored state and as the snippet of the state-change entry, so altering
// one changes stored data as well as the activity text.
constexpr char kOpen[] = "open";
constexpr char kClosed[] = "closed";

// The match is exact and case-sensitive: "wiki" passes, "Wiki" does not.
bool IsLinkType(std::string_view type) {
  return type == "wiki" || type == "meeting" || type == "actor" || type == "task" ||
         type == "deadline";
}

// Deepest nesting of arrays and objects in JSON text, brackets inside strings ignored. Runs over
// the text before it is parsed, so a hostile document is refused without building it.
int NestingDepth(std::string_view text) {
  // For [{"a":"]"}] the depth goes to 1 at the bracket and 2 at the brace, the quoted bracket is
  // skipped, and the result is 2. Balance is not checked here; malformed text is left to the
  // parser.
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so an escaped quote does not end the string and the
        // brackets after it are still ignored.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

TopicService::TopicService(std::shared_ptr<storage::TopicRepository> topics, const Clock& clock)
    : topics_(std::move(topics)), clock_(clock) {}

Result<std::vector<Topic>> TopicService::ListByProject(const Context& ctx,
                                                       const std::string& project_id) {
  return topics_->ListByProject(ctx, project_id);
}

Result<Topic> TopicService::GetByID(const Context& ctx, const std::string& id) {
  return topics_->GetByID(ctx, id);
}

Result<std::string> TopicService::ProjectIDForTopic(const Context& ctx,
                                                    const std::string& topic_id) {
  LH_ASSIGN_OR_RETURN(const Topic topic, topics_->GetByID(ctx, topic_id));
  return topic.project_id;
}

Result<Topic> TopicService::Create(const Context& ctx, const std::string& project_id,
                                   const std::string& name, const std::string& description) {
  const std::string_view trimmed = TrimSpace(name);
  if (trimmed.empty()) return Fail(ErrorCode::kInvalid, kNameEmpty);
  Topic topic;
  topic.id = NewUUID();
  topic.project_id = project_id;
  topic.name = std::string(trimmed);
  topic.description = std::string(TrimSpace(description));
  topic.state = kOpen;
  // The clock is read once, so a new topic has exactly equal creation and update times.
  topic.created_at = clock_.Now();
  topic.updated_at = topic.created_at;
  LH_RETURN_IF_ERROR(topics_->Create(ctx, topic));
  return topic;
}

// The guard is held from the load to the end of the write, so two changes of different fields of
// one topic cannot overwrite each other. A failed load returns before change runs. The write
// happens even when change altered nothing, so the update time moves on every successful call.
// Callers record activity only after this returns, which keeps the recorder outside the lock.
template <typename Change>
Result<Topic> TopicService::Mutate(const Context& ctx, const std::string& id, Change&& change) {
  auto guard = locks_.Lock(id);
  LH_ASSIGN_OR_RETURN(Topic topic, topics_->GetByID(ctx, id));
  change(topic);
  topic.updated_at = clock_.Now();
  LH_RETURN_IF_ERROR(topics_->Update(ctx, topic));
  return topic;
}

Result<Topic> TopicService::Update(const Context& ctx, const std::string& id,
                                   const std::string& name, const std::string& description) {
  const std::string trimmed(TrimSpace(name));
  if (trimmed.empty()) return Fail(ErrorCode::kInvalid, kNameEmpty);
  bool renamed = false;
  LH_ASSIGN_OR_RETURN(Topic topic, Mutate(ctx, id, [&](Topic& t) {
                        // The old name is compared inside the callback, on the copy loaded under
                        // the lock. With "Plan" stored, an update to " Plan " trims to the same
                        // name, so no entry is recorded even if the description changed.
                        renamed = t.name != trimmed;
                        t.name = trimmed;
                        t.description = std::string(TrimSpace(description));
                      }));
  if (renamed) RecordActivity(ctx, kActivityTopicUpdated, topic, "");
  return topic;
}

lh::Status TopicService::Delete(const Context& ctx, const std::string& id) {
  std::vector<domain::Message> held;
  if (threads_ != nullptr && threads_->CountsReferences()) {
    // A failed listing stops the call while the topic still exists; after the delete the message
    // bodies could no longer be relied on to name their attachments.
    LH_ASSIGN_OR_RETURN(held, threads_->ListTopicMessages(ctx, id));
  }
  LH_RETURN_IF_ERROR(topics_->Delete(ctx, id));
  if (threads_ != nullptr) threads_->ReleaseReferences(ctx, held);
  return Ok();
}

lh::Status TopicService::Close(const Context& ctx, const std::string& id,
                               const std::string& resolution) {
  // The resolution is overwritten with whatever is given, an empty one included. The current state
  // is not checked, so closing a closed topic writes and records again.
  LH_ASSIGN_OR_RETURN(const Topic topic, Mutate(ctx, id, [&](Topic& t) {
                        t.state = kClosed;
                        t.resolution = resolution;
                      }));
  RecordActivity(ctx, kActivityTopicStateChanged, topic, kClosed);
  return Ok();
}

lh::Status TopicService::Reopen(const Context& ctx, const std::string& id) {
  // Only the state changes; the resolution from an earlier close stays.
  LH_ASSIGN_OR_RETURN(const Topic topic, Mutate(ctx, id, [](Topic& t) { t.state = kOpen; }));
  RecordActivity(ctx, kActivityTopicStateChanged, topic, kOpen);
  return Ok();
}

lh::Status TopicService::SetResolution(const Context& ctx, const std::string& id,
                                       const std::string& resolution) {
  // Leaves the state alone, so an open topic can carry a resolution too.
  LH_ASSIGN_OR_RETURN(const Topic topic,
                      Mutate(ctx, id, [&](Topic& t) { t.resolution = resolution; }));
  RecordActivity(ctx, kActivityTopicResolutionChanged, topic, "");
  return Ok();
}

Result<TopicLink> TopicService::AddLink(const Context& ctx, const std::string& topic_id,
                                        const std::string& resource_id,
                                        const std::string& resource_type,
                                        const std::string& resource_title) {
  // Only the type is checked here, before an id is made; the topic and resource ids go to the
  // repository as given.
  if (!IsLinkType(resource_type)) {
    return Fail(ErrorCode::kInvalid, "invalid resource type: " + resource_type);
  }
  TopicLink link;
  link.id = NewUUID();
  link.topic_id = topic_id;
  link.resource_id = resource_id;
  link.resource_type = resource_type;
  link.resource_title = resource_title;
  LH_RETURN_IF_ERROR(topics_->AddLink(ctx, link));
  return link;
}

lh::Status TopicService::RemoveLink(const Context& ctx, const std::string& topic_id,
                                    const std::string& link_id) {
  return topics_->RemoveLink(ctx, topic_id, link_id);
}

lh::Status TopicService::SaveDescriptionNodes(const Context& ctx, const std::string& topic_id,
                                              const std::string& raw_json) {
  // Empty input is stored as an empty JSON list, since empty text would not parse.
  const std::string text = raw_json.empty() ? "[]" : raw_json;
  // A depth equal to the limit is accepted. This must stay ahead of the parse, which would
  // otherwise process the deep nesting first.
  if (NestingDepth(text) > kMaxDescriptionDepth) {
    return Fail(ErrorCode::kInvalid, "description nodes are nested too deeply (max " +
                                         std::to_string(kMaxDescriptionDepth) + " levels)");
  }
  // SQLite would store any bytes and embed them raw in every read of the topic; refusing them
  // here keeps both back ends readable.
  if (auto parsed = json::parse(text); !parsed) {
    return Fail(ErrorCode::kInvalid,
                "description nodes are not valid JSON: " + parsed.error().message());
  }
  // The parsed value serves only as a check; the caller's text is stored as it came, with its
  // spacing and key order.
  return topics_->SaveDescriptionNodes(ctx, topic_id, text);
}

Result<Topic> TopicService::GetByIDForNodes(const Context& ctx, const std::string& id) {
  return topics_->GetByID(ctx, id);
}

Result<std::vector<domain::Node>> TopicService::GetNodes(const Context& ctx,
                                                         const std::string& topic_id) {
  LH_ASSIGN_OR_RETURN(Topic topic, topics_->GetByID(ctx, topic_id));
  // The topic is a local copy, so its node list can be moved out instead of copied.
  return std::move(topic.nodes);
}

lh::Status TopicService::SaveNodes(const Context& ctx, const std::string& topic_id,
                                   const std::vector<domain::Node>& nodes) {
  return topics_->SaveNodes(ctx, topic_id, nodes);
}

// The change is already stored when this runs, so a failed record is printed and the caller still
// reports success.
void TopicService::RecordActivity(const Context& ctx, std::string_view kind, const Topic& topic,
                                  const std::string& snippet) {
  if (recorder_ == nullptr) return;
  auto recorded = recorder_->Record(ctx, std::string(kind), topic.id, topic.project_id, snippet);
  if (!recorded) {
    Print("activity: Record " + std::string(kind) + " for topic " + topic.id + ": " +
          recorded.error().message());
  }
}

}  // namespace lh::service
