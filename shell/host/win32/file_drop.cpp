/*
 * Turns OLE drags that carry files into hover, cancelled and drop events for one handler. A drag's
 * entry reads the paths and sets carrying_files_, which the later moves and the leave go by; the
 * drop reads the paths afresh. Registration covers only windows existing at that moment, so it
 * belongs after the web view has made its own, on a thread where OLE is initialised.
 */
#include "shell/host/win32/file_drop.hpp"

#include <shellapi.h>

#include <string>
#include <utility>

#include "shell/host/win32/utf16.hpp"

namespace shell::host::win32 {

namespace {

using runtime::event::DropKind;
using runtime::event::FileDrop;

// The paths a data object carries as files; nothing when it carries none.
std::vector<std::string> dropped_paths(IDataObject* data) {
  std::vector<std::string> paths;
  if (!data) return paths;
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return paths;
  if (auto* drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      // The length query leaves out the terminator, but the copy writes it: C:\a.txt counts 8,
      // gets a buffer of 9, and the copy's return of 8 trims it again.
      std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
      path.resize(DragQueryFileW(drop, i, path.data(), UINT(path.size())));
      paths.push_back(to_utf8(path));
    }
    GlobalUnlock(medium.hGlobal);
  }
  ReleaseStgMedium(&medium);
  return paths;
}

class FileDropTarget final : public ComObject<IDropTarget> {
 public:
  explicit FileDropTarget(FileDropHandler handler) : handler_(std::move(handler)) {}

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    std::vector<std::string> paths = dropped_paths(data);
    // Taken before the paths are moved into the event; DragOver and DragLeave get no data object
    // to ask.
    carrying_files_ = !paths.empty();
    if (effect) *effect = carrying_files_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    if (carrying_files_) handler_(FileDrop{DropKind::kHover, std::move(paths)});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    if (effect) *effect = carrying_files_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    // Cleared before the handler runs, so one hover yields at most one cancellation, and a drag
    // without files none.
    if (std::exchange(carrying_files_, false)) handler_(FileDrop{DropKind::kCancelled, {}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    carrying_files_ = false;
    std::vector<std::string> paths = dropped_paths(data);
    if (effect) *effect = paths.empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
    if (!paths.empty()) handler_(FileDrop{DropKind::kDrop, std::move(paths)});
    return S_OK;
  }

 private:
  FileDropHandler handler_;
  bool carrying_files_ = false;
};

}  // namespace

ComPtr<IDropTarget> make_file_drop_target(FileDropHandler handler) {
  return ComPtr<IDropTarget>::adopt(new FileDropTarget(std::move(handler)));
}

void FileDropRegistration::register_on(HWND window, FileDropHandler handler) {
  revoke();
  target_ = make_file_drop_target(std::move(handler));
  // The enumeration lists descendants at every depth but not the window itself.
  std::vector<HWND> candidates{window};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&candidates));
  const DWORD process = GetCurrentProcessId();
  for (HWND candidate : candidates) {
    // Windows of the browser's own processes cannot take a target of ours.
    DWORD owner = 0;
    GetWindowThreadProcessId(candidate, &owner);
    if (owner != process) continue;
    RevokeDragDrop(candidate);  // the engine's own, where it has one
    // Only windows that accepted the target are remembered, so revoke() leaves the others alone.
    if (SUCCEEDED(RegisterDragDrop(candidate, target_.get()))) windows_.push_back(candidate);
  }
}

void FileDropRegistration::revoke() {
  for (HWND window : windows_) {
    // A child may have been destroyed since it was registered.
    if (IsWindow(window)) RevokeDragDrop(window);
  }
  windows_.clear();
  target_.reset();
}

}  // namespace shell::host::win32
