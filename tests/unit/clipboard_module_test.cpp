/*
 * Sends Clipboard commands as bridge messages from test windows and checks both the answers and
 * what ends up in the host's clipboard. Every call carries a callback number, and resolved or
 * rejected later looks up the answer by window and number. Numbers within a window are at least
 * two apart, since the one after a callback belongs to its error answer. The host's clipboard is
 * optional, which keeps "nothing there" distinct from an empty text.
 */
#include <gtest/gtest.h>

#include "tests/support/bridge_fixture.hpp"

namespace shell::testing {
namespace {

using runtime::ClipboardError;
using runtime::ClipboardFailure;

using ClipboardModuleTest = BridgeFixture;

constexpr const char* kEmptyText =
    "ClipboardError: The clipboard contents were not available in the requested format or the "
    "clipboard is empty.";

TEST_F(ClipboardModuleTest, ReadingAnEmptyClipboardIsRefusedAndWrittenTextReadsBack) {
  auto main = open("main", "https://player.example/webplayer/");
  // Nothing has been written yet, so the host's clipboard has no value and the read is rejected
  // instead of resolving to null or "".
  call_module(main, "Clipboard", R"({"cmd":"readText","data":null})", 10);
  EXPECT_EQ(rejected(main, 10), kEmptyText);

  // Inside the raw string, \" and \n are JSON escapes that must be decoded before the host sees
  // the text. Together with the Cyrillic and the four-byte emoji they show up any loss in escaping
  // or UTF-8 on the way in, and the read below does the same for the way out.
  call_module(main, "Clipboard", R"({"cmd":"writeText","data":"Привет, \"мир\" 🎵\n"})", 12);
  EXPECT_EQ(resolved(main, 12), support::Json(nullptr));
  EXPECT_EQ(host_.clipboard, "Привет, \"мир\" 🎵\n");
  // The data field may be left out for readText; the other reads here pass it as null, and both
  // forms are accepted.
  call_module(main, "Clipboard", R"({"cmd":"readText"})", 14);
  EXPECT_EQ(resolved(main, 14), support::Json("Привет, \"мир\" 🎵\n"));

  // An empty text is a text: it reads back as "", not as an empty clipboard.
  call_module(main, "Clipboard", R"({"cmd":"writeText","data":""})", 16);
  EXPECT_EQ(resolved(main, 16), support::Json(nullptr));
  call_module(main, "Clipboard", R"({"cmd":"readText","data":null})", 18);
  EXPECT_EQ(resolved(main, 18), support::Json(""));

  // The platform's clipboard is used from the main thread only.
  EXPECT_EQ(host_.calls_off_main_thread, 0);
}

TEST_F(ClipboardModuleTest, PlatformFailuresBecomeTheClipboardErrorTexts) {
  auto loader = open("loader");
  // A known value is put in first, so that the check after the loop can tell a refused write from
  // one that went through with "new".
  host_.clipboard = "kept";
  // For kUnknown the detail string becomes the end of the answer: "no display" follows the colon.
  // The other rows have no detail, and their texts depend on the kind alone.
  struct Case {
    ClipboardError error;
    const char* text;
  } cases[] = {
      {{ClipboardFailure::kEmpty, ""}, kEmptyText},
      {{ClipboardFailure::kOccupied, ""},
       "ClipboardError: The native clipboard is not accessible due to being held by an other "
       "party."},
      {{ClipboardFailure::kConversionFailure, ""},
       "ClipboardError: The image or the text that was about the be transferred to/from the "
       "clipboard could not be converted to the appropriate format."},
      {{ClipboardFailure::kUnsupported, ""},
       "ClipboardError: The selected clipboard is not supported with the current system "
       "configuration."},
      {{ClipboardFailure::kUnknown, "no display"},
       "ClipboardError: Unknown error while interacting with the clipboard: no display"},
  };
  std::uint32_t callback = 10;
  for (const auto& c : cases) {
    // The failure stays set for both calls of the round, so reading and writing have to turn it
    // into the same text.
    host_.clipboard_failure = c.error;
    call_module(loader, "Clipboard", R"({"cmd":"readText","data":null})", callback);
    EXPECT_EQ(rejected(loader, callback), c.text);
    call_module(loader, "Clipboard", R"({"cmd":"writeText","data":"new"})", callback + 2);
    EXPECT_EQ(rejected(loader, callback + 2), c.text);
    // A round uses callback and callback + 2, so the next one starts four higher: 10 and 12, then
    // 14 and 16.
    callback += 4;
  }
  // A refused write left the clipboard as it was.
  EXPECT_EQ(host_.clipboard, "kept");
}

TEST_F(ClipboardModuleTest, IllFormedRequestsNameTheirFault) {
  auto loader = open("loader");
  // For writeText a null data field and an absent one are told apart: the first is a wrong type,
  // the second a missing field.
  expect_refusals(loader, "Clipboard",
                  {
                      {R"({"cmd":"writeText","data":5})",
                       "invalid type: integer `5`, expected a string in field `data`"},
                      {R"({"cmd":"writeText","data":null})",
                       "invalid type: null, expected a string in field `data`"},
                      {R"({"cmd":"writeText"})", "missing field `data`"},
                      {R"({"cmd":"readText","data":"x"})",
                       R"(invalid type: string "x", expected unit in field `data`)"},
                      {R"({"cmd":"read","data":null})",
                       "unknown variant `read`, expected `readText` or `writeText`"},
                      {R"({"data":null})", "missing field `cmd`"},
                  });
  // None of the refused writes got as far as the host.
  EXPECT_FALSE(host_.clipboard.has_value());
}

// Requests from several pages at once each get their own answer.
TEST_F(ClipboardModuleTest, ConcurrentRequestsAreEachAnswered) {
  auto loader = open("loader");
  auto main = open("main", "https://player.example/webplayer/");
  for (std::uint32_t i = 0; i < 8; ++i) {
    // Even rounds post from loader and odd ones from main, with callbacks 10, 12 and so on up to
    // 24, so no two calls share a number.
    call_module(i % 2 ? main : loader, "Clipboard",
                R"({"cmd":"writeText","data":"t)" + std::to_string(i) + R"("})", 10 + 2 * i);
  }
  for (std::uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(resolved(i % 2 ? main : loader, 10 + 2 * i), support::Json(nullptr)) << i;
  }
  ASSERT_TRUE(host_.clipboard);
  // The order in which the writes land is not fixed, so the last text may be any of t0 to t7 and
  // just its first letter is checked.
  EXPECT_EQ(host_.clipboard->rfind("t", 0), 0u);
}

}  // namespace
}  // namespace shell::testing
