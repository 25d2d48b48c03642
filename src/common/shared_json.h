// A JSON value shared between copies until one of them is changed (copy on write). Records carry
// their dynamic parts (block content, attributes) in it so that handing out a copy of a cached
// record costs a reference count, not a copy of every nested value.
//
// Reading goes through get(), ->, * or the conversion to const Json&; changing in place through
// Mut(), which first makes the value this holder's own. Do not keep the reference Mut() returns
// across a copy of the holder: the copy would share what is then changed.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "common/json.h"

namespace lh {

class SharedJson {
 public:
  SharedJson() noexcept = default;
  SharedJson(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor): null, like Json
  SharedJson(Json value)                   // NOLINT(google-explicit-constructor)
      : value_(value.is_null() ? nullptr : std::make_shared<Json>(std::move(value))) {}

  // Braced values ({{"key", 1}}) as a Json would take them.
  SharedJson(Json::initializer_list_t init)  // NOLINT(google-explicit-constructor)
      : SharedJson(Json(init)) {}
  SharedJson& operator=(Json::initializer_list_t init) { return *this = Json(init); }

  SharedJson& operator=(std::nullptr_t) noexcept {
    value_.reset();
    return *this;
  }

  SharedJson& operator=(Json value) {
    value_ = value.is_null() ? nullptr : std::make_shared<Json>(std::move(value));
    return *this;
  }

  const Json& get() const noexcept { return value_ ? *value_ : Null(); }
  operator const Json&() const noexcept { return get(); }  // NOLINT(google-explicit-constructor)
  const Json& operator*() const noexcept { return get(); }
  const Json* operator->() const noexcept { return &get(); }

  // The value, this holder's own, for changing in place.
  Json& Mut() {
    if (!value_) {
      value_ = std::make_shared<Json>();
    } else if (value_.use_count() > 1) {
      value_ = std::make_shared<Json>(*value_);
    }
    return *value_;
  }

  // The common reads, so that call sites read like those of a Json.
  bool is_null() const noexcept { return get().is_null(); }
  bool is_object() const noexcept { return get().is_object(); }
  bool is_array() const noexcept { return get().is_array(); }
  bool empty() const noexcept { return get().empty(); }
  size_t size() const noexcept { return get().size(); }
  bool contains(std::string_view key) const { return get().contains(key); }
  // No begin(): a Json built from an iterable type takes it for an array, which would turn
  // Json(shared) into a list of the object's values. Look-ups compare with the value's end().
  Json::const_iterator find(const std::string& key) const { return get().find(key); }
  const Json& operator[](const std::string& key) const { return get()[key]; }
  const Json& at(const std::string& key) const { return get().at(key); }
  std::string dump() const { return get().dump(); }

  friend bool operator==(const SharedJson& a, const SharedJson& b) {
    return a.value_ == b.value_ || a.get() == b.get();
  }
  friend bool operator==(const SharedJson& a, const Json& b) { return a.get() == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedJson& v) {
    return out << v.get().dump();
  }

 private:
  static const Json& Null() noexcept {
    static const Json null;
    return null;
  }

  std::shared_ptr<Json> value_;  // null for a null value
};

}  // namespace lh
