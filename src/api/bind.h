// Typed binding of C++ callables to the dispatcher. A service operation is bound in one line; the
// binder supplies the background context that every bound call runs under:
//
//   BindService(d, "ReminderAPI", "Dismiss", reminders, &service::ReminderService::Dismiss);
//   BindServiceAs<std::string, std::string, DateOnly>(d, "MeetingAPI", "Create", meetings,
//                                                       &service::MeetingService::Create);
//
// BindService takes the wire form of each parameter from WireOf (arg_types.h); BindServiceAs names
// them. Where the bound layer adds behaviour, a callable is bound instead:
//
//   Bind(d, "ReminderAPI", "Update", [svc](const std::string& id, ...) -> Result<Reminder> {...});
//
// Arguments are checked and converted before the callable runs:
//   - a missing trailing argument and JSON null give the zero value: "", false, 0, 0.0, an empty
//     vector, a null Json, a default-constructed record (the wrappers of arg_types.h read null as
//     "" and apply their rule to it);
//   - a value of another JSON type is refused with
//     "Object.Method: argument N: expected string, got number" (N counts from 1);
//   - text that breaks a wrapper's rule is refused with the wrapper's own message, unprefixed
//     ("invalid date \"2025-3-1\" (expected YYYY-MM-DD): ...", the time parser's error): those
//     are messages for the user, who knows no argument numbers;
//   - more arguments than parameters are refused ("Object.Method: expected at most 1 argument,
//     got 2"): a page sending extra values is out of step with the back end, and silently dropping
//     them would hide that.
// Parameter types: std::string, bool, any integer type (JSON integers, or numbers with no
// fraction, in range), double, std::vector<T> of a supported T (JSON array), lh::Json (a JSON
// object or null; anything else is refused), the wrappers of arg_types.h (a static FromWire), and
// any type with an ADL-visible `lh::Status FromJson(const lh::Json&, T*)` (a JSON object or null).
// Other types can specialise ArgConverter<T>.
//
// Results: lh::Status (or void) resolves with null; Result<T> or a plain T becomes JSON: Json
// as is, text, booleans and numbers, std::optional<T> (null when empty), std::vector<T> (null
// when empty: the page reads null lists as empty; a method that must answer [] returns Json),
// and any type with an ADL-visible ToJson(const T&) returning Json or OrderedJson (the domain
// records). An error result rejects the call with its message. The transports take the result as
// text (Dispatcher::CallText): types with an ADL-visible AppendJson (the domain records), and lists
// and optionals of them, are written straight from the value, the same bytes as the JSON value.
//
// Every parameter and result type needs a TsType (ts_type.h): each registration records the
// method's TypeScript signature, from which the page's client is generated.
//
// Bind and BindService return the dispatcher's refusal of a name registered twice.
// The bound callable is copied into the dispatcher and may run on several threads at once, so it
// must be callable as const and safe for concurrent use.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/arg_types.h"
#include "api/dispatcher.h"
#include "api/ts_type.h"
#include "common/context.h"
#include "common/error.h"
#include "common/json.h"

namespace lh::api {

namespace bind_internal {

using wire_internal::Mismatch;

template <typename T>
concept HasFromWire = requires(const Json& j) {
  { T::FromWire(j) } -> std::same_as<lh::Result<T>>;
};

template <typename T>
concept HasFromJson = requires(const Json& j, T* out) {
  { FromJson(j, out) } -> std::same_as<lh::Status>;
};

template <typename T>
concept HasToJson = requires(const T& value) {
  ToJson(value);
};

template <typename T>
concept HasAppendJson = requires(std::string& out, const T& value) { AppendJson(out, value); };

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsResult : std::false_type {};
template <typename T>
struct IsResult<lh::Result<T>> : std::true_type {};

}  // namespace bind_internal

// Converts one JSON argument to T. The error message has no position; Bind adds it.
template <typename T>
struct ArgConverter;

template <>
struct ArgConverter<std::string> {
  static Result<std::string> Convert(const Json& v) {
    if (v.is_null()) return std::string();
    if (!v.is_string()) return bind_internal::Mismatch("string", v);
    return v.get<std::string>();
  }
};

template <>
struct ArgConverter<bool> {
  static Result<bool> Convert(const Json& v) {
    if (v.is_null()) return false;
    if (!v.is_boolean()) return bind_internal::Mismatch("boolean", v);
    return v.get<bool>();
  }
};

template <std::integral T>
requires(!std::same_as<T, bool>) struct ArgConverter<T> {
  static Result<T> Convert(const Json& v) {
    if (v.is_null()) return T{0};
    if (v.is_number_unsigned()) {
      auto u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return OutOfRange();
      return static_cast<T>(u);
    }
    if (v.is_number_integer()) {
      auto i = v.get<int64_t>();
      if (!InRange(static_cast<long double>(i))) return OutOfRange();
      return static_cast<T>(i);
    }
    if (v.is_number_float()) {
      // JavaScript has one number type; 3.0 may arrive written as a float.
      double d = v.get<double>();
      if (!std::isfinite(d) || std::trunc(d) != d) {
        return Fail(ErrorCode::kInvalid, "expected integer, got number with a fraction");
      }
      if (!InRange(static_cast<long double>(d))) return OutOfRange();
      return static_cast<T>(d);
    }
    return bind_internal::Mismatch("integer", v);
  }

 private:
  static bool InRange(long double x) {
    return x >= static_cast<long double>(std::numeric_limits<T>::min()) &&
           x <= static_cast<long double>(std::numeric_limits<T>::max());
  }
  static std::unexpected<Error> OutOfRange() {
    return Fail(ErrorCode::kInvalid, "integer out of range");
  }
};

template <>
struct ArgConverter<double> {
  static Result<double> Convert(const Json& v) {
    if (v.is_null()) return 0.0;
    if (!v.is_number()) return bind_internal::Mismatch("number", v);
    return v.get<double>();
  }
};

// A JSON object, or null. Methods taking free-form maps (attributes, node content) use this.
template <>
struct ArgConverter<Json> {
  static Result<Json> Convert(const Json& v) {
    if (v.is_null() || v.is_object()) return v;
    return bind_internal::Mismatch("object", v);
  }
};

template <typename T>
struct ArgConverter<std::vector<T>> {
  static Result<std::vector<T>> Convert(const Json& v) {
    std::vector<T> out;
    if (v.is_null()) return out;
    if (!v.is_array()) return bind_internal::Mismatch("array", v);
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      auto item = ArgConverter<T>::Convert(v[i]);
      if (!item) {
        return Fail(ErrorCode::kInvalid,
                    "element " + std::to_string(i) + ": " + item.error().message());
      }
      out.push_back(std::move(*item));
    }
    return out;
  }
};

// Records and request structures with a FromJson.
template <typename T>
requires bind_internal::HasFromJson<T>
struct ArgConverter<T> {
  static Result<T> Convert(const Json& v) {
    T out{};
    if (v.is_null()) return out;
    if (!v.is_object()) return bind_internal::Mismatch("object", v);
    if (auto st = FromJson(v, &out); !st) return std::unexpected(st.error());
    return out;
  }
};

// The wrappers of arg_types.h convert themselves.
template <typename T>
requires bind_internal::HasFromWire<T>
struct ArgConverter<T> {
  static Result<T> Convert(const Json& v) { return T::FromWire(v); }
};

namespace bind_internal {

// Moves an OrderedJson tree into a Json. Texts, arrays and nested objects are moved rather than
// copied; nlohmann's own conversion between the two types copies the whole tree (objects twice),
// which for a list of thousands of records was most of a call's cost. Keys are copied: the
// ordered map's keys are const.
inline Json MoveToJson(OrderedJson&& v) {
  using Type = nlohmann::detail::value_t;
  switch (v.type()) {
    case Type::object: {
      Json out = Json::object();
      auto& to = out.get_ref<Json::object_t&>();
      for (auto& [key, value] : v.get_ref<OrderedJson::object_t&>()) {
        to.emplace(key, MoveToJson(std::move(value)));
      }
      return out;
    }
    case Type::array: {
      Json out = Json::array();
      auto& to = out.get_ref<Json::array_t&>();
      auto& from = v.get_ref<OrderedJson::array_t&>();
      to.reserve(from.size());
      for (auto& item : from) to.push_back(MoveToJson(std::move(item)));
      return out;
    }
    case Type::string:
      return Json(std::move(v.get_ref<std::string&>()));
    default:
      // Scalars (and binary values, which records never hold) convert cheaply.
      return Json(v);
  }
}

}  // namespace bind_internal

// Turns a method's value into the JSON result. Taking an rvalue lets the value's parts move into
// the result; a list becomes one array, built in place, with room reserved up front.
template <typename T>
Json ResultToJson(T&& value) {
  using U = std::decay_t<T>;
  using bind_internal::IsOptional;
  using bind_internal::IsVector;
  constexpr bool kMovable =
      std::is_rvalue_reference_v<T&&> && !std::is_const_v<std::remove_reference_t<T>>;
  if constexpr (std::is_same_v<U, Json>) {
    return std::forward<T>(value);
  } else if constexpr (std::is_same_v<U, OrderedJson>) {
    if constexpr (kMovable) {
      return bind_internal::MoveToJson(std::move(value));
    } else {
      return Json(value);
    }
  } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, bool> ||
                       std::is_arithmetic_v<U>) {
    return Json(std::forward<T>(value));
  } else if constexpr (IsOptional<U>::value) {
    if (!value) return Json(nullptr);
    return ResultToJson(*std::forward<T>(value));
  } else if constexpr (IsVector<U>::value) {
    if (value.empty()) return Json(nullptr);
    Json out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    items.reserve(value.size());
    for (auto& item : value) {
      if constexpr (kMovable) {
        items.push_back(ResultToJson(std::move(item)));
      } else {
        items.push_back(ResultToJson(std::as_const(item)));
      }
    }
    return out;
  } else {
    static_assert(bind_internal::HasToJson<U>, "result type has no ToJson");
    using Converted = std::decay_t<decltype(ToJson(value))>;
    if constexpr (std::is_same_v<Converted, OrderedJson>) {
      return bind_internal::MoveToJson(ToJson(std::as_const(value)));
    } else {
      return Json(ToJson(std::as_const(value)));
    }
  }
}

// Appends the compact JSON text of ResultToJson(value): records with an AppendJson (the domain
// records) and lists and optionals of them are written straight from the value; anything else goes
// through ResultToJson.
template <typename T>
void AppendResultText(std::string& out, const T& value) {
  using bind_internal::IsOptional;
  using bind_internal::IsVector;
  if constexpr (IsOptional<T>::value) {
    if (!value) {
      out += "null";
    } else {
      AppendResultText(out, *value);
    }
  } else if constexpr (IsVector<T>::value) {
    if (value.empty()) {
      out += "null";
      return;
    }
    out += '[';
    for (size_t i = 0; i < value.size(); ++i) {
      if (i > 0) out += ',';
      AppendResultText(out, value[i]);
    }
    out += ']';
  } else if constexpr (bind_internal::HasAppendJson<T>) {
    AppendJson(out, value);
  } else if constexpr (std::is_same_v<T, Json>) {
    json::append(out, value);
  } else {
    json::append(out, ResultToJson(value));
  }
}

namespace bind_internal {

template <typename F>
struct CallableTraits : CallableTraits<decltype(&F::operator())> {};
template <typename C, typename R, typename... A>
struct CallableTraits<R (C::*)(A...) const> {
  using Return = R;
  using Args = std::tuple<std::decay_t<A>...>;
};
template <typename C, typename R, typename... A>
struct CallableTraits<R (C::*)(A...)> {
  using Return = R;
  using Args = std::tuple<std::decay_t<A>...>;
};
template <typename R, typename... A>
struct CallableTraits<R (*)(A...)> {
  using Return = R;
  using Args = std::tuple<std::decay_t<A>...>;
};

template <typename Tuple, size_t... I>
Result<Tuple> ConvertArgs(const std::string& name, const Json& args, std::index_sequence<I...>) {
  constexpr size_t kCount = sizeof...(I);
  if (args.size() > kCount) {
    return Fail(ErrorCode::kInvalid, name + ": expected at most " + std::to_string(kCount) +
                                         (kCount == 1 ? " argument" : " arguments") + ", got " +
                                         std::to_string(args.size()));
  }
  Tuple out;
  std::optional<Error> error;
  const Json null_value;
  [[maybe_unused]] auto convert_one = [&]<size_t K>(std::integral_constant<size_t, K>) {
    if (error) return;
    using T = std::tuple_element_t<K, Tuple>;
    const Json& value = K < args.size() ? args[K] : null_value;
    auto converted = ArgConverter<T>::Convert(value);
    if (!converted) {
      if constexpr (HasFromWire<T>) {
        // Text that breaks a wrapper's rule: the rule's own message is what the page shows
        // ("invalid date ...", the time parser's error), so it passes unchanged.
        if (value.is_null() || value.is_string()) {
          error = converted.error();
          return;
        }
      }
      error = Error(ErrorCode::kInvalid, name + ": argument " + std::to_string(K + 1) + ": " +
                                             converted.error().message());
      return;
    }
    std::get<K>(out) = std::move(*converted);
  };
  (convert_one(std::integral_constant<size_t, I>{}), ...);
  if (error) return Fail(std::move(*error));
  return out;
}

template <typename R>
Result<Json> ReturnToJson(R&& value) {
  using T = std::decay_t<R>;
  if constexpr (std::is_same_v<T, lh::Status>) {
    if (!value) return std::unexpected(value.error());
    return Json(nullptr);
  } else if constexpr (IsResult<T>::value) {
    if (!value) return std::unexpected(value.error());
    if constexpr (std::is_lvalue_reference_v<R>) {
      return ResultToJson(*value);
    } else {
      return ResultToJson(std::move(*value));
    }
  } else {
    return ResultToJson(std::forward<R>(value));
  }
}

// ReturnToJson's value as compact JSON text, written by AppendResultText.
template <typename R>
Result<std::string> ReturnToText(R&& value) {
  using T = std::decay_t<R>;
  std::string out;
  if constexpr (std::is_same_v<T, lh::Status>) {
    if (!value) return std::unexpected(value.error());
    out = "null";
  } else if constexpr (IsResult<T>::value) {
    if (!value) return std::unexpected(value.error());
    AppendResultText(out, *value);
  } else {
    AppendResultText(out, value);
  }
  return out;
}

// Converts the arguments, runs f and hands its value to finish; a void f gives on_void.
template <typename Args, typename Return, typename F, typename Finish, typename Out>
Result<Out> RunBound(const F& f, const std::string& name, const Json& args, Finish&& finish,
                     Out on_void) {
  constexpr size_t kArity = std::tuple_size_v<Args>;
  auto converted = ConvertArgs<Args>(name, args, std::make_index_sequence<kArity>{});
  if (!converted) return std::unexpected(converted.error());
  if constexpr (std::is_void_v<Return>) {
    std::apply(f, std::move(*converted));
    return on_void;
  } else {
    return finish(std::apply(f, std::move(*converted)));
  }
}

}  // namespace bind_internal

namespace bind_internal {

// The TypeScript type of a result as it arrives: lists may be null (nothing matched).
template <typename T>
struct ResultTs {
  static std::string Name() { return TsType<T>::Name(); }
};
template <typename T>
struct ResultTs<std::vector<T>> {
  static std::string Name() { return TsType<std::vector<T>>::Name() + " | null"; }
};
template <typename T>
struct ResultTs<std::optional<T>> {
  static std::string Name() {
    std::string inner = ResultTs<T>::Name();
    return inner.ends_with(" | null") ? inner : inner + " | null";
  }
};
template <typename T>
struct ResultTs<lh::Result<T>> : ResultTs<T> {};
template <>
struct ResultTs<lh::Status> {
  static std::string Name() { return "null"; }
};
template <>
struct ResultTs<void> {
  static std::string Name() { return "null"; }
};

// Collects the API records (kTsFields) that T names, through vectors, optionals and results.
template <typename T>
void CollectNamed(std::map<std::string, std::string>& out) {
  if constexpr (IsVector<T>::value || IsOptional<T>::value) {
    CollectNamed<typename T::value_type>(out);
  } else if constexpr (IsResult<T>::value) {
    if constexpr (!std::is_void_v<typename T::value_type>) CollectNamed<typename T::value_type>(out);
  } else if constexpr (HasTsFields<T>) {
    out.emplace(std::string(T::kTsName), std::string(T::kTsFields));
  }
}

template <typename Return, typename Tuple, size_t... I>
Signature MakeSignature(std::index_sequence<I...>) {
  Signature sig;
  sig.params = {TsType<std::tuple_element_t<I, Tuple>>::Name()...};
  sig.result = ResultTs<Return>::Name();
  (CollectNamed<std::tuple_element_t<I, Tuple>>(sig.named_types), ...);
  CollectNamed<Return>(sig.named_types);
  return sig;
}

// Calls a service operation with a background context; W are the wire types of its arguments.
template <typename S, typename Op, typename R, typename... W>
struct ServiceCall {
  std::shared_ptr<S> service;
  Op op;
  R operator()(const W&... args) const {
    return ((*service).*op)(Context::background(), args...);
  }
};

}  // namespace bind_internal

// Registers callable f as object.method; see the top of this file for the conversion rules.
template <typename F>
lh::Status Bind(Dispatcher& dispatcher, const std::string& object, const std::string& method,
                F f) {
  using Traits = bind_internal::CallableTraits<std::decay_t<F>>;
  using Args = typename Traits::Args;
  using Return = typename Traits::Return;
  constexpr size_t kArity = std::tuple_size_v<Args>;
  Signature signature =
      bind_internal::MakeSignature<std::decay_t<Return>, Args>(std::make_index_sequence<kArity>{});
  std::string name = object + "." + method;
  auto shared = std::make_shared<const std::decay_t<F>>(std::move(f));
  Handler handler = [shared, name](const Json& args) -> Result<Json> {
    auto finish = [](auto&& value) {
      return bind_internal::ReturnToJson(std::forward<decltype(value)>(value));
    };
    return bind_internal::RunBound<Args, Return>(*shared, name, args, finish, Json(nullptr));
  };
  TextHandler text = [shared, name](const Json& args) -> Result<std::string> {
    auto finish = [](auto&& value) {
      return bind_internal::ReturnToText(std::forward<decltype(value)>(value));
    };
    return bind_internal::RunBound<Args, Return>(*shared, name, args, finish, std::string("null"));
  };
  return dispatcher.Register(object, method, std::move(handler), std::move(signature),
                             std::move(text));
}

// Binds service operation op of *service (first parameter const Context&) with the wire types W,
// one per remaining parameter, each converting to that parameter. The service is not touched
// until a call arrives, so it may be null when nothing will call it (the client generator).
template <typename... W, typename S, typename R, typename... P>
lh::Status BindServiceAs(Dispatcher& d, const std::string& object, const std::string& method,
                         std::shared_ptr<S> service, R (S::*op)(const Context&, P...)) {
  static_assert(sizeof...(W) == sizeof...(P), "one wire type per parameter");
  using Call = bind_internal::ServiceCall<S, R (S::*)(const Context&, P...), R, W...>;
  return Bind(d, object, method, Call{std::move(service), op});
}
template <typename... W, typename S, typename R, typename... P>
lh::Status BindServiceAs(Dispatcher& d, const std::string& object, const std::string& method,
                         std::shared_ptr<S> service, R (S::*op)(const Context&, P...) const) {
  static_assert(sizeof...(W) == sizeof...(P), "one wire type per parameter");
  using Call = bind_internal::ServiceCall<S, R (S::*)(const Context&, P...) const, R, W...>;
  return Bind(d, object, method, Call{std::move(service), op});
}

// The same with each parameter's wire form taken from WireOf (arg_types.h).
template <typename S, typename R, typename... P>
lh::Status BindService(Dispatcher& d, const std::string& object, const std::string& method,
                       std::shared_ptr<S> service, R (S::*op)(const Context&, P...)) {
  return BindServiceAs<typename WireOf<std::decay_t<P>>::type...>(d, object, method,
                                                                  std::move(service), op);
}
template <typename S, typename R, typename... P>
lh::Status BindService(Dispatcher& d, const std::string& object, const std::string& method,
                       std::shared_ptr<S> service, R (S::*op)(const Context&, P...) const) {
  return BindServiceAs<typename WireOf<std::decay_t<P>>::type...>(d, object, method,
                                                                  std::move(service), op);
}

}  // namespace lh::api
