// The client's entry point: builds the application from the built-in
// configuration, opens the start-up window and runs the event loop. The
// program reads no arguments and no environment variables of its own.

#include <cstdint>
#include <iostream>
#include <span>
#include <string>

#include "shell/assets/app_protocol.hpp"
#include "shell/assets/embedded_assets.hpp"
#include "shell/host/gtk/gtk_host.hpp"
#include "shell/runtime/application.hpp"
#include "shell/support/random.hpp"
#include "shell/support/random_ids.hpp"
#include "src/shell_config.hpp"

namespace {

constexpr int kStartupFailure = 101;

int fail(const std::string& what, const std::string& description) {
  std::cerr << what << ": " << description << std::endl;
  return kStartupFailure;
}

}  // namespace

int main() {
  using namespace shell;

  // The per-run invoke key, drawn first; the system's reason for a failure
  // is kept for the message.
  std::string random_failure;
  auto invoke_key = support::generate_invoke_key([&](std::span<std::uint8_t> out) {
    auto filled = support::fill_random(out);
    if (!filled) random_failure = filled.error();
    return filled;
  });
  if (!invoke_key) return fail(invoke_key.error(), random_failure);

  // Windows get no menu: GTK windows have none unless given one. The native
  // command table joins the page channel with the bridge.

  const runtime::ShellConfig config = app::build_shell_config(
      {TIVALONA_APP_PLAYER_ORIGIN, TIVALONA_APP_PLAYER_HOST}, assets::default_window_icon());
  const assets::AppProtocolSettings protocol = assets::app_protocol_settings(config.security);

  auto host = host::gtk::create_gtk_host(
      {config.identifier, config.package.product_name, config.default_icon});
  if (!host) return fail("error while running application", host.error());

  runtime::Application application(config, **host, std::move(*invoke_key));
  application.set_app_request_handler(
      [&](const runtime::AppRequest& request, const runtime::WindowRecord& window) {
        return assets::handle_app_request(assets::embedded_assets(), protocol, request.url,
                                          assets::window_origin_of(window.start_url));
      });

  auto status = application.run();
  if (!status) return fail("error while running application", status.error());
  return *status;
}
