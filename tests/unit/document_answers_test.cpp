// A page's text is judged by the document that posted it, and whatever
// answers it reaches that document only: never the page a navigation brings
// in after it, whichever of the two the window shows when the shell looks.

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/bridge/module.hpp"
#include "tests/support/bridge_fixture.hpp"

namespace shell::testing {
namespace {

constexpr const char* kPlayer = "https://player.example/webplayer/";
constexpr const char* kElsewhere = "http://127.0.0.1:8000/page";

// A module whose one command holds its pool thread until the test opens
// the gate, then answers a text meant for its caller alone.
class GateModule final : public bridge::Module {
 public:
  std::string_view name() const override { return "Gate"; }
  support::Result<bridge::ModuleTask> prepare(const support::JsonInput&,
                                              const runtime::WindowRecord&) override {
    return bridge::ModuleTask([this](const bridge::Resolver& resolver) {
      std::unique_lock lock(mutex_);
      ++waiting_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
      resolver.resolve(support::Json("meant for the page that asked"));
    });
  }
  void wait_for_caller() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ > 0; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Ready for the next caller (the last one has gone through).
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
    waiting_ = 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

class DocumentAnswers : public BridgeFixture {
 protected:
  DocumentAnswers() {
    auto gate = std::make_unique<GateModule>();
    gate_ = gate.get();
    bridge_->add_module(std::move(gate));
  }
  ~DocumentAnswers() override { gate_->open(); }

  // Everything the window's documents were sent, run or dropped.
  std::string everything_sent(runtime::WindowId window) {
    std::string all;
    for (const auto& script : host_.window(window)->scripts) all += script + "\n";
    return all;
  }

  GateModule* gate_ = nullptr;
};

TEST_F(DocumentAnswers, AnAnswerForADocumentThatEndedReachesNoDocument) {
  const auto main = open("main", kPlayer);
  for (const bool navigates : {false, true}) {
    SCOPED_TRACE(navigates ? "the page navigates before the answer" : "the page stays");
    (void)host_.take_scripts(main);
    gate_->close();
    call_module(main, "Gate", R"({"cmd":"wait"})", 20);
    gate_->wait_for_caller();
    if (navigates) host_.navigate(main, kPlayer);  // the same address, a new document
    gate_->open();
    const auto& dropped = host_.window(main)->dropped_posted_scripts;
    if (navigates) {
      host_.drain_until([&] { return !dropped.empty(); });
    } else {
      EXPECT_TRUE(resolved(main, 20));
    }
    host_.drain();
    const std::string sent = everything_sent(main);
    EXPECT_EQ(sent.find("meant for the page that asked") != std::string::npos, !navigates) << sent;
    EXPECT_EQ(dropped.size(), navigates ? 1u : 0u);
    if (navigates) {
      EXPECT_TRUE(reply_argument_in(dropped.at(0), 20));
    }
  }
}

TEST_F(DocumentAnswers, APageIsJudgedByTheAddressItsDocumentWasCommittedWith) {
  const auto main = open("main", kPlayer);
  struct Case {
    const char* source;  // the document that posted
    const char* shown;   // what the window shows when the shell looks
    bool admitted;
  } cases[] = {
      // Redirected towards the player while the refused page still runs.
      {kElsewhere, kPlayer, false},
      // The player posted, and the window has started loading elsewhere.
      {kPlayer, kElsewhere, true},
      {kPlayer, kPlayer, true},
      {kElsewhere, kElsewhere, false},
      // Nothing ties the text to a document.
      {"", kPlayer, false},
  };
  std::uint32_t callback = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " while showing " + c.shown);
    host_.set_url(main, c.source);
    runtime::PageMessage message = host_.page_message(
        main, R"({"cmd":"bridge","__bridgeModule":"App","message":{"cmd":"getAppName"},)"
              R"("callback":)" +
                  std::to_string(callback) + R"(,"error":)" + std::to_string(callback + 1) +
                  R"(,"__BRIDGE_INVOKE_KEY__":")" + kTestInvokeKey + "\"}");
    if (!*c.source) message = {message.text, "", 0};
    host_.set_url(main, c.shown);
    host_.delegate()->on_page_message(main, message);
    if (!*c.source) {
      // Refused, and its answer has no document to go to either.
      const auto& dropped = host_.window(main)->dropped_posted_scripts;
      host_.drain_until([&] { return !dropped.empty(); });
      ASSERT_EQ(dropped.size(), 1u);
      EXPECT_TRUE(reply_argument_in(dropped[0], callback + 1)) << dropped[0];
      EXPECT_EQ(everything_sent(main).find("_" + std::to_string(callback + 1)), std::string::npos);
    } else if (c.admitted) {
      EXPECT_TRUE(resolved(main, callback));
    } else {
      const auto refusal = rejected(main, callback);
      ASSERT_TRUE(refusal);
      EXPECT_EQ(refusal->rfind(std::string("Scope not defined for URL `") + c.source + "`", 0), 0u)
          << *refusal;
    }
    callback += 2;
  }
}

}  // namespace
}  // namespace shell::testing
