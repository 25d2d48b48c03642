// What each record looks like on the wire, for code that describes records to others (the page's
// generated TypeScript types), derived from the field tables of record_fields.h.
#pragma once

#include <string_view>
#include <vector>

#include "domain/records.h"

namespace lh::domain {

struct FieldSchema {
  std::string_view key;      // JSON key, as written
  std::string_view ts_type;  // the value's TypeScript type: "string", "Node[]", "JsonObject | null"
  bool optional = false;     // the key is left out when the field is empty or absent
};

struct RecordSchema {
  std::string_view name;            // "Task"
  std::vector<FieldSchema> fields;  // in the order the JSON form writes them
};

// Every record of records.h, in declaration order. Built once; safe for concurrent readers.
const std::vector<RecordSchema>& RecordSchemas();

// RecordTraits<T>::kName is the record's name in RecordSchemas(); defined for every record.
template <typename T>
struct RecordTraits;

#define LH_RECORD_TRAITS(T)                           \
  template <>                                         \
  struct RecordTraits<T> {                            \
    static constexpr std::string_view kName = #T;     \
  };
LH_RECORD_TRAITS(Node)
LH_RECORD_TRAITS(Project)
LH_RECORD_TRAITS(WikiPage)
LH_RECORD_TRAITS(MeetingNote)
LH_RECORD_TRAITS(Actor)
LH_RECORD_TRAITS(Task)
LH_RECORD_TRAITS(Reminder)
LH_RECORD_TRAITS(Deadline)
LH_RECORD_TRAITS(TopicLink)
LH_RECORD_TRAITS(Topic)
LH_RECORD_TRAITS(Thread)
LH_RECORD_TRAITS(Message)
LH_RECORD_TRAITS(Attachment)
LH_RECORD_TRAITS(AttachmentReference)
LH_RECORD_TRAITS(ActivityEntry)
LH_RECORD_TRAITS(Status)
LH_RECORD_TRAITS(TaskGroup)
LH_RECORD_TRAITS(NodeDefinition)
#undef LH_RECORD_TRAITS

template <typename T>
concept DomainRecord = requires { RecordTraits<T>::kName; };

}  // namespace lh::domain
