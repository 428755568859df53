// Stand-in for a program the shell starts: writes the arguments it received,
// as the C runtime and as CommandLineToArgvW read its command line, to the
// file named by TIVALONA_ARGV_OUT, then signals the event named by
// TIVALONA_ARGV_EVENT.
//
// Output: for each reader a line "<reader> <count>", then per argument its
// UTF-8 byte count, a colon and the bytes.

#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

void describe(std::string& out, const char* reader, int count, wchar_t** arguments) {
  out += std::string(reader) + " " + std::to_string(count - 1) + "\n";
  for (int i = 1; i < count; ++i) {
    const std::string argument = utf8(arguments[i]);
    out += std::to_string(argument.size()) + ":" + argument;
  }
  out += "\n";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::string out;
  describe(out, "crt", argc, argv);
  int count = 0;
  wchar_t** parsed = CommandLineToArgvW(GetCommandLineW(), &count);
  if (parsed) {
    describe(out, "shell32", count, parsed);
    LocalFree(parsed);
  }
  const wchar_t* path = _wgetenv(L"TIVALONA_ARGV_OUT");
  const wchar_t* event_name = _wgetenv(L"TIVALONA_ARGV_EVENT");
  if (!path || !event_name) return 2;
  FILE* file = _wfopen(path, L"wb");
  if (!file) return 3;
  std::fwrite(out.data(), 1, out.size(), file);
  std::fclose(file);
  if (HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, event_name)) {
    SetEvent(event);
    CloseHandle(event);
  }
  return 0;
}
