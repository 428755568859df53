#pragma once

// The shell's own drop targets: files dragged onto a window become the
// shell's file-drop events instead of reaching the page.

#include <windows.h>
// After windows.h.
#include <ole2.h>

#include <functional>
#include <vector>

#include "shell/host/win32/com.hpp"
#include "shell/runtime/window_types.hpp"

namespace shell::host::win32 {

using FileDropHandler = std::function<void(const runtime::event::FileDrop&)>;

// An OLE drop target that takes files (CF_HDROP) and nothing else.
ComPtr<IDropTarget> make_file_drop_target(FileDropHandler handler);

// One drop target registered on a window and the windows inside it that
// belong to this process, in place of what they had; revoked again when
// the object goes (or at revoke()).
class FileDropRegistration {
 public:
  FileDropRegistration() = default;
  ~FileDropRegistration() { revoke(); }
  FileDropRegistration(const FileDropRegistration&) = delete;
  FileDropRegistration& operator=(const FileDropRegistration&) = delete;

  void register_on(HWND window, FileDropHandler handler);
  void revoke();

 private:
  ComPtr<IDropTarget> target_;
  std::vector<HWND> windows_;
};

}  // namespace shell::host::win32
