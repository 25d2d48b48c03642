// The desktop around the window, over the session D-Bus (GIO): handing a second start over to the
// running window, and notifications through org.freedesktop.Notifications. Without a session bus
// or a notification service these do nothing and say so only through their results.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/error.h"
#include "common/json.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace lh::shell {

// The running window's bus name; its object implements org.freedesktop.Application (Activate
// raises the window). WindowOptions::bus_name is set to it by the desktop program.
inline constexpr char kBusName[] = "org.larkhaven.Larkhaven";
inline constexpr char kBusObjectPath[] = "/org/larkhaven/Larkhaven";

// The session bus (a new reference), or null when there is none: no DBUS_SESSION_BUS_ADDRESS and
// no $XDG_RUNTIME_DIR/bus. Never starts a bus of its own.
GDBusConnection* SessionBus();

// Asks the program that owns `bus_name` on the session bus to raise its window
// (org.freedesktop.Application.Activate), waiting at most a few seconds. kUnavailable when there
// is no session bus or nobody answers.
lh::Status ActivateRunningInstance(const std::string& bus_name = kBusName);

// Desktop notifications. Create on the main thread before the GTK loop runs (the signal
// subscription delivers there); Notify from any thread (it blocks for the call, at most a few
// seconds, so not on the main thread).
class DesktopNotifier {
 public:
  // Null when there is no session bus.
  static std::shared_ptr<DesktopNotifier> Create();
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // Called on the main thread with the payload of a notification whose default action the user
  // invoked (clicked the notification). Set before the first Notify.
  void SetOnActivate(std::function<void(const Json& payload)> on_activate);

  // Shows a notification with the program's icon and a default action ("Go to source"); keeps
  // `payload` until the notification is closed or activated. A missing notification service or
  // a failed call is skipped quietly (false).
  bool Notify(const std::string& summary, const std::string& body, const Json& payload);

 private:
  explicit DesktopNotifier(GDBusConnection* bus);
  static void OnSignal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                       GVariant* parameters, void* data);

  GDBusConnection* bus_;
  unsigned subscription_ = 0;
  std::mutex mu_;
  std::map<unsigned, Json> open_;  // notification id -> payload
  std::function<void(const Json&)> on_activate_;
};

}  // namespace lh::shell
