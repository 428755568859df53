#include "shell/host/gtk/single_instance.hpp"

#include <gio/gio.h>
#include <glib-unix.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "shell/host/gtk/gobject_ptr.hpp"

namespace shell::host::gtk {

namespace {

using Clock = std::chrono::steady_clock;
using runtime::InstanceRole;

// The whole of what a later start may say, and the whole answer: nothing in
// a request is ever read as a path, an address or a script.
constexpr std::string_view kRequest = "activate\n";
constexpr std::string_view kAnswer = "ok\n";
// Between two looks at a holder that is still starting up or has just gone.
constexpr std::chrono::milliseconds kRetryPause{20};
// A connection that has not sent the request by then is dropped, and no
// more than this many wait at once, so no caller can hold the main loop.
constexpr guint kRequestTimeoutMs = 2000;
constexpr std::size_t kMaxWaitingConnections = 8;

// org.freedesktop.DBus.RequestName: flag and replies.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kExists = 3;
constexpr guint32 kAlreadyOwner = 4;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

support::Error system_error(const std::string& what, int code) {
  return support::error(what + ": " + g_strerror(code));
}

std::chrono::milliseconds remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

bool peer_is_this_user(int fd) {
  struct ucred credentials {};
  socklen_t size = sizeof credentials;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == geteuid();
}

bool private_folder(const std::string& path, bool follow_links) {
  struct stat info {};
  const int looked = follow_links ? stat(path.c_str(), &info) : lstat(path.c_str(), &info);
  return looked == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 077) == 0;
}

// ---- the session bus ----

// "ru.tivalona.player.i<hash>" answers on "/ru/tivalona/player/i<hash>" with
// the interface "ru.tivalona.player.Instance".
std::string object_path_of(const std::string& instance) {
  std::string path = "/" + instance;
  for (char& c : path) {
    if (c == '.') c = '/';
  }
  return path;
}

std::string interface_of(const std::string& instance) {
  return instance.substr(0, instance.rfind('.')) + ".Instance";
}

struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const {
    if (info) g_dbus_node_info_unref(info);
  }
};

class BusHold final : public InstanceHold {
 public:
  BusHold(GObjectPtr<GDBusConnection> bus, std::function<void()> on_activate)
      : bus_(std::move(bus)), on_activate_(std::move(on_activate)) {}

  ~BusHold() override {
    if (registration_) g_dbus_connection_unregister_object(bus_.get(), registration_);
    // Closing gives the name back at once.
    g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
  }

  GDBusConnection* bus() const { return bus_.get(); }

  // Answers Activate before the name is taken, so a later start that sees
  // the name owned always finds the method.
  support::Result<void> export_activate(const std::string& instance) {
    const std::string xml = "<node><interface name='" + interface_of(instance) +
                            "'><method name='Activate'/></interface></node>";
    GError* error = nullptr;
    node_.reset(g_dbus_node_info_new_for_xml(xml.c_str(), &error));
    if (!node_) {
      GErrorPtr failed(error);
      return support::error(std::string("no interface for the instance: ") + failed->message);
    }
    static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
    registration_ =
        g_dbus_connection_register_object(bus_.get(), object_path_of(instance).c_str(),
                                          node_->interfaces[0], &vtable, this, nullptr, &error);
    if (!registration_) {
      GErrorPtr failed(error);
      return support::error(std::string("cannot answer on the session bus: ") + failed->message);
    }
    return {};
  }

 private:
  // GDBus has checked the method and its (empty) arguments against the
  // interface; anything else was refused before this.
  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar*, GVariant*, GDBusMethodInvocation* invocation,
                             gpointer self) {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    static_cast<BusHold*>(self)->on_activate_();
  }

  GObjectPtr<GDBusConnection> bus_;
  std::function<void()> on_activate_;
  std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> node_;
  guint registration_ = 0;
};

GVariant* call_bus(GDBusConnection* bus, const char* name, const std::string& path,
                   const std::string& interface, const char* method, GVariant* arguments,
                   const GVariantType* reply_type, Clock::time_point deadline, GErrorPtr* failure) {
  GError* error = nullptr;
  const int timeout = int(std::max<long long>(remaining(deadline).count(), 1));
  GVariant* reply = g_dbus_connection_call_sync(
      bus, name, path.c_str(), interface.c_str(), method, arguments, reply_type,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout, nullptr, &error);
  failure->reset(error);
  return reply;
}

// Connects by `deadline` or not at all: a bus that takes the connection but
// never answers must not hold up the start for good.
GObjectPtr<GDBusConnection> connect_to_bus(const std::string& address, Clock::time_point deadline) {
  struct Connecting {
    GDBusConnection* bus = nullptr;
    bool done = false;
  } connecting;
  std::unique_ptr<GMainContext, void (*)(GMainContext*)> context(g_main_context_new(),
                                                                 g_main_context_unref);
  GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  g_main_context_push_thread_default(context.get());
  g_dbus_connection_new_for_address(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancellable.get(),
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* c = static_cast<Connecting*>(data);
        c->bus = g_dbus_connection_new_for_address_finish(result, nullptr);
        c->done = true;
      },
      &connecting);
  GSource* timer = g_timeout_source_new(guint(remaining(deadline).count()));
  g_source_set_callback(
      timer,
      [](gpointer cancel) {
        g_cancellable_cancel(static_cast<GCancellable*>(cancel));
        return gboolean(G_SOURCE_REMOVE);
      },
      cancellable.get(), nullptr);
  g_source_attach(timer, context.get());
  // Cancelled, the attempt still ends through the callback.
  while (!connecting.done) g_main_context_iteration(context.get(), TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  g_main_context_pop_thread_default(context.get());
  return GObjectPtr<GDBusConnection>(connecting.bus);
}

support::Result<InstanceClaim> claim_on_bus(GObjectPtr<GDBusConnection> bus,
                                            const std::string& instance,
                                            const std::function<void()>& on_activate,
                                            Clock::time_point deadline) {
  auto hold = std::make_unique<BusHold>(std::move(bus), on_activate);
  if (auto exported = hold->export_activate(instance); !exported) {
    return std::move(exported).take_error();
  }
  for (;;) {
    GErrorPtr error;
    GVariant* reply = call_bus(hold->bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "RequestName",
                               g_variant_new("(su)", instance.c_str(), kDoNotQueue),
                               G_VARIANT_TYPE("(u)"), deadline, &error);
    if (!reply) {
      return support::error(std::string("the session bus refused the name: ") + error->message);
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer == kPrimaryOwner || answer == kAlreadyOwner) {
      return InstanceClaim{InstanceRole::kPrimary, std::move(hold)};
    }
    if (answer != kExists) {
      return support::error("the session bus answered " + std::to_string(answer) +
                            " to the request for the name");
    }
    reply =
        call_bus(hold->bus(), instance.c_str(), object_path_of(instance), interface_of(instance),
                 "Activate", nullptr, G_VARIANT_TYPE_UNIT, deadline, &error);
    if (reply) {
      g_variant_unref(reply);
      return InstanceClaim{InstanceRole::kSecondary, nullptr};
    }
    // The holder went between the two calls (or while answering): the name
    // may be free now. Anything else (no answer in time, a holder that does
    // not take the request) is final.
    const bool holder_went =
        g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
        g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY);
    if (!holder_went || remaining(deadline).count() == 0) {
      return InstanceClaim{InstanceRole::kUnanswered, nullptr};
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

// ---- the lock and its socket ----

class LockHold final : public InstanceHold {
 public:
  LockHold(Fd lock, std::string socket_path, std::function<void()> on_activate)
      : lock_(std::move(lock)),
        socket_path_(std::move(socket_path)),
        on_activate_(std::move(on_activate)) {}

  ~LockHold() override {
    if (listen_source_) g_source_remove(listen_source_);
    connections_.clear();
    // Still holding the lock: nobody else can be using this path.
    if (listener_) unlink(socket_path_.c_str());
  }

  // Called with the lock held: a socket file left there belongs to a holder
  // that is gone.
  support::Result<void> listen() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path_.c_str(), socket_path_.size() + 1);
    unlink(socket_path_.c_str());
    Fd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) return system_error("cannot make a socket", errno);
    if (bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      return system_error("cannot bind " + socket_path_, errno);
    }
    listener_ = std::move(listener);
    if (::listen(listener_.get(), int(kMaxWaitingConnections)) != 0) {
      return system_error("cannot listen on " + socket_path_, errno);
    }
    listen_source_ = g_unix_fd_add(listener_.get(), G_IO_IN, on_incoming, this);
    return {};
  }

 private:
  struct Connection {
    LockHold* owner = nullptr;
    Fd fd;
    std::string received;
    guint read_source = 0;
    guint timeout_source = 0;
    ~Connection() {
      if (read_source) g_source_remove(read_source);
      if (timeout_source) g_source_remove(timeout_source);
    }
  };

  static gboolean on_incoming(gint listener, GIOCondition, gpointer self) {
    auto* hold = static_cast<LockHold*>(self);
    for (;;) {
      Fd fd(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!fd) break;
      if (!peer_is_this_user(fd.get()) || hold->connections_.size() >= kMaxWaitingConnections) {
        continue;
      }
      auto connection = std::make_unique<Connection>();
      connection->owner = hold;
      connection->fd = std::move(fd);
      Connection* c = connection.get();
      c->read_source =
          g_unix_fd_add(c->fd.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable, c);
      c->timeout_source = g_timeout_add(kRequestTimeoutMs, on_timeout, c);
      hold->connections_.emplace(c, std::move(connection));
    }
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_readable(gint fd, GIOCondition, gpointer data) {
    auto* c = static_cast<Connection*>(data);
    char buffer[16];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
    bool taken = false;
    if (got > 0) {
      c->received.append(buffer, std::size_t(got));
      taken = c->received == kRequest;
      if (!taken && c->received.size() < kRequest.size() && kRequest.starts_with(c->received)) {
        return G_SOURCE_CONTINUE;  // the rest is on its way
      }
    }
    if (taken) (void)send(fd, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    LockHold* hold = c->owner;
    c->read_source = 0;  // removed by the return below
    hold->connections_.erase(c);
    if (taken) hold->on_activate_();
    return G_SOURCE_REMOVE;
  }

  static gboolean on_timeout(gpointer data) {
    auto* c = static_cast<Connection*>(data);
    c->timeout_source = 0;
    c->owner->connections_.erase(c);
    return G_SOURCE_REMOVE;
  }

  Fd lock_;
  std::string socket_path_;
  std::function<void()> on_activate_;
  Fd listener_;
  guint listen_source_ = 0;
  std::map<Connection*, std::unique_ptr<Connection>> connections_;
};

enum class HolderAnswer { kTaken, kNoAnswer, kNotListening };

HolderAnswer ask_holder(const std::string& socket_path, Clock::time_point deadline) {
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return HolderAnswer::kNotListening;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  // No file, nobody listening, or a full queue: the holder is starting,
  // going, or stuck; the caller looks again until its time is up.
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return HolderAnswer::kNotListening;
  }
  if (!peer_is_this_user(fd.get())) return HolderAnswer::kNoAnswer;
  if (send(fd.get(), kRequest.data(), kRequest.size(), MSG_NOSIGNAL) != ssize_t(kRequest.size())) {
    return HolderAnswer::kNotListening;
  }
  std::string reply;
  for (;;) {
    pollfd wait{fd.get(), POLLIN, 0};
    const int ready = poll(&wait, 1, int(remaining(deadline).count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return HolderAnswer::kNoAnswer;
    char buffer[8];
    const ssize_t got = recv(fd.get(), buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // Closed unanswered: the holder is on its way out.
    if (got <= 0) return HolderAnswer::kNotListening;
    reply.append(buffer, std::size_t(got));
    if (reply == kAnswer) return HolderAnswer::kTaken;
    if (reply.size() >= kAnswer.size() || !kAnswer.starts_with(reply)) {
      return HolderAnswer::kNoAnswer;
    }
  }
}

support::Result<InstanceClaim> claim_lock(const std::string& folder, const std::string& instance,
                                          std::function<void()> on_activate,
                                          Clock::time_point deadline) {
  const std::string lock_path = folder + "/" + instance + ".lock";
  const std::string socket_path = folder + "/" + instance + ".socket";
  if (socket_path.size() >= sizeof(sockaddr_un::sun_path)) {
    return support::error("the socket path is too long: " + socket_path);
  }
  // Only the lock itself counts, never what the file holds: the kernel
  // releases it when its holder dies, however it dies.
  Fd lock(open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return system_error("cannot open " + lock_path, errno);
  for (;;) {
    if (flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      auto hold = std::make_unique<LockHold>(std::move(lock), socket_path, std::move(on_activate));
      if (auto listening = hold->listen(); !listening) return std::move(listening).take_error();
      return InstanceClaim{InstanceRole::kPrimary, std::move(hold)};
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return system_error("cannot lock " + lock_path, errno);
    }
    switch (ask_holder(socket_path, deadline)) {
      case HolderAnswer::kTaken:
        return InstanceClaim{InstanceRole::kSecondary, nullptr};
      case HolderAnswer::kNoAnswer:
        return InstanceClaim{InstanceRole::kUnanswered, nullptr};
      case HolderAnswer::kNotListening:
        break;
    }
    if (remaining(deadline).count() == 0) return InstanceClaim{InstanceRole::kUnanswered, nullptr};
    std::this_thread::sleep_for(kRetryPause);
  }
}

support::Result<InstanceClaim> claim_bus_name(const std::string& instance,
                                              const std::function<void()>& on_activate) {
  const std::string address = session_bus_address();
  if (address.empty()) return support::error("no session bus");
  const auto deadline = Clock::now() + kHandoverTimeout;
  GObjectPtr<GDBusConnection> bus = connect_to_bus(address, deadline);
  if (!bus) return support::error("the session bus cannot be reached");
  return claim_on_bus(std::move(bus), instance, on_activate, deadline);
}

// All the primary holds: each lock and the bus name, let go of in the
// reverse order of taking. A later start waits on a held lock until its
// holder has gone, and then finds the name free as well.
class Holds final : public InstanceHold {
 public:
  ~Holds() override {
    while (!holds_.empty()) holds_.pop_back();
  }
  void add(std::unique_ptr<InstanceHold> hold) { holds_.push_back(std::move(hold)); }
  bool empty() const { return holds_.empty(); }

 private:
  std::vector<std::unique_ptr<InstanceHold>> holds_;
};

support::Result<std::string> temporary_lock_folder(const std::string& program) {
  // Never a folder someone else made, nor a link to elsewhere.
  GCharPtr folder(g_build_filename(g_get_tmp_dir(),
                                   (program + "-" + std::to_string(geteuid())).c_str(), nullptr));
  if (mkdir(folder.get(), 0700) != 0 && errno != EEXIST) {
    return system_error(std::string("cannot make ") + folder.get(), errno);
  }
  if (!private_folder(folder.get(), false)) {
    return support::error(std::string(folder.get()) + " is not a folder private to this user");
  }
  return std::string(folder.get());
}

}  // namespace

std::string session_bus_address() {
  const gchar* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return address;
  const gchar* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  const std::string socket = std::string(runtime) + "/bus";
  struct stat info {};
  if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return {};
  GCharPtr escaped(g_dbus_address_escape_value(socket.c_str()));
  return std::string("unix:path=") + escaped.get();
}

support::Result<std::vector<std::string>> lock_folders(const std::string& program) {
  std::vector<std::string> folders;
  const gchar* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (runtime && g_path_is_absolute(runtime) && private_folder(runtime, true)) {
    folders.push_back(canonical_folder(runtime));
  }
  auto temporary = temporary_lock_folder(program);
  if (!temporary) {
    if (folders.empty()) return std::move(temporary).take_error();
    return folders;
  }
  // One folder named twice would be locked twice, and the second lock would
  // wait for this very process.
  if (std::string folder = canonical_folder(*temporary);
      std::find(folders.begin(), folders.end(), folder) == folders.end()) {
    folders.push_back(std::move(folder));
  }
  return folders;
}

std::string canonical_folder(const std::string& path) {
  GCharPtr lexical(g_canonicalize_filename(path.c_str(), nullptr));
  std::string head = lexical.get();
  std::string rest;
  for (;;) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(head.c_str(), nullptr), &std::free);
    if (real) {
      const std::string base = real.get();
      return (base == "/" && !rest.empty() ? std::string() : base) + rest;
    }
    const std::size_t slash = head.rfind('/');
    if (slash == std::string::npos || head == "/") return lexical.get();
    rest = head.substr(slash) + rest;
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
}

support::Result<InstanceClaim> claim_instance(const std::string& program,
                                              const std::string& instance,
                                              std::function<void()> on_activate) {
  // The locks first, in one order for every start, then the name: a start
  // from any environment (with or without a bus or a runtime folder) meets
  // whatever the running client holds, however that client was started.
  auto holds = std::make_unique<Holds>();
  std::vector<std::string> folders;
  std::string no_lock;
  if (auto found = lock_folders(program)) {
    folders = std::move(*found);
  } else {
    no_lock = found.error();
  }
  for (const std::string& folder : folders) {
    auto claim = claim_lock(folder, instance, on_activate, Clock::now() + kHandoverTimeout);
    if (!claim) {
      no_lock = claim.error();
      continue;
    }
    if (claim->role != InstanceRole::kPrimary) return claim;
    holds->add(std::move(claim->hold));
  }
  // A bus named but not reachable, or not answering, counts as none.
  if (auto claim = claim_bus_name(instance, on_activate); claim) {
    if (claim->role != InstanceRole::kPrimary) return claim;
    holds->add(std::move(claim->hold));
  }
  if (holds->empty()) return support::error(no_lock);
  return InstanceClaim{InstanceRole::kPrimary, std::move(holds)};
}

}  // namespace shell::host::gtk
