// The keeper as built (tivalona-test.exe), in a folder of its own with a
// stand-in client beside it (keeper_probe.cpp): which ends are restarted,
// what passes through (status, standard output and error), the bound on
// restarts, a hang's dump, a client terminated from outside, a second start
// beside a running one, the log rotated while a client runs.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/host/win32/data_folder.hpp"
#include "shell/host/win32/handles.hpp"
#include "shell/host/win32/utf16.hpp"
#include "src/product.hpp"

namespace shell::win32_test {
namespace {

namespace fs = std::filesystem;
using host::win32::UniqueHandle;

constexpr DWORD kKeeperEndsWithinMs = 60000;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int lines_in(const fs::path& path) {
  int lines = 0;
  for (char c : read_all(path)) lines += c == '\n';
  return lines;
}

// Everything written into a pipe until its last writer closes it.
class PipeReader {
 public:
  PipeReader() {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inherited, 0)) return;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    read_->pipe.reset(read);
    write_.reset(write);
    thread_ = std::thread([read = read_] {
      char buffer[4096];
      DWORD got = 0;
      while (ReadFile(read->pipe.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        read->text.append(buffer, got);
      }
    });
  }
  ~PipeReader() {
    write_.reset();
    // A failed test may leave a client that holds the pipe: its reader
    // then outlives the test, owning what it reads.
    if (thread_.joinable()) thread_.detach();
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  HANDLE writer() const { return write_.get(); }
  // Once every writer is gone: the keeper and the clients it started.
  std::string text() {
    write_.reset();
    if (thread_.joinable()) thread_.join();
    return read_->text;
  }

 private:
  struct Read {
    UniqueHandle pipe;
    std::string text;
  };
  std::shared_ptr<Read> read_ = std::make_shared<Read>();
  UniqueHandle write_;
  std::thread thread_;
};

struct KeeperEnd {
  bool ended = false;
  DWORD status = 0;
  std::string out;
  std::string errors;
};

class KeeperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ =
        fs::path(temp) / ("tivalona-keeper-test." + std::to_string(GetCurrentProcessId()) + "." +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The keeper starts the client beside it by name.
    fs::copy_file(TIVALONA_KEEPER_UNDER_TEST, folder_ / "tivalona-test.exe");
    fs::copy_file(TIVALONA_KEEPER_PROBE, folder_ / "tivalona-test-client.exe");
    auto data = host::win32::data_folder_for(app::kIdentifier);
    ASSERT_TRUE(data);
    logs_ = fs::path(*data) / L"logs";
    fs::remove_all(logs_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Starts the keeper with its standard output and error piped here (no
  // standard error without `errors`, as from the Start menu); the probes it
  // starts follow `plan` and count their starts in `record`.
  UniqueHandle start_keeper(const std::string& plan, const fs::path& record, PipeReader& out,
                            PipeReader* errors) {
    SetEnvironmentVariableA("TIVALONA_PROBE_PLAN", plan.c_str());
    SetEnvironmentVariableW(L"TIVALONA_PROBE_RECORD", record.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out.writer();
    startup.hStdError = errors ? errors->writer() : nullptr;
    const fs::path keeper = folder_ / "tivalona-test.exe";
    std::wstring command = L"\"" + keeper.wstring() + L"\"";
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(keeper.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    if (!started) return nullptr;
    CloseHandle(process.hThread);
    return UniqueHandle(process.hProcess);
  }

  KeeperEnd await(UniqueHandle keeper, PipeReader& out, PipeReader& errors) {
    KeeperEnd end;
    if (!keeper) return end;
    end.ended = WaitForSingleObject(keeper.get(), kKeeperEndsWithinMs) == WAIT_OBJECT_0;
    if (!end.ended) TerminateProcess(keeper.get(), 1);
    GetExitCodeProcess(keeper.get(), &end.status);
    end.out = out.text();
    end.errors = errors.text();
    return end;
  }

  KeeperEnd run_keeper(const std::string& plan, const fs::path& record) {
    PipeReader out;
    PipeReader errors;
    return await(start_keeper(plan, record, out, &errors), out, errors);
  }

  std::string log() const { return read_all(logs_ / "tivalona.log"); }

  // Ends the first client counted in `record` as Task Manager would.
  static bool terminate_first_client(const fs::path& record) {
    const DWORD client_id = std::stoul(read_all(record));
    UniqueHandle client(OpenProcess(PROCESS_TERMINATE, FALSE, client_id));
    return client && TerminateProcess(client.get(), 1);
  }

  fs::path folder_;
  fs::path logs_;
};

TEST_F(KeeperTest, EachEndIsPassedOnOrRestarted) {
  struct Case {
    const char* plan;
    DWORD status;
    int starts;
    const char* logged;  // in the log, or empty
  };
  const Case cases[] = {
      {"end0", 0, 1, "ended with status 0"},
      {"end101", 101, 1, "ended with status 101"},
      {"crash,end0", 0, 2, "crash: ended with status 0xE0000001"},
      {"lost,end0", 0, 2, "after the web view runtime's browser process ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    const fs::path record = folder_ / (std::string(c.plan) + ".record");
    const KeeperEnd end = run_keeper(c.plan, record);
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.status, c.status);
    EXPECT_EQ(lines_in(record), c.starts);
    // Each start's output reaches the keeper's starter unchanged.
    for (int start = 1; start <= c.starts; ++start) {
      EXPECT_NE(end.out.find("probe start " + std::to_string(start) + " out"), std::string::npos)
          << end.out;
      EXPECT_NE(end.errors.find("probe start " + std::to_string(start) + " err"), std::string::npos)
          << end.errors;
    }
    EXPECT_NE(log().find(c.logged), std::string::npos) << log();
  }
}

// The message box a process shows: a dialog of its own titled with the
// product's name.
HWND find_box(DWORD process) {
  struct Search {
    DWORD process;
    HWND found = nullptr;
  } search{process};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto& search = *reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t class_name[16] = {};
        wchar_t title[32] = {};
        GetClassNameW(window, class_name, 16);
        GetWindowTextW(window, title, 32);
        if (owner != search.process || std::wstring_view(class_name) != L"#32770" ||
            std::wstring_view(title) != L"Тивалона") {
          return TRUE;
        }
        search.found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// What a box says: the text of its static controls.
std::string box_text(HWND box) {
  std::wstring text;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM param) -> BOOL {
        wchar_t class_name[16] = {};
        GetClassNameW(child, class_name, 16);
        if (_wcsicmp(class_name, L"Static") != 0) return TRUE;
        wchar_t part[2048] = {};
        GetWindowTextW(child, part, 2048);
        *reinterpret_cast<std::wstring*>(param) += part;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text));
  return host::win32::to_utf8(text);
}

// Started from the Start menu, without a standard error, a client that
// cannot start leaves a box that names the cause (Wine has no WebView2
// runtime) and the client's own start-up text; the keeper ends with 101 once
// it is closed. With a standard error there is no box: the end101 case above
// would not end.
TEST_F(KeeperTest, StartupFailureWithoutStandardErrorIsShownInABox) {
  struct Case {
    const char* client;  // the probe, or the client as built
    const char* line;    // the client's last line, in the box
  };
  const Case cases[] = {
      {"probe", "probe start 1"},
      {"client", "error while running application: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.client);
    if (std::string_view(c.client) == "client") {
      fs::copy_file(TIVALONA_KEEPER_CLIENT, folder_ / "tivalona-test-client.exe",
                    fs::copy_options::overwrite_existing);
      fs::copy_file(TIVALONA_KEEPER_LOADER, folder_ / "WebView2Loader.dll");
    }
    const fs::path record = folder_ / (std::string(c.client) + ".record");
    PipeReader out;
    UniqueHandle keeper = start_keeper("end101", record, out, nullptr);
    ASSERT_TRUE(keeper);
    HWND box = nullptr;
    for (int tries = 0; tries < 600 && !box; ++tries) {
      if (WaitForSingleObject(keeper.get(), 100) == WAIT_OBJECT_0) break;
      box = find_box(GetProcessId(keeper.get()));
    }
    ASSERT_NE(box, nullptr) << "no box; the keeper ended or is still without one";
    const std::string text = box_text(box);
    EXPECT_NE(text.find("нет среды Microsoft Edge WebView2 Runtime"), std::string::npos) << text;
    EXPECT_NE(text.find("https://developer.microsoft.com/microsoft-edge/webview2/"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(c.line), std::string::npos) << text;

    PostMessageW(box, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(keeper.get(), kKeeperEndsWithinMs), WAIT_OBJECT_0);
    DWORD status = 0;
    GetExitCodeProcess(keeper.get(), &status);
    EXPECT_EQ(status, 101u);
  }
}

TEST_F(KeeperTest, GivesUpAfterFiveRestarts) {
  const fs::path record = folder_ / "record";
  const KeeperEnd end = run_keeper("crash", record);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.status, 0xE0000001);
  EXPECT_EQ(lines_in(record), 6);
  EXPECT_NE(end.errors.find("it is not started again"), std::string::npos) << end.errors;
  EXPECT_NE(log().find("it is not started again"), std::string::npos) << log();
}

TEST_F(KeeperTest, HungClientIsDumpedEndedAndRestarted) {
  const fs::path record = folder_ / "record";
  const KeeperEnd end = run_keeper("hang,end0", record);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.status, 0u);
  EXPECT_EQ(lines_in(record), 2);
  EXPECT_NE(log().find("hang: the main loop has not turned"), std::string::npos) << log();
  std::vector<fs::path> dumps;
  for (const auto& entry : fs::directory_iterator(logs_)) {
    if (entry.path().extension() == L".dmp") dumps.push_back(entry.path());
  }
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_GT(fs::file_size(dumps.front()), 0u);
}

// A second start ends at once beside a running client (it hands over); the
// running client terminated from outside comes back.
TEST_F(KeeperTest, SecondStartEndsAndKilledClientComesBack) {
  const fs::path running_record = folder_ / "running.record";
  PipeReader out;
  PipeReader errors;
  UniqueHandle running = start_keeper("wait,end0", running_record, out, &errors);
  ASSERT_TRUE(running);
  // Until its client has started.
  for (int i = 0; i < 200 && lines_in(running_record) < 1; ++i) Sleep(50);
  ASSERT_EQ(lines_in(running_record), 1);

  const fs::path second_record = folder_ / "second.record";
  const KeeperEnd second = run_keeper("end0", second_record);
  ASSERT_TRUE(second.ended);
  EXPECT_EQ(second.status, 0u);
  EXPECT_EQ(lines_in(second_record), 1);
  EXPECT_EQ(WaitForSingleObject(running.get(), 0), DWORD(WAIT_TIMEOUT));

  ASSERT_TRUE(terminate_first_client(running_record));
  const KeeperEnd end = await(std::move(running), out, errors);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.status, 0u);
  EXPECT_EQ(lines_in(running_record), 2);
  EXPECT_NE(log().find("crash: ended with status 1 without saying it would end"), std::string::npos)
      << log();
}

// The client does not hold the log open (it inherits none of the keeper's
// handles but its own), so the keeper can rotate it while the client runs.
TEST_F(KeeperTest, TheLogIsRotatedWhileAClientRuns) {
  fs::create_directories(logs_);
  {
    std::ofstream full(logs_ / "tivalona.log", std::ios::binary);
    full << std::string(1024 * 1024 - 1, 'x') << '\n';
  }
  const fs::path record = folder_ / "record";
  PipeReader out;
  PipeReader errors;
  UniqueHandle keeper = start_keeper("wait,end0", record, out, &errors);
  ASSERT_TRUE(keeper);
  // The first start's line would take the log past its bound. Watched
  // without opening the log: a reader holding it would keep it from being
  // renamed.
  for (int i = 0; i < 200 && !fs::exists(logs_ / "tivalona.log.1"); ++i) Sleep(50);
  ASSERT_TRUE(fs::exists(logs_ / "tivalona.log.1"));
  // Renamed: the line follows in the new log.
  for (int i = 0; i < 200 && log().find("probe start 1") == std::string::npos; ++i) Sleep(50);
  EXPECT_NE(log().find("probe start 1"), std::string::npos);
  EXPECT_LT(fs::file_size(logs_ / "tivalona.log"), 1024u * 1024u);

  ASSERT_TRUE(terminate_first_client(record));
  const KeeperEnd end = await(std::move(keeper), out, errors);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.status, 0u);
}

}  // namespace
}  // namespace shell::win32_test
