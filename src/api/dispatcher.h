// Maps "Object.Method" to a handler taking the JSON argument array and returning a JSON result or
// an error. Both transports (the desktop bridge and browser mode) call Dispatcher::Call. Typed
// methods are registered through Bind/BindService (api/bind.h), which check and convert the
// arguments and record each method's TypeScript signature for the page's generated client.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"

namespace lh::api {

// args is always a JSON array (possibly empty). A method that returns only an error resolves with
// null. Handlers may run on several threads at once.
using Handler = std::function<Result<Json>(const Json& args)>;
// The same call answering with the result's compact JSON text, written straight from the
// method's value (a list of ten thousand records would otherwise be built as a JSON value, then
// written, then freed). Optional; must answer the bytes json::write(handler's value) would.
using TextHandler = std::function<Result<std::string>(const Json& args)>;

// How a method looks to the page: TypeScript types of its arguments and of its result.
struct Signature {
  std::vector<std::string> params;  // in argument order
  std::string result;               // "null" for a method that returns only an error
  // API records the types above name, by name: their TypeScript body ("{ a: string; }").
  std::map<std::string, std::string> named_types;
};

struct MethodInfo {
  std::string object;
  std::string method;
  Signature signature;
};

class Dispatcher {
 public:
  // Registration happens at start-up only, before any Call. A name that is already registered is
  // refused (kInvalid, "Object.Method is registered twice") and the first handler stays.
  lh::Status Register(const std::string& object, const std::string& method, Handler handler,
                      Signature signature = {}, TextHandler text = {});

  // Runs the method. Unknown object or method: kInvalid, "unknown method: Object.Method".
  // args that is not an array: kInvalid. A handler that throws is turned into kInternal with the
  // exception's text, so every call gets an answer. Thread-safe once registration is over.
  Result<Json> Call(const std::string& object, const std::string& method, const Json& args) const;
  // Call, answering with the result as compact JSON text (what the transports send).
  Result<std::string> CallText(const std::string& object, const std::string& method,
                               const Json& args) const;

  bool Has(const std::string& object, const std::string& method) const;
  // "Object.Method" names, sorted.
  std::vector<std::string> Methods() const;
  // Every registered method with its signature, in the order of registration.
  const std::vector<MethodInfo>& Registered() const { return registered_; }

 private:
  struct Entry {
    Handler json;
    TextHandler text;
  };
  // The method's entry, or the unknown-method / bad-arguments error.
  Result<const Entry*> Find(const std::string& name, const Json& args) const;

  std::map<std::string, Entry> handlers_;
  std::vector<MethodInfo> registered_;
};

}  // namespace lh::api
