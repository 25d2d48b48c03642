// The window, the app:// scheme that serves the page, and navigation rules.
#include "shell/shell.h"

#include <libsoup/soup.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "api/transport.h"
#include "common/fs.h"
#include "common/json.h"
#include "common/log.h"
#include "shell/desktop.h"
#include "shell/shell_internal.h"

namespace lh::shell {

namespace {

using internal::ShellState;

constexpr std::string_view kAppOrigin = "app://localhost";

bool IsAppUri(std::string_view uri) {
  return uri == kAppOrigin || uri.starts_with(std::string(kAppOrigin) + "/");
}

bool IsWebLink(std::string_view uri) {
  return uri.starts_with("http://") || uri.starts_with("https://");
}

void FinishRequest(WebKitURISchemeRequest* request, int status, const std::string& mime,
                   std::string_view body) {
  GInputStream* stream =
      g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  // WebKit takes the type from the headers once they are set, so it goes in both places.
  std::string bare = mime.substr(0, mime.find(';'));
  webkit_uri_scheme_response_set_content_type(response, bare.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  for (const auto& [name, value] : api::kPageHeaders) {
    soup_message_headers_append(headers, name, value);
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void OnAppScheme(WebKitURISchemeRequest* request, gpointer data) {
  const auto& state = *static_cast<ShellState*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr || !IsAppUri(uri)) {
    FinishRequest(request, 404, "text/plain; charset=utf-8", "not found");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  api::PageResponse page = api::LookupPageAsset(state.options.assets, path != nullptr ? path : "");
  FinishRequest(request, page.status, page.content_type, page.body);
}

// How the page asks to open a local file: WebKit refuses a page on app:// any navigation to a
// file:// address before decide-policy sees it, so the page navigates instead (a link, a link
// with target="_blank" or window.open, from a click) to
//   app://localhost/open-file?uri=<the file:// address, encodeURIComponent-encoded>
// and the shell hands the file:// address to WindowOptions::may_open_file. Anything else on
// that path is no file request (nullopt); a request whose address cannot be decoded gives "".
constexpr std::string_view kOpenFilePrefix = "app://localhost/open-file?uri=";

std::optional<std::string> OpenFileRequest(std::string_view uri) {
  if (!uri.starts_with(kOpenFilePrefix)) return std::nullopt;
  std::string encoded(uri.substr(kOpenFilePrefix.size()));
  // One escaped address, no further parameters or fragment.
  if (encoded.find_first_of("&#") != std::string::npos) return std::string();
  gchar* decoded = g_uri_unescape_string(encoded.c_str(), nullptr);  // null on an escaped NUL
  if (decoded == nullptr) return std::string();
  std::string out = decoded;
  g_free(decoded);
  return out;
}

// A file:// address the user asked for: opened with the default application when the
// application's rule allows it, else refused with a log line.
void OpenFile(const ShellState& state, const std::string& uri) {
  if (!state.options.may_open_file) {
    Log("shell: refused to open " + uri + ": opening files is not enabled");
    return;
  }
  auto path = state.options.may_open_file(uri);
  if (!path) {
    Log("shell: refused to open " + uri + ": " + path.error().message());
    return;
  }
  GError* error = nullptr;
  gchar* clean = g_filename_to_uri(path->c_str(), nullptr, &error);
  if (clean == nullptr || !g_app_info_launch_default_for_uri(clean, nullptr, &error)) {
    Log("shell: cannot open " + *path + ": " +
        (error != nullptr ? error->message : "unknown error"));
  }
  g_clear_error(&error);
  g_free(clean);
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  const auto& state = *static_cast<ShellState*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // WebKit's own handling
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = raw != nullptr ? raw : "";
  const bool by_user = webkit_navigation_action_is_user_gesture(action);
  // A file the user asked to open (a link or a new window): never shown in the window.
  if (auto file = OpenFileRequest(uri)) {
    if (!by_user) {
      Log("shell: refused to open " + *file + ": not asked for by the user");
    } else if (file->empty()) {
      Log("shell: refused to open " + uri + ": malformed request");
    } else {
      OpenFile(state, *file);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && IsAppUri(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Everything else stays out of the window; a web link the user clicked opens in the browser.
  if (IsWebLink(uri) && by_user) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
      Log(std::string("shell: cannot open ") + uri + ": " +
          (error != nullptr ? error->message : "unknown error"));
      g_clear_error(&error);
    }
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The window's size and maximised state between runs.
struct WindowState {
  int width = 0;
  int height = 0;
  bool maximized = false;
};

std::optional<WindowState> LoadWindowState(const std::string& path) {
  if (path.empty()) return std::nullopt;
  auto bytes = RealFs().ReadRegularFile(path, 64 * 1024);
  if (!bytes) return std::nullopt;
  auto parsed = json::parse(*bytes);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& j = *parsed;
  if (!j.contains("width") || !j["width"].is_number_integer() || !j.contains("height") ||
      !j["height"].is_number_integer()) {
    return std::nullopt;
  }
  WindowState out;
  out.width = static_cast<int>(std::clamp<int64_t>(j["width"].get<int64_t>(), 0, 1 << 16));
  out.height = static_cast<int>(std::clamp<int64_t>(j["height"].get<int64_t>(), 0, 1 << 16));
  out.maximized = j.contains("maximized") && j["maximized"].is_boolean() && j["maximized"].get<bool>();
  return out;
}

void SaveWindowState(const std::string& path, const WindowState& w) {
  if (path.empty() || w.width <= 0 || w.height <= 0) return;
  Json out = Json::object();
  out["width"] = w.width;
  out["height"] = w.height;
  out["maximized"] = w.maximized;
  Status saved = RealFs().MkdirAll(fs::Dir(path), 0700);
  if (saved) saved = RealFs().WriteFileAtomic(path, json::write(out, json::Style::kIndented), 0600);
  if (!saved) Log("shell: cannot save the window state: " + saved.error().message());
}

// The saved size, kept within the minimum size and the work area of the screen the window
// opens on (the screen it was on may be gone, or smaller now).
void ApplyWindowState(GtkWindow* window, const WindowOptions& o, const WindowState& saved) {
  int width = std::max(saved.width, o.min_width);
  int height = std::max(saved.height, o.min_height);
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
  if (monitor == nullptr && display != nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor != nullptr) {
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    width = std::min(width, std::max(area.width, o.min_width));
    height = std::min(height, std::max(area.height, o.min_height));
  }
  gtk_window_set_default_size(window, width, height);
  if (saved.maximized) gtk_window_maximize(window);
}

gboolean OnConfigure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  if (!state.maximized) {
    gtk_window_get_size(GTK_WINDOW(widget), &state.saved_width, &state.saved_height);
  }
  return FALSE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  state.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

// org.freedesktop.Application on the session bus: a second start asks the running window to come
// to the front. Opening files and actions are not offered; they raise the window too.
constexpr char kApplicationXml[] =
    "<node><interface name='org.freedesktop.Application'>"
    "<method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "<method name='Open'><arg type='as' name='uris' direction='in'/>"
    "<arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "<method name='ActivateAction'><arg type='s' name='action_name' direction='in'/>"
    "<arg type='av' name='parameter' direction='in'/>"
    "<arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "</interface></node>";

void OnBusMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  if (state.window != nullptr && !state.closing) {
    gtk_window_deiconify(GTK_WINDOW(state.window));
    gtk_window_present(GTK_WINDOW(state.window));
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// The bus name and object, while the window runs. Without a session bus: nothing.
struct BusPresence {
  GDBusConnection* bus = nullptr;
  guint object = 0;
  guint name = 0;

  void Start(ShellState& state) {
    const std::string& name_text = state.options.bus_name;
    if (name_text.empty()) return;
    bus = SessionBus();
    if (bus == nullptr) return;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kApplicationXml, nullptr);
    static const GDBusInterfaceVTable vtable = {OnBusMethod, nullptr, nullptr, {}};
    object = g_dbus_connection_register_object(bus, kBusObjectPath, info->interfaces[0], &vtable,
                                               &state, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    name = g_bus_own_name_on_connection(bus, name_text.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                        nullptr, nullptr, nullptr, nullptr);
  }
  void Stop() {
    if (name != 0) g_bus_unown_name(name);
    if (object != 0) g_dbus_connection_unregister_object(bus, object);
    if (bus != nullptr) g_object_unref(bus);
    *this = {};
  }
};

// window.open: WebKit asks for a new web view here (not through decide-policy). None is made; an
// open-file request from a click is handled as in decide-policy.
GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  const auto& state = *static_cast<ShellState*>(data);
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (raw == nullptr) return nullptr;
  if (auto file = OpenFileRequest(raw)) {
    if (!webkit_navigation_action_is_user_gesture(action)) {
      Log("shell: refused to open " + *file + ": not asked for by the user");
    } else if (file->empty()) {
      Log(std::string("shell: refused to open ") + raw + ": malformed request");
    } else {
      OpenFile(state, *file);
    }
  }
  return nullptr;
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_STARTED) internal::PageLoadStarted(*static_cast<ShellState*>(data));
}

void OnDestroy(GtkWidget*, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  state.closing = true;
  // Open dialogs go now, while their parent window still exists (it would take them along).
  internal::ReleaseDialogs(state);
  state.window = nullptr;
  state.view = nullptr;
  gtk_main_quit();
}

// Decodes the icon PNG; null when it is not a valid PNG. Safe on any thread: the loader and the
// pixbuf belong to the caller alone.
GdkPixbuf* DecodeIcon(std::string_view png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                                    nullptr);
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf != nullptr) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

// The icon is large (1024 x 1024) and nothing needs it before the window is on screen, so it is
// decoded on a thread of its own once the window is shown, at the lowest priority so it does not
// slow the web process starting beside it. The window system gets it scaled to the sizes it shows
// icons at: handing it the full image costs the main thread over 100 ms of conversion while the
// page is loading.
constexpr int kIconSizes[] = {256, 128, 64, 48, 32, 16};

std::thread StartIconLoad(const std::shared_ptr<ShellState>& state) {
  std::string_view png = state->options.icon_png;
  if (png.empty()) return {};
  return std::thread([state, png] {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    GdkPixbuf* full = DecodeIcon(png);
    if (full == nullptr) return;
    GList* icons = nullptr;
    for (int size : kIconSizes) {
      GdkPixbuf* scaled = gdk_pixbuf_scale_simple(full, size, size, GDK_INTERP_HYPER);
      if (scaled != nullptr) icons = g_list_append(icons, scaled);
    }
    g_object_unref(full);
    if (icons == nullptr) return;
    internal::RunOnMain([state, icons] {
      if (state->window != nullptr && !state->closing) {
        gtk_window_set_icon_list(GTK_WINDOW(state->window), icons);
        gtk_window_set_default_icon_list(icons);
      }
      g_list_free_full(icons, g_object_unref);
    });
  });
}

void StyleWindow(GtkWidget* window, const WindowOptions& o) {
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = "window { background-color: rgba(" + std::to_string(o.background_red) + "," +
                     std::to_string(o.background_green) + "," + std::to_string(o.background_blue) +
                     "," + std::to_string(o.background_alpha / 255.0) + "); }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

WebKitWebView* CreateView(ShellState& state, std::shared_ptr<ShellState>* holder,
                          WebKitWebContext** context_out, WebKitUserContentManager** manager_out) {
  std::string data_dir = state.options.webview_data_dir.empty() ? DefaultWebviewDataDir()
                                                                : state.options.webview_data_dir;
  std::string cache_dir = fs::Join({data_dir, "cache"});
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);  // the context keeps it
  webkit_web_context_register_uri_scheme(context, "app", OnAppScheme, &state, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  internal::InstallBridge(manager, holder);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager, nullptr));
  const WindowOptions& o = state.options;
  GdkRGBA background = {o.background_red / 255.0, o.background_green / 255.0,
                        o.background_blue / 255.0, o.background_alpha / 255.0};
  webkit_web_view_set_background_color(view, &background);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, o.console_to_stdout);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), &state);
  g_signal_connect(view, "create", G_CALLBACK(OnCreate), &state);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), &state);
  *context_out = context;
  *manager_out = manager;
  return view;
}

}  // namespace

std::string DefaultWebviewDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && *xdg != '\0') return fs::Join({xdg, "larkhaven-webview"});
  const char* home = std::getenv("HOME");
  return fs::Join({home != nullptr ? home : "", ".local/share/larkhaven-webview"});
}

void PresentWindow(api::ShellContext& ctx) {
  if (auto* gtk = dynamic_cast<internal::GtkShellContext*>(&ctx)) gtk->Present();
}

std::map<std::string, std::string_view> AssetsUnder(
    const std::map<std::string, std::string_view>& files, std::string_view prefix) {
  return api::AssetsUnder(files, prefix);
}

lh::Status Run(const WindowOptions& options, const api::Dispatcher& dispatcher) {
  if (g_get_prgname() == nullptr) g_set_prgname(options.program_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return Fail(ErrorCode::kUnavailable,
                std::string("cannot open display ") + (display != nullptr ? display : ""));
  }
  static std::once_flag named;  // GLib allows naming the application once per process
  std::call_once(named, [&] { g_set_application_name(options.title.c_str()); });

  auto state = std::make_shared<ShellState>();
  state->dispatcher = &dispatcher;
  state->options = options;
  state->main_thread = std::this_thread::get_id();
  internal::CreateEventQueue(*state);
  // Signal handlers get this holder; it outlives the window and the web view.
  auto holder = std::make_unique<std::shared_ptr<ShellState>>(state);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
  GdkGeometry geometry = {};
  geometry.min_width = options.min_width;
  geometry.min_height = options.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  if (auto saved = LoadWindowState(options.window_state_file)) {
    ApplyWindowState(GTK_WINDOW(window), options, *saved);
  }
  g_signal_connect(window, "configure-event", G_CALLBACK(OnConfigure), state.get());
  g_signal_connect(window, "window-state-event", G_CALLBACK(OnWindowState), state.get());
  StyleWindow(window, options);

  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* manager = nullptr;
  WebKitWebView* view = CreateView(*state, holder.get(), &context, &manager);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), state.get());
  state->window = window;
  state->view = view;

  // The window goes on screen first; what it does not need for that (the icon, the start-up
  // handler with its first reminder check) follows. The page cannot call before load_uri, so the
  // handler still runs before any call.
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  std::thread icon_load = StartIconLoad(state);
  auto shell_context = std::make_shared<internal::GtkShellContext>(state);
  BusPresence presence;
  presence.Start(*state);
  if (options.on_startup) options.on_startup(shell_context);
  webkit_web_view_load_uri(view, (std::string(kAppOrigin) + "/").c_str());
  gtk_main();
  presence.Stop();
  SaveWindowState(options.window_state_file,
                  {state->saved_width, state->saved_height, state->maximized});

  state->closing = true;
  state->events->Close();
  if (options.on_shutdown) options.on_shutdown();
  internal::ReleaseDialogs(*state);
  internal::FinishCalls(*state);
  if (icon_load.joinable()) icon_load.join();
  // Answers posted by the last calls are dropped here, releasing what they hold.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_object_unref(manager);
  g_object_unref(context);
  return Ok();
}

}  // namespace lh::shell
