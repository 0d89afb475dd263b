// The window classes the Win32 ports register: one call, whichever port registers a class first.
#pragma once

#include <windows.h>

namespace qirano::win32 {

// Registers `name` for this executable with `procedure`, or finds it registered before (by another object of the
// same port); false only when it can be neither. `style` and `cursor` are the class's, for windows that are seen.
inline bool register_window_class(const wchar_t* name, WNDPROC procedure, UINT style = 0, HCURSOR cursor = nullptr) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  if (GetClassInfoExW(instance, name, &window_class)) return true;
  window_class = WNDCLASSEXW{};
  window_class.cbSize = sizeof window_class;
  window_class.style = style;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hCursor = cursor;
  window_class.lpszClassName = name;
  return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace qirano::win32
