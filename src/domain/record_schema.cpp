// The schemas follow from the field tables, so the page's types cannot drift from the JSON forms.
#include "domain/record_schema.h"

#include "domain/record_fields.h"

namespace lh::domain {
namespace {

// The TypeScript type of a value as ToJson writes it; a key that may be null says so, a key left
// out when empty is marked optional instead.
std::string_view TsType(Codec codec, bool omitted_when_empty) {
  switch (codec) {
    case Codec::kText:
    case Codec::kTime:
      return "string";
    case Codec::kOptText:
    case Codec::kOptTime:
      return omitted_when_empty ? "string" : "string | null";
    case Codec::kInt:
      return "number";
    case Codec::kBool:
      return "boolean";
    case Codec::kObject:
      return omitted_when_empty ? "JsonObject" : "JsonObject | null";
    case Codec::kRawJson:
      return "unknown";
    case Codec::kTextList:
      return "string[]";
    case Codec::kOptTextList:
      return omitted_when_empty ? "string[]" : "string[] | null";
    case Codec::kNodes:
      return "Node[]";
    case Codec::kLinks:
      return "TopicLink[]";
  }
  return "unknown";
}

template <typename R>
RecordSchema SchemaOf() {
  RecordSchema schema{RecordTraits<R>::kName, {}};
  for (const Field<R>& f : FieldsOf<R>()) {
    bool omitted = f.Has(kOmitEmpty);
    schema.fields.push_back({f.key, TsType(f.codec, omitted), omitted});
  }
  return schema;
}

}  // namespace

const std::vector<RecordSchema>& RecordSchemas() {
  static const std::vector<RecordSchema> kSchemas = {
      SchemaOf<Node>(),          SchemaOf<Project>(),
      SchemaOf<WikiPage>(),      SchemaOf<MeetingNote>(),
      SchemaOf<Actor>(),         SchemaOf<Task>(),
      SchemaOf<Reminder>(),      SchemaOf<Deadline>(),
      SchemaOf<TopicLink>(),     SchemaOf<Topic>(),
      SchemaOf<Thread>(),        SchemaOf<Message>(),
      SchemaOf<Attachment>(),    SchemaOf<AttachmentReference>(),
      SchemaOf<ActivityEntry>(), SchemaOf<Status>(),
      SchemaOf<TaskGroup>(),     SchemaOf<NodeDefinition>(),
  };
  return kSchemas;
}

}  // namespace lh::domain
