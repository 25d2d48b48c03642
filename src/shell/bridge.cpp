// The page <-> back end bridge: script messages in, answers and events out.
#include <jsc/jsc.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/log.h"
#include "shell/shell_internal.h"

namespace lh::shell::internal {

namespace {

gboolean RunClosure(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  return G_SOURCE_REMOVE;
}

void DeleteClosure(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// Short messages are checked for the page's ready announcement on the main thread; everything
// else is a call and is parsed on its worker.
bool IsReadyMessage(std::string_view text) {
  if (text.size() > 64) return false;
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return false;
  auto it = parsed->find("ready");
  return it != parsed->end() && it->is_boolean() && it->get<bool>();
}

void Evaluate(ShellState& state, const std::string& script) {
  if (state.view == nullptr) return;
  webkit_web_view_evaluate_javascript(state.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void PageReady(ShellState& state) {
  if (state.page_ready) return;
  state.page_ready = true;
  state.events->AddReceiver();
}

void Answer(WebKitScriptMessageReply* reply, JSCContext* js, const std::string& answer) {
  JSCValue* value = jsc_value_new_string(js, answer.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// A call runs on a worker of the pool; the answer goes back on the main thread.
void StartCall(const std::shared_ptr<ShellState>& state, WebKitScriptMessageReply* reply,
               JSCContext* js, std::string request) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(js);
  bool accepted = state->calls.Submit([state, reply, js, request = std::move(request)] {
    std::string answer = api::AnswerCall(*state->dispatcher, request);
    RunOnMain([state, reply, js, answer = std::move(answer)] {
      // After the window closed nobody is listening; the answer is dropped.
      if (!state->closing) Answer(reply, js, answer);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  });
  if (!accepted) {
    // Only after the window closed: the page is gone, so there is nobody to answer.
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  }
}

gboolean OnScriptMessage(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer data) {
  auto& state = *static_cast<std::shared_ptr<ShellState>*>(data);
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "bridge: message must be JSON text");
    return TRUE;
  }
  char* raw = jsc_value_to_string(value);
  std::string text = raw != nullptr ? raw : "";
  g_free(raw);
  JSCContext* js = jsc_value_get_context(value);
  if (IsReadyMessage(text)) {
    JSCValue* null_value = jsc_value_new_null(js);
    webkit_script_message_reply_return_value(reply, null_value);
    g_object_unref(null_value);
    PageReady(*state);
    return TRUE;
  }
  StartCall(state, reply, js, std::move(text));
  return TRUE;
}

}  // namespace

void RunOnMain(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, RunClosure, new std::function<void()>(std::move(fn)),
                  DeleteClosure);
}

void InstallBridge(WebKitUserContentManager* manager, std::shared_ptr<ShellState>* holder) {
  g_signal_connect(manager, "script-message-with-reply-received::bridge",
                   G_CALLBACK(OnScriptMessage), holder);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bridge",
                                                                         nullptr);
}

namespace {

// Past this size a batch is split over several evaluations, so one script stays modest.
constexpr size_t kMaxScriptBytes = 1 << 20;

// One script for a batch of events: each goes to the page's function in order, and one that
// throws does not keep the rest from it. The payloads are written by the program's JSON writer,
// which escapes <, >, &, U+2028 and U+2029, so the literals are safe inside a script.
void DeliverBatch(ShellState& state, std::span<const api::EventQueue::Event> batch) {
  constexpr std::string_view kHead =
      "(function(f,a){if(typeof f!=='function')return;for(var i=0;i<a.length;i++){"
      "try{f(a[i][0],a[i][1]);}catch(e){console.error(e);}}})(window.__larkhavenEvent,[";
  constexpr std::string_view kTail = "]);";
  std::string script(kHead);
  bool empty = true;
  for (const auto& event : batch) {
    std::string item = "[" + json::quote(event.name) + "," +
                       json::write(event.payload, json::Style::kCompact) + "]";
    if (!empty && script.size() + item.size() > kMaxScriptBytes) {
      script += kTail;
      Evaluate(state, script);
      script.assign(kHead);
      empty = true;
    }
    if (!empty) script += ',';
    script += item;
    empty = false;
  }
  if (empty) return;
  script += kTail;
  Evaluate(state, script);
}

}  // namespace

void CreateEventQueue(ShellState& state) {
  state.events = std::make_unique<api::EventQueue>(api::EventQueue::DeliverBatch(
      [&state](std::span<const api::EventQueue::Event> batch) { DeliverBatch(state, batch); }));
}

void PageLoadStarted(ShellState& state) {
  if (!state.page_ready) return;
  state.page_ready = false;
  state.events->RemoveReceiver();
}

void FinishCalls(ShellState& state) { state.calls.Shutdown(); }

void GtkShellContext::Emit(const std::string& event, const Json& payload) {
  if (state_->closing) return;
  bool first = false;
  {
    std::lock_guard lock(state_->outbox_mu);
    first = state_->outbox.empty();
    state_->outbox.push_back({event, payload});
  }
  // Only the event that finds the outbox empty schedules the hop; later ones ride along.
  if (!first) return;
  auto state = state_;
  RunOnMain([state] {
    std::vector<api::EventQueue::Event> batch;
    {
      std::lock_guard lock(state->outbox_mu);
      batch.swap(state->outbox);
    }
    if (!state->closing) state->events->EmitBatch(std::move(batch));
  });
}

void GtkShellContext::Present() {
  auto state = state_;
  RunOnMain([state] {
    if (state->window == nullptr || state->closing) return;
    gtk_window_deiconify(GTK_WINDOW(state->window));
    gtk_window_present(GTK_WINDOW(state->window));
  });
}

void GtkShellContext::Quit() {
  auto state = state_;
  RunOnMain([state] {
    if (state->window != nullptr) gtk_widget_destroy(state->window);
  });
}

}  // namespace lh::shell::internal
