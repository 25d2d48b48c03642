// Where a deadline is mentioned: the rich-text deadline mentions in the block content and
// descriptions of every wiki page, meeting note and topic of every project.
//
// Errors: a failing project list, and a project whose wiki pages, meeting notes or topics cannot
// be listed, fail the call (a silent gap would read as "not mentioned there"). A resource that is
// listed but cannot be read is left out and the search goes on.
//
// Threads: reads one record at a time through the repositories and takes no lock; a resource
// changed during the search is seen in whichever state its read finds. Walks are iterative, so
// deeply nested content cannot exhaust the stack.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "common/json.h"
#include "domain/records.h"
#include "storage/repositories.h"

namespace lh::service {

// The rich-text type of a deadline mention; its "attrs" "id" names the deadline.
inline constexpr std::string_view kDeadlineMentionType = "urn:lh:node:rtt:deadline-mention";

// One resource that mentions the deadline.
struct Reference {
  std::string resource_type;  // "wiki", "meeting" or "topic"
  std::string resource_id;
  std::string resource_title;  // page or note title, topic name, as the list gave it

  static constexpr std::string_view kTsName = "Reference";
  static constexpr std::string_view kTsFields =
      "{ resourceType: string; resourceId: string; resourceTitle: string }";
};
// {"resourceType", "resourceId", "resourceTitle"}.
OrderedJson ToJson(const Reference& reference);

// True when the rich-text value holds a deadline mention whose "attrs" "id" is the text id
// (exact). Objects are searched through "children", arrays element by element.
bool ScanRichTextForDeadline(const Json& value, const std::string& deadline_id);
// True when any node of the list (or of its children, at any depth) holds such a mention in the
// rich text under its content's "nodes" key.
bool ContainsDeadlineMention(const std::vector<domain::Node>& nodes,
                             const std::string& deadline_id);

class ReferenceFinder {
 public:
  ReferenceFinder(std::shared_ptr<storage::ProjectRepository> projects,
                  std::shared_ptr<storage::WikiRepository> wiki,
                  std::shared_ptr<storage::MeetingRepository> meetings,
                  std::shared_ptr<storage::TopicRepository> topics);

  // One reference per resource that mentions the deadline: projects in list order; inside a
  // project its wiki pages, then meeting notes, then topics, each in list order. A topic counts
  // when its block content or its description document mentions the deadline.
  Result<std::vector<Reference>> FindReferences(const Context& ctx, const std::string& deadline_id);

 private:
  std::shared_ptr<storage::ProjectRepository> projects_;
  std::shared_ptr<storage::WikiRepository> wiki_;
  std::shared_ptr<storage::MeetingRepository> meetings_;
  std::shared_ptr<storage::TopicRepository> topics_;
};

}  // namespace lh::service
