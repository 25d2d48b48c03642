/*
 * Each call takes one path: the "Object.Method" key is built, Find looks it up and checks the
 * arguments, and the stored handler runs inside Guarded. Lookup errors and exceptions therefore
 * both reach the caller as a failed Result. Registration fills handlers_, which serves calls, and
 * registered_, which keeps the signatures in registration order.
 */
#include "api/dispatcher.h"

#include <exception>
#include <utility>

namespace lh::api {

lh::Status Dispatcher::Register(const std::string& object, const std::string& method,
                               Handler handler, Signature signature, TextHandler text) {
  std::string name = object + "." + method;
  // A second registration would silently shadow the first method; refuse it instead.
  if (handlers_.contains(name)) return Fail(ErrorCode::kInvalid, name + " is registered twice");
  // Moving name away is fine here because object and method are separate strings, still whole for
  // the line below. The refusal above returns before either container changes, so the two keep the
  // same methods.
  handlers_.emplace(std::move(name), Entry{std::move(handler), std::move(text)});
  registered_.push_back(MethodInfo{object, method, std::move(signature)});
  return Ok();
}

Result<const Dispatcher::Entry*> Dispatcher::Find(const std::string& name,
                                                  const Json& args) const {
  auto it = handlers_.find(name);
  if (it == handlers_.end()) return Fail(ErrorCode::kInvalid, "unknown method: " + name);
  if (!args.is_array()) {
    return Fail(ErrorCode::kInvalid,
                name + ": arguments must be an array, got " + std::string(args.type_name()));
  }
  // The pointer outlives this call because std::map never relocates its elements and nothing here
  // erases one.
  return &it->second;
}

namespace {

// Runs a handler; one that throws becomes kInternal with the exception's text, so every call gets
// an answer.
template <typename Run>
auto Guarded(const std::string& name, Run&& run) -> decltype(run()) {
  try {
    return run();
  } catch (const std::exception& e) {
    return Fail(ErrorCode::kInternal, name + ": " + e.what());
  } catch (...) {
    return Fail(ErrorCode::kInternal, name + ": unexpected failure");
  }
}

}  // namespace

Result<Json> Dispatcher::Call(const std::string& object, const std::string& method,
                              const Json& args) const {
  const std::string name = object + "." + method;
  LH_ASSIGN_OR_RETURN(const Entry* entry, Find(name, args));
  return Guarded(name, [&] { return entry->json(args); });
}

Result<std::string> Dispatcher::CallText(const std::string& object, const std::string& method,
                                         const Json& args) const {
  const std::string name = object + "." + method;
  LH_ASSIGN_OR_RETURN(const Entry* entry, Find(name, args));
  return Guarded(name, [&]() -> Result<std::string> {
    // The text handler is optional, and an empty std::function would throw if called. Without one,
    // the JSON handler runs and its value is written compactly.
    if (entry->text) return entry->text(args);
    LH_ASSIGN_OR_RETURN(Json value, entry->json(args));
    return json::write(value, json::Style::kCompact);
  });
}

bool Dispatcher::Has(const std::string& object, const std::string& method) const {
  return handlers_.contains(object + "." + method);
}

std::vector<std::string> Dispatcher::Methods() const {
  std::vector<std::string> names;
  names.reserve(handlers_.size());
  // Map iteration gives the sorted order.
  for (const auto& [name, entry] : handlers_) names.push_back(name);
  return names;
}

}  // namespace lh::api
