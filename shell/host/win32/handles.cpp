#include "shell/host/win32/handles.hpp"

namespace shell::host::win32 {

WindowClass::WindowClass(const wchar_t* name, WNDPROC procedure, HBRUSH background) : name_(name) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = this_module();
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = background;
  window_class.lpszClassName = name;
  atom_ = RegisterClassExW(&window_class);
  // A second host in the same process finds the class in place; the first
  // owner unregisters it once no window of it is left.
  if (!atom_ && GetLastError() == ERROR_CLASS_ALREADY_EXISTS) shared_ = true;
}

WindowClass::~WindowClass() {
  if (atom_) UnregisterClassW(name_, this_module());
}

}  // namespace shell::host::win32
