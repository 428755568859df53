/*
 * Checks how a page is classed from its window label and address: local when it belongs to the
 * app's origin, admitted when an entry fits its window and domain, refused otherwise. A decision
 * carries the matching entry, if there is one, and `refusal_text` turns a decision without one
 * into a message saying which part did not fit.
 */
#include "shell/bridge/remote_access.hpp"

#include <gtest/gtest.h>

namespace shell::bridge {
namespace {

// An entry for window `main` on `domain`.
runtime::RemoteAccessEntry main_entry(std::string domain,
                                      std::optional<std::string> scheme = std::nullopt) {
  runtime::RemoteAccessEntry entry;
  entry.domain = std::move(domain);
  entry.windows = {"main"};
  entry.scheme = std::move(scheme);
  return entry;
}

RemoteAccessPolicy policy() {
  return RemoteAccessPolicy("tivalona://localhost",
                            {runtime::RemoteAccessEntry{.domain = "player.example",
                                                        .windows = {"main"},
                                                        .plugins = {},
                                                        .scheme = std::nullopt,
                                                        .enables_modules = true}});
}

TEST(RemoteAccess, AppOriginPagesAreLocalInAnyWindow) {
  auto p = policy();
  // Neither label has an entry in the policy, so the address alone makes these pages local. The
  // whole origin counts: another port or scheme on the same host is not local.
  EXPECT_TRUE(p.decide("loader", "tivalona://localhost/loader.html").local());
  EXPECT_TRUE(p.decide("anything", "tivalona://localhost/x?y#z").local());
  EXPECT_FALSE(p.decide("loader", "tivalona://localhost:8080/loader.html").local());
  EXPECT_FALSE(p.decide("loader", "https://localhost/loader.html").local());
}

TEST(RemoteAccess, DecisionsForRemotePages) {
  // The refusal names what failed to match. `loader` on player.example has the right domain but
  // the wrong window, `main` on the subdomain the reverse, and `other` on elsewhere.example
  // neither, so both are named. Host case makes no difference, and an entry without a scheme takes
  // http and https.
  struct Case {
    const char* label;
    const char* address;
    bool admitted;
    const char* refusal;  // expected text before the documentation pointer
  } cases[] = {
      {"main", "https://player.example/webplayer/", true, nullptr},
      {"main", "http://player.example/webplayer/", true, nullptr},
      {"main", "https://PLAYER.example:8443/webplayer/", true, nullptr},  // port is not looked at
      {"main", "https://sub.player.example/webplayer/", false,
       "Scope not defined for URL `https://sub.player.example/webplayer/`."},
      {"loader", "https://player.example/webplayer/?a#b", false,
       "Scope not defined for window `loader`."},
      {"other", "https://elsewhere.example/", false,
       "Scope not defined for window `other` and URL `https://elsewhere.example/`."},
      {"main", "http://127.0.0.1/", false, "Scope not defined for URL `http://127.0.0.1/`."},
  };
  auto p = policy();
  for (const auto& c : cases) {
    auto decision = p.decide(c.label, c.address);
    EXPECT_FALSE(decision.local()) << c.address;
    EXPECT_EQ(decision.entry.has_value(), c.admitted) << c.label << " " << c.address;
    if (!c.admitted) {
      auto text = RemoteAccessPolicy::refusal_text(decision, c.label, c.address);
      // A prefix test. Including ` See ` fixes where the refusal ends and leaves the pointer after
      // it unchecked.
      EXPECT_EQ(text.rfind(std::string(c.refusal) + " See ", 0), 0u) << text;
    }
  }
}

TEST(RemoteAccess, IpHostsNeverMatchEvenWhenConfigured) {
  // The entry names exactly this window and host, so the miss comes from the host being an IP
  // address; the domain does not count as matched either.
  RemoteAccessPolicy p("tivalona://localhost", {main_entry("127.0.0.1")});
  auto decision = p.decide("main", "http://127.0.0.1:47807/webplayer/");
  EXPECT_FALSE(decision.entry.has_value());
  EXPECT_FALSE(decision.domain_matched);
}

TEST(RemoteAccess, EntrySchemeMustMatchWhenGiven) {
  RemoteAccessPolicy p("tivalona://localhost", {main_entry("player.example", "https")});
  EXPECT_TRUE(p.decide("main", "https://player.example/").entry.has_value());
  EXPECT_FALSE(p.decide("main", "http://player.example/").entry.has_value());
}

}  // namespace
}  // namespace shell::bridge
