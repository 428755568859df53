#pragma once

// Whether a window shows a button on the taskbar, through the taskbar's own
// interface (ITaskbarList): the window keeps its style, frame, size and its
// place in Alt+Tab, where a tool window would lose them all.

#include <windows.h>
// After windows.h.
#include <shobjidl.h>

#include "shell/host/win32/com.hpp"

namespace shell::host::win32 {

class TaskbarButton {
 public:
  TaskbarButton();

  bool hidden() const { return hidden_; }
  // Takes the window's button away or gives it back; a hidden window's
  // button follows when it is shown.
  void set_hidden(HWND window, bool hidden);
  // The taskbar gives a window a button whenever it is shown, and all of
  // them again when the taskbar itself starts anew: a hidden button goes
  // again. True when `message` was one of those notices.
  bool handle(HWND window, UINT message);

 private:
  ITaskbarList* list();

  UINT button_created_;
  UINT taskbar_created_;
  bool hidden_ = false;
  // Made on first use; stays empty where the system has no taskbar.
  ComPtr<ITaskbarList> list_;
  bool tried_ = false;
};

}  // namespace shell::host::win32
