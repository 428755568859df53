// What a page pays for a request through the HTTP module: the page's
// `http.fetch` of a small resource on a loopback server, the same request made
// directly with a reused libcurl handle, and the bridge round trip of a cheap
// module command (`app.getVersion`), measured in rounds that alternate
// between the page and libcurl so that load on the machine hits both alike.
//   xvfb-run -a build/tests/bench/fetch/http_fetch_figures [batches per round] [rounds]
// Each sample is the mean of a batch of 20 calls made one after another.

#include <curl/curl.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "shell/bridge/bridge.hpp"
#include "shell/host/gtk/gtk_host.hpp"
#include "shell/modules/http_curl.hpp"
#include "src/builtin_config.hpp"
#include "src/builtin_modules.hpp"
#include "src/native_commands.hpp"
#include "tests/e2e/support/http_server.hpp"
#include "tests/e2e/support/main_loop.hpp"
#include "tests/e2e/support/process.hpp"

namespace {

using namespace std::chrono_literals;
using shell::e2e::HttpRequest;
using shell::e2e::HttpResponse;
using shell::e2e::HttpServer;
using shell::support::Json;

// The page reports over HTTP: one POST to /report with the body "loaded" when its script runs,
// then one JSON body for each finished runRound. Bridge and fetch batches take turns within a
// round, and each call is awaited before the next, so a sample never contains overlapping calls.
constexpr const char* kPage = R"(<!doctype html><meta charset='utf-8'><script>
const bridge = window.__BRIDGE__;
const url = location.origin + '/small';
// The engine rounds performance.now() to a coarse step, so calls are timed
// in batches and each sample is a batch's mean.
const kBatch = 20;
async function timed(call) {
  const start = performance.now();
  for (let i = 0; i < kBatch; ++i) await call();
  return (performance.now() - start) / kBatch;
}
window.runRound = async (batches) => {
  const round = { bridge: [], fetch: [] };
  for (let i = 0; i < batches; ++i) {
    round.bridge.push(await timed(() => bridge.app.getVersion()));
    round.fetch.push(await timed(() => bridge.http.fetch(url)));
  }
  fetch('/report', { method: 'POST', body: JSON.stringify(round) });
};
fetch('/report', { method: 'POST', body: 'loaded' });
</script>)";

// Batch means in milliseconds, pooled over the counted rounds. With the defaults of 10 batches and
// 5 rounds each list ends up with 50 values.
struct Samples {
  std::vector<double> bridge;
  std::vector<double> fetch;
  std::vector<double> curl;
};

// Nearest rank on a sorted copy, so the caller's order is kept; an empty list gives 0. With 50
// values, share 0.5 gives 0.5 * 49 + 0.5 = 25, the 26th smallest, and share 1.0 gives 49.5, cut to
// 49, the largest.
double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(share * double(values.size() - 1) + 0.5);
  return values[at];
}

// Returning the full size tells libcurl the data was taken; any other count aborts the transfer.
// Without a write callback libcurl would print each body to stdout, among the figures.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

// The page's script has its own constant of the same name. The two must stay equal, or the samples
// would average over different numbers of calls and the printed totals would be wrong for the
// page.
constexpr int kBatch = 20;  // as in the page

// One round of direct requests: the mean of each batch, in milliseconds.
bool curl_round(CURL* easy, int batches, std::vector<double>& out) {
  for (int batch = 0; batch < batches; ++batch) {
    // The clock is read once around the whole batch, matching how the page takes its samples.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
      // One failed transfer gives up the round, and run() then ends without printing a summary.
      if (curl_easy_perform(easy) != CURLE_OK) return false;
    }
    out.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count() /
        kBatch);
  }
  return true;
}

int run(int batches, int rounds) {
  // Declared first so that the directory outlives everything below that may keep files in it. The
  // variable is set before the host is created because GLib looks up the user data directory once
  // and remembers it.
  shell::e2e::TempDir data_home;
  g_setenv("XDG_DATA_HOME", data_home.path().c_str(), TRUE);

  HttpServer server;
  server.page("/webplayer/", kPage);
  server.route("/small", [](const HttpRequest&) {
    HttpResponse response;
    response.content_type = "application/json";
    response.body = R"({"ok":true,"items":[1,2,3]})";
    return response;
  });
  // The reply carries nothing; what matters is that the server records the request, whose body is
  // read back through server.requests().
  server.route("/report", [](const HttpRequest&) { return HttpResponse::html(""); });
  // A domain, not an address: remote access is granted to domains only.
  const std::string origin = "http://localhost:" + std::to_string(server.port());

  auto config = shell::app::build_shell_config({origin, "localhost"}, {});
  auto host = shell::host::gtk::create_gtk_host(
      {config.identifier, config.package.product_name, {}, TIVALONA_PAGE_EXTENSION_DIR});
  if (!host) {
    std::fprintf(stderr, "no backend: %s\n", host.error().c_str());
    return 1;
  }
  shell::runtime::Application app(config, **host, "figures-invoke-key-0123");
  auto bridge = shell::bridge::Bridge::create(app);
  if (!bridge) return 1;
  shell::app::NativeCommandTable native(app);
  (*bridge)->set_native_commands(native);
  // The modules behind app.getVersion and http.fetch are in place before the window is created, so
  // the page finds them on its first call.
  shell::app::add_builtin_modules(**bridge);

  shell::runtime::WindowOptions options;
  options.label = "main";
  options.url = origin + "/webplayer/";
  auto window = (*bridge)->create_window(options);
  if (!window) {
    std::fprintf(stderr, "no window: %s\n", window.error().c_str());
    return 1;
  }

  // libcurl's global setup has to surround the use of its handles, so this is declared before the
  // handle and destroyed after it. The one handle serves all rounds, which lets it keep its
  // connection.
  shell::modules::CurlGlobal curl;
  shell::modules::CurlEasyPtr easy(curl_easy_init());
  const std::string url = origin + "/small";
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, discard);

  // Collects the report bodies from the server's request log, oldest first. The first entry is the
  // page's "loaded", so the JSON reports start at index 1.
  const auto reports = [&] {
    std::vector<std::string> out;
    for (const auto& request : server.requests()) {
      if (request.path == "/report") out.push_back(request.body);
    }
    return out;
  };
  // The page says when it has loaded.
  if (!shell::e2e::run_blocking_until([&] { return !reports().empty(); }, 120s)) {
    std::fprintf(stderr, "the page did not load\n");
    return 1;
  }
  Samples samples;
  // Round 0 warms both sides up and is not counted.
  for (int round = 0; round <= rounds; ++round) {
    // Counted before the script is started, so that only a newer report ends the wait. In round 0
    // the count is 1, for "loaded", and the wait ends when a second report arrives.
    const std::size_t seen = reports().size();
    const std::string script = "runRound(" + std::to_string(batches) + ");";
    if (!(*host)->evaluate_script(*window, script) ||
        !shell::e2e::run_blocking_until([&] { return reports().size() > seen; }, 600s)) {
      std::fprintf(stderr, "the page did not report\n");
      return 1;
    }
    std::vector<double> curl_times;
    // Runs only after the page has reported, so the two sides do not compete for the machine. The
    // transfers block this thread, and the main loop does not turn meanwhile.
    if (!curl_round(easy.get(), batches, curl_times)) {
      std::fprintf(stderr, "libcurl request failed\n");
      return 1;
    }
    // Skipped only after both sides have run, so the warm-up covers the libcurl handle as well as
    // the page.
    if (round == 0) continue;
    // The newest report belongs to this round, because the page posts one per runRound and the
    // next round has not been started.
    const Json page = Json::parse(reports().back());
    for (const auto& value : page["bridge"]) samples.bridge.push_back(value.get<double>());
    for (const auto& value : page["fetch"]) samples.fetch.push_back(value.get<double>());
    samples.curl.insert(samples.curl.end(), curl_times.begin(), curl_times.end());
  }

  const double bridge_median = percentile(samples.bridge, 0.5);
  const double fetch_median = percentile(samples.fetch, 0.5);
  const double curl_median = percentile(samples.curl, 0.5);
  // Round 0 is left out of the count: the defaults give 10 * 5 * 20 = 1000 calls of each kind.
  std::printf("%d calls each in %d rounds; batch means of %d calls\n", batches * rounds * kBatch,
              rounds, kBatch);
  // The maximum is the slowest batch mean, not the slowest single call, which the averaging hides.
  std::printf("%-28s %9s %9s\n", "", "median ms", "max ms");
  std::printf("%-28s %9.3f %9.3f\n", "page http.fetch", fetch_median,
              percentile(samples.fetch, 1.0));
  std::printf("%-28s %9.3f %9.3f\n", "libcurl, same request", curl_median,
              percentile(samples.curl, 1.0));
  std::printf("%-28s %9.3f %9.3f\n", "bridge round trip (App)", bridge_median,
              percentile(samples.bridge, 1.0));
  // The second ratio takes off the cost of crossing the bridge, leaving the request itself to
  // compare with libcurl. For instance, medians of 1.2 for fetch, 0.4 for the bridge and 0.5 for
  // libcurl print 2.40 and 1.60.
  std::printf("fetch / curl: %.2f; (fetch - bridge round trip) / curl: %.2f\n",
              fetch_median / curl_median, (fetch_median - bridge_median) / curl_median);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int batches = argc > 1 ? std::atoi(argv[1]) : 10;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  // atoi gives 0 for text that is not a number, so such arguments, like zero and negative ones,
  // fall back to the defaults. At least one round is therefore counted.
  return run(batches > 0 ? batches : 10, rounds > 0 ? rounds : 5);
}
