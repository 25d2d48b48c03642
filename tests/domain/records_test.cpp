// JSON forms of the records: the exact text is the contract with the page and the record files.
#include "domain/records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lh::domain {
namespace {

using lh::json::Style;

// 2024-03-10T09:30:00.5+01:00
Time T1() { return Time::FromCivil(2024, 3, 10, 9, 30, 0, 500000000, 3600, ""); }
// 2024-03-11T08:00:00Z
Time T2() { return Time::FromCivil(2024, 3, 11, 8, 0, 0, 0, 0, "UTC"); }

// Sets each field of the parent so that no key is left out of its JSON. The "<" in the content
// brings out the escaping, and the two times differ in offset and fraction so that swapped fields
// would show. The child keeps its defaults except for an id and an empty object as content, which
// must be written as {} and not as null.
Node FullNode() {
  Node n;
  n.id = "n1";
  n.type = "urn:lh:node:text";
  n.parent_id = "n0";
  n.context_id = "p1";
  n.context_type = "project";
  n.content = Json{{"body", "a<b"}};
  n.position = 3;
  n.actor_id = "a1";
  n.created_at = T1();
  n.updated_at = T2();
  Node child;
  child.id = "n2";
  child.content = Json::object();
  n.children.push_back(child);
  return n;
}

// The text a default-constructed Time is written as; required time keys carry it instead of being
// left out.
constexpr char kZero[] = "0001-01-01T00:00:00Z";

// Hides the record type behind functions, so that cases for different records fit in one vector
// and run through one loop.
struct FormCase {
  std::string name;
  std::function<std::string()> write;                    // compact JSON of the record
  std::function<std::string(std::string_view)> reparse;  // parse the text, write it again
  std::string expected;
  // The answer text two ways: written straight from the record, and from its value as Json.
  std::function<std::string()> answer;
  // Json sorts its keys while WriteRecord keeps the table order, so this text can differ from
  // expected. An empty Project is written with "id" first, but its answer starts with "createdAt".
  std::function<std::string()> answer_via_json;
};

// Builds the closures for one record. Each captures its own copy, so the locals in FormCases may
// be changed or destroyed before the closures run. T has to be captured in the type as well,
// because reparse gets only text and must know which record to read.
template <typename T>
FormCase Case(std::string name, T record, std::string expected) {
  return FormCase{std::move(name), [record] { return WriteRecord(record, Style::kCompact); },
                  [](std::string_view text) -> std::string {
                    // A read failure is returned as text, so the comparison with expected fails
                    // and shows the message.
                    auto parsed = ParseRecord<T>(text);
                    if (!parsed) return "error: " + parsed.error().message();
                    return WriteRecord(*parsed, Style::kCompact);
                  },
                  std::move(expected),
                  [record] {
                    // Starting from a non-empty string checks that AppendJson adds to what is
                    // there; the 6 characters of "prefix" are cut off again. If it overwrote the
                    // string, the cut would remove real output and the case would fail.
                    std::string out = "prefix";
                    AppendJson(out, record);
                    return out.substr(6);
                  },
                  [record] { return lh::json::write(Json(ToJson(record)), Style::kCompact); }};
}

// In "x@0@y" the match at i = 1 adds the zero time, i moves to 3 and the loop's own step takes it
// to 4, the "y". Near the end compare looks at fewer than three characters, which cannot match, so
// no bounds check is needed.
std::string Z(std::string text) {
  // Spells the zero time briefly in the expectations below.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "@0@") == 0) {
      out += kZero;
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// For each record an empty case shows which keys are always written, and a full or special case
// shows the others and their order. Many records are filled by position, so reordering the fields
// of such a struct changes what these values mean or stops them compiling.
std::vector<FormCase> FormCases() {
  std::vector<FormCase> cases;
  const std::string t1 = "2024-03-10T09:30:00.5+01:00";
  const std::string t2 = "2024-03-11T08:00:00Z";

  // The parent, the actor and the child list are left out when unset, but content is still
  // written, as null.
  cases.push_back(Case("NodeEmpty", Node{},
                       Z(R"({"id":"","type":"","contextId":"","contextType":"","content":null,)"
                         R"("position":0,"createdAt":"@0@","updatedAt":"@0@"})")));
  cases.push_back(
      Case("NodeFull", FullNode(),
           R"({"id":"n1","type":"urn:lh:node:text","parentId":"n0","contextId":"p1",)"
           R"("contextType":"project","content":{"body":"a\u003cb"},"position":3,"actorId":"a1",)"
           R"("createdAt":")" +
               t1 + R"(","updatedAt":")" + t2 +
               R"(","children":[{"id":"n2",)"
               R"("type":"","contextId":"","contextType":"","content":{},"position":0,)"
               R"("createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z"}]})"));

  cases.push_back(Case("ProjectEmpty", Project{},
                       Z(R"({"id":"","name":"","createdAt":"@0@","updatedAt":"@0@"})")));
  Project project{"p1", "Alpha", "data:image/png;base64,AA==", "d1", {FullNode()}, T1(), T2()};
  // With the children gone the node must lose its "children" key altogether, not show an empty
  // list.
  project.nodes[0].children.clear();
  cases.push_back(Case(
      "ProjectFull", project,
      R"({"id":"p1","name":"Alpha","imageDataUrl":"data:image/png;base64,AA==","deadlineId":"d1",)"
      R"("nodes":[{"id":"n1","type":"urn:lh:node:text","parentId":"n0","contextId":"p1",)"
      R"("contextType":"project","content":{"body":"a\u003cb"},"position":3,"actorId":"a1",)"
      R"("createdAt":")" +
          t1 + R"(","updatedAt":")" + t2 + R"("}],"createdAt":")" + t1 + R"(","updatedAt":")" + t2 +
          R"("})"));

  cases.push_back(Case("WikiPageEmpty", WikiPage{},
                       Z(R"({"id":"","projectId":"","title":"","position":0,)"
                         R"("createdAt":"@0@","updatedAt":"@0@"})")));
  // A negative position must survive, and the one empty node in the list is written with its
  // required keys, not skipped.
  WikiPage page{"w1", "p1", "w0", "Page", -2, T1(), T2(), {Node{}}};
  cases.push_back(
      Case("WikiPageFull", page,
           Z(R"({"id":"w1","projectId":"p1","parentPageId":"w0","title":"Page","position":-2,)"
             R"("createdAt":")" +
             t1 + R"(","updatedAt":")" + t2 +
             R"(","nodes":[{"id":"","type":"",)"
             R"("contextId":"","contextType":"","content":null,"position":0,"createdAt":"@0@",)"
             R"("updatedAt":"@0@"}]})")));

  cases.push_back(Case("MeetingNoteEmpty", MeetingNote{},
                       Z(R"({"id":"","projectId":"","title":"","date":"@0@",)"
                         R"("createdAt":"@0@","updatedAt":"@0@"})")));
  // The last field is an empty node list, so no "nodes" key is expected even in this otherwise
  // full record.
  MeetingNote note{"m1", "p1", "Sync", T2(), T1(), T2(), {}};
  cases.push_back(Case("MeetingNoteFull", note,
                       R"({"id":"m1","projectId":"p1","title":"Sync","date":")" + t2 +
                           R"(","createdAt":")" + t1 + R"(","updatedAt":")" + t2 + R"("})"));

  cases.push_back(Case("ActorEmpty", Actor{},
                       Z(R"({"id":"","projectId":"","name":"","lastName":"","attributes":null,)"
                         R"("createdAt":"@0@","updatedAt":"@0@"})")));
  // Attributes are given as role, age and come out as age, role: free-form objects are sorted by
  // key, while the record's own keys keep their table order.
  Actor actor{"a1", "p1", "Ada", "Lovelace", Json{{"role", "lead"}, {"age", 36}}, T1(), T2()};
  cases.push_back(Case("ActorFull", actor,
                       R"({"id":"a1","projectId":"p1","name":"Ada","lastName":"Lovelace",)"
                       R"("attributes":{"age":36,"role":"lead"},"createdAt":")" +
                           t1 + R"(","updatedAt":")" + t2 + R"("})"));
  // An empty object stays {} for an actor, where an absent one is null. The task case with empty
  // attributes further down shows the other rule, which drops the key.
  Actor actor_no_attrs{"a2", "", "", "", Json::object(), T1(), T1()};
  cases.push_back(Case("ActorEmptyObject", actor_no_attrs,
                       R"({"id":"a2","projectId":"","name":"","lastName":"","attributes":{},)"
                       R"("createdAt":")" +
                           t1 + R"(","updatedAt":")" + t1 + R"("})"));

  cases.push_back(Case("TaskEmpty", Task{},
                       Z(R"({"id":"","projectIds":[],"title":"","createdAt":"@0@",)"
                         R"("updatedAt":"@0@"})")));
  // Filled by name because nearly each key here is optional; the times started and done are set
  // too, as an unset one would leave its key out.
  Task task;
  task.id = "t1";
  task.project_ids = {"p1", "p2"};
  task.deadline_id = "d1";
  task.node_id = "n1";
  task.context_id = "w1";
  task.context_type = "wiki";
  task.group_id = "g1";
  task.status_id = "s1";
  task.title = "Write";
  task.started_at = T1();
  task.done_at = T2();
  task.attributes = Json{{"points", 3}};
  task.created_at = T1();
  task.updated_at = T2();
  cases.push_back(Case(
      "TaskFull", task,
      R"({"id":"t1","projectIds":["p1","p2"],"deadlineId":"d1","nodeId":"n1","contextId":"w1",)"
      R"("contextType":"wiki","groupId":"g1","statusId":"s1","title":"Write","startedAt":")" +
          t1 + R"(","doneAt":")" + t2 + R"(","attributes":{"points":3},"createdAt":")" + t1 +
          R"(","updatedAt":")" + t2 + R"("})"));
  // Sets two kinds of empty side by side: an empty attributes object is left out, while an
  // optional text that is present counts as set even when it is "".
  Task task_empty_attrs;
  task_empty_attrs.attributes = Json::object();
  task_empty_attrs.deadline_id = "";  // present but empty: still written
  cases.push_back(Case("TaskEmptyAttributesLeftOut", task_empty_attrs,
                       Z(R"({"id":"","projectIds":[],"deadlineId":"","title":"",)"
                         R"("createdAt":"@0@","updatedAt":"@0@"})")));

  cases.push_back(Case("ReminderEmpty", Reminder{},
                       Z(R"({"id":"","message":"","triggerAt":"@0@","dismissed":false,)"
                         R"("createdAt":"@0@"})")));
  Reminder reminder{"r1", "p1", "n1", "m1", "meeting", "Call", T2(), true, T1()};
  cases.push_back(Case("ReminderFull", reminder,
                       R"({"id":"r1","projectId":"p1","nodeId":"n1","contextId":"m1",)"
                       R"("contextType":"meeting","message":"Call","triggerAt":")" +
                           t2 + R"(","dismissed":true,"createdAt":")" + t1 + R"("})"));

  cases.push_back(Case("DeadlineEmpty", Deadline{},
                       Z(R"({"id":"","projectId":"","name":"","date":"@0@","description":"",)"
                         R"("done":false,"createdAt":"@0@"})")));
  Deadline deadline{"d1", "p1", "Launch", T2(), "Ship it & celebrate", true, T1()};
  cases.push_back(Case("DeadlineFull", deadline,
                       R"({"id":"d1","projectId":"p1","name":"Launch","date":")" + t2 +
                           R"(","description":"Ship it \u0026 celebrate","done":true,)"
                           R"("createdAt":")" +
                           t1 + R"("})"));

  TopicLink link{"l1", "tp1", "w1", "wiki", "Page"};
  cases.push_back(Case("TopicLinkEmpty", TopicLink{},
                       R"({"id":"","topicId":"","resourceId":"","resourceType":"",)"
                       R"("resourceTitle":""})"));
  cases.push_back(Case("TopicLinkFull", link,
                       R"({"id":"l1","topicId":"tp1","resourceId":"w1","resourceType":"wiki",)"
                       R"("resourceTitle":"Page"})"));

  cases.push_back(Case("TopicEmpty", Topic{},
                       Z(R"({"id":"","projectId":"","name":"","description":"","state":"",)"
                         R"("resolution":"","createdAt":"@0@","updatedAt":"@0@"})")));
  // The fifth value is text that holds JSON. It is written as a nested object, not as a quoted
  // string, and keeps "type" before "content", which sorting would swap.
  Topic topic{"tp1", "p1", "API", "Shape", R"({"type":"doc","content":[1,2]})", "closed", "Done",
              {},    T1(), T2(),  {link}};
  cases.push_back(Case(
      "TopicFull", topic,
      R"({"id":"tp1","projectId":"p1","name":"API","description":"Shape",)"
      R"("descriptionNodes":{"type":"doc","content":[1,2]},"state":"closed","resolution":"Done",)"
      R"("createdAt":")" +
          t1 + R"(","updatedAt":")" + t2 +
          R"(","links":[{"id":"l1",)"
          R"("topicId":"tp1","resourceId":"w1","resourceType":"wiki","resourceTitle":"Page"}]})"));

  cases.push_back(
      Case("ThreadEmpty", Thread{}, Z(R"({"id":"","topicId":"","name":"","createdAt":"@0@"})")));
  cases.push_back(
      Case("ThreadFull", Thread{"th1", "tp1", "Main", T1()},
           R"({"id":"th1","topicId":"tp1","name":"Main","createdAt":")" + t1 + R"("})"));

  cases.push_back(
      Case("MessageEmpty", Message{}, Z(R"({"id":"","threadId":"","body":"","createdAt":"@0@"})")));
  // Here JSON text in the body remains a string with its quotes escaped, unlike a topic's
  // description nodes.
  cases.push_back(Case("MessageFull", Message{"ms1", "th1", R"({"type":"doc"})", "Ada", T2()},
                       R"({"id":"ms1","threadId":"th1","body":"{\"type\":\"doc\"}",)"
                       R"("author":"Ada","createdAt":")" +
                           t2 + R"("})"));

  cases.push_back(Case("AttachmentEmpty", Attachment{},
                       Z(R"({"id":"","projectId":"","filename":"","mimeType":"","size":0,)"
                         R"("sha256":"","createdAt":"@0@"})")));
  cases.push_back(Case("AttachmentFull",
                       Attachment{"at1", "p1", "a.png", "image/png", 1234, "ab12", T1()},
                       R"({"id":"at1","projectId":"p1","filename":"a.png","mimeType":"image/png",)"
                       R"("size":1234,"sha256":"ab12","createdAt":")" +
                           t1 + R"("})"));

  cases.push_back(Case("AttachmentReferenceEmpty", AttachmentReference{},
                       R"({"attachmentId":"","contextType":"","contextId":""})"));
  cases.push_back(Case("AttachmentReferenceFull", AttachmentReference{"at1", "topic", "tp1"},
                       R"({"attachmentId":"at1","contextType":"topic","contextId":"tp1"})"));

  cases.push_back(Case("ActivityEntryEmpty", ActivityEntry{},
                       Z(R"({"id":"","kind":"","resourceId":"","projectId":"",)"
                         R"("createdAt":"@0@"})")));
  cases.push_back(Case("ActivityEntryFull",
                       ActivityEntry{"e1", "task_created", "t1", "p1", "Write", T1()},
                       R"({"id":"e1","kind":"task_created","resourceId":"t1","projectId":"p1",)"
                       R"("snippet":"Write","createdAt":")" +
                           t1 + R"("})"));

  cases.push_back(Case("StatusEmpty", Status{}, R"({"id":"","name":""})"));
  cases.push_back(Case("StatusFull", Status{"s1", "Blocked"}, R"({"id":"s1","name":"Blocked"})"));
  cases.push_back(Case("TaskGroupEmpty", TaskGroup{}, R"({"id":"","name":""})"));
  cases.push_back(Case("TaskGroupFull", TaskGroup{"g1", "Ops"}, R"({"id":"g1","name":"Ops"})"));

  // Both lists are null when unset; the next case sets one of them to an empty list, which must be
  // written as [].
  cases.push_back(Case("NodeDefinitionEmpty", NodeDefinition{},
                       R"({"type":"","label":"","icon":"","contextTypes":null,)"
                       R"("allowedChildren":null,"defaultContent":null})"));
  NodeDefinition def;
  def.type = "urn:lh:node:x";
  def.label = "X";
  def.icon = "box";
  def.context_types = std::vector<std::string>{};
  def.allowed_children = std::vector<std::string>{"urn:lh:node:text"};
  // A null inside a free-form object is a value and is kept; only the order changes, to a before
  // b.
  def.default_content = Json{{"b", 1}, {"a", nullptr}};
  cases.push_back(Case("NodeDefinitionFull", def,
                       R"({"type":"urn:lh:node:x","label":"X","icon":"box","contextTypes":[],)"
                       R"("allowedChildren":["urn:lh:node:text"],)"
                       R"("defaultContent":{"a":null,"b":1}})"));
  return cases;
}

// Every record, empty and full: the written text, and the text read back and written again; the
// answer text written straight from the record is the bytes of its value as Json, written.
TEST(RecordJsonTest, WritesTableOrderWithLeftOutRulesAndReadsBack) {
  for (const auto& c : FormCases()) {
    // The expectations do not stop the loop, so one run can report several cases and each failure
    // needs its name.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.write(), c.expected);
    // Starts from the expected text, not from the written one, so reading is tested even if
    // writing is wrong. Equal text also means that no key was dropped or invented on the way.
    EXPECT_EQ(c.reparse(c.expected), c.expected);
    EXPECT_EQ(c.answer(), c.answer_via_json());
  }
}

TEST(RecordJsonTest, IndentedFormReindentsEmbeddedDescription) {
  Topic topic;
  topic.id = "tp1";
  topic.description_nodes = R"({"type":"doc","nodes":[]})";
  // With no style given, WriteRecord indents by two spaces. The embedded text is compact in the
  // record, so its inner keys must be laid out afresh at the depth where they land. The empty link
  // list adds no key here.
  EXPECT_EQ(WriteRecord(topic), R"({
  "id": "tp1",
  "projectId": "",
  "name": "",
  "description": "",
  "descriptionNodes": {
    "type": "doc",
    "nodes": []
  },
  "state": "",
  "resolution": "",
  "createdAt": "0001-01-01T00:00:00Z",
  "updatedAt": "0001-01-01T00:00:00Z"
})");
}

TEST(RecordJsonTest, DescriptionNodesThatAreNotJsonAreWrittenAsText) {
  Topic topic;
  topic.description_nodes = "{broken";
  // Text that does not parse falls back to a plain JSON string, so a damaged description is still
  // kept and the record can be written.
  OrderedJson out = ToJson(topic);
  ASSERT_TRUE(out["descriptionNodes"].is_string());
  EXPECT_EQ(out["descriptionNodes"], "{broken");
  // The answer text, for broken and for valid embedded text with keys out of byte order.
  for (const char* raw : {"{broken", R"({"z":1,"a":[true,{"y":null,"b":"<"}]})"}) {
    // The second text has to come out as a before z and, deeper down, b before y, with "<"
    // escaped. AppendJson therefore has to order the embedded objects too, at each depth, to match
    // the text made through Json.
    topic.description_nodes = raw;
    std::string direct;
    AppendJson(direct, topic);
    EXPECT_EQ(direct, lh::json::write(Json(ToJson(topic)), Style::kCompact)) << raw;
  }
}

TEST(RecordJsonTest, DescriptionNodesReadBackAsCompactText) {
  auto topic = ParseRecord<Topic>(R"({"descriptionNodes": {"type": "doc", "n": [1, 2.5]}})");
  ASSERT_TRUE(topic.has_value()) << topic.error().message();
  // The blanks are gone but "type" still stands before "n", so the text is compacted without
  // sorting, and 1 and 2.5 keep their number forms.
  EXPECT_EQ(topic->description_nodes, R"({"type":"doc","n":[1,2.5]})");
}

TEST(RecordJsonTest, ReadsLenientlyUnknownMissingAndNull) {
  // An unknown key is skipped whatever it holds, and null for a known key gives the field its
  // default: no parent, position 0, no children and the zero time.
  auto node = ParseRecord<Node>(
      R"({"id":"n1","extra":{"deep":[1]},"parentId":null,"content":null,"position":null,)"
      R"("children":null,"createdAt":null})");
  ASSERT_TRUE(node.has_value()) << node.error().message();
  EXPECT_EQ(node->id, "n1");
  EXPECT_FALSE(node->parent_id.has_value());
  EXPECT_TRUE(node->content.is_null());
  EXPECT_EQ(node->position, 0);
  EXPECT_TRUE(node->children.empty());
  EXPECT_TRUE(node->created_at.IsZero());

  // A present empty optional text stays present; null lists stay apart from [] where it matters.
  auto task = ParseRecord<Task>(R"({"deadlineId":"","projectIds":null,"attributes":{}})");
  ASSERT_TRUE(task.has_value()) << task.error().message();
  ASSERT_TRUE(task->deadline_id.has_value());
  EXPECT_EQ(*task->deadline_id, "");
  EXPECT_TRUE(task->project_ids.empty());
  // The empty object is kept in memory, although writing the task again would leave the key out.
  EXPECT_TRUE(task->attributes.is_object());

  auto def = ParseRecord<NodeDefinition>(R"({"contextTypes":null,"allowedChildren":[]})");
  ASSERT_TRUE(def.has_value()) << def.error().message();
  // Null and [] must give different states, because the writer turns them back into null and [].
  EXPECT_FALSE(def->context_types.has_value());
  ASSERT_TRUE(def->allowed_children.has_value());
  EXPECT_TRUE(def->allowed_children->empty());

  // JSON null as the whole record reads as an empty record.
  auto empty = ParseRecord<Deadline>("null");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->id, "");
}

TEST(RecordJsonTest, FromJsonReplacesTheWholeRecord) {
  Project project{"old", "Old name", "img", "d1", {Node{}}, T1(), T2()};
  // Only the id is given, so each other field has to return to its default; old values such as the
  // name must not be merged into the new record.
  ASSERT_TRUE(FromJson(Json{{"id", "p2"}}, &project).has_value());
  EXPECT_EQ(project.id, "p2");
  EXPECT_EQ(project.name, "");
  EXPECT_FALSE(project.deadline_id.has_value());
  EXPECT_TRUE(project.nodes.empty());
  EXPECT_TRUE(project.created_at.IsZero());

  // A failed read leaves the record as it was.
  EXPECT_FALSE(FromJson(Json{{"id", 5}}, &project).has_value());
  EXPECT_EQ(project.id, "p2");
}

TEST(RecordJsonTest, IntegersWrittenAsWholeFloatsAreAccepted) {
  // What counts is the value, not the spelling: 4.0 has no fraction and reads as 4, while 1.5 is
  // refused in the cases below.
  auto page = ParseRecord<WikiPage>(R"({"position": 4.0})");
  ASSERT_TRUE(page.has_value()) << page.error().message();
  EXPECT_EQ(page->position, 4);
}

// A value of the wrong JSON type, or a time that does not parse, fails naming the key.
TEST(RecordJsonTest, WrongTypesFailNamingTheKey) {
  struct ErrCase {
    std::string name;
    // Written with lh:: because plain Status means the record of that name inside this namespace.
    std::function<lh::Status()> parse;
    std::string message;
  };
  // Takes an empty record only to fix its type. The closure owns a copy and is mutable because
  // FromJson gets a pointer to it. Text that is not JSON at all would return the parser's own
  // error, so each case below needs valid JSON with a wrong value in it.
  auto parse = [](auto record, std::string text) {
    return [record, text]() mutable -> lh::Status {
      auto parsed = lh::json::parse(text);
      if (!parsed) return std::unexpected(parsed.error());
      return FromJson(*parsed, &record);
    };
  };
  // Messages give the path to the bad value, with indexes from 0: the second node's first child is
  // nodes[1].children[0]. A fault in the record as a whole has no key, so it is called "record".
  // 18446744073709551615 is 2^64 - 1, which fits an unsigned 64-bit number but not a signed one,
  // and must be refused, not wrapped to -1.
  std::vector<ErrCase> cases = {
      {"TextForNumber", parse(Node{}, R"({"position":"3"})"),
       R"(json: cannot read "position": expected number, got string)"},
      {"NumberForText", parse(Project{}, R"({"name":7})"),
       R"(json: cannot read "name": expected string, got number)"},
      {"FractionForInteger", parse(Attachment{}, R"({"size":1.5})"),
       R"(json: cannot read "size": expected integer, got 1.5)"},
      {"TooLargeForInteger", parse(Attachment{}, R"({"size":18446744073709551615})"),
       R"(json: cannot read "size": expected integer, got 18446744073709551615)"},
      {"TextForBool", parse(Reminder{}, R"({"dismissed":"true"})"),
       R"(json: cannot read "dismissed": expected boolean, got string)"},
      {"ArrayForObject", parse(Actor{}, R"({"attributes":[]})"),
       R"(json: cannot read "attributes": expected object, got array)"},
      {"TextForList", parse(Task{}, R"({"projectIds":"p1"})"),
       R"(json: cannot read "projectIds": expected array, got string)"},
      {"NumberInTextList", parse(Task{}, R"({"projectIds":["p1",2]})"),
       R"(json: cannot read "projectIds[1]": expected string, got number)"},
      {"NestedNode", parse(Project{}, R"({"nodes":[{},{"children":[{"content":"x"}]}]})"),
       R"(json: cannot read "nodes[1].children[0].content": expected object, got string)"},
      {"LinkNotObject", parse(Topic{}, R"({"links":[true]})"),
       R"(json: cannot read "links[0]": expected object, got boolean)"},
      {"RecordNotObject", parse(Status{}, R"(["s1"])"),
       R"(json: cannot read "record": expected object, got array)"},
      {"NumberForTime", parse(Thread{}, R"({"createdAt":0})"),
       R"(json: cannot read "createdAt": expected string, got number)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = c.parse();
    // Must stop the test here, since reading error() from a result that holds a value is not
    // allowed.
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().code(), ErrorCode::kParse);
    EXPECT_EQ(st.error().message(), c.message);
  }
}

TEST(RecordJsonTest, BadTimeTextFailsNamingKeyAndText) {
  // Three ways to fail: a date without a time, no date at all, and a well-formed text whose month
  // 13 does not exist.
  for (const char* text : {"2024-03-10", "yesterday", "2024-13-01T00:00:00Z"}) {
    SCOPED_TRACE(text);
    auto task = ParseRecord<Task>(std::string(R"({"startedAt":")") + text + R"("})");
    ASSERT_FALSE(task.has_value());
    EXPECT_EQ(task.error().code(), ErrorCode::kParse);
    const std::string& message = task.error().message();
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix.
    EXPECT_EQ(message.rfind(R"(json: cannot read "startedAt": )", 0), 0u) << message;
    // The reason may be worded freely, but the rejected text has to appear in it.
    EXPECT_NE(message.find(text), std::string::npos) << message;
  }
}

TEST(RecordJsonTest, TimesKeepTheirOffsetAndFraction) {
  auto note = ParseRecord<MeetingNote>(R"({"date":"2024-03-10T23:59:59.123456789-05:30"})");
  ASSERT_TRUE(note.has_value()) << note.error().message();
  // The minus sign covers hours and minutes alike: -05:30 is -(18000 + 1800) = -19800 seconds.
  EXPECT_EQ(note->date.offset_seconds(), -(5 * 3600 + 30 * 60));
  EXPECT_EQ(note->date.nanos(), 123456789);
  // Written back with the same offset and all nine digits, so the time is neither moved to UTC nor
  // rounded on its way through the record.
  EXPECT_NE(
      WriteRecord(*note, Style::kCompact).find(R"("date":"2024-03-10T23:59:59.123456789-05:30")"),
      std::string::npos);
}

}  // namespace
}  // namespace lh::domain
