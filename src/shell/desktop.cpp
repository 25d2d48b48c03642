/*
 * Talks to other programs over the session bus with blocking calls: a one-off request to raise a
 * running window, and a notifier that links each notification to a payload. Notify sends the text
 * and files the payload in open_ under the id the service returns. OnSignal later receives that
 * id, passes the payload to the activation callback, or drops the entry once the notification is
 * closed. mu_ guards both open_ and the callback, since Notify may run on another thread than the
 * signals.
 */
#include "shell/desktop.h"

#include <gio/gio.h>

#include <string>
#include <utility>

namespace lh::shell {
namespace {

constexpr int kCallTimeoutMs = 3000;
constexpr char kNotifications[] = "org.freedesktop.Notifications";
constexpr char kNotificationsPath[] = "/org/freedesktop/Notifications";

}  // namespace

GDBusConnection* SessionBus() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  bool user_bus = runtime != nullptr && g_file_test((std::string(runtime) + "/bus").c_str(),
                                                     G_FILE_TEST_EXISTS);
  // Without this check g_bus_get_sync could try to launch a bus itself. An empty address counts as
  // unset: with it and XDG_RUNTIME_DIR=/run/user/1000, the existence of /run/user/1000/bus
  // decides.
  if ((address == nullptr || *address == '\0') && !user_bus) return nullptr;
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

lh::Status ActivateRunningInstance(const std::string& bus_name) {
  GDBusConnection* bus = SessionBus();
  if (bus == nullptr) return Fail(ErrorCode::kUnavailable, "no session bus");
  GVariantBuilder platform;
  g_variant_builder_init(&platform, G_VARIANT_TYPE("a{sv}"));
  GError* error = nullptr;
  // NO_AUTO_START makes a name without an owner an error instead of having the bus start the
  // program. g_variant_new consumes the builder, here an empty dictionary.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, bus_name.c_str(), kBusObjectPath, "org.freedesktop.Application", "Activate",
      g_variant_new("(a{sv})", &platform), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
      kCallTimeoutMs, nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    // Copied first, because g_clear_error frees the text.
    std::string message = error != nullptr ? error->message : "no answer";
    g_clear_error(&error);
    return Fail(ErrorCode::kUnavailable, "activate " + bus_name + ": " + message);
  }
  g_variant_unref(reply);
  return Ok();
}

std::shared_ptr<DesktopNotifier> DesktopNotifier::Create() {
  GDBusConnection* bus = SessionBus();
  if (bus == nullptr) return nullptr;
  // The constructor is private, so std::make_shared cannot be used. The notifier takes over the
  // bus reference.
  return std::shared_ptr<DesktopNotifier>(new DesktopNotifier(bus));
}

DesktopNotifier::DesktopNotifier(GDBusConnection* bus) : bus_(bus) {
  // Signals of any sender on the interface: the service's unique name may change when it is
  // restarted.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_, nullptr, kNotifications, nullptr, kNotificationsPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, reinterpret_cast<GDBusSignalCallback>(&DesktopNotifier::OnSignal),
      this, nullptr);
}

DesktopNotifier::~DesktopNotifier() {
  // Unsubscribing needs the connection, so its reference is dropped last.
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  g_object_unref(bus_);
}

void DesktopNotifier::SetOnActivate(std::function<void(const Json&)> on_activate) {
  std::lock_guard<std::mutex> lock(mu_);
  on_activate_ = std::move(on_activate);
}

bool DesktopNotifier::Notify(const std::string& summary, const std::string& body,
                             const Json& payload) {
  // A flat list of pairs, action key then label. OnSignal accepts only the key "default".
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "Go to source");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("larkhaven"));
  g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string("im.received"));
  GError* error = nullptr;
  // Held across the call so that an action signal for this id, delivered on the main thread,
  // finds the payload.
  std::lock_guard<std::mutex> lock(mu_);
  // 0 replaces no earlier notification, and -1 leaves the expiry time to the service. A reply that
  // is not "(u)" comes back as an error, so the id can be read without a further check.
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, kNotifications, kNotificationsPath, kNotifications, "Notify",
      g_variant_new("(susssasa{sv}i)", "Larkhaven", 0u, "larkhaven", summary.c_str(), body.c_str(),
                    &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (reply == nullptr) {
    g_clear_error(&error);  // no notification service: nothing to show
    return false;
  }
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  open_[id] = payload;
  return true;
}

void DesktopNotifier::OnSignal(GDBusConnection*, const char*, const char*, const char*,
                               const char* signal, GVariant* parameters, void* data) {
  auto* self = static_cast<DesktopNotifier*>(data);
  std::function<void(const Json&)> activate;
  Json payload;
  {
    // The lock ends with this block, before the callback runs, so the callback may call back into
    // the notifier without deadlocking on mu_.
    std::lock_guard<std::mutex> lock(self->mu_);
    if (g_strcmp0(signal, "ActionInvoked") == 0 &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const char* action = nullptr;
      // "&s" borrows the string from parameters, so action is not freed.
      g_variant_get(parameters, "(u&s)", &id, &action);
      auto it = self->open_.find(id);
      // Signals about other programs' notifications can arrive here too; their ids are normally
      // not in open_.
      if (it == self->open_.end() || g_strcmp0(action, "default") != 0) return;
      // A copy: the entry stays until NotificationClosed arrives.
      payload = it->second;
      activate = self->on_activate_;
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 id = 0;
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      self->open_.erase(id);
      return;
    } else {
      return;
    }
  }
  if (activate) activate(payload);
}

}  // namespace lh::shell
