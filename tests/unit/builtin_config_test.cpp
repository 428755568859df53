/*
 * Pins the values that build_shell_config produces from a player origin, a host and an empty icon.
 * Every test builds its own config through the same helper and compares one group of settings:
 * package data, the loader window, the remote access entry, then scopes and frontend. No state is
 * shared between them, so they can run in any order.
 */
#include "src/builtin_config.hpp"

#include <gtest/gtest.h>

namespace shell::app {
namespace {

runtime::ShellConfig config() {
  return build_shell_config({.origin = "https://player.example", .host = "player.example"},
                            runtime::IconPixels{});
}

TEST(BuiltinConfig, PackageAndIdentifier) {
  auto c = config();
  EXPECT_EQ(c.package.product_name, "Тивалона");
  EXPECT_EQ(c.package.version.to_string(), "2.0.7");
  EXPECT_EQ(c.package.version.major, 2u);
  EXPECT_EQ(c.package.version.patch, 7u);
  EXPECT_EQ(c.identifier, "ru.tivalona.player");
}

TEST(BuiltinConfig, OneHiddenFixedSizeLoaderWindow) {
  auto c = config();
  // ASSERT ends the test here if the count is wrong, because indexing an empty list below would
  // read past its end.
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "loader");
  EXPECT_EQ(w.url, "loader.html");
  EXPECT_EQ(w.width, 300);
  EXPECT_EQ(w.height, 300);
  EXPECT_TRUE(w.center);
  EXPECT_FALSE(w.visible);
  EXPECT_FALSE(w.resizable);
  EXPECT_FALSE(w.maximizable);
  EXPECT_FALSE(w.minimizable);
  EXPECT_TRUE(w.closable);
  EXPECT_TRUE(w.decorations);
  EXPECT_TRUE(w.file_drop_enabled);
  EXPECT_EQ(w.title, "Тивалона | Клиент");
  // One field that holds a value is enough to make the whole expression true and fail the check.
  EXPECT_FALSE(w.x || w.y || w.min_width || w.max_width || w.theme || w.user_agent);
}

TEST(BuiltinConfig, RemoteAccessEntryAdmitsThePlayerInMainOnly) {
  auto c = config();
  ASSERT_EQ(c.security.remote_access.size(), 1u);
  const auto& e = c.security.remote_access[0];
  // The entry carries the host as passed in, without a scheme; the full origin is kept apart as
  // player_origin.
  EXPECT_EQ(e.domain, "player.example");
  EXPECT_EQ(e.windows, std::vector<std::string>{"main"});
  EXPECT_TRUE(e.plugins.empty());
  EXPECT_FALSE(e.scheme.has_value());
  EXPECT_TRUE(e.enables_modules);
  EXPECT_FALSE(c.security.content_security_policy.has_value());
  EXPECT_FALSE(c.security.freeze_prototype);
  EXPECT_FALSE(c.security.use_http_scheme);
}

TEST(BuiltinConfig, ScopesAndFrontend) {
  auto c = config();
  EXPECT_EQ(c.permissions.http_scope, (std::vector<std::string>{"https://*/", "http://*/"}));
  // The trailing .+ wants one more character after the word: tel:55 fits because \w+ can give back
  // a digit, while tel:5 does not.
  EXPECT_EQ(c.permissions.shell_open_pattern, R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  EXPECT_TRUE(c.permissions.shell_programs.empty());
  EXPECT_TRUE(c.permissions.fs_scope.empty());
  EXPECT_FALSE(c.permissions.process_relaunch);
  EXPECT_FALSE(c.permissions.app_show_hide);
  EXPECT_TRUE(c.frontend.global_bridge_object);
  EXPECT_EQ(c.frontend.pattern, "brownfield");
  EXPECT_EQ(c.player_origin, "https://player.example");
}

}  // namespace
}  // namespace shell::app
