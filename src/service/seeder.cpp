/*
 * Writes two linked demo projects through the stores, with every date counted from one given
 * moment. The free functions build rich-text elements, and the Seeder methods turn them into
 * records, store them and hand any error back, so the first failure ends the run; nothing here
 * undoes what was already written. Mentions copy ids, names and dates out of a record, so actors,
 * deadlines and reminders are built before the content that names them. Each project therefore
 * goes in a set order: project, actors, deadlines, tasks, pages, meetings, reminders, topics,
 * threads.
 */
#include "service/seeder.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "service/seed_content.h"

namespace lh::service {

namespace {

using domain::Actor;
using domain::Deadline;
using domain::MeetingNote;
using domain::Message;
using domain::Node;
using domain::Project;
using domain::Reminder;
using domain::Task;
using domain::Thread;
using domain::Topic;
using domain::TopicLink;
using domain::WikiPage;
using seed::Element;
using seed::Line;
using seed::Para;
using seed::Text;
using seed::Tree;

// ---- Rich text -------------------------------------------------------------------------------

Json Heading(int level, const std::string& text) {
  // A heading holds its text run directly, with no paragraph between. The level is stored as a
  // number; the seeds use 1 to 3.
  return Element("heading", Json::array({Text(text)}), {{"level", level}});
}

// Builds a list whose items each hold exactly one paragraph. A string item becomes a paragraph of
// one plain run; any other item is handed to Para as it is, so it must be an array of runs. A
// single mention therefore has to be wrapped in an array too, or its object would stand where the
// paragraph's list of children belongs.
Json List(const char* type, std::initializer_list<Json> items) {
  Json children = Json::array();
  for (const Json& item : items) {
    Json para = item.is_string() ? Line(item.get<std::string>()) : Para(item);
    children.push_back(Element("list-item", Json::array({std::move(para)})));
  }
  return Element(type, std::move(children));
}

// Unlike a heading, a quote holds a paragraph rather than bare runs.
Json Quote(const std::string& text) { return Element("blockquote", Json::array({Line(text)})); }

// The mentions have no children, so Element leaves that key out and all their data sits in attrs.
// The values are copies taken now: changing the deadline afterwards does not change a mention
// already built. The date is written as a calendar day, since deadlines have no time of day.
Json Mention(const Deadline& d) {
  return Element("deadline-mention", Json::array(),
                 {{"id", d.id}, {"name", d.name}, {"date", d.date.DateText()}});
}

// A reminder goes off at a moment, not on a day, so its mention carries the full timestamp. It
// works on a reminder that is built but not yet stored, because it reads only the fields of the
// struct.
Json Mention(const Reminder& r) {
  return Element("reminder-mention", Json::array(),
                 {{"id", r.id},
                  {"message", r.message},
                  {"triggerAt", FormatRFC3339(r.trigger_at)},
                  {"dismissed", r.dismissed}});
}

// The attribute keys are part of the stored content and are spelled differently from the struct
// fields: lastName here, last_name there.
Json Mention(const Actor& a) {
  return Element("actor-mention", Json::array(),
                 {{"id", a.id}, {"name", a.name}, {"lastName", a.last_name}});
}

// ---- Writers ---------------------------------------------------------------------------------

class Seeder {
 public:
  // The context and the stores are kept by reference and must outlive the Seeder; now is copied,
  // so every date in a run counts from the same moment.
  Seeder(const Context& ctx, const storage::Stores& s, const Time& now)
      : ctx_(ctx), s_(s), now_(now) {}

  // Midnight UTC of the calendar day `days` away from now: deadlines and meetings are days.
  Time Day(int days) const {
    // Going through the date text cuts off the time of day. With now at 15:30 on the 10th, Day(7)
    // is 00:00 on the 17th and Day(-1) is 00:00 on the 9th. Should the text not parse, the moment
    // is used with its time of day left in.
    auto parsed = ParseDate(now_.AddDays(days).DateText());
    return parsed ? *parsed : now_.AddDays(days);
  }
  // Keeps the time of day, unlike Day: with now at 15:30, At(-2) is 15:30 two days earlier. Used
  // for creation, start, finish and reminder times.
  Time At(int days) const { return now_.AddDays(days); }
  const Time& now() const { return now_; }

  // The row is created first and its content saved in a second call under the same id. The project
  // is dated 30 days back, while its two content nodes are stamped with now.
  Status Project(const std::string& id, const std::string& name, Json rich_text) {
    // The qualified name is needed: inside this class, plain Project means the method and hides
    // the type.
    domain::Project p;
    p.id = id;
    p.name = name;
    p.created_at = At(-30);
    LH_RETURN_IF_ERROR(s_.Projects->Create(ctx_, p));
    return s_.Projects->SaveNodes(ctx_, id, Tree(id, "project", std::move(rich_text), now_));
  }

  // Returns the record that was filled in here, so the caller can mention the actor without
  // reading it back. The last two arguments become one more attribute whose key is chosen by the
  // caller, such as "figma" with a handle as its value, beside the fixed role and email.
  Result<Actor> MakeActor(const std::string& project_id, const std::string& id,
                          const std::string& name, const std::string& last_name,
                          const std::string& role, const std::string& email,
                          const std::string& tool_key, const std::string& tool_handle) {
    Actor a;
    a.id = id;
    a.project_id = project_id;
    a.name = name;
    a.last_name = last_name;
    a.attributes = Json{{"role", role}, {"email", email}, {tool_key, tool_handle}};
    LH_RETURN_IF_ERROR(s_.Actors->Create(ctx_, a));
    return a;
  }

  // Positive days lie ahead and negative ones have passed: 7 is a week from today, 0 is today and
  // -1 is yesterday. The returned record feeds mentions, deadline ids of tasks and topic links.
  Result<Deadline> MakeDeadline(const std::string& project_id, const std::string& id,
                                const std::string& name, const std::string& description, int days) {
    domain::Deadline d;
    d.id = id;
    d.project_id = project_id;
    d.name = name;
    d.description = description;
    d.date = Day(days);
    LH_RETURN_IF_ERROR(s_.Deadlines->Create(ctx_, d));
    return d;
  }

  // Reads the whole project, changes one field and writes it back, so the rest of the record goes
  // through the update unchanged. It has to run after both the project and the deadline were
  // created, which is why the deadline is not set in Project.
  Status SetHeadline(const std::string& project_id, const std::string& deadline_id) {
    LH_ASSIGN_OR_RETURN(domain::Project p, s_.Projects->GetByID(ctx_, project_id));
    p.deadline_id = deadline_id;
    return s_.Projects->Update(ctx_, p);
  }

  // The seed lists name these fields in designated initialisers, which must follow the order of
  // declaration, so moving a field here breaks them. Fields left out take the defaults. Only a
  // null content means none: an empty array would still count as content and get a node tree.
  struct TaskSeed {
    std::string id = {};
    std::string title = {};
    std::optional<int> started_days = std::nullopt;  // days ago
    std::optional<int> done_days = std::nullopt;
    std::optional<std::string> deadline_id = std::nullopt;
    Json content = nullptr;  // null: no block content
  };

  Status Tasks(const std::string& project_id, const std::vector<TaskSeed>& seeds) {
    // Tasks with content first, then the rest, as the content is added by a read-back update.
    for (int pass = 0; pass < 2; ++pass) {
      // Every seed is written exactly once: pass 0 skips those without content and pass 1 those
      // with it. For the development project that means four tasks in the first pass and three in
      // the second, with the order of the list kept within each pass.
      for (const TaskSeed& seed : seeds) {
        const bool with_content = !seed.content.is_null();
        if (with_content != (pass == 0)) continue;
        domain::Task t;
        t.id = seed.id;
        t.project_ids = {project_id};
        t.title = seed.title;
        t.deadline_id = seed.deadline_id;
        // The seeds count days back as positive numbers, hence the minus: started 7 and done 2
        // give a task that began a week ago and took five days. An unset value leaves the time
        // unset, so the task is not started or not done.
        if (seed.started_days) t.started_at = At(-*seed.started_days);
        if (seed.done_days) t.done_at = At(-*seed.done_days);
        // Creation lies 20 days back, before any start the seeds use (7 days at most). A seed with
        // more than 20 started days would begin before it was created.
        t.created_at = At(-20);
        LH_RETURN_IF_ERROR(s_.Tasks->Create(ctx_, t));
        if (!with_content) continue;
        // The update starts from the stored record rather than from t, so only the nodes differ
        // from what the store returned. The seeds are const, so the content is copied into the
        // tree, not moved.
        LH_ASSIGN_OR_RETURN(domain::Task stored, s_.Tasks->GetByID(ctx_, seed.id));
        stored.nodes = Tree(seed.id, "task", seed.content, now_);
        LH_RETURN_IF_ERROR(s_.Tasks->Update(ctx_, stored));
      }
    }
    return Ok();
  }

  // No parent makes a top-level page. The callers count positions from 0 within each parent, so a
  // first child page has position 0 just like the first top-level page. A parent page is written
  // before its children, which name it by id.
  Status Wiki(const std::string& project_id, const std::string& id, const std::string& title,
              std::optional<std::string> parent, int64_t position, Json rich_text) {
    WikiPage w;
    w.id = id;
    w.project_id = project_id;
    w.parent_page_id = std::move(parent);
    w.title = title;
    w.position = position;
    LH_RETURN_IF_ERROR(s_.Wiki->Create(ctx_, w));
    return s_.Wiki->SaveNodes(ctx_, id, Tree(id, "wiki", std::move(rich_text), now_));
  }

  // Takes days back as a positive number, the opposite sign to MakeDeadline and MakeReminder: 6
  // gives midnight six days ago. The name differs from the type MeetingNote, so the type needs no
  // qualifier here.
  Status Meeting(const std::string& project_id, const std::string& id, const std::string& title,
                 int days_ago, Json rich_text) {
    MeetingNote m;
    m.id = id;
    m.project_id = project_id;
    m.title = title;
    m.date = Day(-days_ago);
    LH_RETURN_IF_ERROR(s_.Meetings->Create(ctx_, m));
    return s_.Meetings->SaveNodes(ctx_, id, Tree(id, "meeting", std::move(rich_text), now_));
  }

  // Built before the records that mention it, stored once its context exists.
  Reminder MakeReminder(const std::string& project_id, const std::string& id,
                        const std::string& context_type, const std::string& context_id,
                        const std::string& message, int days) const {
    Reminder r;
    r.id = id;
    r.project_id = project_id;
    r.context_type = context_type;
    r.context_id = context_id;
    r.message = message;
    // Keeps the time of day of now, so -1 is a reminder that came due exactly a day ago and 1 is
    // one due this time tomorrow.
    r.trigger_at = At(days);
    return r;
  }
  // Call it only after the record named by context_id was written. The reminder should be the same
  // as when it was mentioned, since the mentions hold copies of its message and time and would no
  // longer agree with it.
  Status Store(Reminder r) { return s_.Reminders->Create(ctx_, r); }

  // The title is stored in the link itself next to the id, so a literal given here has to be kept
  // equal to the title of the record it points to.
  struct LinkSpec {
    std::string resource_id;
    std::string resource_type;
    std::string resource_title;
  };

  // The description is the bare array of elements, saved as compact JSON text, not the block and
  // group tree that projects, pages, tasks and meetings get. The topic is created first because
  // the description and the links refer to its id.
  Status MakeTopic(const std::string& project_id, const std::string& id, const std::string& name,
                   const Json& description, const std::vector<LinkSpec>& links) {
    domain::Topic t;
    t.id = id;
    t.project_id = project_id;
    t.name = name;
    LH_RETURN_IF_ERROR(s_.Topics->Create(ctx_, t));
    LH_RETURN_IF_ERROR(
        s_.Topics->SaveDescriptionNodes(ctx_, id, json::write(description, json::Style::kCompact)));
    for (size_t i = 0; i < links.size(); ++i) {
      TopicLink link;
      // Link ids count from 1 in list order, as in "demo-topic-beta-scope-link1". Putting a new
      // link in the middle shifts the ids of those after it; adding it at the end does not.
      link.id = id + "-link" + std::to_string(i + 1);
      link.topic_id = id;
      link.resource_id = links[i].resource_id;
      link.resource_type = links[i].resource_type;
      link.resource_title = links[i].resource_title;
      LH_RETURN_IF_ERROR(s_.Topics->AddLink(ctx_, std::move(link)));
    }
    return Ok();
  }

  // Message bodies are plain text; the ids are fixed so that seeding again rewrites them.
  Status MakeThread(const std::string& topic_id, const std::string& id, const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& messages) {
    // The thread is created before its messages, which carry its id.
    domain::Thread th;
    th.id = id;
    th.topic_id = topic_id;
    th.name = name;
    LH_RETURN_IF_ERROR(s_.Threads->Create(ctx_, th));
    for (size_t i = 0; i < messages.size(); ++i) {
      Message m;
      // Numbered from 1 in list order, as in "demo-thread-launch-date-m1". No time is set on the
      // message here, so the order of a conversation shows only in these numbers and in the order
      // of the calls.
      m.id = id + "-m" + std::to_string(i + 1);
      m.thread_id = id;
      m.author = messages[i].first;
      m.body = messages[i].second;
      LH_RETURN_IF_ERROR(s_.Messages->Create(ctx_, m));
    }
    return Ok();
  }

 private:
  const Context& ctx_;
  const storage::Stores& s_;
  Time now_;
};

// ---- Development project ---------------------------------------------------------------------

Status SeedDevelopment(Seeder& w) {
  // The project row comes first, as every other record below carries its id or belongs to one that
  // does.
  const std::string p(kDemoDevProjectId);
  LH_RETURN_IF_ERROR(w.Project(
      p, "Pocket Planner Mobile App",
      Json::array({Para(Json::array(
          {Text("Building "), Text("Pocket Planner", {"bold"}),
           Text(" for iOS and Android: offline-first task lists with calendar sync.")}))})));

  // The actors are kept in variables because pages, tasks and topics further down mention them or
  // link to them by id.
  LH_ASSIGN_OR_RETURN(Actor maya,
                      w.MakeActor(p, "demo-actor-maya-chen", "Maya", "Chen", "Tech lead",
                                  "maya.chen@example.com", "github", "@mayachen"));
  LH_ASSIGN_OR_RETURN(Actor lukas,
                      w.MakeActor(p, "demo-actor-lukas-berg", "Lukas", "Berg", "Mobile developer",
                                  "lukas.berg@example.com", "github", "@lberg"));
  LH_ASSIGN_OR_RETURN(Actor priya,
                      w.MakeActor(p, "demo-actor-priya-nair", "Priya", "Nair", "Product designer",
                                  "priya.nair@example.com", "figma", "@priya.designs"));

  LH_ASSIGN_OR_RETURN(Deadline beta,
                      w.MakeDeadline(p, "demo-dl-beta-release", "Beta release",
                                     "First TestFlight and Play internal testing build.", 7));
  // Dated yesterday, so the data has one deadline that has passed beside three that lie ahead.
  LH_ASSIGN_OR_RETURN(Deadline freeze,
                      w.MakeDeadline(p, "demo-dl-feature-freeze", "Feature freeze",
                                     "No new features after this date; fixes only.", -1));
  LH_ASSIGN_OR_RETURN(Deadline review,
                      w.MakeDeadline(p, "demo-dl-store-review", "App store review",
                                     "Submit both store listings for review.", 21));
  LH_ASSIGN_OR_RETURN(Deadline launch, w.MakeDeadline(p, "demo-dl-public-launch", "Public launch",
                                                      "Version 1.0 live in both stores.", 30));
  // The beta release, 7 days ahead, becomes the project's own deadline; it had to be created first
  // so that its id is known.
  LH_RETURN_IF_ERROR(w.SetHeadline(p, beta.id));

  // Reminders are mentioned in contents written before them.
  Reminder rem_standup =
      w.MakeReminder(p, "demo-rem-standup-notes", "meeting", "demo-meet-sprint-planning",
                     "Share the sprint planning notes with the team", -1);
  // The context type and id are literals that must match a record written further down, here the
  // release checklist page. Nothing in this function checks that they do.
  Reminder rem_testers =
      w.MakeReminder(p, "demo-rem-invite-testers", "wiki", "demo-wiki-release-checklist",
                     "Invite the first beta testers", 1);
  Reminder rem_icons = w.MakeReminder(p, "demo-rem-review-icons", "meeting",
                                      "demo-meet-design-review", "Review the final app icons", 3);

  // Seven tasks cover the possible states: one done, three started and three not started. Calendar
  // sync is started, not done, and tied to the freeze of yesterday, so it is overdue from the
  // outset. It also mentions a reminder that is not stored yet, which works because the mention
  // only copies its fields.
  LH_RETURN_IF_ERROR(w.Tasks(
      p,
      {
          {.id = "demo-task-setup-ci",
           .title = "Set up CI pipeline",
           .started_days = 7,
           .done_days = 2,
           .content =
               Json::array({Line("Builds run on every push; signed builds on the main branch."),
                            List("bullet-list", {"Lint and unit tests", "iOS and Android builds",
                                                 "Upload to internal testing"})})},
          {.id = "demo-task-offline-sync",
           .title = "Implement offline sync",
           .started_days = 5,
           .deadline_id = beta.id,
           .content = Json::array(
               {Para(Json::array({Text("Needed for "), Mention(beta), Text(". Conflicts resolve "),
                                  Text("last write wins", {"italic"}), Text(".")}))})},
          {.id = "demo-task-calendar-sync",
           .title = "Calendar sync",
           .started_days = 3,
           .deadline_id = freeze.id,
           .content =
               Json::array({Heading(2, "Scope"),
                            Para(Json::array({Text("Read-only sync before "), Mention(freeze),
                                              Text("; see "), Mention(rem_testers), Text(".")}))})},
          {.id = "demo-task-onboarding-flow",
           .title = "Onboarding flow",
           .started_days = 1,
           .content =
               Json::array({Para(Json::array({Text("Screens from "), Mention(priya),
                                              Text(" in the design file.")})),
                            List("ordered-list", {"Welcome", "Permissions", "First list"})})},
          {.id = "demo-task-push-notifications", .title = "Push notifications"},
          {.id = "demo-task-crash-reporting",
           .title = "Add crash reporting",
           .deadline_id = beta.id},
          {.id = "demo-task-store-screenshots",
           .title = "Store screenshots",
           .deadline_id = review.id},
      }));

  // This page must come before the sync protocol page, which names it as its parent.
  LH_RETURN_IF_ERROR(w.Wiki(
      p, "demo-wiki-architecture", "Architecture overview", std::nullopt, 0,
      Json::array({Heading(1, "Architecture"),
                   Para(Json::array({Text("The app keeps a local "), Text("SQLite", {"code"}),
                                     Text(" database and syncs in the background.")})),
                   Quote("Offline first: every screen works without a network."),
                   Para(Json::array({Text("Owner: "), Mention(maya)}))})));
  // The list items here are arrays of runs rather than strings, because they hold mentions; the
  // last one wraps a lone mention for the same reason. This page is also the context of the tester
  // reminder.
  LH_RETURN_IF_ERROR(
      w.Wiki(p, "demo-wiki-release-checklist", "Release checklist", std::nullopt, 1,
             Json::array(
                 {Heading(2, "Before the beta"),
                  List("bullet-list", {Json::array({Text("Feature complete by "), Mention(freeze)}),
                                       Json::array({Text("Beta out by "), Mention(beta)}),
                                       Json::array({Mention(rem_testers)})}),
                  Para(Json::array({Text("Public launch: "), Mention(launch)}))})));
  LH_RETURN_IF_ERROR(
      w.Wiki(p, "demo-wiki-coding-guidelines", "Coding guidelines", std::nullopt, 2,
             Json::array({Para(Json::array({Text("Keep pull requests "), Text("small", {"bold"}),
                                            Text(" and reviewed by "), Mention(lukas), Text(" or "),
                                            Mention(maya), Text(".")}))})));
  // The only child page of this project. Its position 0 counts among the children of the
  // architecture page, so it does not clash with the top-level page at 0.
  LH_RETURN_IF_ERROR(w.Wiki(
      p, "demo-wiki-sync-protocol", "Sync protocol", std::string("demo-wiki-architecture"), 0,
      Json::array({Line("Changes travel as small patches with a version per record."),
                   Para(Json::array({Text("Must be stable before "), Mention(beta)}))})));

  // Held six days ago; the reminder it mentions came due yesterday.
  LH_RETURN_IF_ERROR(
      w.Meeting(p, "demo-meet-sprint-planning", "Sprint planning", 6,
                Json::array({Heading(2, "Decisions"),
                             List("bullet-list", {"Offline sync first", "Calendar sync read-only"}),
                             Para(Json::array({Text("Follow-up: "), Mention(rem_standup)})),
                             Para(Json::array({Text("Target: "), Mention(beta)}))})));
  LH_RETURN_IF_ERROR(w.Meeting(
      p, "demo-meet-design-review", "Design review", 2,
      Json::array({Para(Json::array({Mention(priya), Text(" walked through the new icons.")})),
                   Para(Json::array({Mention(rem_icons)})),
                   Para(Json::array({Text("Screenshots due for "), Mention(review)}))})));

  // Both meetings and the page that these reminders belong to exist by now, so they can be stored.
  LH_RETURN_IF_ERROR(w.Store(rem_standup));
  LH_RETURN_IF_ERROR(w.Store(rem_testers));
  LH_RETURN_IF_ERROR(w.Store(rem_icons));

  // Links may point to a task, an actor, a page or a deadline, told apart by the type string. Task
  // and page ids are repeated as literals, so renaming a record above means changing its links
  // here as well.
  LH_RETURN_IF_ERROR(w.MakeTopic(
      p, "demo-topic-offline-conflicts", "Offline conflict handling",
      Json::array({Line("How should the app resolve edits made on two devices while offline?"),
                   Para(Json::array({Text("Ask "), Mention(maya), Text(" for the final call.")}))}),
      {{"demo-task-offline-sync", "task", "Implement offline sync"},
       {maya.id, "actor", "Maya Chen"},
       {"demo-wiki-sync-protocol", "wiki", "Sync protocol"}}));
  // The deadline link takes id and title from the record itself and so follows a renamed deadline,
  // unlike the two literal links before it.
  LH_RETURN_IF_ERROR(w.MakeTopic(
      p, "demo-topic-beta-scope", "Beta scope",
      Json::array({Line("Which features make it into the first beta?"),
                   Para(Json::array({Text("Everything must land before "), Mention(freeze)}))}),
      {{"demo-wiki-release-checklist", "wiki", "Release checklist"},
       {"demo-task-calendar-sync", "task", "Calendar sync"},
       {freeze.id, "deadline", freeze.name}}));

  // The topic ids are the literals used in the MakeTopic calls above, so the topics must be
  // written first. Authors are plain first names, not actor ids, so nothing ties a message to an
  // actor record.
  LH_RETURN_IF_ERROR(w.MakeThread(
      "demo-topic-offline-conflicts", "demo-thread-conflict-strategy", "Conflict strategy",
      {{"Maya", "Last write wins is simple, but we lose edits."},
       {"Lukas", "We could merge field by field and only ask when the same field changed."},
       {"Maya", "Let's do field merges for the beta and revisit after feedback."}}));
  LH_RETURN_IF_ERROR(w.MakeThread("demo-topic-beta-scope", "demo-thread-beta-features",
                                  "Beta features",
                                  {{"Priya", "Onboarding should be in; first impressions matter."},
                                   {"Lukas", "Push notifications can wait until after the beta."},
                                   {"Priya", "Agreed. I'll mark it in the checklist."}}));
  return Ok();
}

// ---- Marketing project -----------------------------------------------------------------------

Status SeedMarketing(Seeder& w) {
  // Follows the same order as the development project and shares no records with it.
  const std::string p(kDemoMarketingProjectId);
  LH_RETURN_IF_ERROR(w.Project(
      p, "Pocket Planner Launch Campaign",
      Json::array({Para(Json::array({Text("Marketing for the "), Text("Pocket Planner", {"bold"}),
                                     Text(" launch: website, press and social media.")}))})));

  LH_ASSIGN_OR_RETURN(
      Actor sofia, w.MakeActor(p, "demo-actor-sofia-alvarez", "Sofia", "Alvarez", "Marketing lead",
                               "sofia.alvarez@example.com", "slack", "@sofia"));
  LH_ASSIGN_OR_RETURN(Actor tom,
                      w.MakeActor(p, "demo-actor-tom-okafor", "Tom", "Okafor", "Copywriter",
                                  "tom.okafor@example.com", "slack", "@tomwrites"));
  LH_ASSIGN_OR_RETURN(Actor hana,
                      w.MakeActor(p, "demo-actor-hana-sato", "Hana", "Sato", "Social media manager",
                                  "hana.sato@example.com", "twitter", "@hanasato"));

  LH_ASSIGN_OR_RETURN(Deadline site,
                      w.MakeDeadline(p, "demo-dl-landing-page", "Landing page live",
                                     "Launch page with the waiting list sign-up.", 5));
  LH_ASSIGN_OR_RETURN(Deadline press, w.MakeDeadline(p, "demo-dl-press-kit", "Press kit ready",
                                                     "Screenshots, logo and press release.", 14));
  // Zero days means midnight today, so this deadline falls on the day of seeding and its moment is
  // already reached.
  LH_ASSIGN_OR_RETURN(Deadline social,
                      w.MakeDeadline(p, "demo-dl-social-teasers", "Social teasers start",
                                     "Three weeks of teaser posts before launch.", 0));
  LH_ASSIGN_OR_RETURN(Deadline day, w.MakeDeadline(p, "demo-dl-launch-day", "Launch day",
                                                   "Announcement everywhere at once.", 30));
  // The project's own deadline is the launch, 30 days ahead, the furthest of its four.
  LH_RETURN_IF_ERROR(w.SetHeadline(p, day.id));

  // Both reminders of this project belong to meetings and lie ahead, by 2 and 5 days.
  Reminder rem_quotes =
      w.MakeReminder(p, "demo-rem-collect-quotes", "meeting", "demo-meet-campaign-kickoff",
                     "Collect beta tester quotes for the press release", 2);
  Reminder rem_influencers =
      w.MakeReminder(p, "demo-rem-contact-influencers", "meeting", "demo-meet-press-sync",
                     "Contact the productivity influencers", 5);

  // No task here is done: the four with content are started and the other three are not. Two of
  // those have no deadline either, so they carry nothing but a title and the creation date.
  LH_RETURN_IF_ERROR(w.Tasks(
      p,
      {
          {.id = "demo-task-landing-copy",
           .title = "Write landing page copy",
           .started_days = 4,
           .deadline_id = site.id,
           .content = Json::array({Para(Json::array(
               {Text("Draft by "), Mention(tom), Text(", live on "), Mention(site), Text(".")}))})},
          {.id = "demo-task-press-release",
           .title = "Draft press release",
           .started_days = 3,
           .deadline_id = press.id,
           .content = Json::array(
               {Heading(2, "Outline"),
                List("ordered-list", {"The problem", "The app", "Quotes", "Availability"}),
                Para(Json::array({Mention(rem_quotes)}))})},
          {.id = "demo-task-teaser-posts",
           .title = "Schedule teaser posts",
           .started_days = 2,
           .deadline_id = social.id,
           .content = Json::array({Para(Json::array(
               {Text("Posts start on "), Mention(social), Text("; owner "), Mention(hana)}))})},
          {.id = "demo-task-launch-video",
           .title = "Produce launch video",
           .started_days = 6,
           .deadline_id = day.id,
           .content = Json::array({Para(Json::array(
               {Text("60 seconds, "), Text("no voice-over", {"italic"}), Text(".")}))})},
          {.id = "demo-task-newsletter", .title = "Launch newsletter", .deadline_id = day.id},
          {.id = "demo-task-product-hunt", .title = "Prepare Product Hunt listing"},
          {.id = "demo-task-ad-budget", .title = "Plan ad budget"},
      }));

  LH_RETURN_IF_ERROR(
      w.Wiki(p, "demo-wiki-messaging", "Messaging guide", std::nullopt, 0,
             Json::array({Heading(1, "Messaging"),
                          Quote("Plan your day in the time it takes to pour a coffee."),
                          Para(Json::array({Text("Tone: "), Text("friendly", {"bold"}),
                                            Text(", short, no jargon.")}))})));
  // Each item pairs a label with a deadline mention, so the items are arrays; plain strings could
  // not hold the mention.
  LH_RETURN_IF_ERROR(
      w.Wiki(p, "demo-wiki-launch-plan", "Launch plan", std::nullopt, 1,
             Json::array({List("bullet-list", {Json::array({Text("Landing page: "), Mention(site)}),
                                               Json::array({Text("Press kit: "), Mention(press)}),
                                               Json::array({Text("Launch: "), Mention(day)})})})));
  LH_RETURN_IF_ERROR(w.Wiki(
      p, "demo-wiki-channels", "Channels", std::nullopt, 2,
      Json::array({Para(Json::array({Text("Social media is run by "), Mention(hana),
                                     Text("; teasers from "), Mention(social), Text(".")}))})));
  // A child of the messaging guide, which was written first; position 0 again counts only within
  // that parent.
  LH_RETURN_IF_ERROR(w.Wiki(
      p, "demo-wiki-tagline-options", "Tagline options", std::string("demo-wiki-messaging"), 0,
      Json::array({List("bullet-list", {"Your day, in your pocket", "Plans that work offline"}),
                   Para(Json::array({Text("Pick one with "), Mention(sofia)}))})));

  // The kickoff and the press sync are the contexts of the two reminders, so both have to be
  // written before the Store calls below.
  LH_RETURN_IF_ERROR(w.Meeting(
      p, "demo-meet-campaign-kickoff", "Campaign kickoff", 10,
      Json::array({Para(Json::array({Mention(sofia), Text(" presented the launch plan.")})),
                   Para(Json::array({Mention(rem_quotes)}))})));
  LH_RETURN_IF_ERROR(
      w.Meeting(p, "demo-meet-press-sync", "Press sync", 4,
                Json::array({Para(Json::array({Text("Press kit due "), Mention(press)})),
                             Para(Json::array({Mention(rem_influencers)}))})));
  LH_RETURN_IF_ERROR(
      w.Meeting(p, "demo-meet-social-review", "Social media review", 1,
                Json::array({Heading(3, "Feedback"),
                             List("bullet-list", {"More screenshots", "Fewer hashtags"}),
                             Para(Json::array({Text("Launch on "), Mention(day)}))})));

  LH_RETURN_IF_ERROR(w.Store(rem_quotes));
  LH_RETURN_IF_ERROR(w.Store(rem_influencers));

  // The three links get the ids "-link1" to "-link3" after the topic's id, in this order.
  LH_RETURN_IF_ERROR(
      w.MakeTopic(p, "demo-topic-launch-timing", "Launch timing",
                  Json::array({Line("Launch on a Tuesday morning or wait for the conference week?"),
                               Para(Json::array({Text("Depends on "), Mention(day)}))}),
                  {{"demo-task-launch-video", "task", "Produce launch video"},
                   {day.id, "deadline", day.name},
                   {sofia.id, "actor", "Sofia Alvarez"}}));
  LH_RETURN_IF_ERROR(w.MakeThread("demo-topic-launch-timing", "demo-thread-launch-date",
                                  "Launch date",
                                  {{"Sofia", "Tuesday mornings get the most press attention."},
                                   {"Tom", "The conference week would drown us out."},
                                   {"Hana", "Tuesday it is; I'll line up the posts."}}));
  return Ok();
}

}  // namespace

// Development is written first, and if it fails marketing is not attempted and that error is
// returned. The Seeder lives only for this call, so its references to the context and the stores
// stay valid. Passing the same now gives the same dates in every record filled in here.
Status SeedDemo(const Context& ctx, const storage::Stores& stores, const Time& now) {
  Seeder w(ctx, stores, now);
  LH_RETURN_IF_ERROR(SeedDevelopment(w));
  return SeedMarketing(w);
}

}  // namespace lh::service
