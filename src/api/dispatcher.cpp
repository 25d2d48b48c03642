#include "api/dispatcher.h"

#include <exception>
#include <utility>

namespace lh::api {

lh::Status Dispatcher::Register(const std::string& object, const std::string& method,
                               Handler handler, Signature signature) {
  std::string name = object + "." + method;
  // A second registration would silently shadow the first method; refuse it instead.
  if (handlers_.contains(name)) return Fail(ErrorCode::kInvalid, name + " is registered twice");
  handlers_.emplace(std::move(name), std::move(handler));
  registered_.push_back(MethodInfo{object, method, std::move(signature)});
  return Ok();
}

Result<Json> Dispatcher::Call(const std::string& object, const std::string& method,
                              const Json& args) const {
  const std::string name = object + "." + method;
  auto it = handlers_.find(name);
  if (it == handlers_.end()) return Fail(ErrorCode::kInvalid, "unknown method: " + name);
  if (!args.is_array()) {
    return Fail(ErrorCode::kInvalid,
                name + ": arguments must be an array, got " + std::string(args.type_name()));
  }
  try {
    return it->second(args);
  } catch (const std::exception& e) {
    return Fail(ErrorCode::kInternal, name + ": " + e.what());
  } catch (...) {
    return Fail(ErrorCode::kInternal, name + ": unexpected failure");
  }
}

bool Dispatcher::Has(const std::string& object, const std::string& method) const {
  return handlers_.contains(object + "." + method);
}

std::vector<std::string> Dispatcher::Methods() const {
  std::vector<std::string> names;
  names.reserve(handlers_.size());
  for (const auto& [name, handler] : handlers_) names.push_back(name);
  return names;
}

}  // namespace lh::api
