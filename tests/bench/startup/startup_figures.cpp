// Start-up time (process start to the loader page's load event) and memory
// (PSS of the whole process tree two seconds after that) of the client,
// against a bare GTK + WebKitGTK window on the same page and against
// Chromium in app mode. Prints medians and ratios. Run under a display
// (xvfb-run -a); the only argument is the number of rounds (default 7).

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/assets/app_protocol.hpp"
#include "shell/assets/embedded_assets.hpp"
#include "tests/e2e/support/http_server.hpp"
#include "tests/e2e/support/process.hpp"

namespace {

using namespace shell::e2e;
using Clock = std::chrono::steady_clock;

struct Sample {
  double startup_ms = 0;
  double pss_mib = 0;
  int processes = 0;
};

// Descendants of `root` (and root itself), from /proc.
std::vector<pid_t> process_tree(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    children.emplace(parent, pid);
  }
  closedir(proc);
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    auto [begin, end] = children.equal_range(tree[i]);
    for (auto it = begin; it != end; ++it) tree.push_back(it->second);
  }
  return tree;
}

// PSS in KiB from smaps_rollup.
long pss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> value;
      return value;
    }
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

// One start: spawn, wait for the marker, measure memory two seconds later.
std::optional<Sample> measure(const std::vector<std::string>& argv, const ProcessOptions& options,
                              std::mutex& mutex, std::optional<Clock::time_point>& marked) {
  {
    std::lock_guard lock(mutex);
    marked.reset();
  }
  const Clock::time_point start = Clock::now();
  ChildProcess child(argv, options);
  const bool loaded = eventually(
      [&] {
        std::lock_guard lock(mutex);
        return marked.has_value();
      },
      std::chrono::seconds(60));
  if (!loaded) return std::nullopt;
  Sample sample;
  {
    std::lock_guard lock(mutex);
    sample.startup_ms = std::chrono::duration<double, std::milli>(*marked - start).count();
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  long total = 0;
  for (pid_t pid : process_tree(child.pid())) {
    total += pss_kib(pid);
    ++sample.processes;
  }
  sample.pss_mib = total / 1024.0;
  child.kill_group(SIGTERM);
  if (!child.wait(std::chrono::seconds(5))) child.kill_group(SIGKILL);
  return sample;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string asset(const std::string& path) {
  auto answer = shell::assets::get_asset(shell::assets::embedded_assets(),
                                         shell::assets::AppProtocolSettings{}, path);
  return answer ? answer->bytes : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;

  std::mutex mutex;
  std::optional<Clock::time_point> marked;
  HttpServer marker;
  marker.route("/loaded", [&](const HttpRequest&) {
    std::lock_guard lock(mutex);
    if (!marked) marked = Clock::now();
    HttpResponse response;
    response.status = 204;
    response.headers.emplace_back("Access-Control-Allow-Origin", "*");
    return response;
  });
  const std::string marker_url = marker.origin() + "/loaded";

  // The loader page as files: for the bare window as it is, for Chromium
  // with the marker script in front of everything else.
  TempDir pages;
  TempDir chromium_pages;
  const std::string loader = asset("loader.html");
  const std::string script = asset("main.js");
  std::ofstream(pages.path() + "/loader.html") << loader;
  std::ofstream(pages.path() + "/main.js") << script;
  std::string marked_loader = loader;
  const std::size_t head = marked_loader.find("<head>");
  marked_loader.insert(head == std::string::npos ? 0 : head + 6,
                       "<script>addEventListener('load', () => fetch('" + marker_url +
                           "', {mode: 'no-cors'}));</script>");
  std::ofstream(chromium_pages.path() + "/loader.html") << marked_loader;
  std::ofstream(chromium_pages.path() + "/main.js") << script;

  TempDir client_home;
  ProcessOptions client_options;
  client_options.environment["XDG_DATA_HOME"] = client_home.path();
  client_options.output_file = "/dev/null";
  ProcessOptions quiet;
  quiet.output_file = "/dev/null";

  struct Contender {
    std::string name;
    std::vector<std::string> argv;
    ProcessOptions options;
    std::vector<Sample> samples;
  };
  std::vector<Contender> contenders{
      {"client", {STARTUP_PROBE, marker_url}, client_options, {}},
      {"bare window", {BARE_WINDOW, pages.path(), marker_url}, quiet, {}},
  };
  TempDir chromium_profile;
  const bool have_chromium = std::filesystem::exists("/usr/bin/chromium");
  if (have_chromium) {
    contenders.push_back(
        {"chromium --app",
         {"/usr/bin/chromium", "--app=file://" + chromium_pages.path() + "/loader.html",
          "--user-data-dir=" + chromium_profile.path(), "--no-first-run",
          "--disable-background-networking", "--disable-component-update", "--disable-sync",
          "--disable-quic", "--disable-gpu", "--no-sandbox"},
         quiet,
         {}});
  } else {
    std::cout << "chromium not installed (apt-get install chromium): that baseline is skipped\n";
  }

  // One unmeasured start each: profiles and caches exist, files are in the
  // page cache, as on any start but the very first.
  for (Contender& c : contenders) measure(c.argv, c.options, mutex, marked);
  for (int round = 0; round < rounds; ++round) {
    for (Contender& c : contenders) {
      if (auto sample = measure(c.argv, c.options, mutex, marked)) {
        c.samples.push_back(*sample);
        std::printf("round %d %-15s %7.0f ms %6.1f MiB (%d processes)\n", round + 1, c.name.c_str(),
                    sample->startup_ms, sample->pss_mib, sample->processes);
      } else {
        std::printf("round %d %-15s no load event within 60 s\n", round + 1, c.name.c_str());
      }
      std::fflush(stdout);
    }
  }

  std::map<std::string, std::pair<double, double>> medians;
  std::printf("\nmedians over %d rounds:\n", rounds);
  for (Contender& c : contenders) {
    if (c.samples.empty()) continue;
    std::vector<double> times, memory;
    for (const Sample& s : c.samples) {
      times.push_back(s.startup_ms);
      memory.push_back(s.pss_mib);
    }
    medians[c.name] = {median(times), median(memory)};
    std::printf("  %-15s start-up %7.0f ms   PSS %6.1f MiB\n", c.name.c_str(), median(times),
                median(memory));
  }
  auto ratio = [&](const char* a, const char* b, bool memory) {
    if (!medians.count(a) || !medians.count(b)) return;
    const double x = memory ? medians[a].second : medians[a].first;
    const double y = memory ? medians[b].second : medians[b].first;
    std::printf("  %s / %s %s: %.2f\n", a, b, memory ? "memory" : "start-up", x / y);
  };
  std::printf("ratios:\n");
  ratio("client", "bare window", false);
  ratio("client", "chromium --app", false);
  ratio("client", "bare window", true);
  ratio("client", "chromium --app", true);
  return 0;
}
