// The JSON forms of the records, written and read field by field from their tables
// (record_fields.h): keys in table order, "left out when empty" per key; reading is lenient
// (see json::FieldReader for the rules and the messages).
#include <algorithm>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "common/json_fields.h"
#include "domain/record_fields.h"

namespace lh::domain {
namespace {

// --- Writing ---

OrderedJson TextList(const std::vector<std::string>& list) {
  OrderedJson out = OrderedJson::array();
  for (const auto& item : list) out.push_back(item);
  return out;
}

// Raw JSON text embedded as JSON. Text that is not valid JSON cannot be embedded; it is written
// as a JSON string so the record still serialises and nothing is lost.
OrderedJson RawJson(const std::string& raw) {
  auto parsed = lh::json::parse_ordered(raw);
  if (parsed) return std::move(*parsed);
  return raw;
}

// Whether a value counts as empty for kOmitEmpty.
template <typename R>
bool IsEmpty(const Field<R>& f, const R& r) {
  const MemberPtr<R>& m = f.member;
  switch (f.codec) {
    case Codec::kText:
    case Codec::kRawJson:
      return (r.*m.text).empty();
    case Codec::kOptText:
      return !(r.*m.opt_text).has_value();
    case Codec::kOptTime:
      return !(r.*m.opt_time).has_value();
    case Codec::kObject:
      return (r.*m.object).is_null() || (r.*m.object).empty();
    case Codec::kTextList:
      return (r.*m.texts).empty();
    case Codec::kOptTextList:
      return !(r.*m.opt_texts).has_value();
    case Codec::kNodes:
      return (r.*m.nodes).empty();
    case Codec::kLinks:
      return (r.*m.links).empty();
    case Codec::kInt:
    case Codec::kBool:
    case Codec::kTime:
      return false;
  }
  return false;
}

template <typename R>
OrderedJson ValueJson(const Field<R>& f, const R& r) {
  const MemberPtr<R>& m = f.member;
  switch (f.codec) {
    case Codec::kText:
      return r.*m.text;
    case Codec::kOptText:
      if (!(r.*m.opt_text)) return nullptr;
      return *(r.*m.opt_text);
    case Codec::kInt:
      return r.*m.integer;
    case Codec::kBool:
      return r.*m.boolean;
    case Codec::kTime:
      return FormatRFC3339(r.*m.time);
    case Codec::kOptTime:
      if (!(r.*m.opt_time)) return nullptr;
      return FormatRFC3339(*(r.*m.opt_time));
    case Codec::kObject:
      return OrderedJson((r.*m.object).get());  // null stays null, {} stays {}
    case Codec::kRawJson:
      return RawJson(r.*m.text);
    case Codec::kTextList:
      return TextList(r.*m.texts);
    case Codec::kOptTextList:
      if (!(r.*m.opt_texts)) return nullptr;
      return TextList(*(r.*m.opt_texts));
    case Codec::kNodes:
      return ToJsonList(r.*m.nodes);
    case Codec::kLinks:
      return ToJsonList(r.*m.links);
  }
  return nullptr;
}

template <typename R>
OrderedJson Write(const R& r) {
  OrderedJson out = OrderedJson::object();
  for (const Field<R>& f : FieldsOf<R>()) {
    if (f.Has(kOmitEmpty) && IsEmpty(f, r)) continue;
    out[std::string(f.key)] = ValueJson(f, r);
  }
  return out;
}

// --- Writing answer text ---

// A field as the answer writer walks it: with its key written out once, quoted and followed by
// the colon.
template <typename R>
struct KeyedField {
  const Field<R>* field;
  std::string key;  // "\"key\":"
};

// The fields of R in byte order of their keys: the order a Json object (a std::map) keeps.
template <typename R>
const std::vector<KeyedField<R>>& FieldsByKey() {
  static const std::vector<KeyedField<R>> sorted = [] {
    std::vector<KeyedField<R>> out;
    for (const Field<R>& f : FieldsOf<R>()) {
      std::string key;
      json::append_quoted(key, f.key);
      key += ':';
      out.push_back({&f, std::move(key)});
    }
    std::sort(out.begin(), out.end(), [](const KeyedField<R>& a, const KeyedField<R>& b) {
      return a.field->key < b.field->key;
    });
    return out;
  }();
  return sorted;
}

void AppendTime(std::string& out, const Time& time) {
  out += '"';
  AppendRFC3339(out, time);
  out += '"';
}

void AppendTextList(std::string& out, const std::vector<std::string>& list) {
  out += '[';
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    json::append_quoted(out, list[i]);
  }
  out += ']';
}

template <typename T>
void AppendList(std::string& out, const std::vector<T>& list) {
  out += '[';
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    AppendJson(out, list[i]);
  }
  out += ']';
}

// As ValueJson, converted to Json and written compactly.
template <typename R>
void AppendValue(std::string& out, const Field<R>& f, const R& r) {
  const MemberPtr<R>& m = f.member;
  switch (f.codec) {
    case Codec::kText:
      json::append_quoted(out, r.*m.text);
      return;
    case Codec::kOptText:
      if (!(r.*m.opt_text)) {
        out += "null";
      } else {
        json::append_quoted(out, *(r.*m.opt_text));
      }
      return;
    case Codec::kInt: {
      char digits[24];
      auto end = std::to_chars(digits, digits + sizeof digits, r.*m.integer).ptr;
      out.append(digits, end);
      return;
    }
    case Codec::kBool:
      out += (r.*m.boolean) ? "true" : "false";
      return;
    case Codec::kTime:
      AppendTime(out, r.*m.time);
      return;
    case Codec::kOptTime:
      if (!(r.*m.opt_time)) {
        out += "null";
      } else {
        AppendTime(out, *(r.*m.opt_time));
      }
      return;
    case Codec::kObject:
      (r.*m.object).AppendTo(out);
      return;
    case Codec::kRawJson: {
      // RawJson's value, whose keys the conversion to Json puts in byte order.
      auto parsed = lh::json::parse(r.*m.text);
      if (parsed) {
        json::append(out, *parsed);
      } else {
        json::append_quoted(out, r.*m.text);
      }
      return;
    }
    case Codec::kTextList:
      AppendTextList(out, r.*m.texts);
      return;
    case Codec::kOptTextList:
      if (!(r.*m.opt_texts)) {
        out += "null";
      } else {
        AppendTextList(out, *(r.*m.opt_texts));
      }
      return;
    case Codec::kNodes:
      AppendList(out, r.*m.nodes);
      return;
    case Codec::kLinks:
      AppendList(out, r.*m.links);
      return;
  }
  out += "null";
}

// nodes, when given, stands for the record's own node list.
template <typename R>
void WriteText(std::string& out, const R& r, const std::vector<Node>* nodes = nullptr) {
  out += '{';
  bool first = true;
  for (const KeyedField<R>& keyed : FieldsByKey<R>()) {
    const Field<R>& f = *keyed.field;
    const bool lent = nodes != nullptr && f.codec == Codec::kNodes;
    if (f.Has(kOmitEmpty) && (lent ? nodes->empty() : IsEmpty(f, r))) continue;
    if (!first) out += ',';
    first = false;
    out += keyed.key;
    if (lent) {
      AppendList(out, *nodes);
    } else {
      AppendValue(out, f, r);
    }
  }
  out += '}';
}

// --- Reading ---

// `path` is the key prefix of nested values ("nodes[2]" for the third node of a list; empty at
// the top level).
template <typename J, typename R>
lh::Status Read(const J& j, R* r, const std::string& path);

template <typename J, typename T>
lh::Status ReadList(const json::FieldReader<J>& in, std::string_view key, std::vector<T>* out) {
  return in.List(key, out, [](const J& e, T* t, const std::string& p) { return Read(e, t, p); });
}

template <typename J, typename R>
lh::Status ReadField(const json::FieldReader<J>& in, const Field<R>& f, R* r) {
  const MemberPtr<R>& m = f.member;
  switch (f.codec) {
    case Codec::kText:
      return in.Text(f.key, &(r->*m.text));
    case Codec::kOptText:
      return in.OptText(f.key, &(r->*m.opt_text));
    case Codec::kInt:
      return in.Int(f.key, &(r->*m.integer));
    case Codec::kBool:
      return in.Bool(f.key, &(r->*m.boolean));
    case Codec::kTime:
      return in.TimeField(f.key, &(r->*m.time));
    case Codec::kOptTime:
      return in.OptTime(f.key, &(r->*m.opt_time));
    case Codec::kObject:
    {
      Json value;
      LH_RETURN_IF_ERROR(in.Object(f.key, &value));
      if (!value.is_null()) r->*m.object = std::move(value);
      return Ok();
    }
    case Codec::kRawJson:
      return in.Raw(f.key, &(r->*m.text));
    case Codec::kTextList:
      return in.TextList(f.key, &(r->*m.texts));
    case Codec::kOptTextList:
      return in.OptTextList(f.key, &(r->*m.opt_texts));
    case Codec::kNodes:
      return ReadList(in, f.key, &(r->*m.nodes));
    case Codec::kLinks:
      return ReadList(in, f.key, &(r->*m.links));
  }
  return Ok();
}

template <typename J, typename R>
lh::Status Read(const J& j, R* r, const std::string& path) {
  LH_RETURN_IF_ERROR(json::FieldReader<J>::Check(j, path));
  json::FieldReader<J> in(j, path.empty() ? std::string() : path + ".");
  for (const Field<R>& f : FieldsOf<R>()) LH_RETURN_IF_ERROR(ReadField(in, f, r));
  return Ok();
}

// The record is replaced only on success, so missing keys are empty rather than left over.
template <typename J, typename R>
lh::Status ReadInto(const J& json, R* record) {
  R parsed{};
  LH_RETURN_IF_ERROR(Read(json, &parsed, ""));
  *record = std::move(parsed);
  return Ok();
}

}  // namespace

#define LH_DEFINE_RECORD_JSON(T)                                                             \
  OrderedJson ToJson(const T& record) { return Write(record); }                              \
  void AppendJson(std::string& out, const T& record) { WriteText(out, record); }             \
  lh::Status FromJson(const OrderedJson& json, T* record) { return ReadInto(json, record); } \
  lh::Status FromJson(const Json& json, T* record) { return ReadInto(json, record); }

LH_DEFINE_RECORD_JSON(Node)
LH_DEFINE_RECORD_JSON(Project)
LH_DEFINE_RECORD_JSON(WikiPage)
LH_DEFINE_RECORD_JSON(MeetingNote)
LH_DEFINE_RECORD_JSON(Actor)
LH_DEFINE_RECORD_JSON(Task)
LH_DEFINE_RECORD_JSON(Reminder)
LH_DEFINE_RECORD_JSON(Deadline)
LH_DEFINE_RECORD_JSON(TopicLink)
LH_DEFINE_RECORD_JSON(Topic)
LH_DEFINE_RECORD_JSON(Thread)
LH_DEFINE_RECORD_JSON(Message)
LH_DEFINE_RECORD_JSON(Attachment)
LH_DEFINE_RECORD_JSON(AttachmentReference)
LH_DEFINE_RECORD_JSON(ActivityEntry)
LH_DEFINE_RECORD_JSON(Status)
LH_DEFINE_RECORD_JSON(TaskGroup)
LH_DEFINE_RECORD_JSON(NodeDefinition)
#undef LH_DEFINE_RECORD_JSON

OrderedJson ToJson(const SharedRecord<Task>& record) { return Write(record.Full()); }
void AppendJson(std::string& out, const SharedRecord<Task>& record) {
  WriteText(out, *record.head, record.nodes);
}

}  // namespace lh::domain
