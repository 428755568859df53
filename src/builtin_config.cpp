/*
 * Assembles the client's configuration from constants, the player service and the icon passed in.
 * The only window listed is the loader, which starts hidden. run_client reads the label of the
 * first window when it claims the single instance, so the list must not be empty and the loader
 * belongs at its front. The result is a plain value that run_client's hooks may still adjust
 * before the host is made.
 */
#include "src/builtin_config.hpp"

#include <cstdlib>
#include <utility>

#include "src/product.hpp"

namespace shell::app {

namespace {

runtime::WindowOptions loader_window() {
  runtime::WindowOptions w;
  w.label = "loader";
  w.url = "loader.html";
  w.user_agent.reset();
  w.file_drop_enabled = true;
  w.center = true;
  w.width = 300;
  w.height = 300;
  w.resizable = false;
  w.maximizable = false;
  w.minimizable = false;
  w.closable = true;
  w.title = "Тивалона | Клиент";
  w.fullscreen = false;
  w.focus = true;
  w.transparent = false;
  w.maximized = false;
  w.visible = false;
  w.decorations = true;
  w.always_on_top = false;
  w.content_protected = false;
  w.skip_taskbar = false;
  return w;
}

}  // namespace

runtime::ShellConfig build_shell_config(const PlayerService& player, runtime::IconPixels icon) {
  runtime::ShellConfig config;

  config.package.product_name = kProductName;
  auto version = support::SemVer::parse(kVersion);
  if (!version) std::abort();  // a constant: cannot fail
  config.package.version = std::move(*version);

  config.identifier = kIdentifier;
  config.windows.push_back(loader_window());

  config.security.content_security_policy.reset();
  config.security.dev_content_security_policy.reset();
  config.security.freeze_prototype = false;
  config.security.keep_page_policies = false;
  config.security.use_http_scheme = false;
  // Names only the window labelled "main", the label client.cpp uses for the player; the loader is
  // not in this entry. The domain is the bare host, while player_origin below also carries the
  // scheme and any port.
  config.security.remote_access.push_back(runtime::RemoteAccessEntry{
      .domain = player.host,
      .windows = {"main"},
      .plugins = {},
      .scheme = std::nullopt,
      .enables_modules = true,
  });

  config.permissions.http_scope = {"https://*/", "http://*/"};
  // The closing .+ needs one more character after the \w+ part: "tel:1" does not match, but
  // "tel:12" does, since \w+ gives back the "2".
  config.permissions.shell_open_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

  config.frontend.global_bridge_object = true;
  config.frontend.pattern = "brownfield";

  config.default_icon = icon;
  config.player_origin = player.origin;
  return config;
}

}  // namespace shell::app
