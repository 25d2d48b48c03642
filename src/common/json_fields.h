// Lenient field-by-field reading of JSON objects into records, shared by the domain records and
// the settings file. Unknown keys are ignored; a missing key or JSON null leaves the field empty;
// a value of the wrong JSON type fails with kParse naming the key, for example
//   json: cannot read "position": expected number, got string
// Nested records prefix their keys with the path of the enclosing field ("nodes[2].content").
// The reader holds a pointer to the object, which must outlive it.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "common/time.h"

namespace lh::json {

// "string", "number", "boolean", "object", "array" or "null".
std::string_view TypeName(nlohmann::json::value_t type);

// kParse error "json: cannot read "<key>": <what>".
Error FieldError(std::string_view key, std::string_view what);

template <typename J>
class FieldReader {
 public:
  // `value` must be an object or null (null reads as an empty record); check it with Check()
  // first. `path` is the prefix of the keys in error messages, empty at the top level.
  explicit FieldReader(const J& value, std::string path = "")
      : value_(&value), path_(std::move(path)) {}

  // Fails unless the value is an object or null. `path` names it ("record" at the top level).
  static lh::Status Check(const J& value, std::string_view path) {
    if (value.is_object() || value.is_null()) return Ok();
    return Fail(
        FieldError(path.empty() ? "record" : path,
                   std::string("expected object, got ") + std::string(TypeName(value.type()))));
  }

  // The full key for messages and nested readers.
  std::string Key(std::string_view key) const { return path_ + std::string(key); }

  // The value under the key, or nullptr when it is missing or null.
  const J* Find(std::string_view key) const {
    if (!value_->is_object()) return nullptr;
    auto it = value_->find(key);
    if (it == value_->end() || it->is_null()) return nullptr;
    return &*it;
  }

  lh::Status Text(std::string_view key, std::string* out) const {
    const J* v = Find(key);
    if (v == nullptr) return Ok();
    if (!v->is_string()) return Fail(WrongType(key, "string", *v));
    *out = v->template get_ref<const std::string&>();
    return Ok();
  }

  lh::Status OptText(std::string_view key, std::optional<std::string>* out) const {
    const J* v = Find(key);
    if (v == nullptr) return Ok();
    if (!v->is_string()) return Fail(WrongType(key, "string", *v));
    *out = v->template get_ref<const std::string&>();
    return Ok();
  }

  // Integers; a number with a fraction or outside int64 is refused.
  lh::Status Int(std::string_view key, int64_t* out) const {
    const J* v = Find(key);
    if (v == nullptr) return Ok();
    if (v->is_number_integer() && !v->is_number_unsigned()) {
      *out = v->template get<int64_t>();
      return Ok();
    }
    if (v->is_number_unsigned()) {
      uint64_t u = v->template get<uint64_t>();
      if (u <= static_cast<uint64_t>(INT64_MAX)) {
        *out = static_cast<int64_t>(u);
        return Ok();
      }
      return Fail(FieldError(Key(key), "expected integer, got " + v->dump()));
    }
    if (v->is_number_float()) {
      double d = v->template get<double>();
      // Whole numbers written as floats (2.0) are accepted; 2^63 itself is out of range.
      if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && std::trunc(d) == d) {
        *out = static_cast<int64_t>(d);
        return Ok();
      }
      return Fail(FieldError(Key(key), "expected integer, got " + v->dump()));
    }
    return Fail(WrongType(key, "number", *v));
  }

  lh::Status Bool(std::string_view key, bool* out) const {
    const J* v = Find(key);
    if (v == nullptr) return Ok();
    if (!v->is_boolean()) return Fail(WrongType(key, "boolean", *v));
    *out = v->template get<bool>();
    return Ok();
  }

  // RFC 3339 text; a text that does not parse fails naming the key and the text.
  lh::Status TimeField(std::string_view key, Time* out) const {
    const J* v = Find(key);
    if (v == nullptr) return Ok();
    if (!v->is_string()) return Fail(WrongType(key, "string", *v));
    auto t = ParseRFC3339(v->template get_ref<const std::string&>());
    if (!t) return Fail(FieldError(Key(key), t.error().message()));
    *out = *t;
    return Ok();
  }

  lh::Status OptTime(std::string_view key, std::optional<Time>* out) const {
    const J* v = Find(key);
    if (v == nullptr) return Ok();
    Time t;
    LH_RETURN_IF_ERROR(TimeField(key, &t));
    *out = t;
    return Ok();
  }

  // A JSON object held as a dynamic value; missing or null leaves `out` null.
  lh::Status Object(std::string_view key, Json* out) const {
    const J* v = Find(key);
    if (v == nullptr) return Ok();
    if (!v->is_object()) return Fail(WrongType(key, "object", *v));
    *out = Json(*v);
    return Ok();
  }

  // Any JSON value kept as its compact text; missing or null leaves `out` empty.
  lh::Status Raw(std::string_view key, std::string* out) const {
    const J* v = Find(key);
    if (v == nullptr) return Ok();
    *out = lh::json::write(*v, lh::json::Style::kCompact);
    return Ok();
  }

  lh::Status TextList(std::string_view key, std::vector<std::string>* out) const {
    std::optional<std::vector<std::string>> list;
    LH_RETURN_IF_ERROR(OptTextList(key, &list));
    if (list) *out = std::move(*list);
    return Ok();
  }

  // Keeps null (absent) apart from [] (present and empty).
  lh::Status OptTextList(std::string_view key, std::optional<std::vector<std::string>>* out) const {
    const J* v = Find(key);
    if (v == nullptr) return Ok();
    if (!v->is_array()) return Fail(WrongType(key, "array", *v));
    std::vector<std::string> list;
    list.reserve(v->size());
    for (size_t i = 0; i < v->size(); ++i) {
      const J& item = (*v)[i];
      if (!item.is_string()) {
        return Fail(FieldError(Key(key) + "[" + std::to_string(i) + "]",
                               "expected string, got " + std::string(TypeName(item.type()))));
      }
      list.push_back(item.template get_ref<const std::string&>());
    }
    *out = std::move(list);
    return Ok();
  }

  // A list of records; `read(element, record, path)` parses one element, with `path` the prefix
  // for its keys ("nodes[2].").
  template <typename T, typename ReadFn>
  lh::Status List(std::string_view key, std::vector<T>* out, ReadFn read) const {
    const J* v = Find(key);
    if (v == nullptr) return Ok();
    if (!v->is_array()) return Fail(WrongType(key, "array", *v));
    std::vector<T> list;
    list.reserve(v->size());
    for (size_t i = 0; i < v->size(); ++i) {
      std::string path = Key(key) + "[" + std::to_string(i) + "]";
      T record{};
      LH_RETURN_IF_ERROR(read((*v)[i], &record, path));
      list.push_back(std::move(record));
    }
    *out = std::move(list);
    return Ok();
  }

 private:
  Error WrongType(std::string_view key, std::string_view expected, const J& got) const {
    return FieldError(Key(key), "expected " + std::string(expected) + ", got " +
                                    std::string(TypeName(got.type())));
  }

  const J* value_;
  std::string path_;
};

}  // namespace lh::json
