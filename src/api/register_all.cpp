/*
 * Fills the dispatcher with every method the page can call, one helper per page object. Each
 * helper takes its service from the bundle and binds methods under a fixed object name, directly
 * where the service's signature suits the wire and through a lambda where arguments, results or
 * the window need adapting. RegisterAll runs the helpers in sequence and stops at the first error.
 * The handlers keep shared pointers to what they use, so services, clients and API objects are
 * shared between calls that may run on several threads.
 */
#include "api/register_all.h"

#include <optional>
#include <string>
#include <utility>

#include "api/arg_types.h"
#include "api/attachment_api.h"
#include "api/backup_api.h"
#include "api/bind.h"
#include "api/migration_api.h"
#include "api/node_api.h"
#include "api/search_api.h"
#include "api/settings_api.h"
#include "common/context.h"
#include "migration/backups.h"
#include "migration/run.h"

namespace lh::api {

namespace {

using domain::Reminder;

// The string in o is the first half of the key the page calls, so "ProjectAPI" with "List" is
// reached as "ProjectAPI.List". Changing either string changes what the page must send.
// LH_RETURN_IF_ERROR leaves at the first refused binding, and the methods bound before it stay
// registered.
lh::Status RegisterProjectAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "ProjectAPI";
  using S = service::ProjectService;
  // A shared pointer copied out of the bundle and captured by value keeps the service alive
  // without any reference to b, which need not outlive registration.
  auto svc = b.projects;
  LH_RETURN_IF_ERROR(BindService(d, o, "List", svc, &S::List));
  LH_RETURN_IF_ERROR(BindService(d, o, "Create", svc, &S::Create));
  LH_RETURN_IF_ERROR(BindService(d, o, "Rename", svc, &S::Rename));
  LH_RETURN_IF_ERROR(BindService(d, o, "Delete", svc, &S::Delete));
  // Null when the user cancels the dialog; nothing changes then.
  LH_RETURN_IF_ERROR(Bind(d, o, "PickAndSetImage",
                          [svc, shell = b.shell](
                              const std::string& id) -> Result<std::optional<domain::Project>> {
                            // The accessor is asked on each call, not at registration, so a window
                            // that appears after start-up is found. An empty accessor and one that
                            // returns null both end in kUnavailable. Holding ctx as a shared
                            // pointer keeps the context alive while the dialog is open.
                            std::shared_ptr<ShellContext> ctx = shell ? shell() : nullptr;
                            if (ctx == nullptr) {
                              return Fail(ErrorCode::kUnavailable,
                                          "no window to show the file dialog");
                            }
                            // A dialog error returns from here, before the service has been asked
                            // to change anything.
                            LH_ASSIGN_OR_RETURN(const std::string path,
                                                ctx->OpenFileDialog(ProjectImageDialogOptions()));
                            // An empty path is how a cancelled dialog shows itself, and it is a
                            // success, not an error. The test must come before SetImageFromFile,
                            // which would otherwise be asked to load a file with no name.
                            if (path.empty()) return std::optional<domain::Project>();
                            LH_ASSIGN_OR_RETURN(
                                domain::Project project,
                                svc->SetImageFromFile(Context::background(), id, path));
                            // The lambda's result is optional only because of the cancel case, so
                            // a project that was really updated is wrapped to travel through the
                            // same type.
                            return std::optional<domain::Project>(std::move(project));
                          }));
  LH_RETURN_IF_ERROR(BindService(d, o, "ClearImage", svc, &S::ClearImage));
  // The deadline id is an OptionalId: "" means no deadline.
  LH_RETURN_IF_ERROR(BindService(d, o, "SetDeadline", svc, &S::SetDeadline));
  return Ok();
}

lh::Status RegisterWikiAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "WikiAPI";
  using S = service::WikiService;
  auto svc = b.wiki;
  LH_RETURN_IF_ERROR(BindService(d, o, "ListByProject", svc, &S::ListByProject));
  // A separate method from ListByProject, so the page chooses by name whether the node lists come
  // along with the pages.
  LH_RETURN_IF_ERROR(BindService(d, o, "ListByProjectWithNodes", svc, &S::ListByProjectWithNodes));
  LH_RETURN_IF_ERROR(BindService(d, o, "GetByID", svc, &S::GetByID));
  // The parent page id is an OptionalId: "" makes a top-level page.
  LH_RETURN_IF_ERROR(BindService(d, o, "Create", svc, &S::Create));
  LH_RETURN_IF_ERROR(BindService(d, o, "Rename", svc, &S::Rename));
  LH_RETURN_IF_ERROR(BindService(d, o, "Delete", svc, &S::Delete));
  return Ok();
}

lh::Status RegisterMeetingAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "MeetingAPI";
  using S = service::MeetingService;
  auto svc = b.meetings;
  LH_RETURN_IF_ERROR(BindService(d, o, "ListByProject", svc, &S::ListByProject));
  LH_RETURN_IF_ERROR(BindService(d, o, "GetByID", svc, &S::GetByID));
  // A meeting's date is a calendar day only (strict YYYY-MM-DD), not a time.
  LH_RETURN_IF_ERROR(
      (BindServiceAs<std::string, std::string, DateOnly>(d, o, "Create", svc, &S::Create)));
  // The template list gives the wire types of the page's arguments in order: two strings, then the
  // date as DateOnly. The parentheses around the whole call are required, since the preprocessor
  // would otherwise split the macro's argument at the commas between the angle brackets. Create
  // and Update use the same list, so a date accepted by one has the form accepted by the other.
  LH_RETURN_IF_ERROR(
      (BindServiceAs<std::string, std::string, DateOnly>(d, o, "Update", svc, &S::Update)));
  LH_RETURN_IF_ERROR(BindService(d, o, "Delete", svc, &S::Delete));
  return Ok();
}

lh::Status RegisterActorAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "ActorAPI";
  using S = service::ActorService;
  auto svc = b.actors;
  LH_RETURN_IF_ERROR(BindService(d, o, "ListByProject", svc, &S::ListByProject));
  LH_RETURN_IF_ERROR(BindService(d, o, "GetByID", svc, &S::GetByID));
  LH_RETURN_IF_ERROR(BindService(d, o, "Create", svc, &S::Create));
  LH_RETURN_IF_ERROR(BindService(d, o, "Update", svc, &S::Update));
  LH_RETURN_IF_ERROR(BindService(d, o, "Delete", svc, &S::Delete));
  return Ok();
}

// Times are OptionalTime ("" clears, else RFC 3339) and the deadline, group and status ids are
// OptionalId ("" clears), both by the default wire forms of their service parameters.
lh::Status RegisterTaskAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "TaskAPI";
  using S = service::TaskService;
  auto svc = b.tasks;
  // The page's names differ from the service's here: "TaskAPI.ListByProject" runs
  // ListByProjectShared, and ListAll below runs ListAllShared. Keep the string when changing the
  // method behind it, because the string is what the page calls.
  LH_RETURN_IF_ERROR(BindService(d, o, "ListByProject", svc, &S::ListByProjectShared));
  LH_RETURN_IF_ERROR(BindService(d, o, "ListAll", svc, &S::ListAllShared));
  // The whole task: the SQLite store's lists leave attributes out, and the page must not start an
  // attribute edit (which replaces the set) from an empty one.
  LH_RETURN_IF_ERROR(BindService(d, o, "GetByID", svc, &S::GetByID));
  // From here on each kind of change to a task has a method of its own, so the page sends only the
  // value it changes and not a whole task record.
  LH_RETURN_IF_ERROR(BindService(d, o, "Create", svc, &S::Create));
  LH_RETURN_IF_ERROR(BindService(d, o, "UpdateTitle", svc, &S::UpdateTitle));
  LH_RETURN_IF_ERROR(BindService(d, o, "Start", svc, &S::Start));
  LH_RETURN_IF_ERROR(BindService(d, o, "SetStartedAt", svc, &S::SetStartedAt));
  LH_RETURN_IF_ERROR(BindService(d, o, "SetDoneAt", svc, &S::SetDoneAt));
  LH_RETURN_IF_ERROR(BindService(d, o, "SetProjects", svc, &S::SetProjects));
  LH_RETURN_IF_ERROR(BindService(d, o, "SetDeadline", svc, &S::SetDeadline));
  LH_RETURN_IF_ERROR(BindService(d, o, "SetGroup", svc, &S::SetGroup));
  LH_RETURN_IF_ERROR(BindService(d, o, "SetStatus", svc, &S::SetStatus));
  LH_RETURN_IF_ERROR(BindService(d, o, "MarkDone", svc, &S::MarkDone));
  LH_RETURN_IF_ERROR(BindService(d, o, "Reopen", svc, &S::Reopen));
  LH_RETURN_IF_ERROR(BindService(d, o, "SetAttributes", svc, &S::SetAttributes));
  LH_RETURN_IF_ERROR(BindService(d, o, "Delete", svc, &S::Delete));
  return Ok();
}

lh::Status RegisterTopicAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "TopicAPI";
  using S = service::TopicService;
  auto svc = b.topics;
  LH_RETURN_IF_ERROR(BindService(d, o, "ListByProject", svc, &S::ListByProject));
  LH_RETURN_IF_ERROR(BindService(d, o, "GetByID", svc, &S::GetByID));
  LH_RETURN_IF_ERROR(BindService(d, o, "Create", svc, &S::Create));
  LH_RETURN_IF_ERROR(BindService(d, o, "Update", svc, &S::Update));
  LH_RETURN_IF_ERROR(BindService(d, o, "Delete", svc, &S::Delete));
  LH_RETURN_IF_ERROR(BindService(d, o, "Close", svc, &S::Close));
  LH_RETURN_IF_ERROR(BindService(d, o, "Reopen", svc, &S::Reopen));
  LH_RETURN_IF_ERROR(BindService(d, o, "SetResolution", svc, &S::SetResolution));
  LH_RETURN_IF_ERROR(BindService(d, o, "AddLink", svc, &S::AddLink));
  LH_RETURN_IF_ERROR(BindService(d, o, "RemoveLink", svc, &S::RemoveLink));
  // Unlike the methods around it that change single fields or links, this one takes the topic's
  // description as nodes; it is bound here and not under NodeAPI, so the page calls it on the
  // topic object.
  LH_RETURN_IF_ERROR(BindService(d, o, "SaveDescriptionNodes", svc, &S::SaveDescriptionNodes));
  return Ok();
}

lh::Status RegisterNodeAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "NodeAPI";
  using S = service::NodeService;
  // Used for every method below except GetDefinitions, which reads the registry and needs no node
  // service.
  auto svc = b.nodes;
  LH_RETURN_IF_ERROR(BindService(d, o, "GetTree", svc, &S::GetTree));
  // Never fails: the registry is filled at start-up and only read afterwards.
  LH_RETURN_IF_ERROR(Bind(d, o, "GetDefinitions", [registry = b.registry] {
    // The lambda owns a share of the registry through its capture, so the definitions stay
    // readable for as long as the handler is registered.
    return registry->All();
  }));
  LH_RETURN_IF_ERROR(BindService(d, o, "EnsureContext", svc, &S::EnsureContext));
  LH_RETURN_IF_ERROR(
      (BindServiceAs<CreateNodeRequestWire>(d, o, "Create", svc, &S::Create)));
  // CreateAfter takes the default wire forms of its service parameters, while Create above goes
  // through CreateNodeRequestWire. That record is parsed from a single JSON object and converts
  // itself to the service's request. For example, a "parentId" of "" leaves parent_id unset, which
  // makes a root, and a "position" of -1 appends.
  LH_RETURN_IF_ERROR(BindService(d, o, "CreateAfter", svc, &S::CreateAfter));
  LH_RETURN_IF_ERROR(BindService(d, o, "UpdateContent", svc, &S::UpdateContent));
  // The new parent id is an OptionalId: "" makes the node a root.
  LH_RETURN_IF_ERROR(BindService(d, o, "Move", svc, &S::Move));
  LH_RETURN_IF_ERROR(BindService(d, o, "Delete", svc, &S::Delete));
  return Ok();
}

lh::Status RegisterReminderAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "ReminderAPI";
  using S = service::ReminderService;
  auto svc = b.reminders;
  // The page sends six separate arguments, while the service takes one record. The lambda's
  // parameter order is therefore the wire order, and reordering it changes what the page must
  // send. Four of the arguments share the type OptionalId, so the compiler would not notice two of
  // them being swapped; naming the fields shows which value goes where. Designated initializers
  // must also follow the order in which the record declares its fields.
  LH_RETURN_IF_ERROR(Bind(d, o, "Create",
                          [svc](const OptionalId& project_id, const OptionalId& node_id,
                                const OptionalId& context_id, const OptionalId& context_type,
                                const std::string& message,
                                const RfcTime& trigger_at) -> Result<Reminder> {
                            return svc->Create(Context::background(),
                                               {.project_id = project_id,
                                                .node_id = node_id,
                                                .context_id = context_id,
                                                .context_type = context_type,
                                                .message = message,
                                                .trigger_at = trigger_at});
                          }));
  // The page shows the reminder as stored, so the update answers with it read back.
  LH_RETURN_IF_ERROR(Bind(d, o, "Update",
                          [svc](const std::string& id, const std::string& message,
                                const RfcTime& trigger_at) -> Result<Reminder> {
                            auto ctx = Context::background();
                            // The update must come first, since reading earlier would answer with
                            // the old message and time. If it fails, its error is returned and
                            // nothing is read. An error from the read becomes the call's answer,
                            // although the update has already succeeded by then.
                            LH_RETURN_IF_ERROR(svc->Update(ctx, id, message, trigger_at));
                            return svc->GetByID(ctx, id);
                          }));
  LH_RETURN_IF_ERROR(BindService(d, o, "GetByID", svc, &S::GetByID));
  LH_RETURN_IF_ERROR(BindService(d, o, "ListByProject", svc, &S::ListByProject));
  LH_RETURN_IF_ERROR(BindService(d, o, "ListAllByProject", svc, &S::ListAllByProject));
  LH_RETURN_IF_ERROR(BindService(d, o, "ListPending", svc, &S::ListPending));
  LH_RETURN_IF_ERROR(BindService(d, o, "ListAllUndismissed", svc, &S::ListAllUndismissed));
  LH_RETURN_IF_ERROR(BindService(d, o, "ListAll", svc, &S::ListAll));
  LH_RETURN_IF_ERROR(BindService(d, o, "Dismiss", svc, &S::Dismiss));
  LH_RETURN_IF_ERROR(BindService(d, o, "Undismiss", svc, &S::Undismiss));
  LH_RETURN_IF_ERROR(BindService(d, o, "Delete", svc, &S::Delete));
  return Ok();
}

lh::Status RegisterDeadlineAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "DeadlineAPI";
  using S = service::DeadlineService;
  // Serves every method of this object except FindReferences, which has its own object in the
  // bundle.
  auto svc = b.deadlines;
  LH_RETURN_IF_ERROR(BindService(d, o, "ListByProject", svc, &S::ListByProject));
  LH_RETURN_IF_ERROR(BindService(d, o, "ListAll", svc, &S::ListAll));
  // Dates travel as text and are parsed by the service (RFC 3339, else YYYY-MM-DD), after the
  // deadline is read on update.
  LH_RETURN_IF_ERROR(BindService(d, o, "Create", svc, &S::Create));
  LH_RETURN_IF_ERROR(BindService(d, o, "Update", svc, &S::Update));
  LH_RETURN_IF_ERROR(BindService(d, o, "SetDone", svc, &S::SetDone));
  LH_RETURN_IF_ERROR(BindService(d, o, "Delete", svc, &S::Delete));
  // Bound from b.references, a different service, but under the same object name, so the page
  // finds it beside the other deadline methods.
  LH_RETURN_IF_ERROR(BindService(d, o, "FindReferences", b.references,
                                 &service::ReferenceFinder::FindReferences));
  return Ok();
}

lh::Status RegisterThreadAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "ThreadAPI";
  using S = service::ThreadService;
  // One service handles both threads and their messages, so the message methods below share this
  // object name instead of having their own.
  auto svc = b.threads;
  LH_RETURN_IF_ERROR(BindService(d, o, "ListByTopic", svc, &S::ListByTopic));
  LH_RETURN_IF_ERROR(BindService(d, o, "Create", svc, &S::Create));
  LH_RETURN_IF_ERROR(BindService(d, o, "Rename", svc, &S::Rename));
  LH_RETURN_IF_ERROR(BindService(d, o, "Delete", svc, &S::Delete));
  LH_RETURN_IF_ERROR(BindService(d, o, "ListMessages", svc, &S::ListMessages));
  // The author is an OptionalId: "" stores a message without an author.
  LH_RETURN_IF_ERROR(BindService(d, o, "AddMessage", svc, &S::AddMessage));
  LH_RETURN_IF_ERROR(BindService(d, o, "DeleteMessage", svc, &S::DeleteMessage));
  return Ok();
}

lh::Status RegisterAttachmentAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "AttachmentAPI";
  using S = AttachmentAPI;
  // One AttachmentAPI object serves all the methods below. It receives the shell accessor and not
  // a context, because registration may happen before there is a window. The local pointer ends
  // with this function, and the bound methods keep the object alive.
  auto api = std::make_shared<AttachmentAPI>(b.shell, b.attachment_store);
  LH_RETURN_IF_ERROR(BindService(d, o, "Upload", api, &S::Upload));
  LH_RETURN_IF_ERROR(BindService(d, o, "PickAndUpload", api, &S::PickAndUpload));
  LH_RETURN_IF_ERROR(BindService(d, o, "GetDataURL", api, &S::GetDataURL));
  LH_RETURN_IF_ERROR(BindService(d, o, "GetPath", api, &S::GetPath));
  LH_RETURN_IF_ERROR(BindService(d, o, "Delete", api, &S::Delete));
  LH_RETURN_IF_ERROR(BindService(d, o, "ListByProject", api, &S::ListByProject));
  LH_RETURN_IF_ERROR(BindService(d, o, "AddReference", api, &S::AddReference));
  LH_RETURN_IF_ERROR(BindService(d, o, "RemoveReference", api, &S::RemoveReference));
  LH_RETURN_IF_ERROR(BindService(d, o, "ReferenceCount", api, &S::ReferenceCount));
  LH_RETURN_IF_ERROR(BindService(d, o, "ListReferences", api, &S::ListReferences));
  return Ok();
}

// Neither the arguments nor the results of these calls are logged anywhere: they carry tokens.
lh::Status RegisterSettingsAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "SettingsAPI";
  using S = service::SettingsService;
  // Methods come from three places: this service, free functions that take the shell accessor, and
  // settings functions that need no captured object at all.
  auto svc = b.settings_service;
  auto shell = b.shell;
  // GetSettingsInfo takes the service by reference. The dereference happens inside the lambda, so
  // the information is gathered at each call, and the captured pointer keeps the reference valid
  // while it runs.
  LH_RETURN_IF_ERROR(Bind(d, o, "GetInfo", [svc] { return GetSettingsInfo(*svc); }));
  LH_RETURN_IF_ERROR(Bind(d, o, "SaveConfig",
                          [svc](const std::string& storage_type, const std::string& json_data_dir,
                                const std::string& sqlite_file) {
                            // All three arguments are strings, so a changed order here or in the
                            // lambda's parameters would still compile and store values in the
                            // wrong places. The same holds for the Atlassian call below, where the
                            // Jira token comes before the Confluence token.
                            return svc->SaveConfig(storage_type, json_data_dir, sqlite_file);
                          }));
  LH_RETURN_IF_ERROR(Bind(d, o, "SaveAtlassianConfig",
                          [svc](const std::string& email, const std::string& jira_token,
                                const std::string& confluence_token) {
                            return svc->SaveAtlassianConfig(email, jira_token, confluence_token);
                          }));
  LH_RETURN_IF_ERROR(Bind(d, o, "SaveSlackConfig",
                          [svc](const std::string& token) { return svc->SaveSlackConfig(token); }));
  // Both pickers receive the accessor itself and not a context fetched now, so the window can be
  // looked up when the user opens the dialog.
  LH_RETURN_IF_ERROR(Bind(d, o, "PickFolder", [shell] { return PickDataFolder(shell); }));
  LH_RETURN_IF_ERROR(Bind(d, o, "PickSQLiteFile", [shell] { return PickSQLiteFile(shell); }));
  LH_RETURN_IF_ERROR(BindService(d, o, "SeedDemo", svc, &S::SeedDemo));
  LH_RETURN_IF_ERROR(BindService(d, o, "PurgeAll", svc, &S::PurgeAll));
  // The return type is spelled out because the lambda has two kinds of return: the error that
  // LH_ASSIGN_OR_RETURN passes on and the wrapped value. Without it the compiler would have to
  // deduce one type from both. The wrapper gives the service's value the type that is written to
  // the wire; GetDueWindows does the same.
  LH_RETURN_IF_ERROR(Bind(d, o, "GetOverviewFilters", [svc]() -> Result<OverviewFiltersResult> {
    LH_ASSIGN_OR_RETURN(auto filters, svc->GetOverviewFilters());
    return OverviewFiltersResult{std::move(filters)};
  }));
  LH_RETURN_IF_ERROR(Bind(d, o, "SaveOverviewFilters",
                          [svc](const std::string& project_filter,
                                const std::string& resource_type) {
                            return svc->SaveOverviewFilters(project_filter, resource_type);
                          }));
  LH_RETURN_IF_ERROR(Bind(d, o, "GetDueWindows", [svc]() -> Result<DueWindowsResult> {
    LH_ASSIGN_OR_RETURN(auto windows, svc->GetDueWindows());
    return DueWindowsResult{windows};
  }));
  // Both arguments are whole days of the same type, the reminder window first. SaveDueWindows(3,
  // 7) from the page means 3 days for reminders and 7 for deadlines.
  LH_RETURN_IF_ERROR(
      Bind(d, o, "SaveDueWindows", [svc](int64_t reminder_days, int64_t deadline_days) {
        return svc->SaveDueWindows(reminder_days, deadline_days);
      }));
  LH_RETURN_IF_ERROR(
      Bind(d, o, "GetReminderPanelProject", [svc] { return svc->GetReminderPanelProject(); }));
  LH_RETURN_IF_ERROR(Bind(d, o, "SaveReminderPanelProject", [svc](const std::string& project) {
    return svc->SaveReminderPanelProject(project);
  }));
  // Captures nothing, as RevealFolder needs neither the service nor the window's context.
  LH_RETURN_IF_ERROR(
      Bind(d, o, "RevealFolder", [](const std::string& path) { return RevealFolder(path); }));
  // Read by the desktop program before each notification, so a change applies at once.
  LH_RETURN_IF_ERROR(
      Bind(d, o, "GetDesktopNotifications", [] { return settings::DesktopNotifications(); }));
  // Works on the same program-wide setting that the getter above reads, without going through the
  // settings service.
  LH_RETURN_IF_ERROR(Bind(d, o, "SetDesktopNotifications", [](bool enabled) {
    return settings::SetDesktopNotifications(enabled);
  }));
  return Ok();
}

// With a single method there is nothing to chain, so the status of the one binding is returned as
// it is.
lh::Status RegisterActivityAPI(Dispatcher& d, const ApiBundle& b) {
  return BindService(d, "ActivityAPI", "ListAll", b.activity, &service::ActivityService::ListAll);
}

lh::Status RegisterStatusAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "StatusAPI";
  using S = service::StatusService;
  // This service and the task group service below offer the page the same four operations, under
  // different object names.
  auto svc = b.statuses;
  LH_RETURN_IF_ERROR(BindService(d, o, "List", svc, &S::List));
  LH_RETURN_IF_ERROR(BindService(d, o, "Create", svc, &S::Create));
  LH_RETURN_IF_ERROR(BindService(d, o, "Rename", svc, &S::Rename));
  LH_RETURN_IF_ERROR(BindService(d, o, "Delete", svc, &S::Delete));
  return Ok();
}

lh::Status RegisterTaskGroupAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "TaskGroupAPI";
  using S = service::TaskGroupService;
  auto svc = b.groups;
  LH_RETURN_IF_ERROR(BindService(d, o, "List", svc, &S::List));
  LH_RETURN_IF_ERROR(BindService(d, o, "Create", svc, &S::Create));
  LH_RETURN_IF_ERROR(BindService(d, o, "Rename", svc, &S::Rename));
  LH_RETURN_IF_ERROR(BindService(d, o, "Delete", svc, &S::Delete));
  return Ok();
}

// The preview objects read the settings file afresh on each call, so saved credentials take
// effect at once.
lh::Status RegisterAtlassianAPI(Dispatcher& d, const ApiBundle& b) {
  // The bundle may leave the client empty, and a default one is then made, so the dereference in
  // the lambda never meets a null pointer. The client is made once and shared by all calls; it is
  // const because handlers may run on several threads at once.
  auto client = b.atlassian ? b.atlassian : std::make_shared<const previews::AtlassianClient>();
  return Bind(d, "AtlassianAPI", "FetchPreview", [client](const std::string& url) {
    return previews::FetchAtlassianPreviewWithSettings(*client, url);
  });
}

lh::Status RegisterSlackAPI(Dispatcher& d, const ApiBundle& b) {
  // Follows the same rule as the Atlassian client: the bundle's client if there is one, else a
  // default one made once here.
  auto client = b.slack ? b.slack : std::make_shared<const previews::SlackClient>();
  return Bind(d, "SlackAPI", "FetchPreview", [client](const std::string& url) {
    return previews::FetchSlackPreviewWithSettings(*client, url);
  });
}

lh::Status RegisterMigrationAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "MigrationAPI";
  // The run gets the same settings record and migration context from the bundle that
  // RegisterBackupAPI gives to its Backups object. Passing copies with separate state would let
  // migration and backups disagree about which store is open. Both methods share this one object.
  auto api = std::make_shared<MigrationAPI>(
      b.shell, std::make_shared<migration::MigrationRun>(b.settings, b.migration_context));
  LH_RETURN_IF_ERROR(Bind(d, o, "NeedsMigration", [api] { return api->NeedsMigration(); }));
  // Run answers with a Status, so success reaches the page as null. Progress is not part of the
  // answer; it travels as "migration:" events through the shell context.
  LH_RETURN_IF_ERROR(Bind(d, o, "Run", [api] { return api->Run(); }));
  return Ok();
}

lh::Status RegisterBackupAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "BackupAPI";
  // One Backups object is shared by the methods below. RelaunchThrough builds its relaunch step
  // from the shell accessor, so Backups itself has no need to know about windows.
  auto backups = std::make_shared<migration::Backups>(b.settings, b.migration_context,
                                                      RelaunchThrough(b.shell));
  LH_RETURN_IF_ERROR(Bind(d, o, "Create", [backups] { return backups->Create(); }));
  // The rows are wrapped in BackupList to give them their wire type, and the explicit return type
  // lets the error path and the value path share one lambda.
  LH_RETURN_IF_ERROR(Bind(d, o, "List", [backups]() -> Result<BackupList> {
    LH_ASSIGN_OR_RETURN(auto rows, backups->List());
    return BackupList{std::move(rows)};
  }));
  LH_RETURN_IF_ERROR(Bind(d, o, "Restore", [backups](const std::string& name) {
    return backups->Restore(name);
  }));
  LH_RETURN_IF_ERROR(Bind(d, o, "Delete", [backups](const std::string& name) {
    return backups->Delete(name);
  }));
  LH_RETURN_IF_ERROR(
      Bind(d, o, "Rename", [backups](const std::string& name, const std::string& new_name) {
        // The existing name comes first and the new one second; both are strings, so swapping them
        // would compile.
        return backups->Rename(name, new_name);
      }));
  // Only the accessor is captured here, not backups: choosing a folder and saving it are two
  // calls, and the page passes the chosen folder to SaveBackupsDir.
  LH_RETURN_IF_ERROR(
      Bind(d, o, "PickBackupsFolder", [shell = b.shell] { return PickBackupsFolder(shell); }));
  LH_RETURN_IF_ERROR(Bind(d, o, "SaveBackupsDir", [backups](const std::string& folder) {
    return backups->SaveBackupsDir(folder);
  }));
  return Ok();
}

// The hits as the page reads them; without a service no hits and not ready.
lh::Status RegisterSearchAPI(Dispatcher& d, const ApiBundle& b) {
  const std::string o = "SearchAPI";
  // This pointer may be null, unlike the other services that the lambdas in this file use
  // unchecked. Both methods are registered either way, so the page gets an ordinary answer and not
  // an "unknown method" error.
  auto svc = b.search;
  LH_RETURN_IF_ERROR(Bind(d, o, "Query",
                          [svc](const std::string& text,
                                int64_t limit) -> Result<std::vector<SearchResult>> {
                            std::vector<SearchResult> out;
                            // The empty list is a success, so the page can treat a program without
                            // search like a search that found nothing. The test must stay ahead of
                            // the Query call, which would dereference the null pointer.
                            if (svc == nullptr) return out;
                            LH_ASSIGN_OR_RETURN(auto hits,
                                                svc->Query(Context::background(), text, limit));
                            out.reserve(hits.size());
                            // Taking h by non-const reference lets std::move really move each hit
                            // out. That is fine because hits is local and not read again. The
                            // order of the hits is kept.
                            for (auto& h : hits) out.push_back(SearchResult{std::move(h)});
                            return out;
                          }));
  LH_RETURN_IF_ERROR(Bind(d, o, "Status", [svc]() -> Result<SearchStatusResult> {
    // A default SearchStatusResult stands for "not ready", so the page can tell a missing or
    // unready index from a query with no hits.
    if (svc == nullptr) return SearchStatusResult{};
    return SearchStatusResult{svc->Status(Context::background())};
  }));
  return Ok();
}

}  // namespace

// Builds the options for the project image dialog with a single filter. It sits outside the
// unnamed namespace, so other source files can link to it. The twelve patterns are six extensions
// in lower and upper case, because some platforms match file patterns case-sensitively. There,
// "photo.PNG" is shown but "photo.Png" is not. The filter only limits what the dialog shows; it
// does not check the file's contents.
DialogOptions ProjectImageDialogOptions() {
  DialogOptions options;
  options.title = kPickProjectImageTitle;
  FileFilter images{.display_name = "Images",
                    .patterns = {"*.png", "*.jpg", "*.jpeg", "*.gif", "*.webp", "*.svg", "*.PNG",
                                 "*.JPG", "*.JPEG", "*.GIF", "*.WEBP", "*.SVG"}};
  options.filters.push_back(std::move(images));
  return options;
}

// Call this once per dispatcher, at start-up and before any call is served. A second run on the
// same dispatcher fails at its first binding with "ProjectAPI.List is registered twice". On any
// error the helpers after the failing one are skipped, while methods already bound stay, so the
// caller must look at the status before using the dispatcher.
lh::Status RegisterAll(Dispatcher& d, const ApiBundle& b) {
  // In the order of the page's API table.
  LH_RETURN_IF_ERROR(RegisterProjectAPI(d, b));    // 2
  LH_RETURN_IF_ERROR(RegisterWikiAPI(d, b));       // 3
  LH_RETURN_IF_ERROR(RegisterMeetingAPI(d, b));    // 4
  LH_RETURN_IF_ERROR(RegisterActorAPI(d, b));      // 5
  LH_RETURN_IF_ERROR(RegisterTaskAPI(d, b));       // 6
  LH_RETURN_IF_ERROR(RegisterTopicAPI(d, b));      // 7
  LH_RETURN_IF_ERROR(RegisterNodeAPI(d, b));       // 8
  LH_RETURN_IF_ERROR(RegisterReminderAPI(d, b));   // 9
  LH_RETURN_IF_ERROR(RegisterDeadlineAPI(d, b));   // 10
  LH_RETURN_IF_ERROR(RegisterThreadAPI(d, b));     // 11
  LH_RETURN_IF_ERROR(RegisterSettingsAPI(d, b));   // 12
  LH_RETURN_IF_ERROR(RegisterAtlassianAPI(d, b));  // 13
  LH_RETURN_IF_ERROR(RegisterSlackAPI(d, b));      // 14
  LH_RETURN_IF_ERROR(RegisterMigrationAPI(d, b));  // 15
  LH_RETURN_IF_ERROR(RegisterBackupAPI(d, b));     // 16
  // The order of these calls, not the order of the helper definitions above, decides the order in
  // which Dispatcher::Registered lists the methods. Dispatcher::Methods is sorted by name and does
  // not depend on it.
  LH_RETURN_IF_ERROR(RegisterAttachmentAPI(d, b)); // 17
  LH_RETURN_IF_ERROR(RegisterActivityAPI(d, b));   // 18
  LH_RETURN_IF_ERROR(RegisterStatusAPI(d, b));     // 19
  LH_RETURN_IF_ERROR(RegisterTaskGroupAPI(d, b));  // 20
  LH_RETURN_IF_ERROR(RegisterSearchAPI(d, b));     // full-text search, after the table
  // Reached only when every binding succeeded, so Ok means the full set of methods is available.
  return Ok();
}

}  // namespace lh::api
