#pragma once

// A stand-in for the taskbar's interface (ITaskbarList), registered for the
// scope as the process's own class of CLSID_TaskbarList, so the windows of
// the test get it in place of the system's. It notes every call.

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace shell::win32_test {

class FakeTaskbar {
 public:
  FakeTaskbar();
  ~FakeTaskbar();
  FakeTaskbar(const FakeTaskbar&) = delete;
  FakeTaskbar& operator=(const FakeTaskbar&) = delete;

  bool registered() const { return cookie_ != 0; }
  // "HrInit", "AddTab", "DeleteTab", ... with the window they name.
  std::vector<std::pair<std::string, HWND>> calls;

 private:
  DWORD cookie_ = 0;
};

}  // namespace shell::win32_test
