// The native factories for the Windows system ports: processes, host paths, URL opener, debug output.
#include <windows.h>

#include <memory>
#include <string>

#include "platform/native.h"
#include "platform/win32/shell_execute_url_opener.h"
#include "platform/win32/win32_host_paths.h"
#include "platform/win32/win32_process_port.h"

namespace qirano {

std::unique_ptr<UrlOpener> make_native_url_opener() { return std::make_unique<ShellExecuteUrlOpener>(); }

// The job objects that end the backend with the shell are made per child, at its start: nothing to set up here.
std::unique_ptr<ProcessPort> make_native_process_port() { return std::make_unique<Win32ProcessPort>(); }

std::unique_ptr<HostPaths> make_native_host_paths() { return std::make_unique<Win32HostPaths>(); }

void write_native_debug_line(std::string_view line) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  // The line arrives finished, line feed included; one WriteFile per line, so lines of several threads never
  // interleave.
  DWORD written = 0;
  WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

bool native_debug_sink_is_terminal() {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return error != nullptr && error != INVALID_HANDLE_VALUE && GetFileType(error) == FILE_TYPE_CHAR &&
         GetConsoleMode(error, &mode);
}

}  // namespace qirano
