#include "src/client.hpp"

#include <cstdint>
#include <iostream>
#include <optional>
#include <span>
#include <string>

#include "shell/assets/app_protocol.hpp"
#include "shell/assets/embedded_assets.hpp"
#include "shell/assets/window_origin.hpp"
#include "shell/bridge/bridge.hpp"
#include "shell/runtime/instance_decision.hpp"
#include "shell/support/random.hpp"
#include "shell/support/random_ids.hpp"
#include "src/builtin_modules.hpp"
#include "src/native_commands.hpp"

namespace shell::app {

namespace {

constexpr int kStartupFailure = 101;
// The status of a client whose web engine is gone (EX_SOFTWARE).
constexpr int kEngineLost = 70;
// The player window, as the loader's script names it.
constexpr const char* kPlayerWindowLabel = "main";

int fail(const std::string& what, const std::string& description) {
  std::cerr << what << ": " << description << std::endl;
  return kStartupFailure;
}

// What support asks first: which program on which system, and where its data is.
std::string start_line(const runtime::ShellConfig& config, const runtime::Host& host) {
  std::string line =
      "start: " + config.package.product_name + " " + config.package.version.to_string();
  if (std::string platform = host.platform_description(); !platform.empty()) {
    line += ", " + platform;
  }
  return line + ", data folder " + host.data_folder().value_or("(the web engine's own)");
}

}  // namespace

runtime::AppRequestHandler app_request_handler(std::string host_origin,
                                               assets::AppProtocolSettings protocol) {
  return [host_origin = std::move(host_origin), protocol = std::move(protocol)](
             const runtime::AppRequest& request,
             const runtime::WindowRecord& window) -> std::optional<runtime::AppResponse> {
    // An engine that serves the scheme itself gives the internal form.
    std::optional<std::string> address = request.url;
    if (host_origin == assets::webview2_app_origin()) {
      address = assets::internal_address_of_webview2_request(request.url);
    }
    if (!address) return std::nullopt;
    return assets::handle_app_request(assets::embedded_assets(), protocol, *address,
                                      assets::window_origin_of(window.start_url, host_origin));
  };
}

int run_client(const PlayerService& player, const ClientHooks& hooks, KeeperClient* keeper) {
  return run_client(player, platform_host(), hooks, keeper);
}

int run_client(const PlayerService& player, const MakeHost& make_host, const ClientHooks& hooks,
               KeeperClient* keeper) {
  // Every end the client chooses is told to its keeper, which restarts
  // only ends nobody chose.
  auto end = [keeper](int status) {
    if (keeper) keeper->ending(status);
    return status;
  };
  // The per-run invoke key comes first; the system's reason for a failure is
  // kept for the message.
  std::string random_failure;
  auto invoke_key = support::generate_invoke_key([&](std::span<std::uint8_t> out) {
    auto filled = support::fill_random(out);
    if (!filled) random_failure = filled.error();
    return filled;
  });
  if (!invoke_key) return end(fail(invoke_key.error(), random_failure));

  // The application menu is empty: the backends' windows carry no menu bar
  // unless given one, so no window shows menu entries.

  runtime::ShellConfig config = build_shell_config(player, assets::default_window_icon());
  if (hooks.adjust_config) hooks.adjust_config(config);
  const assets::AppProtocolSettings protocol = assets::app_protocol_settings(config.security);

  std::function<void(int)> before_exit;
  if (keeper) before_exit = [keeper](int status) { keeper->ending(status); };
  // With its engine gone the client cannot play again: it ends, and its
  // keeper starts it anew.
  runtime::Host* running = nullptr;
  auto engine_lost = [keeper, &running](const std::string& cause) {
    std::cerr << cause << "; the client ends" << std::endl;
    if (keeper) keeper->restart(cause);
    if (running) running->exit_process(kEngineLost);
  };
  auto host = make_host({config.identifier, config.package.product_name, config.default_icon,
                         before_exit, engine_lost});
  if (!host) return end(fail("error while running application", host.error()));
  if (keeper) keeper->note(start_line(config, **host));

  running = host->get();
  const std::string host_origin = (*host)->app_origin();
  runtime::Application application(config, **host, std::move(*invoke_key));
  // A second start on the same data folder hands over to the running client
  // (which brings its player, else its loader, forward) and ends before it
  // opens a window or touches the profile.
  const runtime::InstanceDecision instance = runtime::claim_single_instance(
      application, {std::string(kPlayerWindowLabel), config.windows.front().label});
  if (!instance.note.empty()) std::cerr << instance.note << std::endl;
  if (!instance.open_windows) {
    if (keeper) keeper->note("another client of this data folder runs; this start ends");
    return end(0);
  }
  application.set_app_request_handler(app_request_handler(host_origin, protocol));
  // A failed address off the player's origin gives way to the player itself.
  application.retry_failed_loads_of(kPlayerWindowLabel, player.origin + "/webplayer/");
  auto bridge = bridge::Bridge::create(application);
  if (!bridge) return end(fail("error while running application", bridge.error()));
  NativeCommandTable native_commands(application);
  (*bridge)->set_native_commands(native_commands);
  add_builtin_modules(**bridge);
  if (hooks.before_run) hooks.before_run(application);
  if (keeper) keeper->beat_on(**host);

  auto status = application.run();
  if (!status) return end(fail("error while running application", status.error()));
  // Module tasks may still wait for the main thread, which has stopped:
  // the process ends here rather than waiting for them.
  (*host)->exit_process(*status);
  return *status;  // not reached on a backend that ends the process
}

}  // namespace shell::app
