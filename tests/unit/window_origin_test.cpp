/*
 * Checks which origin a page address yields, with and without the app origin as a second argument.
 * Each expected value is the full origin text, or `null` where there is none.
 */
#include "shell/assets/window_origin.hpp"

#include <gtest/gtest.h>

namespace {

using shell::assets::window_origin_of;

TEST(WindowOriginTest, FollowsTheThreeRules) {
  // Web addresses keep their own origin, lower-cased and without the default port: 443 goes for
  // https, 80 for http, 8443 stays. Other schemes become a host under `localhost`, except `data:`.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"data:text/html,<p>hi</p>", "null"},
      {"tivalona://localhost/loader.html", "https://tivalona.localhost"},
      {"about:blank", "https://about.localhost"},
      {"https://tivalona.localhost/loader.html", "https://tivalona.localhost"},
      {"https://player.example.com/webplayer/", "https://player.example.com"},
      {"HTTPS://Player.Example.COM:443/webplayer/?x#y", "https://player.example.com"},
      {"http://localhost:47807/webplayer/", "http://localhost:47807"},
      {"http://127.0.0.1:80/", "http://127.0.0.1"},
      {"https://[::1]:8443/", "https://[::1]:8443"},
      {"loader.html", "null"},  // not an absolute address
  };
  for (const auto& [address, origin] : cases)
    EXPECT_EQ(window_origin_of(address), origin) << address;
}

TEST(WindowOriginTest, PagesUnderTheBackendsAppOriginHaveThatOrigin) {
  EXPECT_EQ(window_origin_of("tivalona://localhost/loader.html", "tivalona://localhost"),
            "tivalona://localhost");
  // The app origin must match as a whole: `localhostx` merely begins with it, so the ordinary rule
  // applies.
  EXPECT_EQ(window_origin_of("tivalona://localhostx/loader.html", "tivalona://localhost"),
            "https://tivalona.localhost");
  EXPECT_EQ(
      window_origin_of("https://tivalona.localhost/loader.html", "https://tivalona.localhost"),
      "https://tivalona.localhost");
  EXPECT_EQ(window_origin_of("https://player.example.com/webplayer/", "tivalona://localhost"),
            "https://player.example.com");
}

}  // namespace
