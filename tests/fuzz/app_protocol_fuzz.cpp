// The app protocol over arbitrary request addresses, in both the internal
// form and the https form a WebView2 engine sends: it must never crash, and
// must never answer for an address outside the app origin.

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string_view>

#include "shell/assets/app_protocol.hpp"
#include "shell/assets/embedded_assets.hpp"

namespace {

// `address` is `origin` itself or a path, query or fragment below it.
bool is_under(std::string_view address, std::string_view origin) {
  if (!address.starts_with(origin)) return false;
  std::string_view rest = address.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

void check_response(const std::optional<shell::runtime::AppResponse>& response) {
  if (!response) return;
  for (const auto& [name, value] : response->headers) {
    for (char c : value) {
      if (c < 0x20 || c > 0x7e) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::ostream discard(nullptr);
  static const shell::assets::AppProtocolSettings settings = [] {
    shell::assets::AppProtocolSettings s;
    s.diagnostics = &discard;
    return s;
  }();
  const shell::assets::AssetStore& store = shell::assets::embedded_assets();
  std::string_view input(reinterpret_cast<const char*>(data), size);

  auto direct = shell::assets::handle_app_request(store, settings, input, input);
  check_response(direct);
  if (direct && !is_under(input, shell::assets::kInternalAppOrigin)) std::abort();

  if (auto internal = shell::assets::internal_address_of_webview2_request(input)) {
    auto rewritten = shell::assets::handle_app_request(store, settings, *internal, "null");
    check_response(rewritten);
    if (rewritten && !is_under(input, shell::assets::webview2_app_origin())) std::abort();
  }
  return 0;
}
