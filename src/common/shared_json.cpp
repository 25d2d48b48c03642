#include "common/shared_json.h"

namespace lh {

void SharedJson::Pack() {
  if (text_) return;
  if (!value_ || value_->is_null()) {
    Reset();
    return;
  }
  std::string text;
  json::append(text, *value_, json::Style::kCompact);
  auto packed = std::make_shared_for_overwrite<char[]>(text.size() + 1);
  std::memcpy(packed.get(), text.c_str(), text.size() + 1);
  value_.reset();
  DropParsed();
  text_ = std::move(packed);
}

void SharedJson::AppendTo(std::string& out) const {
  if (text_) {
    out.append(text_.get());
    return;
  }
  json::append(out, get(), json::Style::kCompact);
}

const Json& SharedJson::ParseText() const noexcept {
  Json* made = nullptr;
  try {
    auto parsed = json::parse(text_.get());
    made = new Json(parsed ? std::move(*parsed) : Json());
  } catch (...) {
    // Out of memory while parsing: the value reads as null rather than ending the program.
    return Null();
  }
  Json* expected = nullptr;
  if (parsed_.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return *made;
  delete made;  // another reader of this holder parsed it first
  return *expected;
}

void SharedJson::Unpack() {
  (void)get();  // parses, unless this holder did already
  Json* parsed = parsed_.exchange(nullptr, std::memory_order_acq_rel);
  text_.reset();
  value_ = parsed != nullptr ? std::shared_ptr<Json>(parsed) : nullptr;
}

}  // namespace lh
