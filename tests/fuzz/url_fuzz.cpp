// Parsing never crashes, and a URL that parses serialises to an href that
// parses back to itself (the WHATWG URL Standard guarantees idempotence).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/support/url.hpp"

using shell::support::Url;

namespace {

void check_idempotent(const Url& url) {
  auto again = Url::parse(url.href());
  if (!again || again->href() != url.href()) {
    std::fprintf(stderr, "href \"%s\" reparses to %s\n", url.href().c_str(),
                 again ? again->href().c_str() : again.error().c_str());
    std::abort();
  }
  // Every getter reads a slice of the href; exercise them all.
  const std::string parts = url.protocol() + url.username() + url.password() + url.host() +
                            url.hostname() + url.port() + url.pathname() + url.search() +
                            url.hash() + url.origin();
  (void)parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line of the input, when there are two, is a base URL.
  const std::size_t newline = input.find('\n');
  if (newline != std::string_view::npos) {
    auto base = Url::parse(input.substr(0, newline));
    if (base) {
      check_idempotent(*base);
      auto url = Url::parse(input.substr(newline + 1), &*base);
      if (url) check_idempotent(*url);
    }
  }
  auto url = Url::parse(input);
  if (url) check_idempotent(*url);
  (void)shell::support::percent_decode_lossy(input);
  return 0;
}
