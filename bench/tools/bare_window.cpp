// The floor for start-up figures: a bare GTK window with a WebKit view that loads the same
// embedded page bundle from app://localhost/ and answers every page call at once with
// {"result": null} (no back end, no files, no poller). Its window mapping and first settled
// screen are what WebKit and the bundle cost on their own; the harness sets the program's figures
// beside them. Same window size, title and background as the program. With --empty it loads an
// empty page instead: what WebKit costs before any bundle.
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "api/transport.h"
#include "common/embedded.h"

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

gboolean OnMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                   gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{\"result\":null}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const bool empty = argc > 1 && std::string_view(argv[1]) == "--empty";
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
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, empty ? "about:blank" : "app://localhost/");
  gtk_main();
  g_object_unref(manager);
  g_object_unref(context);
  return 0;
}
