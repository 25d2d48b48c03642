// The floor for start-up figures: a bare GTK window with a WebKit view that loads the same
// embedded page bundle from app://localhost/ and answers every page call at once with
// {"result": null} (no back end, no files, no poller). Its window mapping and first settled
// screen are what WebKit and the bundle cost on their own; the harness sets the program's figures
// beside them. Same window size, title and background as the program. With --empty it loads an
// empty page instead: what WebKit costs before any bundle.
//
// With --answers FILE (a JSON array of [request text, answer text] pairs, which the harness gets
// from the program's own back end on a data set) it answers those calls with those texts at once
// and every other call with null: the same data through the same transport without a back end,
// the floor for the program on that data. With --calls-out FILE it appends the request text of each
// call it had no answer for, once per call, so the harness can fill the answers in rounds (the
// per-project calls are asked only once the project list has been answered).
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "api/transport.h"
#include "common/embedded.h"
#include "common/json.h"

namespace {

const lh::api::AssetTable& Assets() {
  static const lh::api::AssetTable assets =
      lh::api::AssetsUnder(lh::embedded::files(), "frontend/dist/");
  return assets;
}

void OnAppScheme(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  lh::api::PageResponse page = lh::api::LookupPageAsset(&Assets(), path != nullptr ? path : "");
  GInputStream* stream = g_memory_input_stream_new_from_data(
      page.body.data(), static_cast<gssize>(page.body.size()), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(page.body.size()));
  webkit_uri_scheme_response_set_status(response, page.status, nullptr);
  std::string bare = page.content_type.substr(0, page.content_type.find(';'));
  webkit_uri_scheme_response_set_content_type(response, bare.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", page.content_type.c_str());
  for (const auto& [name, value] : lh::api::kPageHeaders) {
    soup_message_headers_append(headers, name, value);
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

struct Canned {
  // Read on a thread from the window's mapping on, so the window maps as early as the bare one's
  // and the reading does not compete with GTK's start; the first message waits for it.
  const char* path = nullptr;
  std::thread loader;
  bool loaded = true;
  std::map<std::string, std::string, std::less<>> answers;  // call key -> answer text
  std::string calls_out;                                    // empty: do not record
  std::set<std::string, std::less<>> recorded;
};

Canned canned;

// The key of a call: [object, method, args] written compactly; empty for what is not a call (the
// page's ready announcement).
std::string CallKey(std::string_view request) {
  auto parsed = lh::json::parse(request);
  if (!parsed || !parsed->is_object() || !parsed->contains("object")) return {};
  lh::Json key = lh::Json::array({(*parsed)["object"], (*parsed)["method"], (*parsed)["args"]});
  return lh::json::write(key, lh::json::Style::kCompact);
}

bool LoadAnswers(const char* path) {
  gchar* raw = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(path, &raw, &size, nullptr)) return false;
  auto parsed = lh::json::parse(std::string_view(raw, size));
  g_free(raw);
  if (!parsed || !parsed->is_array()) return false;
  for (const auto& pair : *parsed) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return false;
    }
    std::string key = CallKey(pair[0].get<std::string>());
    if (key.empty()) return false;
    canned.answers.insert_or_assign(std::move(key), pair[1].get<std::string>());
  }
  return true;
}

gboolean OnMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                   gpointer) {
  if (canned.loader.joinable()) {
    canned.loader.join();
  } else if (!canned.loaded && canned.path != nullptr) {
    canned.loaded = LoadAnswers(canned.path);  // a call before the window mapped
  }
  if (!canned.loaded) {
    std::fprintf(stderr, "lh-bare-window: cannot read the answers\n");
    std::exit(2);
  }
  const char* text = "{\"result\":null}";
  if (!canned.answers.empty() || !canned.calls_out.empty()) {
    char* raw = jsc_value_to_string(value);
    std::string request = raw != nullptr ? raw : "";
    g_free(raw);
    std::string key = CallKey(request);
    if (auto it = canned.answers.find(key); it != canned.answers.end()) {
      text = it->second.c_str();
    } else if (!key.empty() && !canned.calls_out.empty() && canned.recorded.insert(key).second) {
      if (FILE* out = std::fopen(canned.calls_out.c_str(), "a")) {
        std::fprintf(out, "%s\n", request.c_str());
        std::fclose(out);
      }
    }
  }
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), text);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer) {
  if (canned.path != nullptr && !canned.loader.joinable() && !canned.loaded) {
    canned.loader = std::thread([] { canned.loaded = LoadAnswers(canned.path); });
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  bool empty = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--empty") {
      empty = true;
    } else if (arg == "--answers" && i + 1 < argc) {
      canned.path = argv[++i];
      canned.loaded = false;
    } else if (arg == "--calls-out" && i + 1 < argc) {
      canned.calls_out = argv[++i];
    } else {
      std::fprintf(stderr, "usage: lh-bare-window [--empty] [--answers FILE] [--calls-out FILE]\n");
      return 2;
    }
  }
  g_set_prgname("larkhaven-bare");
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Larkhaven (bare)");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);

  std::string data_dir = std::string(g_get_user_data_dir()) + "/larkhaven-bare-webview";
  std::string cache_dir = data_dir + "/cache";
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  webkit_web_context_register_uri_scheme(context, "app", OnAppScheme, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  g_signal_connect(manager, "script-message-with-reply-received::bridge", G_CALLBACK(OnMessage),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bridge",
                                                                         nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager, nullptr));
  GdkRGBA background = {10 / 255.0, 10 / 255.0, 10 / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &background);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(OnMapped), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, empty ? "about:blank" : "app://localhost/");
  gtk_main();
  if (canned.loader.joinable()) canned.loader.join();
  g_object_unref(manager);
  g_object_unref(context);
  return 0;
}
