// Owners of the Win32 handles the ports hold: kernel objects, icons, windows, GDI objects.
#pragma once

#include <windows.h>

#include "types/handle.h"

namespace qirano {

namespace win32_release {
inline void close_handle(HANDLE handle) { CloseHandle(handle); }
inline void destroy_icon(HICON icon) { DestroyIcon(icon); }
inline void destroy_window(HWND window) { DestroyWindow(window); }
inline void delete_object(HGDIOBJ object) { DeleteObject(object); }
inline HANDLE invalid_handle() { return INVALID_HANDLE_VALUE; }
}  // namespace win32_release

// Process, thread, job, event and mutex handles (empty: null).
using KernelHandle = Handle<HANDLE, win32_release::close_handle>;
// File handles (empty: INVALID_HANDLE_VALUE).
using FileHandle = Handle<HANDLE, win32_release::close_handle, win32_release::invalid_handle>;
using IconHandle = Handle<HICON, win32_release::destroy_icon>;
// Destroy on the thread that created the window.
using WindowHandle = Handle<HWND, win32_release::destroy_window>;
using BitmapHandle = Handle<HBITMAP, win32_release::delete_object>;

}  // namespace qirano
