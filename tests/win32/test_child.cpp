// A small Windows program the process, update and quoting tests start: it reports what it received, builds a
// process tree, or waits to be stopped.
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/win32/win32_host_paths.h"
#include "platform/win32/win32_text.h"

using qirano::to_utf8;

namespace {

std::wstring own_path() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

// Written beside and then renamed into place, so a reader never sees half a file.
void write_file(const std::wstring& path, const std::string& text) {
  const std::wstring partial = path + L".partial";
  const HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) ExitProcess(3);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void start_self(const std::wstring& mode, const std::wstring& dir) {
  const std::wstring program = own_path();
  std::wstring command = L"\"" + program + L"\" " + mode + L" \"" + dir + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &info)) {
    ExitProcess(4);
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

void write_pid(const std::wstring& dir, const wchar_t* role) {
  write_file(dir + L"\\" + role + L".pid", std::to_string(GetCurrentProcessId()));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode.empty()) {
    // Started with no arguments (the new version after an update): say so beside the executable.
    write_file(own_path() + L".started", to_utf8(own_path()));
    return 0;
  }
  if (mode == L"report" && argc > 2) {
    nlohmann::json report;
    std::wstring cwd(32768, L'\0');
    cwd.resize(GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
    report["cwd"] = to_utf8(cwd);
    report["crt_argv"] = nlohmann::json::array();
    for (int i = 3; i < argc; ++i) report["crt_argv"].push_back(to_utf8(argv[i]));
    int count = 0;
    LPWSTR* shell_argv = CommandLineToArgvW(GetCommandLineW(), &count);
    report["shell_argv"] = nlohmann::json::array();
    for (int i = 3; i < count; ++i) report["shell_argv"].push_back(to_utf8(shell_argv[i]));
    LocalFree(shell_argv);
    write_file(argv[2], report.dump());
    return 0;
  }
  if (mode == L"host-exe" && argc > 2) {
    // What the host-paths port says this executable is.
    write_file(argv[2], qirano::Win32HostPaths().executable_path().value_or("(none)"));
    return 0;
  }
  const std::wstring dir = argc > 2 ? argv[2] : L".";
  if (mode == L"tree") {
    start_self(L"child", dir);
    write_pid(dir, L"backend");
  } else if (mode == L"child") {
    start_self(L"grandchild", dir);
    write_pid(dir, L"child");
  } else if (mode == L"grandchild") {
    write_pid(dir, L"grandchild");
  } else if (mode == L"orphan") {
    // Leaves a grandchild behind and ends.
    start_self(L"grandchild", dir);
    write_pid(dir, L"backend");
    return 0;
  } else if (mode != L"sleep") {
    return 2;
  }
  // Long enough for any test; a helper a failed test left behind still ends, and lets go of the test's output.
  Sleep(60000);
  return 0;
}
