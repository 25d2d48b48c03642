// The record schemas that the page's types are generated from: derived from the field tables,
// so they must say what ToJson writes.
#include "domain/record_schema.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lh::domain {
namespace {

const FieldSchema* FindField(std::string_view record, std::string_view key) {
  for (const auto& r : RecordSchemas()) {
    if (r.name != record) continue;
    for (const auto& f : r.fields) {
      if (f.key == key) return &f;
    }
  }
  return nullptr;
}

// How the TypeScript type follows from the codec and the left-out rule.
TEST(RecordSchemaTest, TypesFollowTheValueKindAndTheLeftOutRule) {
  struct Case {
    std::string_view record, key, ts_type;
    bool optional;
  };
  const Case cases[] = {
      {"Task", "attributes", "JsonObject", true},           // left out when empty: never null
      {"Actor", "attributes", "JsonObject | null", false},  // always written, null when absent
      {"Node", "content", "JsonObject | null", false},
      {"Task", "projectIds", "string[]", false},  // [] when empty
      {"NodeDefinition", "contextTypes", "string[] | null", false},
      {"Task", "startedAt", "string", true},
      {"Task", "createdAt", "string", false},
      {"Reminder", "dismissed", "boolean", false},
      {"WikiPage", "position", "number", false},
      {"Topic", "descriptionNodes", "unknown", true},  // raw JSON, any shape
      {"Topic", "links", "TopicLink[]", true},
      {"Node", "children", "Node[]", true},
      {"ActivityEntry", "snippet", "string", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record) + "." + std::string(c.key));
    const FieldSchema* f = FindField(c.record, c.key);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ts_type, c.ts_type);
    EXPECT_EQ(f->optional, c.optional);
  }
}

// Keys in the order ToJson writes them; the keys an empty record leaves out are the optional
// ones.
TEST(RecordSchemaTest, KeysAreThoseToJsonWritesInItsOrder) {
  Task full;
  full.deadline_id = full.node_id = full.context_id = full.context_type = "x";
  full.group_id = full.status_id = "x";
  full.started_at = full.done_at = Time();
  full.attributes = Json{{"k", 1}};
  full.nodes.emplace_back();
  std::vector<std::string> written;
  const OrderedJson full_json = ToJson(full);
  for (const auto& [key, value] : full_json.get_ref<const OrderedJson::object_t&>()) {
    written.push_back(key);
  }

  std::vector<std::string> schema_keys;
  std::vector<std::string> required;
  for (const auto& r : RecordSchemas()) {
    if (r.name != RecordTraits<Task>::kName) continue;
    for (const auto& f : r.fields) {
      schema_keys.emplace_back(f.key);
      if (!f.optional) required.emplace_back(f.key);
    }
  }
  EXPECT_EQ(written, schema_keys);

  std::vector<std::string> written_empty;
  const OrderedJson empty_json = ToJson(Task{});
  for (const auto& [key, value] : empty_json.get_ref<const OrderedJson::object_t&>()) {
    written_empty.push_back(key);
  }
  EXPECT_EQ(written_empty, required);
}

TEST(RecordSchemaTest, EveryRecordOnceInDeclarationOrder) {
  std::vector<std::string_view> names;
  for (const auto& r : RecordSchemas()) names.push_back(r.name);
  const std::vector<std::string_view> expected = {
      "Node",   "Project",   "WikiPage",      "MeetingNote",         "Actor",
      "Task",   "Reminder",  "Deadline",      "TopicLink",           "Topic",
      "Thread", "Message",   "Attachment",    "AttachmentReference", "ActivityEntry",
      "Status", "TaskGroup", "NodeDefinition"};
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace lh::domain
