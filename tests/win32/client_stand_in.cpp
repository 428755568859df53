// Plays an installed client for the installer's tests: a window of the
// client's class, as a running client has, that the installer must end.
//
//   client_stand_in window   ends with 0 when its window is asked to close
//   client_stand_in refuse   never ends by itself
//   client_stand_in keeper   starts tivalona-client.exe beside itself, as the
//                            keeper does, and ends a moment after it with its
//                            status (no window of its own)
//   client_stand_in hold F   holds file F open for nobody else, no window
//
// It writes "ready" on standard output once it is what it plays.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "shell/host/win32/handles.hpp"
#include "shell/host/win32/native_window.hpp"

namespace {

using shell::host::win32::NativeWindow;
using shell::host::win32::UniqueHandle;

void say_ready() {
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
}

template <bool kRefuse>
LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      if (!kRefuse) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

int run_window(WNDPROC procedure) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = NativeWindow::kClassName;
  if (!RegisterClassW(&window_class)) return 3;
  // Hidden, as the loader is once the player shows.
  HWND window = CreateWindowExW(0, NativeWindow::kClassName, L"stand-in", WS_OVERLAPPEDWINDOW, 0, 0,
                                300, 300, nullptr, nullptr, window_class.hInstance, nullptr);
  if (!window) return 3;
  say_ready();
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

int run_keeper() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return 3;
  std::wstring client(path, length);
  client.resize(client.find_last_of(L'\\') + 1);
  client += L"tivalona-client.exe";
  std::wstring command = L"\"" + client + L"\" window";
  // The client says it is ready on the keeper's standard output.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(client.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return 3;
  }
  UniqueHandle child(process.hProcess);
  UniqueHandle thread(process.hThread);
  WaitForSingleObject(child.get(), INFINITE);
  DWORD status = 3;
  GetExitCodeProcess(child.get(), &status);
  // A keeper outlives its client for a moment (its log, its handles): the
  // installer must wait for the processes, not for the windows.
  Sleep(1000);
  return static_cast<int>(status);
}

int run_hold(const wchar_t* file) {
  UniqueHandle held(CreateFileW(file, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  if (held.get() == INVALID_HANDLE_VALUE) {
    held.release();
    return 3;
  }
  say_ready();
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"window") return run_window(procedure<false>);
  if (mode == L"refuse") return run_window(procedure<true>);
  if (mode == L"keeper") return run_keeper();
  if (mode == L"hold" && argc > 2) return run_hold(argv[2]);
  std::fputs("usage: client_stand_in window|refuse|keeper|hold FILE\n", stderr);
  return 2;
}
