// The Win32 backend's text and file-system pieces, without a display: UTF-8
// and UTF-16, script text for the runtime, quoting one argument for a
// command line, the data folder and finding programs.

#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/host/win32/data_folder.hpp"
#include "shell/host/win32/script_text.hpp"
#include "shell/host/win32/system_services.hpp"
#include "shell/host/win32/utf16.hpp"

namespace shell::win32_test {
namespace {

using namespace host::win32;
namespace fs = std::filesystem;

// The system's own converter, for well-formed text.
std::string system_utf8(const std::wstring& text) {
  // The first call has no buffer and returns the number of bytes needed; the second fills a string
  // of that size. Lengths are passed, so a NUL inside the text is converted like any other
  // character and no terminator is counted. Empty text gives size 0 and an empty string.
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(std::size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

// The system's result is compared as well because two converters with matching mistakes would
// still pass the round trip. The fifth text sits on the edges of the encoded lengths: U+007F takes
// one byte, U+0080 and U+07FF two, U+0800 and U+FFFF three.
TEST(Utf16, WellFormedTextRoundTripsAndAgreesWithTheSystem) {
  const std::vector<std::wstring> texts = {
      L"",
      L"plain ascii",
      L"Тивалона — плеер",
      std::wstring(L"nul\0inside", 10),
      L"\u007F\u0080\u07FF\u0800\uFFFF",
      L"\U00010000 \U0001F3B5 \U0010FFFF",  // surrogate pairs at the edges
  };
  for (const std::wstring& text : texts) {
    const std::string utf8 = to_utf8(text);
    EXPECT_EQ(utf8, system_utf8(text));
    EXPECT_EQ(to_utf8_strict(text), utf8);
    EXPECT_EQ(to_utf16(utf8), text);
    EXPECT_EQ(to_utf16_strict(utf8), text);
  }
}

TEST(Utf16, IllFormedUtf8IsReplacedPerMaximalPartOrRefused) {
  struct Case {
    std::string input;
    std::wstring lossy;
  };
  // The lossy text shows where one bad part ends. ED may be followed by 80 to 9F only, so in ED A0
  // 80 each byte is replaced by itself, three in all; E2 82 is a valid start cut short, so its two
  // bytes give one U+FFFD.
  const std::vector<Case> cases = {
      {"a\xC3", L"a\uFFFD"},                              // truncated at the end
      {"\xC3(", L"\uFFFD("},                              // continuation missing
      {"\xC0\x80", L"\uFFFD\uFFFD"},                      // overlong NUL: neither byte leads
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82", L"\uFFFD"},                            // one maximal part, one replacement
      {"\xFF ok", L"\uFFFD ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_utf16(c.input), c.lossy) << testing::PrintToString(c.input);
    EXPECT_FALSE(to_utf16_strict(c.input)) << testing::PrintToString(c.input);
  }
}

TEST(Utf16, LoneSurrogatesAreReplacedOrRefused) {
  // EF BF BD is U+FFFD in UTF-8. The literal before "b" is split because b is a hex digit and
  // would be read into the escape; x is not one, so the last case needs no split.
  const std::vector<std::pair<std::wstring, std::string>> cases = {
      {std::wstring(1, wchar_t(0xD800)), "\xEF\xBF\xBD"},
      {std::wstring(L"a") + wchar_t(0xDC00) + L"b",
       "a\xEF\xBF\xBD"
       "b"},
      {std::wstring(1, wchar_t(0xDC00)) + wchar_t(0xD800), "\xEF\xBF\xBD\xEF\xBF\xBD"},  // reversed
      {std::wstring(1, wchar_t(0xD83C)) + L"x", "\xEF\xBF\xBDx"},  // high, then no low
  };
  for (const auto& [input, lossy] : cases) {
    EXPECT_EQ(to_utf8(input), lossy);
    EXPECT_FALSE(to_utf8_strict(input));
  }
}

// The arguments a command line of the program and `argument` parses into.
std::vector<std::wstring> parsed(const std::wstring& argument) {
  // The program path goes first because CommandLineToArgvW reads the first argument by simpler
  // rules, without backslash escapes; the argument under test has to come after it.
  const std::wstring line = L"\"C:\\Program Files\\p.exe\" " + quote_argument(argument);
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> out(arguments, arguments + count);
  LocalFree(arguments);
  return out;
}

TEST(ScriptText, NulCharactersBecomeEscapesThatMeanTheSame) {
  using namespace std::string_literals;
  struct Case {
    std::string script;
    std::wstring passed;
  };
  // The s suffix keeps the NULs, where a plain literal would end. A single backslash before the
  // NUL becomes the escape's own backslash; two backslashes are a finished pair, so the NUL adds a
  // third.
  const std::vector<Case> cases = {
      {"window._1('Тивалона');", L"window._1('Тивалона');"},
      {"a='x\0y'"s, L"a='x\\u0000y'"},
      {"\0\0"s, L"\\u0000\\u0000"},
      {"'x\0'; // \0"s, L"'x\\u0000'; // \\u0000"},
      // After an escaping backslash the NUL is that escape's character.
      {"'\\\0'"s, L"'\\u0000'"},
      {"'\\\\\0'"s, L"'\\\\\\u0000'"},
      {"/\\\0\0/.test(s)"s, L"/\\u0000\\u0000/.test(s)"},
  };
  for (const Case& c : cases) {
    const std::wstring passed = script_to_utf16(c.script);
    EXPECT_EQ(passed, c.passed) << to_utf8(passed);
    EXPECT_EQ(passed.find(L'\0'), std::wstring::npos);
  }
}

TEST(QuoteArgument, EveryTextComesBackAsExactlyOneArgument) {
  const std::vector<std::wstring> arguments = {
      L"",
      L"https://player.tivalona.ru/webplayer/",
      L"https://a.example/path with spaces/",
      L"https://a.example/?q=\"quoted\"&x=1|more^caret%PATH%",
      L"trailing backslash\\",
      L"two trailing\\\\",
      L"backslash before quote\\\"here",
      L"\\\\server\\share\\\"",
      L"\"",
      L"\"\"",
      L"tab\there",
      L"mailto:почта@пример.рф",
      L"&calc.exe",
      L"\" & calc.exe & \"",
  };
  for (const std::wstring& argument : arguments) {
    const auto out = parsed(argument);
    // Two: the program and the argument. Splitting at a space or dropping an empty argument would
    // change the count, and the test has to stop before out[1] is read.
    ASSERT_EQ(out.size(), 2u) << to_utf8(argument);
    EXPECT_EQ(out[0], L"C:\\Program Files\\p.exe");
    EXPECT_EQ(out[1], argument) << to_utf8(argument);
  }
}

// A fresh folder under the system's temporary folder, removed with its contents when the object
// goes. The process id and a counter make the name, so two in one test get different ones.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int made = 0;
    path_ = fs::path(base) / (L"tivalona-win32-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++made));
    std::error_code ignored;
    fs::remove_all(path_, ignored);  // left by an earlier run of the same id
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(DataFolder, IsTheUsersLocalAppDataJoinedWithTheIdentifier) {
  wchar_t local[MAX_PATH];
  ASSERT_GT(GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH), 0u);
  const auto folder = data_folder_for("ru.tivalona.player");
  ASSERT_TRUE(folder);
  EXPECT_EQ(fs::path(*folder), fs::path(local) / L"ru.tivalona.player");
  EXPECT_EQ(fs::path(*data_folder_for("ru.тивалона")).filename(), L"ru.тивалона");
}

TEST(DataFolder, IsCreatedWithEveryMissingParent) {
  TempFolder temp;
  for (const std::wstring tail : {L"a\\b\\c", L"Профиль\\кэш", L"x/y\\z", L"trailing\\\\"}) {
    // Joined as text so that the tail's own slash, or its two trailing backslashes, reach the
    // function unchanged.
    const std::wstring path = temp.path().wstring() + L"\\" + tail;
    ASSERT_TRUE(create_folder_with_parents(path)) << to_utf8(path);
    EXPECT_TRUE(fs::is_directory(path)) << to_utf8(path);
    EXPECT_TRUE(create_folder_with_parents(path)) << "a second time";
  }
  EXPECT_TRUE(create_folder_with_parents(L"C:\\"));
}

TEST(DataFolder, AFileInTheWayFailsWithTheSystemsText) {
  TempFolder temp;
  const fs::path file = temp.path() / L"file";
  std::ofstream(file) << "not a folder";
  for (const fs::path& path : {file, file / L"sub"}) {
    const auto made = create_folder_with_parents(path.wstring());
    ASSERT_FALSE(made) << path.string();
    EXPECT_FALSE(made.error().empty());
    // The system's wording, not the fallback that names the number.
    EXPECT_EQ(made.error().rfind("error ", 0), std::string::npos) << made.error();
  }
  EXPECT_TRUE(fs::is_regular_file(file));
}

// PATH set for the scope.
class ScopedPath {
 public:
  explicit ScopedPath(const std::wstring& value) {
    wchar_t old[32767];
    const DWORD length = GetEnvironmentVariableW(L"PATH", old, 32767);
    // The returned length leaves out the terminator, so it serves as the string's length.
    old_ = std::wstring(old, length);
    SetEnvironmentVariableW(L"PATH", value.c_str());
  }
  ~ScopedPath() { SetEnvironmentVariableW(L"PATH", old_.c_str()); }

 private:
  std::wstring old_;
};

TEST(FindProgram, LooksOnThePathOnlyAndAddsExe) {
  TempFolder on_path, elsewhere;
  std::ofstream(on_path.path() / L"tivalona-probe.exe") << "MZ";
  std::ofstream(elsewhere.path() / L"only-here.exe") << "MZ";
  // A folder that is not there stands first, so the search has to go on to the next entry.
  const ScopedPath path(L"C:\\nowhere;" + on_path.path().wstring());
  wchar_t old_directory[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, old_directory);
  SetCurrentDirectoryW(elsewhere.path().c_str());

  const auto found = find_program(L"tivalona-probe");
  ASSERT_TRUE(found);
  // Compares the files themselves, as the returned path may be spelt differently.
  EXPECT_TRUE(fs::equivalent(*found, on_path.path() / L"tivalona-probe.exe"));
  EXPECT_TRUE(find_program(L"tivalona-probe.exe"));
  // The current folder is not searched, whatever the system's default is.
  EXPECT_FALSE(find_program(L"only-here"));
  // A name with a folder is taken as it is.
  EXPECT_TRUE(find_program((elsewhere.path() / L"only-here.exe").wstring()));
  EXPECT_FALSE(find_program((elsewhere.path() / L"missing.exe").wstring()));
  EXPECT_FALSE(find_program(L""));
  // Set back before the folders are removed at the end of the scope: Windows does not remove a
  // folder that is a process's current one.
  SetCurrentDirectoryW(old_directory);
}

TEST(StartProgram, RefusesWhatWouldRunThroughTheCommandInterpreterOrLoseText) {
  TempFolder on_path;
  std::ofstream(on_path.path() / L"opener.bat") << "@echo off\r\n";
  const ScopedPath path(on_path.path().wstring());
  const auto batch = start_program("opener.bat", "https://a.example/&calc");
  ASSERT_FALSE(batch);
  EXPECT_NE(batch.error().find(".exe"), std::string::npos) << batch.error();
  EXPECT_FALSE(start_program("tivalona-not-there", "https://a.example/"));
  // The length of 22 keeps the NUL at index 18 and three characters after it. A command line ends
  // at its first NUL, so the rest of the address would be lost.
  EXPECT_FALSE(start_program("opener.bat", std::string("https://a.example/\0tail", 22)));
  EXPECT_FALSE(open_with_default_handler(std::string("https://a.example/\0tail", 22)));
}

}  // namespace
}  // namespace shell::win32_test
