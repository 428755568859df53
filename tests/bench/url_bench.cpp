// URL parsing throughput over the inputs of the web-platform-tests suite,
// each against its base when it has one. Items per second = URLs per second.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/support/url.hpp"
#include "tests/support/wpt_data.hpp"

namespace {

using shell::support::Url;

struct Input {
  std::string text;
  std::optional<Url> base;
};

// Loaded on the first call and kept, so reading the JSON and parsing the bases happen before the
// timed loop that uses the result.
const std::vector<Input>& suite_inputs() {
  static const std::vector<Input> inputs = [] {
    std::vector<Input> out;
    for (const auto& test : shell::testing::load_wpt_json("url/urltestdata.json")) {
      // Plain strings in the suite's array are remarks between the test cases.
      if (test.is_string()) continue;
      Input input{test.at("input"), std::nullopt};
      if (!test.at("base").is_null()) {
        auto base = Url::parse(test.at("base").get<std::string>());
        // An input whose base does not parse stays in the list and is parsed without one.
        if (base) input.base = *base;
      }
      out.push_back(std::move(input));
    }
    return out;
  }();
  return inputs;
}

void BM_ParseSuiteInputs(benchmark::State& state) {
  const auto& inputs = suite_inputs();
  for (auto _ : state) {
    for (const auto& input : inputs) {
      auto url = Url::parse(input.text, input.base ? &*input.base : nullptr);
      // Keeps the compiler from dropping a parse whose result is otherwise unused.
      benchmark::DoNotOptimize(url);
    }
  }
  // One iteration parses the whole list, so 10 iterations over 800 inputs count as 8000 items.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.size()));
}
BENCHMARK(BM_ParseSuiteInputs);

void BM_ParseTypicalHttpsUrl(benchmark::State& state) {
  for (auto _ : state) {
    auto url = Url::parse("https://player.tivalona.ru/webplayer/?lang=ru&theme=dark#queue");
    benchmark::DoNotOptimize(url);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseTypicalHttpsUrl);

}  // namespace
