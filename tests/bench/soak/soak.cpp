// Soak: the test client (tivalona-test) against a stand-in player that
// behaves like a busy real one, compressed in time, for as many minutes as
// the first argument says. Run by hand, never by CTest, and kindly to a
// shared machine:
//   nice -n 5 build/tests/bench/soak/soak <minutes> [seconds between samples, default 10]
// For a closer look at one kind of traffic, SOAK_INTERVALS changes the page's
// intervals in milliseconds, e.g. SOAK_INTERVALS='{"big":5000,"ping":0}' (0:
// off); the kinds are those of the table of answers.
// It starts an Xvfb of its own (the first free display number, chosen by the
// server), serves the player page on 127.0.0.1 at the test player origin's
// port and runs the client with a temporary data folder. No traffic leaves
// the machine.
//
// The page (soak_page.js) calls the bridge all the time: events both ways
// every few hundred milliseconds (its own, echoed by a second window, and a
// stream from that window), an http.fetch of a small JSON resource every
// second and of a 1 MiB body every minute, clipboard writes and reads, window
// queries, listeners made and removed, HTTP clients made and dropped, a
// show/hide of the second window and a resize of its own now and then. Every
// call carries a sequence number and every answer is checked against it (and
// its content: the 1 MiB body byte by byte); events must reach the right
// listener in order. The counts come back with the page's reports.
//
// Every few seconds it samples each process of the client (the client and
// WebKit's web and network processes): PSS, private dirty memory (what a leak
// grows, unchanged by other programs that map the same libraries), threads,
// open descriptors; it
// prints them as a table and ends with the growth from the end of warm-up
// (the first 20 % of the run, at least a minute) to the end, as medians of
// three samples at each end. The exit status is 1 when an answer was lost,
// wrong, out of order or an error, 2 when the run could not be made.

#include <signal.h>
#include <stdlib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/bench/soak/interruption.hpp"
#include "tests/bench/soak/own_display.hpp"
#include "tests/bench/soak/process_sampler.hpp"
#include "tests/bench/soak/soak_figures.hpp"
#include "tests/bench/soak/soak_service.hpp"
#include "tests/e2e/support/process.hpp"
#include "tests/e2e/support/test_player.hpp"
#include "tests/e2e/support/x11.hpp"

namespace {

using namespace shell::bench;
using namespace shell::e2e;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

struct Counts {
  long sent = 0, answered = 0, lost = 0, misrouted = 0, disorder = 0, errors = 0, pending = 0;
  long oldest_ms = 0;

  void add(const Counts& c) {
    sent += c.sent;
    answered += c.answered;
    lost += c.lost;
    misrouted += c.misrouted;
    disorder += c.disorder;
    errors += c.errors;
    pending += c.pending;
    oldest_ms = std::max(oldest_ms, c.oldest_ms);
  }
  long bad() const { return lost + misrouted + disorder + errors; }
};

// One report of the page, by kind of traffic.
struct Report {
  std::string state;
  bool final = false;
  std::map<std::string, Counts> kinds;
  std::vector<std::string> errors;

  Counts total() const {
    Counts t;
    for (const auto& [name, c] : kinds) t.add(c);
    return t;
  }
};

long number(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<long>() : 0;
}

std::optional<Report> parse_report(const std::string& text) {
  const json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  Report r;
  if (auto it = j.find("state"); it != j.end() && it->is_string()) r.state = it->get<std::string>();
  if (auto it = j.find("final"); it != j.end() && it->is_boolean()) r.final = it->get<bool>();
  if (auto kinds = j.find("kinds"); kinds != j.end() && kinds->is_object()) {
    for (const auto& [name, k] : kinds->items()) {
      if (!k.is_object()) continue;
      Counts c;
      c.sent = number(k, "sent");
      c.answered = number(k, "answered");
      c.lost = number(k, "lost");
      c.misrouted = number(k, "misrouted");
      c.disorder = number(k, "disorder");
      c.errors = number(k, "errors");
      c.pending = number(k, "pending");
      c.oldest_ms = number(k, "oldestMs");
      r.kinds[name] = c;
    }
  }
  if (auto errors = j.find("errors"); errors != j.end() && errors->is_array()) {
    for (const auto& e : *errors) {
      if (e.is_string()) r.errors.push_back(e.get<std::string>());
    }
  }
  return r;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string tail(const std::string& text, std::size_t bytes) {
  return text.size() > bytes ? "..." + text.substr(text.size() - bytes) : text;
}

// The player window on screen and the loader hidden.
bool player_shown(X11Display& display, pid_t pid) {
  bool main_shown = false;
  bool loader_shown = false;
  for (const X11Window& w : display.windows_of(pid)) {
    if (!w.top_level) continue;
    if (w.max_size == std::pair{300, 300}) {
      loader_shown |= w.mapped;
    } else if (w.title != "soak aux") {
      main_shown |= w.mapped;
    }
  }
  return main_shown && !loader_shown;
}

std::string answers_text(const Counts& c) {
  char text[160];
  std::snprintf(text, sizeof text, "%ld sent, %ld answered, %ld pending (oldest %.1f s), %ld bad",
                c.sent, c.answered, c.pending, c.oldest_ms / 1000.0, c.bad());
  return text;
}

void stop(ChildProcess& client) {
  client.kill_group(SIGTERM);
  if (!client.wait(10s)) client.kill_group(SIGKILL);
}

struct Summary {
  Medians start, warm, end;
};

void print_process_line(const char* name, const Summary& s) {
  std::printf(
      "  %-10s %8.0f %8.0f %8.0f %-8s %8.0f %8.0f %8.0f %-8s %4.0f %4.0f %4.0f  %4.0f %4.0f "
      "%4.0f\n",
      name, s.start.pss_kib, s.warm.pss_kib, s.end.pss_kib,
      percent_change(s.warm.pss_kib, s.end.pss_kib).c_str(), s.start.private_kib,
      s.warm.private_kib, s.end.private_kib,
      percent_change(s.warm.private_kib, s.end.private_kib).c_str(), s.start.threads,
      s.warm.threads, s.end.threads, s.start.fds, s.warm.fds, s.end.fds);
}

// The page's notes (failures it saw), each printed once as it appears.
class NoteLog {
 public:
  void print_new(const Report& report, double at_s) {
    for (const std::string& note : report.errors) {
      if (seen_.insert(note).second) std::printf("  [%.0f s] page noted: %s\n", at_s, note.c_str());
    }
  }

 private:
  std::set<std::string> seen_;
};

int soak(double minutes, int interval_s) {
  Interruption interruption;  // before any thread starts
  const std::string script = read_file(SOAK_PAGE_SCRIPT);
  if (script.empty()) {
    std::fprintf(stderr, "cannot read the page script %s\n", SOAK_PAGE_SCRIPT);
    return 2;
  }
  std::string intervals = "{}";
  if (const char* given = std::getenv("SOAK_INTERVALS")) {
    const json parsed = json::parse(given, nullptr, false);
    if (!parsed.is_object()) {
      std::fprintf(stderr, "SOAK_INTERVALS must be a JSON object\n");
      return 2;
    }
    intervals = parsed.dump();
  }
  OwnDisplay display;
  setenv("DISPLAY", display.name().c_str(), 1);
  SoakService service(kTestPlayerPort, script, intervals);

  TempDir home;
  const std::string data = home.path() + "/data";
  const std::string log = home.path() + "/client.log";
  ProcessOptions options;
  options.environment["DISPLAY"] = display.name();
  options.environment["XDG_DATA_HOME"] = data;
  options.environment["XDG_CACHE_HOME"] = home.path() + "/cache";
  options.environment["XDG_CONFIG_HOME"] = home.path() + "/config";
  options.environment["WAYLAND_DISPLAY"] = std::nullopt;
  options.environment["GDK_BACKEND"] = "x11";
  options.output_file = log;
  ChildProcess client({TIVALONA_TEST_EXECUTABLE}, options);
  std::printf(
      "soak: %.1f min, a sample every %d s; display %s, player %s, data %s, client pid %d, "
      "intervals changed: %s\n",
      minutes, interval_s, display.name().c_str(), test_player_address().c_str(), data.c_str(),
      client.pid(), intervals.c_str());
  std::fflush(stdout);

  X11Display screen;
  if (!eventually(
          [&] {
            return player_shown(screen, client.pid()) || !client.running() ||
                   interruption.happened();
          },
          300s) ||
      !client.running() || interruption.happened()) {
    std::printf("%s; client output:\n%s\n",
                interruption.happened() ? "interrupted" : "the player was not shown",
                tail(read_file(log), 4000).c_str());
    return 2;
  }
  // The supervisor loads the page once more after its ready probe.
  interruption.wait_until(Clock::now() + 5s);
  int load = service.loads();
  service.run(load);
  auto running = [&] {
    auto r = service.last_report(load);
    auto parsed = r ? parse_report(r->json) : std::nullopt;
    return parsed && parsed->state == "run";
  };
  if (!eventually([&] { return running() || interruption.happened(); }, 60s) || !running()) {
    std::printf("the player page (load %d) did not start its run\n", load);
    return 2;
  }

  const auto begin = Clock::now();
  const double run_s = minutes * 60;
  const double warm_up_s = std::max(60.0, run_s * 0.2);
  std::vector<Sample> samples;
  FigureTable table(stdout);
  Counts retired;  // counts of page loads that went away during the run
  std::vector<std::string> incidents;
  std::optional<Report> latest;
  NoteLog notes;

  for (int n = 0;; ++n) {
    const auto due = begin + std::chrono::milliseconds(long(n) * interval_s * 1000);
    const bool interrupted = interruption.wait_until(due);
    const double at = std::chrono::duration<double>(Clock::now() - begin).count();
    if (interrupted) {
      std::printf("  interrupted at %.0f s: the run ends here\n", at);
      break;
    }
    if (!client.running()) {
      incidents.push_back("the client ended at " + std::to_string(int(at)) + " s");
      break;
    }
    if (service.loads() > load) {
      // The page was loaded again (its web process died?): what it had
      // pending is lost, and the new load runs on.
      if (latest) {
        Counts gone = latest->total();
        gone.lost += gone.pending;
        gone.pending = 0;
        retired.add(gone);
      }
      incidents.push_back("the player page was loaded again at " + std::to_string(int(at)) + " s");
      load = service.loads();
      service.run(load);
      latest.reset();
    }
    if (auto r = service.last_report(load)) latest = parse_report(r->json);
    if (latest) notes.print_new(*latest, at);
    Counts shown = retired;
    if (latest) shown.add(latest->total());
    samples.push_back(make_sample(at, sample_processes(client.pid())));
    table.print(samples.back(), answers_text(shown));
    if (at >= run_s) break;
  }

  // The page stops calling, waits for what is pending and sends its last
  // report (a second Ctrl+C does not wait for it).
  interruption.clear();
  service.stop();
  std::optional<Report> final_report;
  eventually(
      [&] {
        auto r = service.last_report(load);
        if (r) final_report = parse_report(r->json);
        return (final_report && final_report->final) || interruption.happened();
      },
      90s);
  if (!final_report || !final_report->final) {
    incidents.push_back("no final report from the page");
  }
  const bool client_alive = client.running();
  stop(client);

  std::printf("\nanswers by kind (load %d):\n  %-10s %8s %8s %6s %9s %8s %6s %7s\n", load, "kind",
              "sent", "answered", "lost", "misrouted", "disorder", "errors", "pending");
  Counts total = retired;
  if (final_report) {
    for (const auto& [name, c] : final_report->kinds) {
      std::printf("  %-10s %8ld %8ld %6ld %9ld %8ld %6ld %7ld\n", name.c_str(), c.sent, c.answered,
                  c.lost, c.misrouted, c.disorder, c.errors, c.pending);
    }
    total.add(final_report->total());
    for (const std::string& e : final_report->errors) std::printf("  page noted: %s\n", e.c_str());
    std::printf("  (the page keeps its last 8 notes)\n");
  }
  for (const std::string& i : incidents) std::printf("  incident: %s\n", i.c_str());

  if (samples.empty()) return 2;
  const std::vector<const Sample*> first{&samples.front()};
  const auto warm = around(samples, warm_up_s, interval_s * 1.5);
  const auto end = last(samples, 3);
  std::printf(
      "\nper process, from start / end of warm-up (%.0f s) / end, medians of up to 3 samples:\n"
      "  %-10s %-35s %-35s %-14s  %-14s\n",
      warm_up_s, "process", "PSS kB (growth after warm-up)", "private dirty kB", "threads", "fds");
  std::vector<std::string> names;
  for (const auto& [name, p] : samples.back().processes) names.push_back(name);
  std::string per_process;
  for (const std::string& name : names) {
    Summary s{medians_of(first, name), medians_of(warm, name), medians_of(end, name)};
    print_process_line(name.c_str(), s);
    per_process += "; " + name + " " + percent_change(s.warm.pss_kib, s.end.pss_kib) + " (" +
                   std::to_string(long(s.warm.pss_kib)) + " → " +
                   std::to_string(long(s.end.pss_kib)) + ")";
  }
  const Summary all{total_medians(first), total_medians(warm), total_medians(end)};
  print_process_line("all", all);
  if (!client_alive) std::printf("  the client was no longer running at the end\n");

  std::printf(
      "growth after warm-up: PSS %s (%.0f kB → %.0f kB%s), private dirty %s (%.0f kB → %.0f kB), "
      "threads %.0f → %.0f, fds %.0f → %.0f, answers %ld sent / %ld answered / %ld lost / %ld "
      "misrouted / %ld out of order / %ld errors\n",
      percent_change(all.warm.pss_kib, all.end.pss_kib).c_str(), all.warm.pss_kib, all.end.pss_kib,
      per_process.c_str(), percent_change(all.warm.private_kib, all.end.private_kib).c_str(),
      all.warm.private_kib, all.end.private_kib, all.warm.threads, all.end.threads, all.warm.fds,
      all.end.fds, total.sent, total.answered, total.lost + total.pending, total.misrouted,
      total.disorder, total.errors);
  if (!incidents.empty() || !client_alive) return 2;
  return total.bad() + total.pending > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::atof(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: %s <minutes> [seconds between samples]\n", argv[0]);
    return 2;
  }
  const int interval = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  try {
    return soak(std::atof(argv[1]), interval);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "soak: %s\n", e.what());
    return 2;
  }
}
