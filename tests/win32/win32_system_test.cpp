// The system facilities of the Win32 backend under Wine: clipboard text
// (also as the X side sees it), starting a program with one argument, the
// default handler for an address, and ending the process.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/host/win32/system_error.hpp"
#include "shell/host/win32/utf16.hpp"
#include "shell/host/win32/win32_host.hpp"
#include "tests/win32/support/loop.hpp"
#include "tests/win32/support/x_side.hpp"

namespace shell::win32_test {
namespace {

using host::win32::to_utf16;
using host::win32::to_utf8;
namespace fs = std::filesystem;

// The helper programs the tests start are looked for in this folder, beside the test program
// itself.
fs::path program_folder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(path).parent_path();
}

// Binary mode keeps line ends and byte counts as written, which parse_echo relies on. A file that
// cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The host gets no webview factory, as no test here opens a window.
class SystemTest : public testing::Test {
 protected:
  void SetUp() override {
    auto host = host::win32::create_win32_host({"ru.tivalona.win32-test", "Тивалона", {}, {}});
    ASSERT_TRUE(host) << host.error();
    host_ = std::move(*host);
  }
  std::unique_ptr<runtime::Host> host_;
};

// ---- clipboard ----

// Puts `bytes` on the clipboard in `format` as another program would.
void put_on_clipboard(UINT format, const void* bytes, std::size_t size) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // SetClipboardData wants movable global memory. Once it succeeds the memory belongs to the
  // system, so it is not freed here.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(memory), bytes, size);
  GlobalUnlock(memory);
  EXPECT_TRUE(SetClipboardData(format, memory));
  CloseClipboard();
}

TEST_F(SystemTest, ClipboardTextRoundTripsAndTheXSideSeesIt) {
  // The note sign lies outside the basic plane: four bytes in UTF-8, a surrogate pair in UTF-16.
  // The quotes and angle brackets would show any escaping on the way.
  const std::string text = "Тивалона: «плеер» 🎵 & <tags> \"quotes\"";
  ASSERT_TRUE(host_->write_clipboard_text(text, nullptr));
  auto read = host_->read_clipboard_text(nullptr);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, text);
  // Wine hands the text to the X side on its own time: the X side waits
  // (a bounded while) until it has it.
  const auto x = run_on_x_side("expected=" + shell_quoted(text) +
                               "; for i in $(seq 200); do"
                               " out=$(xclip -o -selection clipboard 2>/dev/null);"
                               " [ \"$out\" = \"$expected\" ] && break; sleep 0.05; done;"
                               " printf %s \"$out\"");
  ASSERT_TRUE(x);
  EXPECT_EQ(*x, text);

  // Text another program put there comes back, from the X side too.
  ASSERT_TRUE(run_on_x_side("printf %s " + shell_quoted("с той стороны ✓") +
                            " | xclip -selection clipboard -i"));
  std::string seen;
  // The new text may take a while to arrive, so the read is repeated while messages are pumped. An
  // error text goes into `seen` as well and is printed if the wait fails.
  EXPECT_TRUE(pump_until([&] {
    auto now = host_->read_clipboard_text(nullptr);
    seen = now ? *now : now.error();
    return seen == "с той стороны ✓";
  })) << seen;

  // Line breaks stay as written on this side.
  ASSERT_TRUE(host_->write_clipboard_text("one\r\ntwo\n", nullptr));
  EXPECT_EQ(*host_->read_clipboard_text(nullptr), "one\r\ntwo\n");
}

TEST_F(SystemTest, AClipboardWithoutTextIsEmpty) {
  runtime::ClipboardError error;
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_FALSE(host_->read_clipboard_text(&error));
  EXPECT_EQ(error.kind, runtime::ClipboardFailure::kEmpty);

  // A clipboard that holds something, but no text, has to give the same answer as one that holds
  // nothing.
  const UINT picture = RegisterClipboardFormatW(L"Tivalona.Test.Picture");
  const char bytes[] = "\x89PNG";
  put_on_clipboard(picture, bytes, sizeof bytes);
  // Cleared so that the kind left by the first read cannot satisfy the second check.
  error = {};
  EXPECT_FALSE(host_->read_clipboard_text(&error));
  EXPECT_EQ(error.kind, runtime::ClipboardFailure::kEmpty);
}

TEST_F(SystemTest, TextThatCannotBeConvertedIsRefusedAndChangesNothing) {
  ASSERT_TRUE(host_->write_clipboard_text("kept", nullptr));
  runtime::ClipboardError error;
  // 0xC3 opens a two-byte sequence, but "(" is no continuation byte, so this is not valid UTF-8.
  // That "kept" survives shows the refusal comes before the clipboard is emptied.
  EXPECT_FALSE(host_->write_clipboard_text("bad \xC3(", &error));
  EXPECT_EQ(error.kind, runtime::ClipboardFailure::kConversionFailure);
  EXPECT_EQ(*host_->read_clipboard_text(nullptr), "kept");

  // 0xD800 is the first half of a surrogate pair and "b" is not a second half, so the text has no
  // UTF-8 form. The closing zero is part of the size, as CF_UNICODETEXT needs it.
  const wchar_t lone[] = {L'a', wchar_t(0xD800), L'b', 0};
  put_on_clipboard(CF_UNICODETEXT, lone, sizeof lone);
  error = {};
  EXPECT_FALSE(host_->read_clipboard_text(&error));
  EXPECT_EQ(error.kind, runtime::ClipboardFailure::kConversionFailure);
}

TEST_F(SystemTest, AClipboardHeldByAnotherWindowIsOccupied) {
  ASSERT_TRUE(host_->write_clipboard_text("before", nullptr));
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false, release = false;
  // The clipboard is opened and closed on the same thread, as Windows requires, and stays open
  // until `release` is set. The predicate makes the wait end even if the notification comes before
  // it starts.
  std::thread holder([&] {
    const BOOL opened = OpenClipboard(nullptr);
    {
      std::lock_guard lock(mutex);
      holding = opened;
    }
    changed.notify_all();
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return release; });
    if (opened) CloseClipboard();
  });
  {
    std::unique_lock lock(mutex);
    // If the holder could not open the clipboard, `holding` stays false, this wait runs its full
    // 10 s, and the assertion after the join reports it.
    changed.wait_for(lock, 10s, [&] { return holding; });
  }
  // The results are only stored here and checked after the join: an ASSERT that returned with the
  // thread still joinable would end the whole program through std::terminate.
  runtime::ClipboardError read_error, write_error;
  const bool read = bool(host_->read_clipboard_text(&read_error));
  const bool written = bool(host_->write_clipboard_text("after", &write_error));
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  holder.join();
  ASSERT_TRUE(holding);
  EXPECT_FALSE(read);
  EXPECT_EQ(read_error.kind, runtime::ClipboardFailure::kOccupied);
  EXPECT_FALSE(written);
  EXPECT_EQ(write_error.kind, runtime::ClipboardFailure::kOccupied);
  // The refused write left the old text alone, and the clipboard can be read again once it is
  // released.
  EXPECT_EQ(*host_->read_clipboard_text(nullptr), "before");
}

// ---- programs and addresses ----

// What win32_argv_echo reported about its arguments.
struct Echo {
  std::vector<std::string> crt;
  std::vector<std::string> shell32;
};

// Reads two lists, each a line of "word count", then that many "length:bytes" items without
// separators, then a line end. In "x 1\n3:a:b\n" the count is 1 and the length 3, so the item is
// "a:b". The length lets an argument hold blanks, colons and line breaks. The word before the
// count is not checked; a missing separator gives nullopt.
std::optional<Echo> parse_echo(const std::string& text) {
  Echo echo;
  std::size_t at = 0;
  for (auto* list : {&echo.crt, &echo.shell32}) {
    const std::size_t blank = text.find(' ', at);
    const std::size_t line_end = text.find('\n', at);
    if (blank == std::string::npos || line_end == std::string::npos) return std::nullopt;
    const int count = std::stoi(text.substr(blank + 1, line_end - blank - 1));
    at = line_end + 1;
    for (int i = 0; i < count; ++i) {
      const std::size_t colon = text.find(':', at);
      if (colon == std::string::npos) return std::nullopt;
      const std::size_t length = std::stoul(text.substr(at, colon - at));
      list->push_back(text.substr(colon + 1, length));
      at = colon + 1 + length;
    }
    // After the last item only a line end may follow, which catches a wrong count or length and a
    // report that was cut short.
    if (at >= text.size() || text[at] != '\n') return std::nullopt;
    ++at;
  }
  return echo;
}

// Lets the stand-in report back: where to write, the event to signal, and
// its folder on the PATH.
class EchoSetup {
 public:
  EchoSetup() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id in the file and event names keeps test programs running at the same time
    // apart.
    output_ = fs::path(temp) / (L"tivalona-argv-" + std::to_wstring(GetCurrentProcessId()));
    const std::wstring event_name =
        L"Local\\tivalona-argv-" + std::to_wstring(GetCurrentProcessId());
    // An auto-reset event: each successful wait() uses up one signal, so the next round waits for
    // its own.
    event_ = CreateEventW(nullptr, FALSE, FALSE, event_name.c_str());
    // A started program inherits these variables, so they have to be set before the host starts
    // it.
    SetEnvironmentVariableW(L"TIVALONA_ARGV_OUT", output_.c_str());
    SetEnvironmentVariableW(L"TIVALONA_ARGV_EVENT", event_name.c_str());
    // 32767 characters is the longest value an environment variable can have, closing zero
    // included.
    wchar_t path[32767];
    const DWORD length = GetEnvironmentVariableW(L"PATH", path, 32767);
    old_path_ = std::wstring(path, length);
    SetEnvironmentVariableW(L"PATH", (program_folder().wstring() + L";" + old_path_).c_str());
  }
  ~EchoSetup() {
    SetEnvironmentVariableW(L"PATH", old_path_.c_str());
    CloseHandle(event_);
    DeleteFileW(output_.c_str());
  }

  // Call before each start, so that an earlier report cannot be taken for the new one.
  void reset() { DeleteFileW(output_.c_str()); }

  // What the stand-in wrote, once it has signalled.
  std::optional<Echo> wait() {
    if (WaitForSingleObject(event_, 20000) != WAIT_OBJECT_0) return std::nullopt;
    return parse_echo(read_file(output_));
  }

 private:
  fs::path output_;
  HANDLE event_ = nullptr;
  std::wstring old_path_;
};

TEST_F(SystemTest, AStartedProgramGetsTheAddressAsExactlyOneArgument) {
  EchoSetup echo;
  // Inside quotes, a backslash at the end has to be doubled, or it would escape the closing quote;
  // backslashes before a quote need the same care. The entries with %PATH% and "&" would come back
  // changed, or start something else, if the command line went through a command shell.
  const std::vector<std::string> addresses = {
      "https://player.tivalona.ru/webplayer/",
      "https://a.example/path with spaces/and  two",
      "https://a.example/?q=\"quoted\"&x=1|y^z%PATH%!USERNAME!",
      "https://a.example/trailing\\",
      "https://a.example/\\\\\"\\",
      "https://a.example/\" & calc.exe & \"",
      "https://a.example/\ttab",
      "mailto:почта@пример.рф?subject=Тема 🎵",
      "tel:+7 (000) 000-00-00",
  };
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    echo.reset();
    auto started = host_->start_program("win32_argv_echo", address);
    ASSERT_TRUE(started) << started.error();
    const auto got = echo.wait();
    ASSERT_TRUE(got) << "the program did not report back";
    // Comparing whole lists checks the count as well: an address split at a blank would give more
    // than one element.
    EXPECT_EQ(got->crt, std::vector<std::string>{address});
    EXPECT_EQ(got->shell32, std::vector<std::string>{address});
  }
}

TEST_F(SystemTest, AProgramThatIsNotThereFailsWithTheSystemsText) {
  const auto started = host_->start_program("tivalona-no-such-program", "https://a.example/");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), host::win32::system_error_text(ERROR_FILE_NOT_FOUND));
}

// A URL scheme of the test's own, opened by the stand-in, registered for
// the scope. (Wine looks handlers up in the machine's classes only; Windows
// takes the user's as well.)
class TestScheme {
 public:
  static constexpr const wchar_t* kKey = L"tivalona-test";
  TestScheme() {
    // The quotes around the path and around %1 keep each of them one argument when it contains
    // blanks. Windows puts the address in place of %1.
    const std::wstring command =
        L"\"" + (program_folder() / L"win32_argv_echo.exe").wstring() + L"\" \"%1\"";
    RegSetKeyValueW(HKEY_CLASSES_ROOT, kKey, nullptr, REG_SZ, L"URL:Tivalona test",
                    sizeof(L"URL:Tivalona test"));
    // The presence of the value named "URL Protocol" is what marks a class as a URL scheme.
    RegSetKeyValueW(HKEY_CLASSES_ROOT, kKey, L"URL Protocol", REG_SZ, L"", sizeof(L""));
    // size() leaves out the closing zero, which has to be counted for REG_SZ, hence the + 1; the
    // size is given in bytes, not characters.
    RegSetKeyValueW(HKEY_CLASSES_ROOT, (std::wstring(kKey) + L"\\shell\\open\\command").c_str(),
                    nullptr, REG_SZ, command.c_str(),
                    DWORD((command.size() + 1) * sizeof(wchar_t)));
  }
  ~TestScheme() { RegDeleteTreeW(HKEY_CLASSES_ROOT, kKey); }
};

TEST_F(SystemTest, TheDefaultHandlerOfAnAddressOpensIt) {
  EchoSetup echo;
  const TestScheme scheme;
  const std::string address = "tivalona-test://open/путь?a=1&b=2";
  auto opened = host_->open_with_default_handler(address);
  ASSERT_TRUE(opened) << opened.error();
  const auto got = echo.wait();
  ASSERT_TRUE(got) << "the handler did not run";
  EXPECT_EQ(got->crt, std::vector<std::string>{address});

  // No handler is registered for this scheme. The wording of the error is left open; it just must
  // not be empty.
  const auto refused = host_->open_with_default_handler("tivalona-nohandler:abc");
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
}

// ---- ending the process ----

TEST_F(SystemTest, ExitProcessEndsAtOnceWithTheStatusAndFlushedOutput) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const fs::path output =
      fs::path(temp) / (L"tivalona-exit-" + std::to_wstring(GetCurrentProcessId()));
  // TRUE makes the file handle inheritable. Together with the TRUE for handle inheritance passed
  // to CreateProcessW, this lets the child use it as its standard output.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = file;
  startup.hStdError = file;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the buffer of a string that can be
  // changed.
  std::wstring command = L"\"" + (program_folder() / L"win32_exit_probe.exe").wstring() + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &process));
  // The child has its own inherited handle, so closing this one does not cut off its output.
  CloseHandle(file);
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  EXPECT_EQ(status, 37u);
  // Read only after the process has ended, so nothing more can arrive: text still held in the
  // child's buffers and not flushed on exit would be missing here.
  EXPECT_EQ(read_file(output), "buffered before exit");
  DeleteFileW(output.c_str());
}

}  // namespace
}  // namespace shell::win32_test
