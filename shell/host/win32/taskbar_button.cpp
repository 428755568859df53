/*
 * Remembers in hidden_ whether the button should be gone and applies it through the taskbar's
 * interface: at once for a visible window, otherwise when handle() sees a taskbar notice. The
 * window's messages must therefore reach handle().
 */
#include "shell/host/win32/taskbar_button.hpp"

#include <utility>

namespace shell::host::win32 {

TaskbarButton::TaskbarButton()
    : button_created_(RegisterWindowMessageW(L"TaskbarButtonCreated")),
      taskbar_created_(RegisterWindowMessageW(L"TaskbarCreated")) {}

ITaskbarList* TaskbarButton::list() {
  // Tried once only: after a failure this keeps returning null and callers skip the taskbar.
  if (!tried_) {
    tried_ = true;
    ComPtr<ITaskbarList> made;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITaskbarList, reinterpret_cast<void**>(made.put()))) &&
        made && SUCCEEDED(made->HrInit())) {
      list_ = std::move(made);
    }
  }
  return list_.get();
}

void TaskbarButton::set_hidden(HWND window, bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  // Only a shown window has a button to take or give back.
  if (!IsWindowVisible(window)) return;
  if (ITaskbarList* taskbar = list()) {
    if (hidden) {
      taskbar->DeleteTab(window);
    } else {
      taskbar->AddTab(window);
    }
  }
}

bool TaskbarButton::handle(HWND window, UINT message) {
  // A failed registration leaves an id of 0, which WM_NULL would otherwise match.
  if (message == 0 || (message != button_created_ && message != taskbar_created_)) return false;
  if (hidden_ && IsWindowVisible(window)) {
    if (ITaskbarList* taskbar = list()) taskbar->DeleteTab(window);
  }
  return true;
}

}  // namespace shell::host::win32
