// One client per session and instance name: a later start hands over to the
// running client (in another process, as in use) and ends; a client killed
// outright leaves nothing that blocks the next start; a name held without
// an answer is reported as such.
//
// The running client is this program started again with "--hold <name>":
// it claims the name, signals "<name>.ready", and signals "<name>.activated"
// for each request it takes, until it is ended.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "shell/host/win32/handles.hpp"
#include "shell/host/win32/single_instance.hpp"
#include "shell/host/win32/utf16.hpp"

namespace shell::win32_test {
namespace {

using host::win32::claim_instance;
using host::win32::to_utf16;
using host::win32::UniqueHandle;
using runtime::InstanceRole;

constexpr DWORD kWaitMs = 10000;

std::string unique_name(const char* what) {
  return std::string("ru.tivalona.instance_test.") + what + ".p" +
         std::to_string(GetCurrentProcessId());
}

UniqueHandle named_event(const std::string& name) {
  return UniqueHandle(CreateEventW(nullptr, FALSE, FALSE, to_utf16("Local\\" + name).c_str()));
}

// The running client in a process of its own.
class HoldingProcess {
 public:
  explicit HoldingProcess(const std::string& name)
      : ready_(named_event(name + ".ready")), activated_(named_event(name + ".activated")) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --hold " + to_utf16(name);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &info)) {
      process_.reset(info.hProcess);
      CloseHandle(info.hThread);
    }
  }
  ~HoldingProcess() { kill(); }

  bool started_and_ready() const {
    return process_ && WaitForSingleObject(ready_.get(), kWaitMs) == WAIT_OBJECT_0;
  }
  bool activated() const { return WaitForSingleObject(activated_.get(), kWaitMs) == WAIT_OBJECT_0; }
  // As a crash ends it: no code of its own runs.
  void kill() {
    if (!process_) return;
    TerminateProcess(process_.get(), 9);
    WaitForSingleObject(process_.get(), kWaitMs);
    process_.reset();
  }

 private:
  UniqueHandle ready_;
  UniqueHandle activated_;
  UniqueHandle process_;
};

TEST(SingleInstance, ALaterStartHandsOverToTheRunningClientEachTime) {
  const std::string name = unique_name("handover");
  HoldingProcess running(name);
  ASSERT_TRUE(running.started_and_ready()) << "the holding process did not claim " << name;

  for (int start = 0; start < 2; ++start) {
    auto claim = claim_instance(name, [] {});
    ASSERT_TRUE(claim) << claim.error();
    EXPECT_EQ(claim->role, InstanceRole::kSecondary) << "start " << start;
    EXPECT_EQ(claim->hold, nullptr);
    EXPECT_TRUE(running.activated()) << "the running client was not asked forward, start " << start;
  }
}

TEST(SingleInstance, AKilledClientNeverBlocksTheNextStart) {
  const std::string name = unique_name("killed");
  HoldingProcess running(name);
  ASSERT_TRUE(running.started_and_ready());
  running.kill();

  auto claim = claim_instance(name, [] {});
  ASSERT_TRUE(claim) << claim.error();
  EXPECT_EQ(claim->role, InstanceRole::kPrimary);
  EXPECT_NE(claim->hold, nullptr);
}

TEST(SingleInstance, NamesAreHeldApartAndLetGoWithTheirHold) {
  const std::string first = unique_name("first");
  const std::string second = unique_name("second");
  int activations = 0;
  auto a = claim_instance(first, [&] { ++activations; });
  auto b = claim_instance(second, [&] { ++activations; });
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->role, InstanceRole::kPrimary);
  EXPECT_EQ(b->role, InstanceRole::kPrimary) << "another data folder runs beside the first";

  // A start within this process reaches the hold as another process would.
  auto again = claim_instance(first, [] {});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->role, InstanceRole::kSecondary);
  EXPECT_EQ(activations, 1);

  a->hold.reset();
  auto after = claim_instance(first, [] {});
  ASSERT_TRUE(after);
  EXPECT_EQ(after->role, InstanceRole::kPrimary);
}

TEST(SingleInstance, AHolderThatNeverAnswersEndsTheStartAsUnanswered) {
  // The name is taken, but no client window ever takes a request.
  const std::string name = unique_name("silent");
  UniqueHandle taken(CreateMutexW(nullptr, FALSE, to_utf16("Local\\" + name).c_str()));
  ASSERT_TRUE(taken);

  auto claim = claim_instance(
      name, [] {}, std::chrono::milliseconds(300));
  ASSERT_TRUE(claim) << claim.error();
  EXPECT_EQ(claim->role, InstanceRole::kUnanswered);
  EXPECT_EQ(claim->hold, nullptr);
}

// The running client of the tests above.
int hold(const std::string& name) {
  UniqueHandle ready = named_event(name + ".ready");
  UniqueHandle activated = named_event(name + ".activated");
  auto claim = claim_instance(name, [&] { SetEvent(activated.get()); });
  if (!claim || claim->role != InstanceRole::kPrimary) return 3;
  SetEvent(ready.get());
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

}  // namespace
}  // namespace shell::win32_test

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--hold") return shell::win32_test::hold(argv[2]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
