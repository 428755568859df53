// Start-up and memory figures of the whole client against baselines measured
// in the same run. Run under a display without a window manager
// (xvfb-run -a); the only argument is the number of rounds (default 7).
//
// 1. Loader page: process start to the loader page's load event, and the PSS
//    of the process tree two seconds later, for the client, a bare GTK +
//    WebKitGTK window on the same page (the floor) and Chromium in app mode.
// 2. Player shown: the test client against a stand-in player service on
//    127.0.0.1 (at the test player origin's port) that is ready at once: process start to the
//    loader and then the player window on screen, and the PSS of every process of the client two
//    seconds after the player is shown (loader hidden), against Chromium in app mode showing the
//    same stand-in page alone.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/assets/app_protocol.hpp"
#include "shell/assets/embedded_assets.hpp"
#include "tests/bench/startup/map_watch.hpp"
#include "tests/bench/startup/process_memory.hpp"
#include "tests/e2e/support/http_server.hpp"
#include "tests/e2e/support/player_service.hpp"
#include "tests/e2e/support/process.hpp"
#include "tests/e2e/support/test_player.hpp"

namespace {

using namespace shell::e2e;
using namespace shell::bench;
using Clock = std::chrono::steady_clock;

// The supervisor waits this long after the player window's creation notice
// before its first probe.
constexpr double kFirstProbeDelayMs = 100;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

void stop(ChildProcess& child) {
  child.kill_group(SIGTERM);
  if (!child.wait(std::chrono::seconds(5))) child.kill_group(SIGKILL);
}

// Named figures of one contender over the rounds.
struct Series {
  std::string name;
  std::map<std::string, std::vector<double>> values;
  std::vector<std::string> order;
  std::string last_detail;

  void add(const std::string& figure, double value) {
    if (!values.count(figure)) order.push_back(figure);
    values[figure].push_back(value);
  }
  std::optional<double> median_of(const std::string& figure) const {
    auto it = values.find(figure);
    if (it == values.end() || it->second.empty()) return std::nullopt;
    return median(it->second);
  }
  void print() const {
    std::printf("  %s\n", name.c_str());
    for (const std::string& figure : order) {
      std::printf("    %-36s %8.1f (n=%zu)\n", figure.c_str(), median(values.at(figure)),
                  values.at(figure).size());
    }
  }
};

// Two seconds after a start is complete: the memory of the whole process
// tree as `figure`; then the contender is stopped.
void take_memory(ChildProcess& child, const std::string& figure, Series& series) {
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const TreeMemory memory = tree_memory(child.pid());
  series.add(figure, memory.pss_mib);
  series.add("processes", memory.processes);
  series.last_detail = memory.detail;
  stop(child);
}

void ratio(const char* label, std::optional<double> a, std::optional<double> b) {
  if (a && b && *b > 0) std::printf("  %-52s %.2f\n", label, *a / *b);
}

// --- 1. Loader page -------------------------------------------------------

struct Marker {
  std::mutex mutex;
  std::optional<Clock::time_point> marked;
  HttpServer server;

  Marker() {
    server.route("/loaded", [this](const HttpRequest&) {
      std::lock_guard lock(mutex);
      if (!marked) marked = Clock::now();
      HttpResponse response;
      response.status = 204;
      response.headers.emplace_back("Access-Control-Allow-Origin", "*");
      return response;
    });
  }
  std::string url() const { return server.origin() + "/loaded"; }
  void reset() {
    std::lock_guard lock(mutex);
    marked.reset();
  }
  std::optional<Clock::time_point> when() {
    std::lock_guard lock(mutex);
    return marked;
  }
};

// One start: spawn, wait for the marker, measure memory two seconds later.
bool measure_loader(const std::vector<std::string>& argv, const ProcessOptions& options,
                    Marker& marker, Series& series) {
  marker.reset();
  const Clock::time_point start = Clock::now();
  ChildProcess child(argv, options);
  if (!eventually([&] { return marker.when().has_value(); }, std::chrono::seconds(60))) {
    return false;
  }
  series.add("start-up to load event (ms)", ms_between(start, *marker.when()));
  take_memory(child, "PSS (MiB)", series);
  return true;
}

std::string asset(const std::string& path) {
  auto answer = shell::assets::get_asset(shell::assets::embedded_assets(),
                                         shell::assets::AppProtocolSettings{}, path);
  return answer ? answer->bytes : std::string();
}

std::vector<std::string> chromium_app(const std::string& url, const std::string& profile) {
  return {"/usr/bin/chromium",
          "--app=" + url,
          "--user-data-dir=" + profile,
          "--no-first-run",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-sync",
          "--disable-quic",
          "--disable-gpu",
          "--no-sandbox"};
}

// --- 2. Player shown ------------------------------------------------------

bool measure_player_shown(PlayerService& player, MapWatch& watch, const ProcessOptions& options,
                          Series& series) {
  const std::size_t loads_before = player.loads().size();
  const std::size_t reports_before = player.reports().size();
  watch.clear();
  const Clock::time_point start = Clock::now();
  ChildProcess client({TIVALONA_TEST_EXECUTABLE}, options);
  const pid_t pid = client.pid();
  const auto deadline = start + std::chrono::seconds(60);
  auto of_client = [pid](int width, bool mapped) {
    return
        [=](const MapChange& c) { return c.pid == pid && c.width == width && c.mapped == mapped; };
  };
  const auto loader_shown = watch.wait(of_client(300, true), deadline);
  const auto player_shown = watch.wait(of_client(800, true), deadline);
  const auto loader_hidden = watch.wait(of_client(300, false), deadline);
  if (!loader_shown || !player_shown || !loader_hidden) {
    stop(client);
    return false;
  }
  series.add("start to loader on screen (ms)", ms_between(start, loader_shown->at));
  const auto loads = player.loads();
  if (loads.size() > loads_before) {
    series.add("start to first player request (ms)", ms_between(start, loads[loads_before]));
  }
  const auto reports = player.reports();
  for (std::size_t i = reports_before; i < reports.size(); ++i) {
    if (reports[i].what == "probe") {
      series.add("start to first probe (ms)", ms_between(start, reports[i].at));
      break;
    }
  }
  series.add("start to player on screen (ms)", ms_between(start, player_shown->at));
  series.add("start to loader hidden (ms)", ms_between(start, loader_hidden->at));
  take_memory(client, "PSS, player shown (MiB)", series);
  return true;
}

bool measure_chromium_player(PlayerService& player, const std::string& profile, Series& series) {
  const std::size_t reports_before = player.reports().size();
  const Clock::time_point start = Clock::now();
  ChildProcess chromium(chromium_app(test_player_address(), profile),
                        ProcessOptions{{}, "/dev/null"});
  std::optional<Clock::time_point> loaded;
  eventually(
      [&] {
        const auto reports = player.reports();
        for (std::size_t i = reports_before; i < reports.size(); ++i) {
          if (reports[i].what == "loaded") loaded = reports[i].at;
        }
        return loaded.has_value();
      },
      std::chrono::seconds(60));
  if (!loaded) {
    stop(chromium);
    return false;
  }
  series.add("start to page load event (ms)", ms_between(start, *loaded));
  take_memory(chromium, "PSS (MiB)", series);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  const bool have_chromium = std::filesystem::exists("/usr/bin/chromium");
  if (!have_chromium) {
    std::cout << "chromium not installed (apt-get install chromium): that baseline is skipped\n";
  }

  // The loader page as files: for the bare window as it is, for Chromium
  // with the marker script in front of everything else.
  Marker marker;
  TempDir pages;
  TempDir chromium_pages;
  const std::string loader = asset("loader.html");
  const std::string script = asset("main.js");
  std::ofstream(pages.path() + "/loader.html") << loader;
  std::ofstream(pages.path() + "/main.js") << script;
  std::string marked_loader = loader;
  const std::size_t head = marked_loader.find("<head>");
  marked_loader.insert(head == std::string::npos ? 0 : head + 6,
                       "<script>addEventListener('load', () => fetch('" + marker.url() +
                           "', {mode: 'no-cors'}));</script>");
  std::ofstream(chromium_pages.path() + "/loader.html") << marked_loader;
  std::ofstream(chromium_pages.path() + "/main.js") << script;

  TempDir client_home;
  ProcessOptions client_options;
  client_options.environment["XDG_DATA_HOME"] = client_home.path();
  client_options.output_file = "/dev/null";
  ProcessOptions quiet;
  quiet.output_file = "/dev/null";
  TempDir chromium_profile;
  TempDir chromium_player_profile;

  struct LoaderContender {
    Series series;
    std::vector<std::string> argv;
    ProcessOptions options;
  };
  std::vector<LoaderContender> loader_contenders{
      {{"client, loader page", {}, {}, {}}, {STARTUP_PROBE, marker.url()}, client_options},
      {{"bare window, loader page", {}, {}, {}}, {BARE_WINDOW, pages.path(), marker.url()}, quiet},
  };
  if (have_chromium) {
    loader_contenders.push_back(
        {{"chromium --app, loader page", {}, {}, {}},
         chromium_app("file://" + chromium_pages.path() + "/loader.html", chromium_profile.path()),
         quiet});
  }

  PlayerService player(kTestPlayerPort, PlayerBehaviour{});
  MapWatch watch;
  Series client_player{"client, player shown", {}, {}, {}};
  Series chromium_player{"chromium --app, stand-in player page", {}, {}, {}};

  // One unmeasured start each: profiles and caches exist, files are in the
  // page cache, as on any start but the very first.
  auto round = [&](bool report) {
    for (LoaderContender& c : loader_contenders) {
      Series scratch{c.series.name, {}, {}, {}};
      const bool ok = measure_loader(c.argv, c.options, marker, report ? c.series : scratch);
      if (report && !ok) std::printf("  %s: no load event within 60 s\n", c.series.name.c_str());
    }
    Series scratch{"", {}, {}, {}};
    if (!measure_player_shown(player, watch, client_options, report ? client_player : scratch) &&
        report) {
      std::printf("  client: player not shown within 60 s\n");
    }
    if (have_chromium &&
        !measure_chromium_player(player, chromium_player_profile.path(),
                                 report ? chromium_player : scratch) &&
        report) {
      std::printf("  chromium: stand-in page not loaded within 60 s\n");
    }
  };
  round(false);
  for (int r = 0; r < rounds; ++r) {
    std::printf("round %d of %d\n", r + 1, rounds);
    std::fflush(stdout);
    round(true);
  }

  std::printf("\nmedians over %d rounds:\n", rounds);
  for (const LoaderContender& c : loader_contenders) c.series.print();
  client_player.print();
  if (have_chromium) chromium_player.print();
  std::printf(
      "  fixed by the supervisor: %.0f ms from the player window's creation notice "
      "to the first probe\n",
      kFirstProbeDelayMs);

  std::printf("\nratios (medians):\n");
  const Series& client_loader = loader_contenders[0].series;
  const Series& bare = loader_contenders[1].series;
  const std::string loaded = "start-up to load event (ms)";
  ratio("client / bare window, loader load event", client_loader.median_of(loaded),
        bare.median_of(loaded));
  ratio("client player on screen / bare window loader load event",
        client_player.median_of("start to player on screen (ms)"), bare.median_of(loaded));
  ratio("client / bare window, PSS at loader load", client_loader.median_of("PSS (MiB)"),
        bare.median_of("PSS (MiB)"));
  if (have_chromium) {
    const Series& chromium_loader = loader_contenders[2].series;
    ratio("client / chromium, loader load event", client_loader.median_of(loaded),
          chromium_loader.median_of(loaded));
    ratio("client / chromium, PSS at loader load", client_loader.median_of("PSS (MiB)"),
          chromium_loader.median_of("PSS (MiB)"));
    ratio("client (player shown) / chromium (player page), PSS",
          client_player.median_of("PSS, player shown (MiB)"),
          chromium_player.median_of("PSS (MiB)"));
  }

  std::printf("\nprocesses of the last round:\n  client, player shown:\n%s",
              client_player.last_detail.c_str());
  if (have_chromium) {
    std::printf("  chromium, player page:\n%s", chromium_player.last_detail.c_str());
  }
  return 0;
}
