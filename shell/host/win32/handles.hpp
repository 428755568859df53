#pragma once

// Owners of Win32 handles: each closes its handle exactly once, with the
// function the system pairs with the call that made it.

#include <windows.h>
// After windows.h, which leaves it out when lean.
#include <ole2.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace shell::host::win32 {

template <auto Close>
struct CloseWith {
  template <class T>
  void operator()(T* handle) const {
    if (handle) Close(handle);
  }
};

struct DeleteGdiObject {
  template <class T>
  void operator()(T* handle) const {
    if (handle) DeleteObject(static_cast<HGDIOBJ>(handle));
  }
};

template <class Handle, class Deleter>
using UniqueOf = std::unique_ptr<std::remove_pointer_t<Handle>, Deleter>;

using UniqueWindow = UniqueOf<HWND, CloseWith<&DestroyWindow>>;
using UniqueIcon = UniqueOf<HICON, CloseWith<&DestroyIcon>>;
using UniqueBitmap = UniqueOf<HBITMAP, DeleteGdiObject>;
using UniqueModule = UniqueOf<HMODULE, CloseWith<&FreeLibrary>>;
// Kernel objects whose failure value is null (processes, threads, events).
using UniqueHandle = UniqueOf<HANDLE, CloseWith<&CloseHandle>>;
using UniqueGlobal = UniqueOf<HGLOBAL, CloseWith<&GlobalFree>>;

// A screen device context borrowed for the scope.
class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ~ScreenDc() {
    if (dc_) ReleaseDC(nullptr, dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// Movable memory locked for the scope.
class GlobalLockGuard {
 public:
  explicit GlobalLockGuard(HGLOBAL memory) : memory_(memory), data_(GlobalLock(memory)) {}
  ~GlobalLockGuard() {
    if (data_) GlobalUnlock(memory_);
  }
  GlobalLockGuard(const GlobalLockGuard&) = delete;
  GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
  void* data() const { return data_; }

 private:
  HGLOBAL memory_;
  void* data_;
};

// OLE (and with it COM, single-threaded) on the calling thread for the life
// of the object: web views, drag and drop and the shell's link handler need it.
class OleScope {
 public:
  OleScope() : result_(OleInitialize(nullptr)) {}
  ~OleScope() {
    if (SUCCEEDED(result_)) OleUninitialize();
  }
  OleScope(const OleScope&) = delete;
  OleScope& operator=(const OleScope&) = delete;
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

// A window class registered for the life of the object.
class WindowClass {
 public:
  WindowClass(const wchar_t* name, WNDPROC procedure, HBRUSH background = nullptr);
  ~WindowClass();
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;
  bool registered() const { return atom_ != 0 || shared_; }
  const wchar_t* name() const { return name_; }

 private:
  const wchar_t* name_;
  ATOM atom_ = 0;
  bool shared_ = false;  // registered already by another owner in this process
};

inline HINSTANCE this_module() {
  return GetModuleHandleW(nullptr);
}

}  // namespace shell::host::win32
