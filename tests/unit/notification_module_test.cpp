/*
 * Sends notification commands from an opened page through the bridge and checks that permission
 * stays denied and that showing a notification is rejected.
 */
#include <gtest/gtest.h>

#include "shell/bridge/refusal_texts.hpp"
#include "tests/support/bridge_fixture.hpp"

namespace shell::testing {
namespace {

using NotificationModuleTest = BridgeFixture;

TEST_F(NotificationModuleTest, PermissionIsAlwaysDeniedAndSendingIsRefused) {
  auto main = open("main", "https://player.example/webplayer/");
  // The second round shows that asking for permission changes nothing: the answers are again
  // "denied" and false.
  for (std::uint32_t callback : {10u, 20u}) {
    call_module(main, "Notification", R"({"cmd":"requestNotificationPermission"})", callback);
    EXPECT_EQ(resolved(main, callback), support::Json("denied"));
    call_module(main, "Notification", R"({"cmd":"isNotificationPermissionGranted"})", callback + 2);
    EXPECT_EQ(resolved(main, callback + 2), support::Json(false));
  }
  call_module(main, "Notification", R"({"cmd":"notification","options":{"title":"t"}})", 30);
  EXPECT_EQ(rejected(main, 30), bridge::permission_text("notification > all"));
  call_module(main, "Notification", R"({"cmd":"notification"})", 32);
  auto refusal = rejected(main, 32);
  ASSERT_TRUE(refusal);
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the text open.
  EXPECT_EQ(refusal->rfind("'notification > all' not in the allowlist (", 0), 0u) << *refusal;
}

}  // namespace
}  // namespace shell::testing
