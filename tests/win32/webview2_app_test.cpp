// QIRANO-AI-OS.exe under Wine with the real WebView2 loader beside it and no runtime installed: start-up ends with
// the desktop web view's failure and its cause on standard error, and the island's web view is never attempted.
#include <objbase.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qirano {
namespace {

// A build path as this program sees it: a Linux one (a cross build run under Wine) on drive Z:, the Linux root in
// every prefix; a Windows one as it is.
std::wstring wine_path(const char* linux_path) {
  std::wstring path = linux_path[0] == '/' ? L"Z:" : L"";
  for (const char* c = linux_path; *c; ++c) path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
  return path;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The stand-in backend as the shell's interpreter, through the same overrides a user has, so that start-up reaches
// the web views quickly; the file it writes names its process, stopped here if the shell left it running.
class StandInBackend {
 public:
  StandInBackend() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    dir_ = std::wstring(temp) + L"qirano-webview2-app-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir_.c_str(), nullptr);
    { std::ofstream(std::wstring(dir_ + L"\\dashboard_server.py").c_str()) << "# stand-in\n"; }
    pid_file_ = dir_ + L"\\backend.pid";
    SetEnvironmentVariableW(L"QIRANO_BACKEND_DIR", dir_.c_str());
    SetEnvironmentVariableW(L"QIRANO_PYTHONW", wine_path(QIRANO_FAKE_BACKEND_EXE).c_str());
    SetEnvironmentVariableW(L"QIRANO_FAKE_BACKEND_PID_FILE", pid_file_.c_str());
    SetEnvironmentVariableW(L"QIRANO_DEBUG", nullptr);
  }
  ~StandInBackend() {
    DWORD pid = 0;
    std::ifstream(pid_file_.c_str()) >> pid;
    if (HANDLE process = pid ? OpenProcess(PROCESS_TERMINATE, FALSE, pid) : nullptr) {
      TerminateProcess(process, 1);
      CloseHandle(process);
    }
    DeleteFileW(pid_file_.c_str());
    DeleteFileW((dir_ + L"\\dashboard_server.py").c_str());
    RemoveDirectoryW(dir_.c_str());
  }
  StandInBackend(const StandInBackend&) = delete;
  StandInBackend& operator=(const StandInBackend&) = delete;

 private:
  std::wstring dir_;
  std::wstring pid_file_;
};

struct Finished {
  bool ended = false;
  DWORD exit_code = 0;
  std::string errors;
};

// Starts the program with its standard error on a pipe and waits for it to end, up to `limit`.
Finished run_with_errors(const std::wstring& program, DWORD limit) {
  Finished run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  // Large enough that the program never waits for this side while it writes.
  if (!CreatePipe(&read_end, &write_end, &inherit, 1 << 20)) return run;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = write_end;
  std::wstring line = L"\"" + program + L"\"";
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(write_end);
  if (started) {
    CloseHandle(process.hThread);
    run.ended = WaitForSingleObject(process.hProcess, limit) == WAIT_OBJECT_0;
    if (run.ended) {
      GetExitCodeProcess(process.hProcess, &run.exit_code);
    } else {
      TerminateProcess(process.hProcess, 1);
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hProcess);
    // Everything the program wrote is in the pipe once it has ended; what it started may still hold the other end.
    DWORD available = 0;
    while (PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      std::string chunk(available, '\0');
      DWORD got = 0;
      if (!ReadFile(read_end, chunk.data(), available, &got, nullptr) || got == 0) break;
      run.errors.append(chunk.data(), got);
    }
  }
  CloseHandle(read_end);
  return run;
}

// Whether the loader beside the program finds a WebView2 runtime on this machine (never under Wine).
bool runtime_installed() {
  std::wstring loader_path = wine_path(QIRANO_APP_EXE);
  loader_path = loader_path.substr(0, loader_path.find_last_of(L'\\') + 1) + L"WebView2Loader.dll";
  const HMODULE loader = LoadLibraryW(loader_path.c_str());
  if (!loader) return false;
  using GetVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  const auto get_version = reinterpret_cast<GetVersion>(
      reinterpret_cast<void (*)()>(GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
  LPWSTR version = nullptr;
  const bool found = get_version && SUCCEEDED(get_version(nullptr, &version)) && version;
  CoTaskMemFree(version);
  FreeLibrary(loader);
  return found;
}

TEST(WebView2App, WithoutARuntimeStartUpEndsWithTheDesktopViewsCause) {
  if (runtime_installed()) GTEST_SKIP() << "a WebView2 runtime is installed here: the program would start in full";
  const StandInBackend backend;
  // Without a backend: Wine's TCP table names no owning process for any listener, so the program would take the
  // stand-in's for another user's and end before any view. A folder without the script launches nothing.
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  SetEnvironmentVariableW(L"QIRANO_BACKEND_DIR", (std::wstring(temp) + L"qirano-no-backend-here").c_str());
  const Finished run = run_with_errors(wine_path(QIRANO_APP_EXE), 60000);
  ASSERT_TRUE(run.ended) << "still running; standard error so far:\n" << run.errors;
  EXPECT_NE(run.exit_code, 0u);

  const std::string prefix = "failed to build Desktop WebView2: ";
  const auto lines = lines_of(run.errors);
  const auto failures =
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
  EXPECT_EQ(failures, 1) << run.errors;
  const auto failure =
      std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
  if (failure != lines.end()) {
    EXPECT_NE(failure->find("0x80070002", prefix.size()), std::string::npos) << *failure;
  }
  EXPECT_EQ(run.errors.find("Island"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace qirano
