// TsType<T>: the TypeScript type of a C++ parameter or result as it travels on the wire, for the
// page's generated client. Every type a bound method takes or returns needs one; a missing one is
// a compile error at the Bind line, so the page can never see an undescribed method.
//
//   std::string -> string        bool -> boolean        integers, double -> number
//   std::vector<T> -> T[]        std::optional<T> -> T | null        Json -> JsonObject | null
//   domain records -> their name in lh::domain::RecordSchemas()
//   a type with `static constexpr std::string_view kTsName` (API records, wire wrappers) -> kTsName;
//   an API record also gives `static constexpr std::string_view kTsFields`, its TypeScript body
//   ("{ resourceType: string; ... }"), which the generator declares once under kTsName.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/json.h"
#include "domain/record_schema.h"
#include "domain/records.h"

namespace lh::api {

template <typename T>
concept HasTsName = requires {
  { T::kTsName } -> std::convertible_to<std::string_view>;
};

template <typename T>
concept HasTsFields = HasTsName<T> && requires {
  { T::kTsFields } -> std::convertible_to<std::string_view>;
};

template <typename T>
struct TsType {
  static std::string Name() {
    if constexpr (domain::DomainRecord<T>) {
      return std::string(domain::RecordTraits<T>::kName);
    } else if constexpr (HasTsName<T>) {
      return std::string(T::kTsName);
    } else {
      static_assert(sizeof(T) == 0, "no TypeScript type for this bound parameter or result");
      return {};
    }
  }
};

template <>
struct TsType<std::string> {
  static std::string Name() { return "string"; }
};
template <>
struct TsType<bool> {
  static std::string Name() { return "boolean"; }
};
template <typename T>
requires(std::is_arithmetic_v<T> && !std::same_as<T, bool>) struct TsType<T> {
  static std::string Name() { return "number"; }
};
template <>
struct TsType<Json> {
  static std::string Name() { return "JsonObject | null"; }
};
template <>
struct TsType<OrderedJson> {
  static std::string Name() { return "JsonObject | null"; }
};

namespace ts_internal {
// Element types of unions need brackets before "[]": (string | null)[].
inline std::string Element(std::string name) {
  if (name.find(' ') != std::string::npos) return "(" + name + ")";
  return name;
}
}  // namespace ts_internal

// A record lent out of a cache travels as the record itself.
template <typename T>
struct TsType<domain::SharedRecord<T>> {
  static std::string Name() { return TsType<T>::Name(); }
};

template <typename T>
struct TsType<std::vector<T>> {
  static std::string Name() { return ts_internal::Element(TsType<T>::Name()) + "[]"; }
};
template <typename T>
struct TsType<std::optional<T>> {
  static std::string Name() {
    std::string inner = TsType<T>::Name();
    if (inner.ends_with(" | null")) return inner;
    return inner + " | null";
  }
};

}  // namespace lh::api
