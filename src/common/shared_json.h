// A JSON value shared between copies until one of them is changed (copy on write). Records carry
// their dynamic parts (block content, attributes) in it so that handing out a copy of a cached
// record costs a reference count, not a copy of every nested value.
//
// Reading goes through get(), ->, * or the conversion to const Json&; changing in place through
// Mut(), which first makes the value this holder's own. Do not keep the reference Mut() returns
// across a copy of the holder: the copy would share what is then changed.
//
// Packed form: Pack() turns the value into its compact text (as json::append writes it), shared
// between copies, for records kept long in large numbers (the JSON store's read cache): a parsed
// tree of a short rich-text document takes several times its text. A packed holder writes its
// text as it stands (AppendTo) and parses it on the first read of the value; that parse belongs
// to the holder that read, never to the copies it was made from, so a cached record stays packed
// however often its copies are read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "common/json.h"

namespace lh {

class SharedJson {
 public:
  SharedJson() noexcept = default;
  SharedJson(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor): null, like Json
  // Copies share the value or the packed text; a parse of the packed text stays with its holder.
  SharedJson(const SharedJson& other) : value_(other.value_), text_(other.text_) {}
  SharedJson(SharedJson&& other) noexcept
      : value_(std::move(other.value_)),
        text_(std::move(other.text_)),
        parsed_(other.parsed_.exchange(nullptr, std::memory_order_acq_rel)) {}
  SharedJson& operator=(const SharedJson& other) {
    if (this != &other) {
      SharedJson copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  SharedJson& operator=(SharedJson&& other) noexcept {
    if (this != &other) {
      DropParsed();
      value_ = std::move(other.value_);
      text_ = std::move(other.text_);
      parsed_.store(other.parsed_.exchange(nullptr, std::memory_order_acq_rel),
                    std::memory_order_release);
    }
    return *this;
  }
  ~SharedJson() { DropParsed(); }
  SharedJson(Json value)                   // NOLINT(google-explicit-constructor)
      : value_(value.is_null() ? nullptr : std::make_shared<Json>(std::move(value))) {}

  // Braced values ({{"key", 1}}) as a Json would take them.
  SharedJson(Json::initializer_list_t init)  // NOLINT(google-explicit-constructor)
      : SharedJson(Json(init)) {}
  SharedJson& operator=(Json::initializer_list_t init) { return *this = Json(init); }

  SharedJson& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  SharedJson& operator=(Json value) {
    Reset();
    if (!value.is_null()) value_ = std::make_shared<Json>(std::move(value));
    return *this;
  }

  // The value; a packed holder parses its text on the first call (compact text that this
  // program wrote, so the parse cannot fail; should it, the value reads as null).
  const Json& get() const noexcept {
    if (value_) return *value_;
    if (!text_) return Null();
    if (const Json* parsed = parsed_.load(std::memory_order_acquire)) return *parsed;
    return ParseText();
  }
  operator const Json&() const noexcept { return get(); }  // NOLINT(google-explicit-constructor)
  const Json& operator*() const noexcept { return get(); }
  const Json* operator->() const noexcept { return &get(); }

  // The value, this holder's own, for changing in place.
  Json& Mut() {
    if (text_) Unpack();
    if (!value_) {
      value_ = std::make_shared<Json>();
    } else if (value_.use_count() > 1) {
      value_ = std::make_shared<Json>(*value_);
    }
    return *value_;
  }

  // Turns the value into its packed form (see the file comment); null stays null.
  void Pack();
  bool packed() const noexcept { return text_ != nullptr; }

  // Appends the value as json::append writes it in compact style: a packed holder's text as it
  // stands.
  void AppendTo(std::string& out) const;

  // The common reads, so that call sites read like those of a Json. Those a writer asks of every
  // value answer a packed holder from its text.
  bool is_null() const noexcept { return !text_ && get().is_null(); }
  bool is_object() const noexcept { return text_ ? text_[0] == '{' : get().is_object(); }
  bool is_array() const noexcept { return text_ ? text_[0] == '[' : get().is_array(); }
  bool empty() const noexcept {
    if (text_) return std::strcmp(text_.get(), "{}") == 0 || std::strcmp(text_.get(), "[]") == 0;
    return get().empty();
  }
  size_t size() const noexcept { return get().size(); }
  bool contains(std::string_view key) const { return get().contains(key); }
  // No begin(): a Json built from an iterable type takes it for an array, which would turn
  // Json(shared) into a list of the object's values. Look-ups compare with the value's end().
  Json::const_iterator find(const std::string& key) const { return get().find(key); }
  const Json& operator[](const std::string& key) const { return get()[key]; }
  const Json& at(const std::string& key) const { return get().at(key); }
  std::string dump() const { return get().dump(); }

  friend bool operator==(const SharedJson& a, const SharedJson& b) {
    if (a.text_ && b.text_ &&
        (a.text_ == b.text_ || std::strcmp(a.text_.get(), b.text_.get()) == 0)) {
      return true;
    }
    return (!a.text_ && !b.text_ && a.value_ == b.value_) || a.get() == b.get();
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

  const Json& ParseText() const noexcept;
  void Unpack();
  void DropParsed() noexcept { delete parsed_.exchange(nullptr, std::memory_order_acq_rel); }
  void Reset() noexcept {
    DropParsed();
    value_.reset();
    text_.reset();
  }

  // At most one of value_ and text_ is set; neither for a null value.
  std::shared_ptr<Json> value_;
  std::shared_ptr<const char[]> text_;      // the packed form, NUL-terminated
  mutable std::atomic<Json*> parsed_{nullptr};  // text_ parsed by this holder, owned
};

}  // namespace lh
