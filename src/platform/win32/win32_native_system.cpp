// The native factories for the Windows system ports: processes, host paths, URL opener, debug output.
#include <windows.h>

#include <memory>
#include <string>

#include "platform/native.h"
#include "platform/win32/deferred_url_opener.h"
#include "platform/win32/shell_execute_url_opener.h"
#include "platform/win32/win32_host_paths.h"
#include "platform/win32/win32_process_port.h"
#include "platform/win32/win32_text.h"

namespace qirano {

// The pages ask from inside the web view's event handlers: the URL is opened from the loop instead.
std::unique_ptr<UrlOpener> make_native_url_opener() {
  return std::make_unique<DeferredUrlOpener>(std::make_unique<ShellExecuteUrlOpener>());
}

// The job objects that end the backend with the shell are made per child, at its start: nothing to set up here.
std::unique_ptr<ProcessPort> make_native_process_port() { return std::make_unique<Win32ProcessPort>(); }

std::unique_ptr<HostPaths> make_native_host_paths() { return std::make_unique<Win32HostPaths>(); }

namespace {

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Where the debug lines go, settled at the first line: standard error when the program has one; else the console
// it was started from (a GUI program started from a command prompt has no standard handles of its own); else
// nothing, and the lines go to OutputDebugStringW, which a debugger or DebugView shows. Never a file.
HANDLE debug_target() {
  static const HANDLE target = [] {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (usable(error)) return error;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return INVALID_HANDLE_VALUE;
    return CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                       nullptr);
  }();
  return target;
}

}  // namespace

void write_native_debug_line(std::string_view line) {
  const HANDLE target = debug_target();
  if (!usable(target)) {
    OutputDebugStringW(to_wide(line).c_str());
    return;
  }
  // The line arrives finished, line feed included; one WriteFile per line, so lines of several threads never
  // interleave.
  DWORD written = 0;
  WriteFile(target, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

bool native_debug_sink_is_terminal() {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return error != nullptr && error != INVALID_HANDLE_VALUE && GetFileType(error) == FILE_TYPE_CHAR &&
         GetConsoleMode(error, &mode);
}

}  // namespace qirano
