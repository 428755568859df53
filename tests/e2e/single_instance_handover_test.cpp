// One client per user and data folder, seen from outside: a second start
// hands over to the running client, which brings its window forward, and
// ends with status 0 without a window of its own; a client killed or stuck
// never keeps the next start from doing the right thing; different data
// folders run side by side. Each case runs over each way the client can find
// its running twin: a session bus, a lock in the runtime folder, and a lock
// in the temporary folder when the runtime folder is open to others; and a
// start whose environment lacks the bus or the runtime folder the running
// client has (or the other way round) finds it all the same.

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/host/gtk/single_instance.hpp"
#include "shell/runtime/instance_decision.hpp"
#include "tests/e2e/support/player_service.hpp"
#include "tests/e2e/support/process.hpp"
#include "tests/e2e/support/screen.hpp"
#include "tests/e2e/support/test_player.hpp"
#include "tests/e2e/support/x11.hpp"

namespace shell::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kIdentifier = "ru.tivalona.player";

enum class Mechanism { kSessionBus, kRuntimeLock, kTemporaryLock };

std::string mechanism_name(const testing::TestParamInfo<Mechanism>& info) {
  switch (info.param) {
    case Mechanism::kSessionBus:
      return "SessionBus";
    case Mechanism::kRuntimeLock:
      return "RuntimeFolderLock";
    case Mechanism::kTemporaryLock:
      return "TemporaryFolderLock";
  }
  return "?";
}

// What a start's environment names: a start over ssh or from some autostart
// setups has no session bus, one from cron has no runtime folder either.
struct Surroundings {
  const char* name;
  bool bus;
  bool runtime_folder;
};
constexpr Surroundings kDesktop{"desktop session", true, true};
constexpr Surroundings kNoBus{"no session bus", false, true};
constexpr Surroundings kCron{"cron", false, false};

// A session bus of the test's own: no service activation, so nothing but
// the clients ever joins it.
class SessionBus {
 public:
  SessionBus() {
    const std::string config = folder_.path() + "/bus.conf";
    std::ofstream(config)
        << "<busconfig><type>session</type><listen>unix:path=" << folder_.path()
        << "/socket</listen><auth>EXTERNAL</auth><policy context='default'>"
           "<allow send_destination='*' eavesdrop='true'/><allow eavesdrop='true'/>"
           "<allow own='*'/></policy></busconfig>";
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + config, "--nofork",
                                 "--nopidfile", "--print-address=1"},
        ProcessOptions{{}, folder_.path() + "/output"});
    eventually([&] { return daemon_->output().find("unix:") != std::string::npos; }, 20s);
    address_ = daemon_->output();
    address_.erase(address_.find_last_not_of("\n") + 1);
    if (address_.find("unix:") != 0) throw std::runtime_error("no session bus: " + address_);
  }
  const std::string& address() const { return address_; }

  // The process that owns `name` on the bus, if any.
  std::optional<pid_t> owner_of(const std::string& name) const {
    const std::string reply =
        run_and_read({"gdbus", "call", "--address", address_, "--dest", "org.freedesktop.DBus",
                      "--object-path", "/org/freedesktop/DBus", "--method",
                      "org.freedesktop.DBus.GetConnectionUnixProcessID", name});
    unsigned long pid = 0;
    if (std::sscanf(reply.c_str(), "(uint32 %lu,)", &pid) != 1) return std::nullopt;
    return pid_t(pid);
  }

 private:
  TempDir folder_;
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
};

const testing::Environment* const kScreen =
    testing::AddGlobalTestEnvironment(new ScreenEnvironment);

class SingleInstanceTest : public testing::TestWithParam<Mechanism> {
 protected:
  using Windows = ClientWindows;

  void SetUp() override {
    if (auto failed = screen_at_rest(display_)) FAIL() << *failed;
    if (GetParam() == Mechanism::kSessionBus) {
      bus_.emplace();
      bus_address_ = bus_->address();
    }
    // A runtime folder others may enter is no place for the lock.
    if (GetParam() == Mechanism::kTemporaryLock) chmod(runtime_.path().c_str(), 0755);
  }

  void TearDown() override {
    clients_.clear();
    if (auto left = wait_windows_gone(display_, 0)) ADD_FAILURE() << *left;
  }

  void serve_player(std::optional<int> ready_after_ms) {
    PlayerBehaviour behaviour;
    behaviour.ready_after_ms = ready_after_ms;
    player_.emplace(kTestPlayerPort, behaviour);
  }

  ChildProcess& start(const std::string& data_home, Surroundings surroundings = kDesktop) {
    ProcessOptions options;
    options.environment["XDG_DATA_HOME"] = data_home;
    options.environment["XDG_RUNTIME_DIR"] =
        surroundings.runtime_folder ? std::optional(runtime_.path()) : std::nullopt;
    options.environment["TMPDIR"] = temporary_.path();
    options.environment["DBUS_SESSION_BUS_ADDRESS"] =
        surroundings.bus ? bus_address_ : std::nullopt;
    options.environment["NO_AT_BRIDGE"] = "1";
    options.output_file = logs_.path() + "/client-" + std::to_string(clients_.size());
    clients_.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{TIVALONA_TEST_EXECUTABLE}, options));
    return *clients_.back();
  }

  static std::string instance_of(const std::string& data_home) {
    return runtime::instance_name(kIdentifier, data_home + "/" + kIdentifier);
  }

  // The client that holds `data_home`'s instance by the mechanism under test.
  std::optional<pid_t> holder_of(const std::string& data_home) {
    const std::string name = instance_of(data_home);
    if (bus_) return bus_->owner_of(name);
    const std::string folder =
        GetParam() == Mechanism::kRuntimeLock
            ? runtime_.path()
            : temporary_.path() + "/" + kIdentifier + "-" + std::to_string(geteuid());
    for (ChildProcess* client : running()) {
      // The holder is the one process with the lock file open.
      const std::string fds = "/proc/" + std::to_string(client->pid()) + "/fd";
      std::error_code ignored;
      for (const auto& entry : fs::directory_iterator(fds, ignored)) {
        if (fs::read_symlink(entry.path(), ignored) == folder + "/" + name + ".lock") {
          return client->pid();
        }
      }
    }
    return std::nullopt;
  }

  std::vector<ChildProcess*> running() {
    std::vector<ChildProcess*> out;
    for (auto& client : clients_) {
      if (client->running()) out.push_back(client.get());
    }
    return out;
  }

  Windows windows(pid_t pid) { return client_windows(display_, pid); }

  template <class Condition>
  std::optional<Windows> wait_windows(pid_t pid, Condition condition,
                                      std::chrono::milliseconds timeout = 60s) {
    Windows last;
    if (eventually(
            [&] {
              last = windows(pid);
              return condition(last);
            },
            timeout)) {
      return last;
    }
    return std::nullopt;
  }

  unsigned long active_window() {
    return std::strtoul(run_and_read({"xdotool", "getactivewindow"}).c_str(), nullptr, 10);
  }

  // Waits until `client` has ended; false if it had a window of its own
  // meanwhile (the toolkit's hidden group leader is none) or did not end in
  // time. `status` gets its exit status.
  bool ends_without_a_window(ChildProcess& client, std::optional<int>* status) {
    bool windowless = true;
    eventually(
        [&] {
          for (const X11Window& window : display_.windows_of(client.pid())) {
            if (window.top_level || window.mapped) windowless = false;
          }
          return !client.running();
        },
        30s);
    *status = client.wait(0ms);
    return windowless && status->has_value();
  }

  std::string diagnostics() {
    std::string text;
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      text += "client " + std::to_string(i) + " (" + std::to_string(clients_[i]->pid()) + "):\n" +
              clients_[i]->output() + "\n";
    }
    return text;
  }

  X11Display display_;
  TempDir data_home_;
  TempDir runtime_;
  TempDir temporary_;
  TempDir logs_;
  std::optional<SessionBus> bus_;
  std::optional<std::string> bus_address_;  // what the clients are told
  std::optional<PlayerService> player_;
  std::vector<std::unique_ptr<ChildProcess>> clients_;
};

TEST_P(SingleInstanceTest, ASecondStartHandsOverAndTheMinimisedPlayerComesBack) {
  serve_player(0);
  ChildProcess& first = start(data_home_.path());
  auto shown = wait_windows(first.pid(),
                            [](const Windows& w) { return w.main_shown() && !w.loader_shown(); });
  ASSERT_TRUE(shown) << diagnostics();
  EXPECT_EQ(holder_of(data_home_.path()), first.pid()) << diagnostics();
  if (GetParam() == Mechanism::kTemporaryLock) {
    EXPECT_FALSE(fs::exists(runtime_.path() + "/" + instance_of(data_home_.path()) + ".lock"))
        << "the lock went to a folder open to others";
  }

  run_and_read({"xdotool", "windowminimize", std::to_string(shown->main->id)});
  ASSERT_TRUE(wait_windows(first.pid(), [](const Windows& w) { return !w.main_shown(); }))
      << "the player window was not minimised";
  const std::size_t loads = player_->loads().size();

  ChildProcess& second = start(data_home_.path());
  std::optional<int> status;
  EXPECT_TRUE(ends_without_a_window(second, &status)) << diagnostics();
  EXPECT_EQ(status, 0) << diagnostics();
  EXPECT_EQ(second.output(), "");

  // The running client restores its player window and gives it the focus;
  // the loader stays hidden, and nobody loaded the player again.
  auto back = wait_windows(first.pid(), [&](const Windows& w) {
    return w.main_shown() && w.main->id == active_window();
  });
  ASSERT_TRUE(back) << "the player window did not come back to the front\n" << diagnostics();
  EXPECT_FALSE(back->loader_shown());
  EXPECT_EQ(back->count, 2u);
  EXPECT_TRUE(first.running());
  EXPECT_EQ(player_->loads().size(), loads);
}

TEST_P(SingleInstanceTest, DataFoldersRunSideBySideAndEachStartReachesItsOwnClient) {
  serve_player(std::nullopt);  // never ready: each client shows its loader
  TempDir other_home;
  ChildProcess& first = start(data_home_.path());
  ASSERT_TRUE(wait_windows(first.pid(), [](const Windows& w) { return w.loader_shown(); }))
      << diagnostics();
  ChildProcess& other = start(other_home.path());
  auto other_loader = wait_windows(other.pid(), [](const Windows& w) { return w.loader_shown(); });
  ASSERT_TRUE(other_loader) << diagnostics();
  EXPECT_TRUE(first.running());
  EXPECT_EQ(holder_of(data_home_.path()), first.pid());
  EXPECT_EQ(holder_of(other_home.path()), other.pid());

  // A folder named through a link is the same folder.
  const std::string linked_home = logs_.path() + "/linked-home";
  fs::create_directory_symlink(data_home_.path(), linked_home);
  struct Step {
    std::string data_home;
    pid_t comes_forward;
  } steps[] = {{data_home_.path(), first.pid()},
               {other_home.path(), other.pid()},
               {linked_home, first.pid()}};
  for (const Step& step : steps) {
    ChildProcess& later = start(step.data_home);
    std::optional<int> status;
    EXPECT_TRUE(ends_without_a_window(later, &status)) << step.data_home << "\n" << diagnostics();
    EXPECT_EQ(status, 0) << step.data_home << "\n" << diagnostics();
    EXPECT_TRUE(wait_windows(
        step.comes_forward,
        [&](const Windows& w) { return w.loader_shown() && w.loader->id == active_window(); }))
        << "the loader of " << step.data_home << " did not come to the front\n"
        << diagnostics();
  }
  EXPECT_TRUE(first.running());
  EXPECT_TRUE(other.running());
}

TEST_P(SingleInstanceTest, OfTwoStartsAtOnceOneRunsAndTheOtherHandsOver) {
  serve_player(std::nullopt);
  ChildProcess& one = start(data_home_.path());
  ChildProcess& two = start(data_home_.path());
  ASSERT_TRUE(eventually([&] { return running().size() == 1; }, 60s)) << diagnostics();
  ChildProcess& survivor = one.running() ? one : two;
  ChildProcess& gone = one.running() ? two : one;
  EXPECT_EQ(gone.wait(0ms), 0) << diagnostics();
  EXPECT_TRUE(wait_windows(survivor.pid(), [](const Windows& w) { return w.loader_shown(); }))
      << diagnostics();
  EXPECT_EQ(holder_of(data_home_.path()), survivor.pid());
  // Still one client a while later: the one that ended did not come back.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(running().size(), 1u);
}

TEST_P(SingleInstanceTest, AClientKilledOutrightLeavesNothingThatBlocksTheNextStart) {
  serve_player(std::nullopt);
  ChildProcess& killed = start(data_home_.path());
  ASSERT_TRUE(wait_windows(killed.pid(), [](const Windows& w) { return w.loader_shown(); }))
      << diagnostics();
  ASSERT_EQ(holder_of(data_home_.path()), killed.pid());
  kill(killed.pid(), SIGKILL);  // the client alone, as a crash would
  ASSERT_EQ(killed.wait(30s), 128 + SIGKILL);
  if (GetParam() == Mechanism::kRuntimeLock) {
    // What it left behind: the lock file and its socket, for the next start
    // to see through.
    const std::string left = runtime_.path() + "/" + instance_of(data_home_.path());
    EXPECT_TRUE(fs::exists(left + ".lock"));
    EXPECT_TRUE(fs::exists(left + ".socket"));
  }

  ChildProcess& next = start(data_home_.path());
  ASSERT_TRUE(wait_windows(next.pid(), [](const Windows& w) { return w.loader_shown(); }))
      << diagnostics();
  EXPECT_TRUE(eventually([&] { return holder_of(data_home_.path()) == next.pid(); }, 10s));
  // And it takes the starts after it.
  ChildProcess& later = start(data_home_.path());
  std::optional<int> status;
  EXPECT_TRUE(ends_without_a_window(later, &status)) << diagnostics();
  EXPECT_EQ(status, 0) << diagnostics();
  EXPECT_TRUE(next.running());
}

TEST_P(SingleInstanceTest, AStartFindingTheClientStuckEndsAndTheClientStillAnswersLater) {
  serve_player(std::nullopt);
  ChildProcess& stuck = start(data_home_.path());
  auto loader = wait_windows(stuck.pid(), [](const Windows& w) { return w.loader_shown(); });
  ASSERT_TRUE(loader) << diagnostics();
  kill(stuck.pid(), SIGSTOP);

  // The client keeps its folder: this start gives up after its wait, with
  // a line saying so, and opens nothing.
  ChildProcess& turned_away = start(data_home_.path());
  std::optional<int> status;
  EXPECT_TRUE(ends_without_a_window(turned_away, &status)) << diagnostics();
  EXPECT_EQ(status, 0) << diagnostics();
  EXPECT_NE(turned_away.output().find("did not answer in time"), std::string::npos)
      << diagnostics();
  kill(stuck.pid(), SIGCONT);

  // Going again, it takes the next start.
  ChildProcess& later = start(data_home_.path());
  EXPECT_TRUE(ends_without_a_window(later, &status)) << diagnostics();
  EXPECT_EQ(status, 0) << diagnostics();
  EXPECT_EQ(later.output(), "");
  EXPECT_TRUE(stuck.running());
  EXPECT_TRUE(wait_windows(
      stuck.pid(), [](const Windows& w) { return w.loader_shown(); }, 10s));
}

// A start whose environment lacks what the running client's has (or the
// other way round) finds that client all the same: never a second client on
// one data folder.
using AcrossEnvironmentsTest = SingleInstanceTest;

TEST_P(AcrossEnvironmentsTest, ALaterStartFindsTheClientWhateverEitherEnvironmentLacks) {
  serve_player(0);
  const struct {
    Surroundings first;
    Surroundings later;
  } cases[] = {{kDesktop, kNoBus}, {kDesktop, kCron}, {kCron, kDesktop}};
  for (const auto& [first_surroundings, later_surroundings] : cases) {
    SCOPED_TRACE(std::string(first_surroundings.name) + ", then " + later_surroundings.name);
    ChildProcess& first = start(data_home_.path(), first_surroundings);
    auto shown = wait_windows(first.pid(),
                              [](const Windows& w) { return w.main_shown() && !w.loader_shown(); });
    ASSERT_TRUE(shown) << diagnostics();
    run_and_read({"xdotool", "windowminimize", std::to_string(shown->main->id)});
    ASSERT_TRUE(wait_windows(first.pid(), [](const Windows& w) { return !w.main_shown(); }))
        << "the player window was not minimised";

    ChildProcess& later = start(data_home_.path(), later_surroundings);
    std::optional<int> status;
    const bool handed_over = ends_without_a_window(later, &status);
    EXPECT_TRUE(handed_over) << diagnostics();
    EXPECT_EQ(status, 0) << diagnostics();
    EXPECT_EQ(later.output(), "");
    // (A second client instead has said all there is to say.)
    if (handed_over) {
      EXPECT_TRUE(wait_windows(
          first.pid(),
          [&](const Windows& w) { return w.main_shown() && w.main->id == active_window(); }))
          << "the running client did not come forward\n"
          << diagnostics();
    }

    // The next case starts from an empty screen.
    for (ChildProcess* client : running()) client->kill_group(SIGKILL);
    for (auto& client : clients_) ASSERT_TRUE(client->wait(30s));
    if (auto left = wait_windows_gone(display_, 0)) FAIL() << *left;
  }
}

// A bus address that leads nowhere: the lock decides.
using UnreachableBusTest = SingleInstanceTest;

TEST_P(UnreachableBusTest, LeavesTheDecisionToTheLock) {
  serve_player(std::nullopt);
  bus_address_ = "unix:path=" + logs_.path() + "/nobody-listens";
  ChildProcess& first = start(data_home_.path());
  ASSERT_TRUE(wait_windows(first.pid(), [](const Windows& w) { return w.loader_shown(); }))
      << diagnostics();
  EXPECT_EQ(holder_of(data_home_.path()), first.pid());
  ChildProcess& second = start(data_home_.path());
  std::optional<int> status;
  EXPECT_TRUE(ends_without_a_window(second, &status)) << diagnostics();
  EXPECT_EQ(status, 0) << diagnostics();
  EXPECT_EQ(second.output(), "");
}

// A bus that takes the connection and never answers: the claim gives up on
// it in its time and the lock decides. (A whole client cannot show this:
// the toolkit itself waits on such a bus for good.) The second claim runs
// on a thread of its own while this one turns the loop the first answers on.
TEST(SingleInstanceMechanism, ABusThatNeverAnswersLeavesTheDecisionToTheLock) {
  TempDir runtime;
  TempDir sockets;
  struct Listener {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ~Listener() { close(fd); }
  } silent;
  ASSERT_GE(silent.fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s/silent", sockets.path().c_str());
  ASSERT_EQ(bind(silent.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(silent.fd, 16), 0);  // and never accepts
  g_setenv("DBUS_SESSION_BUS_ADDRESS", (std::string("unix:path=") + address.sun_path).c_str(),
           TRUE);
  g_setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), TRUE);
  const std::string name = runtime::instance_name(kIdentifier, runtime.path());

  int activations = 0;
  auto first = host::gtk::claim_instance(kIdentifier, name, [&] { ++activations; });
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->role, runtime::InstanceRole::kPrimary);
  EXPECT_TRUE(fs::exists(runtime.path() + "/" + name + ".lock"));

  std::atomic<bool> done{false};
  std::optional<support::Result<host::gtk::InstanceClaim>> second;
  std::thread other([&] {
    second.emplace(host::gtk::claim_instance(kIdentifier, name, [] {}));
    done = true;
  });
  while (!done) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(5ms);
  }
  other.join();
  g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(*second) << second->error();
  EXPECT_EQ((*second)->role, runtime::InstanceRole::kSecondary);
  EXPECT_EQ(activations, 1);
  g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
  g_unsetenv("XDG_RUNTIME_DIR");
}

INSTANTIATE_TEST_SUITE_P(SessionBus, AcrossEnvironmentsTest,
                         testing::Values(Mechanism::kSessionBus), mechanism_name);

INSTANTIATE_TEST_SUITE_P(RuntimeFolder, UnreachableBusTest,
                         testing::Values(Mechanism::kRuntimeLock), mechanism_name);

INSTANTIATE_TEST_SUITE_P(Mechanisms, SingleInstanceTest,
                         testing::Values(Mechanism::kSessionBus, Mechanism::kRuntimeLock,
                                         Mechanism::kTemporaryLock),
                         mechanism_name);

}  // namespace
}  // namespace shell::e2e
