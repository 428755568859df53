#pragma once

// Dragging data onto a window through OLE, as a person dragging files from
// the Explorer would: a data object of files or of text, and a drag source
// that lets go (or gives up) once the target under the cursor has answered.

#include <windows.h>
// After windows.h.
#include <ole2.h>

#include <string>
#include <vector>

#include "shell/host/win32/com.hpp"

namespace shell::win32_test {

using host::win32::ComPtr;

// Files (CF_HDROP) with these paths.
ComPtr<IDataObject> file_data(const std::vector<std::wstring>& paths);
// Text only (CF_UNICODETEXT).
ComPtr<IDataObject> text_data(const std::wstring& text);

struct DragOutcome {
  HRESULT result = E_FAIL;  // of DoDragDrop
  DWORD effect = DROPEFFECT_NONE;
  // What the targets answered on the way, in order.
  std::vector<DWORD> feedback;
};

// Drags `data` to screen point `at` with DoDragDrop and, once a target has
// answered there, drops it (`drop`) or gives up as with Escape.
DragOutcome drag_to(POINT at, IDataObject* data, bool drop);

// An OLE drop target standing for the engine's own: accepts anything and
// notes what it saw ("enter", "over", "leave", "drop").
ComPtr<IDropTarget> recording_drop_target(std::vector<std::string>& seen);

}  // namespace shell::win32_test
