// QIRANO-AI-OS.exe under Wine with the real WebView2 loader beside it and no runtime installed: before anything
// else the program asks the loader for a runtime, and without one a Yes/No box (the first and only window of the
// program) offers the runtime's download page; either answer ends the program with status 1, no backend started.
#include <objbase.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

  const std::wstring& pid_file() const { return pid_file_; }

 private:
  std::wstring dir_;
  std::wstring pid_file_;
};

// What a run of the program showed and how it ended.
struct Observed {
  bool ended = false;
  DWORD exit_code = 0;
  std::string errors;                 // its standard error, when it had one
  std::vector<std::wstring> windows;  // class names of its top-level windows, in the order they appeared
  std::vector<std::wstring> visible;  // those of them that were ever visible, in that order
  bool answered = false;              // the box was found and its button clicked
};

std::wstring class_of(HWND window) {
  wchar_t name[128] = L"";
  GetClassNameW(window, name, 128);
  return name;
}

// The top-level windows of process `pid` now, first seen ones appended to `observed`; the box, once it is there.
HWND look_at_windows(DWORD pid, Observed& observed, std::vector<HWND>& seen, std::vector<HWND>& seen_visible) {
  struct Scan {
    DWORD pid;
    std::vector<HWND> windows;
  } scan{pid, {}};
  EnumWindows(
      [](HWND window, LPARAM context) {
        auto* found = reinterpret_cast<Scan*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == found->pid) found->windows.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&scan));
  HWND box = nullptr;
  for (const HWND window : scan.windows) {
    if (std::find(seen.begin(), seen.end(), window) == seen.end()) {
      seen.push_back(window);
      observed.windows.push_back(class_of(window));
    }
    if (!IsWindowVisible(window)) continue;
    if (std::find(seen_visible.begin(), seen_visible.end(), window) == seen_visible.end()) {
      seen_visible.push_back(window);
      observed.visible.push_back(class_of(window));
    }
    wchar_t title[64] = L"";
    GetWindowTextW(window, title, 64);
    if (class_of(window) == L"#32770" && std::wstring(title) == L"QIRANO AI OS") box = window;
  }
  return box;
}

// Runs a Linux command (Wine starts it without a handle); done when the file it writes last appears.
bool run_linux(const std::string& command) {
  const std::string marker = "/tmp/qirano-app-test-" + std::to_string(GetCurrentProcessId()) + ".done";
  const std::wstring marker_path = wine_path(marker.c_str());
  DeleteFileW(marker_path.c_str());
  std::wstring line = L"/bin/sh -c \"" + std::wstring(command.begin(), command.end()) + L"; touch " +
                      std::wstring(marker.begin(), marker.end()) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  if (process.hProcess) CloseHandle(process.hProcess);
  if (process.hThread) CloseHandle(process.hThread);
  for (int i = 0; i < 1000; ++i) {
    if (GetFileAttributesW(marker_path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      DeleteFileW(marker_path.c_str());
      return true;
    }
    Sleep(20);
  }
  return false;
}

// Starts the program (its standard error on a pipe, or none at all), watches its windows until its box appears,
// clicks the box's button `answer` with the X server's pointer, as a user would, and waits for the end.
Observed run_and_answer(const std::wstring& program, int answer, bool with_errors, DWORD limit) {
  Observed run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  // Large enough that the program never waits for this side while it writes.
  if (with_errors && !CreatePipe(&read_end, &write_end, &inherit, 1 << 20)) return run;
  if (read_end) SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = nullptr;
  startup.hStdError = write_end;  // none: as started from Explorer
  std::wstring line = L"\"" + program + L"\"";
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  if (write_end) CloseHandle(write_end);
  if (!started) {
    if (read_end) CloseHandle(read_end);
    return run;
  }
  CloseHandle(process.hThread);
  std::vector<HWND> seen;
  std::vector<HWND> seen_visible;
  const DWORD begun = GetTickCount();
  while (GetTickCount() - begun < limit) {
    if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) break;
    const HWND box = look_at_windows(process.dwProcessId, run, seen, seen_visible);
    if (!box || run.answered) continue;
    const HWND button = GetDlgItem(box, answer);
    RECT place{};
    if (!button || !GetWindowRect(button, &place)) continue;
    const int x = (place.left + place.right) / 2;
    const int y = (place.top + place.bottom) / 2;
    run.answered = run_linux("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  }
  run.ended = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
  if (run.ended) {
    GetExitCodeProcess(process.hProcess, &run.exit_code);
  } else {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(process.hProcess);
  DWORD available = 0;
  while (read_end && PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    std::string chunk(available, '\0');
    DWORD got = 0;
    if (!ReadFile(read_end, chunk.data(), available, &got, nullptr) || got == 0) break;
    run.errors.append(chunk.data(), got);
  }
  if (read_end) CloseHandle(read_end);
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

// The recording xdg-open's file (tests/win32/xdg-open): Wine hands the URLs the program opens to it.
std::wstring xdg_record() {
  const char* path = std::getenv("QIRANO_XDG_OPEN_RECORD");  // NOLINT(concurrency-mt-unsafe)
  return path ? wine_path(path) : std::wstring();
}

std::string read_all(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(WebView2App, WithoutARuntimeABoxOffersTheDownloadBeforeAnythingElseAndEitherAnswerEndsTheProgram) {
  if (runtime_installed()) GTEST_SKIP() << "a WebView2 runtime is installed here: the program would start in full";
  if (GetFileAttributesW(L"Z:\\usr\\bin\\xdotool") == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "needs xdotool";
  const std::wstring record = xdg_record();
  ASSERT_FALSE(record.empty()) << "no recording xdg-open in this session";
  struct Case {
    const char* name;
    int answer;
    bool with_errors;
    bool opens_page;
  };
  const Case cases[] = {
      {"No, started without standard error (from Explorer)", IDNO, false, false},
      {"Yes, started with standard error", IDYES, true, true},
  };
  // One record for both runs: a page opened late for the No answer would show up beside the Yes answer's.
  DeleteFileW(record.c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StandInBackend backend;
    const Observed run = run_and_answer(wine_path(QIRANO_APP_EXE), c.answer, c.with_errors, 60000);
    ASSERT_TRUE(run.answered) << "no box with a button to click";
    ASSERT_TRUE(run.ended) << "still running after the answer";
    EXPECT_EQ(run.exit_code, 1u);
    // The box is the first window anyone could see, and no window of the shell's own was ever made.
    ASSERT_FALSE(run.visible.empty());
    EXPECT_TRUE(run.visible.front() == L"#32770");
    EXPECT_EQ(std::count(run.windows.begin(), run.windows.end(), std::wstring(L"QiranoShellWindow")), 0);
    EXPECT_EQ(run.visible.size(), 1u);
    // No backend was looked for or started.
    EXPECT_EQ(GetFileAttributesW(backend.pid_file().c_str()), INVALID_FILE_ATTRIBUTES);
    std::string opened = read_all(record);
    if (c.opens_page) {
      // Wine hands the URL on to the Linux side from a process of its own, which may finish after the program.
      for (int i = 0; i < 1000 && opened.find("end\n") == std::string::npos; ++i) {
        Sleep(20);
        opened = read_all(record);
      }
      EXPECT_EQ(opened, "call 1\narg https://developer.microsoft.com/microsoft-edge/webview2/\nend\n");
    } else {
      EXPECT_EQ(opened, "") << "nothing is opened on No";
    }
    if (c.with_errors) {
      // The line on standard error stays what it was before the box: the desktop view's failure and its cause.
      const auto lines = lines_of(run.errors);
      const std::string prefix = "failed to build Desktop WebView2: 0x80070002";
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }),
                1)
          << run.errors;
      EXPECT_EQ(run.errors.find("Island"), std::string::npos) << run.errors;
    }
  }
}

// Runs only where a WebView2 runtime is installed (label "webview2-runtime"; skipped, saying so, elsewhere): the
// program starts in full against the stand-in backend, both pages post their first message, and the island, shown
// by the desktop page, lets what lies behind it show through where its page paints nothing.
TEST(WebView2Runtime, BothPagesPostAndTheIslandShowsWhatLiesBehindIt) {
  if (!runtime_installed()) GTEST_SKIP() << "no WebView2 runtime is installed on this machine (as under Wine)";
  const StandInBackend backend;
  SetEnvironmentVariableW(L"QIRANO_DEBUG", L"1");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 1 << 20));
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = write_end;
  const std::wstring program = wine_path(QIRANO_APP_EXE);
  std::wstring line = L"\"" + program + L"\"";
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(
      CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process));
  SetEnvironmentVariableW(L"QIRANO_DEBUG", nullptr);
  CloseHandle(write_end);
  CloseHandle(process.hThread);
  std::string errors;
  const auto read_more = [&] {
    DWORD available = 0;
    while (PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      std::string chunk(available, '\0');
      DWORD got = 0;
      if (!ReadFile(read_end, chunk.data(), available, &got, nullptr) || got == 0) break;
      errors.append(chunk.data(), got);
    }
  };
  const auto wait_for = [&](const auto& done) {
    for (int i = 0; i < 1500 && !done(); ++i) {
      read_more();
      if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) break;
    }
    read_more();
    return done();
  };
  const bool posted = wait_for([&] {
    return errors.find("first message: desktop") != std::string::npos &&
           errors.find("first message: island") != std::string::npos;
  });
  EXPECT_TRUE(posted) << errors;
  // The island, shown by the desktop page's request: a solid green window of this test's is put behind it.
  HWND island = nullptr;
  wait_for([&] {
    island = FindWindowW(L"QiranoShellWindow", L"QIRANO AI OS \u2014 \u0627\u0644\u062c\u0632\u064a\u0631\u0629");
    return island && IsWindowVisible(island);
  });
  ASSERT_TRUE(island && IsWindowVisible(island)) << errors;
  RECT bar{};
  GetWindowRect(island, &bar);
  WNDCLASSEXW green_class{};
  green_class.cbSize = sizeof green_class;
  green_class.lpfnWndProc = DefWindowProcW;
  green_class.hInstance = GetModuleHandleW(nullptr);
  green_class.hbrBackground = CreateSolidBrush(RGB(0, 255, 0));
  green_class.lpszClassName = L"QiranoGreenBehind";
  RegisterClassExW(&green_class);
  const HWND green =
      CreateWindowExW(WS_EX_TOOLWINDOW, L"QiranoGreenBehind", L"", WS_POPUP | WS_VISIBLE, bar.left, bar.top,
                      bar.right - bar.left, bar.bottom - bar.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(green);
  SetWindowPos(green, island, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  const int y = (bar.top + bar.bottom) / 2;
  const POINT painted{bar.left + (bar.right - bar.left) / 4, y};
  const POINT clear{bar.left + 3 * (bar.right - bar.left) / 4, y};
  // A screen capture as the user sees it: magenta where the page paints, green (what lies behind) elsewhere.
  const auto pixel = [](POINT at) {
    const HDC screen = GetDC(nullptr);
    const COLORREF colour = GetPixel(screen, at.x, at.y);
    ReleaseDC(nullptr, screen);
    return colour;
  };
  const bool seen = wait_for([&] { return pixel(painted) == RGB(255, 0, 255) && pixel(clear) == RGB(0, 255, 0); });
  EXPECT_TRUE(seen) << "painted half " << std::hex << pixel(painted) << ", clear half " << pixel(clear);
  DestroyWindow(green);
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(read_end);
}

}  // namespace
}  // namespace qirano
