// A small request through the HTTP module versus the same request made with a
// bare libcurl handle, both against a loopback server and both reusing their
// connection. Compare the medians of one run:
//   http_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <future>
#include <memory>

#include "shell/modules/http_curl.hpp"
#include "shell/modules/http_module.hpp"
#include "tests/support/http_test_server.hpp"

namespace {

using shell::modules::HttpModule;
using shell::testing::HttpTestServer;

// Started on first use and shared by both benchmarks, so they talk to the same server and its
// start is paid outside the timed loops.
HttpTestServer& server() {
  static std::unique_ptr<HttpTestServer> instance = HttpTestServer::start();
  return *instance;
}

void BM_ModuleRequest(benchmark::State& state) {
  shell::modules::HttpModuleSettings settings;
  settings.scope = {"https://*/", "http://*/"};
  HttpModule module(settings);
  auto client = module.create_client({});
  shell::modules::RequestOptions options;
  options.method = "GET";
  options.url = *shell::support::Url::parse(server().url("/json"));
  for (auto _ : state) {
    // The module answers through a callback, so a fresh promise turns each request into a blocking
    // call. The callback holds the promise by reference, which works because get() waits for the
    // answer before the promise goes out of scope.
    std::promise<bool> done;
    module.request(*client, options, [&done](shell::support::Result<HttpModule::Json> record) {
      done.set_value(record.has_value());
    });
    if (!done.get_future().get()) state.SkipWithError("request failed");
  }
}
// Wall time is what counts here: the CPU time of a thread that waits for its answer would leave
// the wait out.
BENCHMARK(BM_ModuleRequest)->UseRealTime();

// libcurl may deliver one body in several pieces, so each is appended.
size_t keep_body(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

void BM_BareCurlRequest(benchmark::State& state) {
  shell::modules::CurlGlobal curl;
  shell::modules::CurlEasyPtr easy(curl_easy_init());
  const std::string url = server().url("/json");
  std::string body;
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, keep_body);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    // Emptied each time, or the bodies of all iterations would pile up.
    body.clear();
    if (curl_easy_perform(easy.get()) != CURLE_OK) state.SkipWithError("request failed");
    benchmark::DoNotOptimize(body);
  }
}
BENCHMARK(BM_BareCurlRequest)->UseRealTime();

}  // namespace
