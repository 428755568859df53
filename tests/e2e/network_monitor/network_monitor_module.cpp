// A GIO module with a network monitor the windowed tests control: loaded
// into the client through GIO_EXTRA_MODULES and chosen with
// GIO_USE_NETWORK_MONITOR=tivalona-test, it reports the network gone when
// the file named by TIVALONA_TEST_NETWORK_STATE says "down" and back when it
// says "up", as the system's monitor does when a cable is pulled and plugged
// in again. (A file rather than signals: the engine keeps SIGUSR1 for itself.)

#include <gio/gio.h>

#include <cstring>

namespace {

// The parent instance has to be the first field: GObject treats a pointer to this struct as a
// pointer to its GObject.
struct TestMonitor {
  GObject parent;
  gboolean available;
  GFileMonitor* watch;  // owned; lives as long as the monitor (the process)
};

struct TestMonitorClass {
  GObjectClass parent_class;
};

// Numbering starts at 1 because GObject reserves property id 0.
enum { kPropAvailable = 1, kPropMetered, kPropConnectivity };

GType test_monitor_type = 0;

// Repeated news of the same state is dropped, so listeners hear about changes only. The new value
// is stored before anything is emitted, because a listener may read the properties back at once.
// Connectivity is derived from the same flag and is therefore announced with it.
void set_available(TestMonitor* monitor, gboolean available) {
  if (monitor->available == available) return;
  monitor->available = available;
  g_object_notify(G_OBJECT(monitor), "network-available");
  g_object_notify(G_OBJECT(monitor), "connectivity");
  g_signal_emit_by_name(monitor, "network-changed", available);
}

// The kind of event is ignored and the file is read afresh each time. A file that cannot be read,
// or one that is empty or half written, such as "do", leaves the state as it was. Only the
// beginning is compared, so "up" followed by a newline counts as "up".
void on_state_changed(GFileMonitor*, GFile* file, GFile*, GFileMonitorEvent, gpointer monitor) {
  char* contents = nullptr;
  gsize length = 0;
  if (!g_file_load_contents(file, nullptr, &contents, &length, nullptr, nullptr)) return;
  if (length >= 2 && std::strncmp(contents, "up", 2) == 0) {
    set_available(static_cast<TestMonitor*>(monitor), TRUE);
  } else if (length >= 4 && std::strncmp(contents, "down", 4) == 0) {
    set_available(static_cast<TestMonitor*>(monitor), FALSE);
  }
  g_free(contents);
}

void get_property(GObject* object, guint id, GValue* value, GParamSpec* param) {
  auto* monitor = reinterpret_cast<TestMonitor*>(object);
  switch (id) {
    case kPropAvailable:
      g_value_set_boolean(value, monitor->available);
      break;
    case kPropMetered:
      g_value_set_boolean(value, FALSE);
      break;
    // Nothing is stored for this property: it reads as full while the network is available and as
    // local otherwise.
    case kPropConnectivity:
      g_value_set_enum(
          value, monitor->available ? G_NETWORK_CONNECTIVITY_FULL : G_NETWORK_CONNECTIVITY_LOCAL);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
  }
}

// The destination is not looked at; the simulated state alone gives the answer for any address.
gboolean can_reach(GNetworkMonitor* monitor, GSocketConnectable*, GCancellable*, GError** error) {
  if (reinterpret_cast<TestMonitor*>(monitor)->available) return TRUE;
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, "the network is down");
  return FALSE;
}

// The check itself runs at once. GTask still delivers the callback from a later turn of the main
// loop, so the caller is not re-entered from within its own call.
void can_reach_async(GNetworkMonitor* monitor, GSocketConnectable* connectable,
                     GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(monitor, cancellable, callback, data);
  GError* error = nullptr;
  if (can_reach(monitor, connectable, cancellable, &error)) {
    g_task_return_boolean(task, TRUE);
  } else {
    // The task takes over the error, so it is not freed here.
    g_task_return_error(task, error);
  }
  // Drops only the creator's reference; the task keeps itself alive until its callback has run.
  g_object_unref(task);
}

gboolean can_reach_finish(GNetworkMonitor*, GAsyncResult* result, GError** error) {
  return g_task_propagate_boolean(G_TASK(result), error);
}

void monitor_interface_init(gpointer iface, gpointer) {
  auto* monitor = static_cast<GNetworkMonitorInterface*>(iface);
  monitor->can_reach = can_reach;
  monitor->can_reach_async = can_reach_async;
  monitor->can_reach_finish = can_reach_finish;
}

// The set-up is already done in instance_init, so there is nothing here that can fail.
gboolean initable_init(GInitable*, GCancellable*, GError**) {
  return TRUE;
}

void initable_interface_init(gpointer iface, gpointer) {
  static_cast<GInitableIface*>(iface)->init = initable_init;
}

// These properties are declared by the GNetworkMonitor interface, and a class implementing it must
// supply them. Overriding ties each one to an id that get_property answers.
void class_init(gpointer klass, gpointer) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  object->get_property = get_property;
  g_object_class_override_property(object, kPropAvailable, "network-available");
  g_object_class_override_property(object, kPropMetered, "network-metered");
  g_object_class_override_property(object, kPropConnectivity, "connectivity");
}

// The monitor starts as available, and the file's content at that moment is not read: only a later
// change to it has an effect. Without the variable there is no watch and the network stays up for
// good.
void instance_init(GTypeInstance* instance, gpointer) {
  auto* monitor = reinterpret_cast<TestMonitor*>(instance);
  monitor->available = TRUE;
  monitor->watch = nullptr;
  const char* path = g_getenv("TIVALONA_TEST_NETWORK_STATE");
  if (!path) return;
  // Reported on the default main context: the client's own loop carries the news.
  GFile* file = g_file_new_for_path(path);
  monitor->watch = g_file_monitor_file(file, G_FILE_MONITOR_NONE, nullptr, nullptr);
  g_object_unref(file);
  if (monitor->watch) {
    // The handler gets the monitor as a plain pointer without a reference, which relies on the
    // monitor living as long as the watch.
    g_signal_connect(monitor->watch, "changed", G_CALLBACK(on_state_changed), monitor);
  }
}

}  // namespace

extern "C" {

G_MODULE_EXPORT void g_io_module_load(GIOModule* module) {
  // Holds a use count on the module, so that the code behind the registered type stays loaded.
  g_type_module_use(G_TYPE_MODULE(module));
  const GTypeInfo info = {
      sizeof(TestMonitorClass), nullptr, nullptr,       class_init, nullptr, nullptr,
      sizeof(TestMonitor),      0,       instance_init, nullptr};
  test_monitor_type = g_type_module_register_type(
      G_TYPE_MODULE(module), G_TYPE_OBJECT, "TivalonaTestNetworkMonitor", &info, GTypeFlags(0));
  // A network monitor must be initable first.
  const GInterfaceInfo initable_info = {initable_interface_init, nullptr, nullptr};
  g_type_module_add_interface(G_TYPE_MODULE(module), test_monitor_type, G_TYPE_INITABLE,
                              &initable_info);
  const GInterfaceInfo monitor_info = {monitor_interface_init, nullptr, nullptr};
  g_type_module_add_interface(G_TYPE_MODULE(module), test_monitor_type, G_TYPE_NETWORK_MONITOR,
                              &monitor_info);
  // Registered under this name with priority 0; the type must already exist with its interfaces by
  // this point.
  g_io_extension_point_implement(G_NETWORK_MONITOR_EXTENSION_POINT_NAME, test_monitor_type,
                                 "tivalona-test", 0);
}

// GIO looks up both entry points when loading a module, so this one has to exist although there is
// nothing to undo.
G_MODULE_EXPORT void g_io_module_unload(GIOModule*) {}

}  // extern "C"
