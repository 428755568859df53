// Serving the embedded assets end to end: address parsing, lookup, Brotli
// decoding, MIME sniffing and the response headers, as a web view's request
// for each of the two shipped assets costs it.

#include <benchmark/benchmark.h>

#include "shell/assets/app_protocol.hpp"
#include "shell/assets/embedded_assets.hpp"

namespace {

void serve(benchmark::State& state, const char* address) {
  const shell::assets::AssetStore& store = shell::assets::embedded_assets();
  shell::assets::AppProtocolSettings settings;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto response =
        shell::assets::handle_app_request(store, settings, address, "tivalona://localhost");
    if (!response) {
      state.SkipWithError("asset not served");
      break;
    }
    bytes += response->body.size();
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["requests"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ServeLoaderPage(benchmark::State& state) {
  serve(state, "tivalona://localhost/loader.html");
}
void BM_ServeLoaderScript(benchmark::State& state) {
  serve(state, "tivalona://localhost/main.js");
}

BENCHMARK(BM_ServeLoaderPage);
BENCHMARK(BM_ServeLoaderScript);

}  // namespace
