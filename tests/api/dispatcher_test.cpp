/*
 * Pins down how a JSON call becomes a typed C++ call and how its result becomes JSON again. Bind
 * takes the argument conversion, the result conversion and a TypeScript signature from the types
 * of the callable it is given. Call then finds the method by object and name, converts the
 * arguments by position, runs the handler and gives a value or an error; CallText does the same
 * but gives text, and AnswerCall wraps it all in the request and answer form of the transports.
 * The tests bind small handlers, many of which echo their argument, so the answer shows what the
 * method received.
 */
#include "api/dispatcher.h"
#include "api/transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/bind.h"
#include "common/crypto.h"
#include "common/time.h"
#include "domain/records.h"

namespace lh::api {
namespace {

// A request-like record with its own FromJson, as later API objects declare them.
struct Probe {
  // These two constants end up in the recorded signature: the name stands for the type in
  // parameters and results, and the fields become its entry in named_types.
  static constexpr std::string_view kTsName = "Probe";
  static constexpr std::string_view kTsFields = "{ name: string; position: number }";
  std::string name;
  // With the empty name, this is what a null or missing argument gives: the record with its
  // defaults.
  int64_t position = 0;
};
// A field that is absent keeps the value already in out. An argument that is not an object is
// refused by the binding, whose message, "expected object, got array", is not one of this
// function's.
lh::Status FromJson(const Json& j, Probe* out) {
  if (auto it = j.find("name"); it != j.end()) {
    // The text names only the field; the binding puts "T.Record: argument 1: " in front. The
    // caller sees kInvalid, not the kParse given here.
    if (!it->is_string()) return Fail(ErrorCode::kParse, "name: expected string");
    out->name = it->get<std::string>();
  }
  if (auto it = j.find("position"); it != j.end()) out->position = it->get<int64_t>();
  return Ok();
}
// Bind is a template from a header that does not know Probe, so this function and FromJson are
// found through the namespace of their argument. They must stay in the same namespace as Probe.
OrderedJson ToJson(const Probe& p) {
  OrderedJson j;
  j["name"] = p.name;
  j["position"] = p.position;
  return j;
}

// Each method takes one parameter type and echoes what it got; the tables below refer to these
// methods by name. The checks are EXPECT because ASSERT cannot be used in a function that returns
// a value.
Dispatcher ProbeDispatcher() {
  Dispatcher d;
  EXPECT_TRUE(Bind(d, "T", "Str", [](const std::string& v) { return v; }));
  EXPECT_TRUE(Bind(d, "T", "Bool", [](bool v) { return v; }));
  EXPECT_TRUE(Bind(d, "T", "Int64", [](int64_t v) { return v; }));
  // Int stands beside Int64 for its narrower range: 2147483648 fits the one and is refused by the
  // other.
  EXPECT_TRUE(Bind(d, "T", "Int", [](int v) { return v; }));
  EXPECT_TRUE(Bind(d, "T", "Double", [](double v) { return v; }));
  // Echoes the list as an array even when empty, so the zero value is visible.
  EXPECT_TRUE(Bind(d, "T", "List", [](const std::vector<std::string>& v) {
    // Returned as Json because a vector result that is empty would come out as null, the same as
    // no list at all.
    Json out = Json::array();
    for (const auto& s : v) out.push_back(s);
    return out;
  }));
  // A Json parameter takes an object or null and refuses arrays, text and numbers, though the type
  // itself could hold them.
  EXPECT_TRUE(Bind(d, "T", "Object", [](const Json& v) { return v; }));
  EXPECT_TRUE(Bind(d, "T", "Record", [](const Probe& p) { return p; }));
  return d;
}

// One call with a single argument. The echoing methods make want the converted argument, not just
// a result.
struct ConvCase {
  std::string method;
  Json arg;
  Json want;  // expected result when want_error is empty
  std::string want_error;
};

TEST(DispatcherTest, ConvertsEachJsonTypeIntoEachParameterType) {
  // A default-constructed Json is null.
  const Json kNull;
  const Json kObj = {{"name", "n"}, {"position", 2}};
  const Json kArr = Json::array({"a", "b"});
  // Null gives each type its zero value, except that a Json parameter stays null. For integers the
  // value counts and not the notation: 4.0 is taken as 4, 2.5 is refused for its fraction, and
  // 18446744073709551615 (2^64 - 1) is beyond int64. Nothing is converted between kinds, so "7" is
  // no integer and 1 is no boolean. In a list, a null element becomes "". Arguments are counted
  // from 1 but elements from 0, so "element 1" in ["a", 1] is the second one.
  const std::vector<ConvCase> cases = {
      // std::string
      {"Str", "x", "x", ""},
      {"Str", kNull, "", ""},
      {"Str", true, nullptr, "T.Str: argument 1: expected string, got boolean"},
      {"Str", 7, nullptr, "T.Str: argument 1: expected string, got number"},
      {"Str", 2.5, nullptr, "T.Str: argument 1: expected string, got number"},
      {"Str", kArr, nullptr, "T.Str: argument 1: expected string, got array"},
      {"Str", kObj, nullptr, "T.Str: argument 1: expected string, got object"},
      // bool
      {"Bool", true, true, ""},
      {"Bool", kNull, false, ""},
      {"Bool", 1, nullptr, "T.Bool: argument 1: expected boolean, got number"},
      {"Bool", "true", nullptr, "T.Bool: argument 1: expected boolean, got string"},
      {"Bool", kObj, nullptr, "T.Bool: argument 1: expected boolean, got object"},
      // int64
      {"Int64", 7, 7, ""},
      {"Int64", -3, -3, ""},
      {"Int64", kNull, 0, ""},
      {"Int64", 4.0, 4, ""},
      {"Int64", 2.5, nullptr, "T.Int64: argument 1: expected integer, got number with a fraction"},
      {"Int64", Json(uint64_t{18446744073709551615u}), nullptr,
       "T.Int64: argument 1: integer out of range"},
      {"Int64", "7", nullptr, "T.Int64: argument 1: expected integer, got string"},
      {"Int64", true, nullptr, "T.Int64: argument 1: expected integer, got boolean"},
      {"Int64", kArr, nullptr, "T.Int64: argument 1: expected integer, got array"},
      // int (narrower range)
      {"Int", 2147483647, 2147483647, ""},
      {"Int", int64_t{2147483648}, nullptr, "T.Int: argument 1: integer out of range"},
      {"Int", 3e10, nullptr, "T.Int: argument 1: integer out of range"},
      {"Int", kNull, 0, ""},
      // double
      {"Double", 2.5, 2.5, ""},
      {"Double", 7, 7.0, ""},
      {"Double", kNull, 0.0, ""},
      {"Double", "2.5", nullptr, "T.Double: argument 1: expected number, got string"},
      // vector<string>
      {"List", kArr, kArr, ""},
      {"List", kNull, Json::array(), ""},
      {"List", Json::array(), Json::array(), ""},
      {"List", Json::array({"a", nullptr}), Json::array({"a", ""}), ""},
      {"List", Json::array({"a", 1}), nullptr,
       "T.List: argument 1: element 1: expected string, got number"},
      {"List", "a", nullptr, "T.List: argument 1: expected array, got string"},
      {"List", kObj, nullptr, "T.List: argument 1: expected array, got object"},
      // Json object
      {"Object", kObj, kObj, ""},
      {"Object", kNull, kNull, ""},
      {"Object", Json::object(), Json::object(), ""},
      {"Object", kArr, nullptr, "T.Object: argument 1: expected object, got array"},
      {"Object", "x", nullptr, "T.Object: argument 1: expected object, got string"},
      {"Object", 1, nullptr, "T.Object: argument 1: expected object, got number"},
      // record with FromJson
      {"Record", kObj, kObj, ""},
      {"Record", kNull, Json{{"name", ""}, {"position", 0}}, ""},
      {"Record", Json{{"name", 3}}, nullptr, "T.Record: argument 1: name: expected string"},
      {"Record", kArr, nullptr, "T.Record: argument 1: expected object, got array"},
  };
  Dispatcher d = ProbeDispatcher();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + "(" + c.arg.dump() + ")");
    // The argument is wrapped in an array of its own, so that one which is itself an array, such
    // as ["a","b"], stays a single argument and is not spread over two.
    auto got = d.Call("T", c.method, Json::array({c.arg}));
    if (c.want_error.empty()) {
      // Fatal, since reading *got without a value is undefined; the first such failure therefore
      // ends the whole table.
      ASSERT_TRUE(got.has_value()) << got.error().message();
      // JSON equality compares numbers by value, so 7 equals 7.0 here and the number's kind is not
      // tested.
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got.has_value()) << got->dump();
      EXPECT_EQ(got.error().message(), c.want_error);
      // Each refusal has this code, whether it comes from a built-in type or from the record's own
      // FromJson.
      EXPECT_EQ(got.error().code(), ErrorCode::kInvalid);
    }
  }
}

TEST(DispatcherTest, MissingTrailingArgumentsAreZeroAndExtraOnesAreRefused) {
  Dispatcher d;
  // Returns the size of the list, so a list that was never sent shows up as 0.
  EXPECT_TRUE(Bind(d, "T", "Three", [](const std::string& a, int64_t b, const std::vector<std::string>& c) {
    return Json{{"a", a}, {"b", b}, {"c", c.size()}};
  }));
  auto none = d.Call("T", "Three", Json::array());
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, (Json{{"a", ""}, {"b", 0}, {"c", 0}}));
  auto one = d.Call("T", "Three", Json::array({"x"}));
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one, (Json{{"a", "x"}, {"b", 0}, {"c", 0}}));

  // The first three arguments would convert, so only their number can be the reason to refuse.
  auto extra = d.Call("T", "Three", Json::array({"x", 1, nullptr, "surplus"}));
  ASSERT_FALSE(extra.has_value());
  EXPECT_EQ(extra.error().message(), "T.Three: expected at most 3 arguments, got 4");

  // The position in the message is that of the offending argument.
  auto second = d.Call("T", "Three", Json::array({"x", "1"}));
  ASSERT_FALSE(second.has_value());
  // The first argument is good and the third is missing, which is allowed, so the message must
  // point at the second.
  EXPECT_EQ(second.error().message(), "T.Three: argument 2: expected integer, got string");
}

TEST(DispatcherTest, RefusesBeforeTheMethodRuns) {
  Dispatcher d;
  // Counts real runs of the handler. It must still be 0 after the refused call, and the valid call
  // that follows proves that the counter works.
  std::atomic<int> runs{0};
  EXPECT_TRUE(Bind(d, "ReminderAPI", "Dismiss", [&runs](const std::string& id) -> lh::Status {
    ++runs;
    return Ok();
  }));
  auto got = d.Call("ReminderAPI", "Dismiss", Json::array({5}));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "ReminderAPI.Dismiss: argument 1: expected string, got number");
  EXPECT_EQ(runs.load(), 0);
  ASSERT_TRUE(d.Call("ReminderAPI", "Dismiss", Json::array({"id"})).has_value());
  EXPECT_EQ(runs.load(), 1);
}

TEST(DispatcherTest, ResultsBecomeJson) {
  Dispatcher d;
  EXPECT_TRUE(Bind(d, "T", "StatusOk", []() -> lh::Status { return Ok(); }));
  EXPECT_TRUE(Bind(d, "T", "StatusErr", []() -> lh::Status { return FailNotFound(); }));
  EXPECT_TRUE(Bind(d, "T", "Void", []() {}));
  // The return type is spelled out so that the handler yields a Result and not a bare vector.
  EXPECT_TRUE(Bind(d, "T", "EmptyRecords", []() -> Result<std::vector<Probe>> { return std::vector<Probe>{}; }));
  EXPECT_TRUE(Bind(d, "T", "Records", []() -> Result<std::vector<Probe>> {
    return std::vector<Probe>{{"a", 1}, {"b", 2}};
  }));
  EXPECT_TRUE(Bind(d, "T", "RecordErr",
       []() -> Result<Probe> { return Fail(ErrorCode::kInvalid, "name cannot be empty"); }));
  // An optional inside a Result has three outcomes: an error, no value and a value. No value is a
  // success and is answered with null.
  EXPECT_TRUE(Bind(d, "T", "NoImage", []() -> Result<std::optional<Probe>> { return std::nullopt; }));
  EXPECT_TRUE(Bind(d, "T", "Image", []() -> Result<std::optional<Probe>> { return Probe{"p", 0}; }));
  EXPECT_TRUE(Bind(d, "T", "EmptyArray", []() -> Result<Json> { return Json::array(); }));
  EXPECT_TRUE(Bind(d, "T", "Text", []() -> Result<std::string> { return std::string(); }));

  auto call = [&](const std::string& m) { return d.Call("T", m, Json::array()); };
  EXPECT_EQ(call("StatusOk").value(), Json(nullptr));
  EXPECT_EQ(call("Void").value(), Json(nullptr));
  // An empty list of records becomes null, as the page expects from list methods.
  EXPECT_EQ(call("EmptyRecords").value(), Json(nullptr));
  EXPECT_EQ(call("Records").value(),
            Json::parse(R"([{"name":"a","position":1},{"name":"b","position":2}])"));
  EXPECT_EQ(call("NoImage").value(), Json(nullptr));
  EXPECT_EQ(call("Image").value(), Json::parse(R"({"name":"p","position":0})"));
  // A method that must answer [] says so by returning Json.
  EXPECT_EQ(call("EmptyArray").value(), Json::array());
  // Empty text stays "" and does not turn into null the way an empty list does.
  EXPECT_EQ(call("Text").value(), Json(""));

  auto err = call("StatusErr");
  ASSERT_FALSE(err.has_value());
  // The error keeps its code on the way through, so callers can still tell "not found" from other
  // failures.
  EXPECT_TRUE(is_not_found(err.error()));
  EXPECT_EQ(err.error().message(), "not found");
  // An error the method returns is passed on as it is, without the "T.RecordErr: " that refused
  // arguments get.
  EXPECT_EQ(call("RecordErr").error().message(), "name cannot be empty");
}

// The transports take the answer as text written straight from the method's value: the same
// bytes as the value, made JSON and written, and the same errors.
TEST(DispatcherTest, AnswerTextIsTheResultWritten) {
  Dispatcher d = ProbeDispatcher();
  domain::Reminder reminder;
  reminder.id = "r1";
  reminder.project_id = "p1";
  // Holds what a JSON writer has to treat specially: quotes, the HTML signs, the line separator
  // U+2028 and a byte that is not valid UTF-8. Both ways of writing must agree on all of them.
  reminder.message = "a \"quote\" <b> & \u2028 \xff";
  // 120000000 nanoseconds is .12 of a second and -5 * 3600 seconds is the offset -05:00, which
  // gives the time text checked near the end of this test.
  reminder.trigger_at = Time::FromCivil(2024, 3, 10, 9, 30, 0, 120000000, -5 * 3600, "");
  domain::Node child;
  child.id = "n2";
  // Free-form content with keys out of alphabetical order and a nested array of a fraction, a null
  // and a text, so key order and nesting are compared too.
  child.content = Json{{"z", 1}, {"a", Json::array({2.5, nullptr, "x"})}};
  domain::Node node;
  node.id = "n1";
  // A node within a node, so the writer has to go down more than one level.
  node.children = {child};
  domain::Task task;
  task.id = "t1";
  task.project_ids = {"p1", "p2"};
  task.nodes = {node};
  task.attributes = Json{{"priority", "high"}, {"estimate", 3}};
  // Captures by copy, so the handler has records of its own. The second reminder is a default one,
  // which covers the unset fields.
  EXPECT_TRUE(Bind(d, "T", "Reminders", [=]() -> Result<std::vector<domain::Reminder>> {
    return std::vector<domain::Reminder>{reminder, domain::Reminder{}};
  }));
  EXPECT_TRUE(Bind(d, "T", "NoReminders",
                   []() -> Result<std::vector<domain::Reminder>> { return {}; }));
  EXPECT_TRUE(Bind(d, "T", "Task", [=]() -> Result<std::optional<domain::Task>> { return task; }));
  EXPECT_TRUE(Bind(d, "T", "NoTask", []() -> std::optional<domain::Task> { return {}; }));
  EXPECT_TRUE(Bind(d, "T", "Probes", []() -> Result<std::vector<Probe>> {
    return std::vector<Probe>{{"a", 1}};
  }));
  EXPECT_TRUE(Bind(d, "T", "Fails", []() -> Result<std::vector<domain::Task>> {
    return Fail(ErrorCode::kInvalid, "no tasks today");
  }));
  EXPECT_TRUE(Bind(d, "T", "Done", []() -> lh::Status { return Ok(); }));
  EXPECT_TRUE(Bind(d, "T", "Nothing", []() {}));

  // Covers lists, records, optionals with and without a value, and methods without a result, then
  // the echoing methods. Record is called without arguments and so writes the default Probe.
  const std::vector<std::pair<std::string, Json>> calls = {
      {"Reminders", Json::array()}, {"NoReminders", Json::array()}, {"Task", Json::array()},
      {"NoTask", Json::array()},    {"Probes", Json::array()},      {"Done", Json::array()},
      {"Nothing", Json::array()},   {"Str", Json::array({"<é>"})},  {"Double", Json::array({0.1})},
      {"Object", Json::array({Json{{"b", 1}, {"a", 2}}})},          {"Record", Json::array()}};
  for (const auto& [method, args] : calls) {
    SCOPED_TRACE(method);
    auto value = d.Call("T", method, args);
    auto text = d.CallText("T", method, args);
    ASSERT_TRUE(value.has_value()) << value.error().message();
    ASSERT_TRUE(text.has_value()) << text.error().message();
    // Compared as text and not as parsed JSON, since a difference in escaping, key order or number
    // format would not show after parsing.
    EXPECT_EQ(*text, json::write(*value, json::Style::kCompact));
  }
  // The loop would not notice both ways being wrong alike, so the written time is also checked
  // against a fixed text.
  EXPECT_THAT(d.CallText("T", "Reminders", Json::array()).value(),
              ::testing::HasSubstr(R"("triggerAt":"2024-03-10T09:30:00.12-05:00")"));
  EXPECT_EQ(d.CallText("T", "Fails", Json::array()).error().message(), "no tasks today");
  // The message is compared with that of Call, so the two entry points cannot drift apart in how
  // they refuse an argument.
  EXPECT_EQ(d.CallText("T", "Str", Json::array({1})).error().message(),
            d.Call("T", "Str", Json::array({1})).error().message());
  EXPECT_EQ(d.CallText("T", "Nope", Json::array()).error().message(), "unknown method: T.Nope");
}

TEST(DispatcherTest, UnknownMethodsAndMalformedCalls) {
  Dispatcher d = ProbeDispatcher();
  // An unknown method on a known object and an unknown object give the same kind of message, with
  // both names in it.
  auto unknown = d.Call("T", "Nope", Json::array());
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message(), "unknown method: T.Nope");
  EXPECT_EQ(d.Call("Nope", "Str", Json::array()).error().message(), "unknown method: Nope.Str");
  // The arguments must be an array: an object is refused even though it is empty.
  EXPECT_FALSE(d.Call("T", "Str", Json::object()).has_value());

  EXPECT_TRUE(d.Has("T", "Str"));
  // Method names are matched with their case.
  EXPECT_FALSE(d.Has("T", "str"));
  const auto methods = d.Methods();
  EXPECT_THAT(methods, ::testing::Contains("T.Record"));
  // Methods is sorted by name, unlike Registered, which keeps the order of registration.
  EXPECT_TRUE(std::is_sorted(methods.begin(), methods.end()));
}

TEST(DispatcherTest, AThrowingHandlerStillAnswers) {
  Dispatcher d;
  // Register takes a handler over the raw argument array, without the conversions Bind adds.
  EXPECT_TRUE(d.Register("T", "Throws", [](const Json&) -> Result<Json> { throw std::runtime_error("boom"); }));
  auto got = d.Call("T", "Throws", Json::array());
  ASSERT_FALSE(got.has_value());
  // An exception becomes an error with its what() text behind the method's name. The code is
  // kInternal, which sets it apart from the kInvalid of refused arguments.
  EXPECT_EQ(got.error().code(), ErrorCode::kInternal);
  EXPECT_EQ(got.error().message(), "T.Throws: boom");
}

// The wire form both transports share, over a dispatcher with typed bindings.
TEST(DispatcherTest, WireForm) {
  Dispatcher d = ProbeDispatcher();
  struct WireCase {
    std::string request;
    std::string answer;
  };
  const std::vector<WireCase> cases = {
      {R"({"object":"T","method":"Str","args":["a<b"]})", R"({"result":"a\u003cb"})"},
      {R"({"object":"T","method":"Str"})", R"({"result":""})"},
      {R"({"object":"T","method":"Str","args":null})", R"({"result":""})"},
      {R"({"object":"T","method":"Str","args":[1]})",
       R"({"error":"T.Str: argument 1: expected string, got number"})"},
      {R"({"object":"T","method":"Gone","args":[]})", R"({"error":"unknown method: T.Gone"})"},
      {R"({"object":"T","method":"Str","args":"a"})",
       R"({"error":"malformed call: \"args\" must be an array"})"},
      {R"({"object":"T"})",
       R"({"error":"malformed call: \"object\" and \"method\" must be strings"})"},
      {R"([1])", R"({"error":"malformed call: expected an object"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(AnswerCall(d, c.request), c.answer);
  }
  // Not JSON at all: still one error answer.
  auto answer = Json::parse(AnswerCall(d, "{nope"));
  ASSERT_TRUE(answer.contains("error"));
  // Only the start is fixed, because the rest depends on where and how parsing stopped.
  EXPECT_THAT(answer["error"].get<std::string>(), ::testing::StartsWith("malformed call: "));
}

}  // namespace
}  // namespace lh::api

namespace lh::api {
namespace {

TEST(DispatcherTest, ANameRegisteredTwiceIsRefusedAndTheFirstStays) {
  Dispatcher d;
  ASSERT_TRUE(Bind(d, "T", "Get", [] { return std::string("first"); }).has_value());
  auto again = Bind(d, "T", "Get", [] { return std::string("second"); });
  ASSERT_FALSE(again.has_value());
  // The second registration reports its failure through the returned status, so code that
  // registers methods must check it.
  EXPECT_EQ(again.error().message(), "T.Get is registered twice");
  EXPECT_EQ(d.Call("T", "Get", Json::array()).value(), Json("first"));
  // The refused attempt leaves no entry either, so the list of signatures matches what can be
  // called.
  EXPECT_EQ(d.Registered().size(), 1u);
  // The same method name on another object is another method.
  EXPECT_TRUE(Bind(d, "U", "Get", [] { return true; }).has_value());
}

// Takes the date and time wrappers as well, since they convert to Time.
std::string Rfc(const Time& t) { return FormatRFC3339(t); }

TEST(DispatcherTest, ArgumentWrappersConvertOrRefuseWithTheirOwnMessages) {
  Dispatcher d;
  ASSERT_TRUE(Bind(d, "T", "Id", [](const OptionalId& v) { return v.value; }));
  ASSERT_TRUE(Bind(d, "T", "Date", [](const DateOnly& v) { return Rfc(v); }));
  ASSERT_TRUE(Bind(d, "T", "Deadline", [](const DateOrTime& v) { return Rfc(v); }));
  ASSERT_TRUE(Bind(d, "T", "Time", [](const RfcTime& v) { return Rfc(v); }));
  // The return type is written out because the two returns differ in type. No value is answered
  // with null.
  ASSERT_TRUE(Bind(d, "T", "OptTime", [](const OptionalTime& v) -> std::optional<std::string> {
    if (!v.value) return std::nullopt;
    return Rfc(*v.value);
  }));
  ASSERT_TRUE(Bind(d, "T", "Bytes", [](const Base64Bytes& v) { return v.bytes; }));

  // Takes the expected text from the parser itself, so these cases hold the rule that its message
  // is passed on, not its wording.
  auto msg = [](const lh::Result<Time>& r) { return r.error().message(); };
  // Two kinds of refusal: text that breaks a wrapper's rule gives the bare message, and a value
  // that is not text gives the usual one with method and position. Null is read as empty text,
  // which OptionalId and OptionalTime take as none but DateOnly refuses, quoting "". DateOrTime
  // accepts both forms and, if neither fits, reports the date parser's error. A single base64
  // character carries only six bits, less than a byte, so "a" is refused.
  const std::vector<ConvCase> cases = {
      {"Id", "", nullptr, ""},
      {"Id", nullptr, nullptr, ""},
      {"Id", "p1", "p1", ""},
      {"Id", 5, nullptr, "T.Id: argument 1: expected string, got number"},
      {"Date", "2025-03-01", "2025-03-01T00:00:00Z", ""},
      {"Date", "2025-3-1", nullptr,
       "invalid date \"2025-3-1\" (expected YYYY-MM-DD): " + msg(ParseDate("2025-3-1"))},
      {"Date", "2025-03-01T10:00:00Z", nullptr,
       "invalid date \"2025-03-01T10:00:00Z\" (expected YYYY-MM-DD): " +
           msg(ParseDate("2025-03-01T10:00:00Z"))},
      {"Date", nullptr, nullptr, "invalid date \"\" (expected YYYY-MM-DD): " + msg(ParseDate(""))},
      {"Deadline", "2025-03-01", "2025-03-01T00:00:00Z", ""},
      {"Deadline", "2025-03-01T10:30:00+02:00", "2025-03-01T10:30:00+02:00", ""},
      {"Deadline", "soon", nullptr, msg(ParseDate("soon"))},
      {"Time", "2024-01-15T09:00:00.25Z", "2024-01-15T09:00:00.25Z", ""},
      {"Time", "2024-01-15T09:00:00", nullptr, msg(ParseRFC3339("2024-01-15T09:00:00"))},
      {"Time", "", nullptr, msg(ParseRFC3339(""))},
      {"OptTime", "", nullptr, ""},
      {"OptTime", "2024-01-15T09:00:00-05:00", "2024-01-15T09:00:00-05:00", ""},
      {"OptTime", "2024-01-15", nullptr, msg(ParseRFC3339("2024-01-15"))},
      {"Bytes", "aGk=", "hi", ""},
      {"Bytes", "", "", ""},
      {"Bytes", "a", nullptr, Base64Decode("a").error().message()},
      // Only text can break a wrapper's rule; another JSON type is refused by type, with the
      // argument's position.
      {"Date", 20250301, nullptr, "T.Date: argument 1: expected string, got number"},
      {"OptTime", true, nullptr, "T.OptTime: argument 1: expected string, got boolean"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + "(" + c.arg.dump() + ")");
    auto got = d.Call("T", c.method, Json::array({c.arg}));
    if (c.want_error.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got.has_value()) << got->dump();
      // Only the message is compared here, not the error code as in the first table.
      EXPECT_EQ(got.error().message(), c.want_error);
    }
  }
}

// A service the way the services are written: context first, plain types after.
class EchoService {
 public:
  // The parameter types choose the conversion: an optional string takes "" as none, and a Time is
  // read as RFC 3339. The three values are joined with bars so that one text shows them all.
  Result<std::string> Join(const Context& ctx, const std::string& a,
                           const std::optional<std::string>& b, Time t) {
    // Notes whether the context it was given could ever be cancelled.
    seen_cancellable = ctx.stop_token().stop_possible();
    return a + "|" + b.value_or("<none>") + "|" + FormatRFC3339(t);
  }
  lh::Status Check(const Context&, const std::string& id) const {
    // This is the service's own rule. The binding lets empty text through to it.
    if (id.empty()) return Fail(ErrorCode::kInvalid, "id cannot be empty");
    return Ok();
  }
  // Its parameter type alone would be read as a full time; the test binds it so that only a date
  // is accepted.
  Result<std::vector<domain::Reminder>> Due(const Context&, const Time& day) const {
    domain::Reminder r;
    r.trigger_at = day;
    return std::vector<domain::Reminder>{r};
  }
  // Starts as true, so that false afterwards can only have been written by Join.
  bool seen_cancellable = true;
};

TEST(DispatcherTest, BindServicePassesABackgroundContextAndConvertsByParameterType) {
  Dispatcher d;
  // The test keeps this pointer to look at the service after the calls.
  auto svc = std::make_shared<EchoService>();
  // The context is not part of the JSON arguments: the first of them goes to the parameter after
  // it.
  ASSERT_TRUE(BindService(d, "E", "Join", svc, &EchoService::Join));
  ASSERT_TRUE(BindService(d, "E", "Check", svc, &EchoService::Check));
  // Names the wrapper to use for the day in place of the one its type would get.
  ASSERT_TRUE(BindServiceAs<DateOnly>(d, "E", "Due", svc, &EchoService::Due));

  EXPECT_EQ(d.Call("E", "Join", Json::array({"a", "", "2024-01-15T09:00:00Z"})).value(),
            Json("a|<none>|2024-01-15T09:00:00Z"));
  EXPECT_FALSE(svc->seen_cancellable);  // a background context: nothing can cancel it
  EXPECT_EQ(d.Call("E", "Join", Json::array({"a", "b", "2024-01-15T09:00:00Z"})).value(),
            Json("a|b|2024-01-15T09:00:00Z"));
  // A date without a time is not enough for a Time parameter, although Due below accepts just
  // that.
  auto bad_time = d.Call("E", "Join", Json::array({"a", "b", "2024-01-15"}));
  ASSERT_FALSE(bad_time.has_value());
  EXPECT_EQ(bad_time.error().message(), ParseRFC3339("2024-01-15").error().message());

  EXPECT_EQ(d.Call("E", "Check", Json::array({"x"})).value(), Json(nullptr));
  // The missing id becomes "" and the method does run; the error is the service's, without a
  // prefix.
  EXPECT_EQ(d.Call("E", "Check", Json::array()).error().message(), "id cannot be empty");
  EXPECT_EQ(d.Call("E", "Due", Json::array({"2025-03-01"})).value()[0]["triggerAt"],
            "2025-03-01T00:00:00Z");
  EXPECT_THAT(
      d.Call("E", "Due", Json::array({"2025-03-01T00:00:00Z"})).error().message(),
      ::testing::StartsWith("invalid date \"2025-03-01T00:00:00Z\" (expected YYYY-MM-DD): "));
}

TEST(DispatcherTest, RegistrationRecordsTheTypeScriptSignatureInOrder) {
  Dispatcher d;
  // One parameter for each kind of type. int64 and double both become "number", and OptionalId is
  // a plain "string", since empty text stands for none.
  ASSERT_TRUE(Bind(d, "S", "Many",
                   [](const std::vector<std::string>&, int64_t, bool, double, const Json&,
                      const OptionalId&) -> Result<std::vector<domain::Reminder>> {
                     return std::vector<domain::Reminder>{};
                   }));
  ASSERT_TRUE(Bind(d, "S", "Nothing", []() -> lh::Status { return Ok(); }));
  ASSERT_TRUE(Bind(d, "S", "Maybe", []() -> Result<std::optional<domain::Project>> {
    return std::nullopt;
  }));
  ASSERT_TRUE(Bind(d, "S", "Probe", [](const Probe& p) { return std::vector<Probe>{p}; }));
  ASSERT_TRUE(Bind(d, "A", "Flag", [] { return true; }));

  // Read after the last registration, with an entry for each of the five.
  const auto& reg = d.Registered();
  ASSERT_EQ(reg.size(), 5u);
  std::vector<std::string> order;
  for (const auto& m : reg) order.push_back(m.object + "." + m.method);
  // A.Flag stays last although it would sort first: the order is that of registration.
  EXPECT_EQ(order, (std::vector<std::string>{"S.Many", "S.Nothing", "S.Maybe", "S.Probe",
                                             "A.Flag"}));
  EXPECT_EQ(reg[0].signature.params,
            (std::vector<std::string>{"string[]", "number", "boolean", "number",
                                      "JsonObject | null", "string"}));
  // A list result is marked "| null" because an empty one is sent as null, so the page has to
  // expect both.
  EXPECT_EQ(reg[0].signature.result, "Reminder[] | null");
  EXPECT_TRUE(reg[1].signature.params.empty());
  // A method that returns only a status has the result type null, which is also what it answers on
  // success.
  EXPECT_EQ(reg[1].signature.result, "null");
  EXPECT_EQ(reg[2].signature.result, "Project | null");
  EXPECT_EQ(reg[3].signature.params, (std::vector<std::string>{"Probe"}));
  EXPECT_EQ(reg[3].signature.result, "Probe[] | null");
  // Probe is used as a parameter and in the result but is listed once, with the fields it
  // declares.
  EXPECT_EQ(reg[3].signature.named_types,
            (std::map<std::string, std::string>{{"Probe", "{ name: string; position: number }"}}));
  // A plain boolean always has a value, so it gets no "| null".
  EXPECT_EQ(reg[4].signature.result, "boolean");
}

}  // namespace
}  // namespace lh::api
