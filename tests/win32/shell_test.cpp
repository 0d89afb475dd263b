// The whole shell under Wine: the real Win32 ports, processes and HTTP, a stand-in backend the shell starts itself,
// and web views that load nothing and replay scripted page messages.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backend/http_client.h"
#include "backend/system_backend_services.h"
#include "diagnostics/debug_log.h"
#include "platform/native.h"
#include "platform/win32/win32_hot_key.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_tray.h"
#include "scripted_web_view.h"
#include "shell/outside_requests.h"
#include "shell/startup.h"

namespace qirano {
namespace {

using namespace std::chrono_literals;

std::mutex lines_mutex;
std::vector<std::string> lines;

void capture_line(std::string_view line) {
  std::lock_guard lock(lines_mutex);
  lines.emplace_back(line);
}

bool logged(std::string_view text) {
  std::lock_guard lock(lines_mutex);
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
}

// The position of the first line holding `text`; the number of lines when there is none.
std::size_t line_of(std::string_view text) {
  std::lock_guard lock(lines_mutex);
  const auto found =
      std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
  return static_cast<std::size_t>(found - lines.begin());
}

template <class Condition>
bool wait_for(Condition condition, std::chrono::seconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class NoOpener final : public UrlOpener {
 protected:
  bool launch(const std::string&) override { return true; }
};

std::wstring own_directory() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text(path, length);
  return text.substr(0, text.find_last_of(L"\\/"));
}

// The real listener lookup; under Wine, whose TCP table gives every row the owning process 0, a listener that
// cannot be attributed is taken for this user's (the stand-in backend is this test's own), so that the shell runs.
class TestPortOwners final : public PortOwners {
 public:
  ListenerOwner loopback_listener(std::uint16_t port) override {
    const auto owner = real_->loopback_listener(port);
    const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine && owner == ListenerOwner::Other ? ListenerOwner::ThisUser : owner;
  }

 private:
  std::unique_ptr<PortOwners> real_ = make_native_port_owners();
};

struct TopWindow {
  const wchar_t* title;
  HWND found = nullptr;
};

HWND shell_window(const wchar_t* title) {
  TopWindow search{title};
  EnumWindows(
      [](HWND window, LPARAM data) {
        auto* wanted = reinterpret_cast<TopWindow*>(data);
        wchar_t text[128] = {};
        GetWindowTextW(window, text, 128);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId() && std::wstring(text) == wanted->title) {
          wanted->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The stand-in backend's process id, from the file it writes once it listens.
DWORD backend_pid(const std::wstring& pid_file) {
  std::ifstream in(std::string(pid_file.begin(), pid_file.end()));
  DWORD pid = 0;
  in >> pid;
  return pid;
}

bool process_ended(DWORD pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return true;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// The backend folder holds the script the shell looks for; the "interpreter" is the stand-in server, which writes
// its process id to `pid_file`. Set up through the environment, as a user's override would be.
struct StandInBackend {
  explicit StandInBackend(const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    dir = std::wstring(temp) + L"qirano-shell-" + name + L"-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir.c_str(), nullptr);
    { std::ofstream(std::wstring(dir + L"\\dashboard_server.py").c_str()) << "# stand-in\n"; }
    pid_file = dir + L"\\backend.pid";
    SetEnvironmentVariableW(L"QIRANO_BACKEND_DIR", dir.c_str());
    SetEnvironmentVariableW(L"QIRANO_PYTHONW", (own_directory() + L"\\fake_backend_server.exe").c_str());
    SetEnvironmentVariableW(L"QIRANO_FAKE_BACKEND_PID_FILE", pid_file.c_str());
  }
  ~StandInBackend() {
    DeleteFileW(pid_file.c_str());
    DeleteFileW((dir + L"\\dashboard_server.py").c_str());
    RemoveDirectoryW(dir.c_str());
  }
  StandInBackend(const StandInBackend&) = delete;
  StandInBackend& operator=(const StandInBackend&) = delete;

  std::wstring dir;
  std::wstring pid_file;
};

std::size_t count_of(std::string_view text) {
  std::lock_guard lock(lines_mutex);
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; }));
}

UINT quit_command(HMENU menu) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t label[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), label, 128, MF_BYPOSITION);
    // Right-to-left labels come wrapped in direction marks.
    if (std::wstring(label).find(L"إغلاق QIRANO AI OS") != std::wstring::npos) return GetMenuItemID(menu, i);
  }
  return 0;
}

TEST(ShellUnderWine, StartsInOrderPlacesTogglesAndQuitsStoppingItsBackend) {
  const StandInBackend stand_in(L"tour");
  ASSERT_FALSE(backend_is_running()) << "something already answers on the backend's port";
  start_debug_log("1", &capture_line, false);
  auto tray_kit = std::make_unique<win32::Win32TrayKit>();
  win32::Win32TrayKit* tray = tray_kit.get();
  auto hot_key_kit = std::make_unique<win32::Win32HotKeyKit>();
  win32::Win32HotKeyKit* hot_keys = hot_key_kit.get();
  auto log = std::make_shared<testing::ScriptedViewLog>();
  // The island page asks for the island as soon as it loads.
  win32::Win32Platform platform(
      std::move(hot_key_kit), std::move(tray_kit),
      testing::scripted_web_views({{"http://127.0.0.1:5115/app?island=1", {R"({"type":"toggle_island"})"}}}, log));
  auto processes = make_native_process_port();
  auto host = make_native_host_paths();
  TestPortOwners owners;
  SystemBackendServices backend(*host, *processes, owners);
  NoOpener opener;

  struct Seen {
    RECT desktop{};
    bool island_shown = false;
    bool hot_key_window = false;
    bool hidden_by_hot_key = false;
    bool shown_by_hot_key = false;
    DWORD backend = 0;
    bool quit_posted = false;
  } seen;
  LoopProxy proxy;
  std::thread driver;
  const auto drive = [&] {
    if (!wait_for([] { return logged("start-up: running the event loop"); })) return;
    HWND desktop = shell_window(L"QIRANO AI OS");
    if (!desktop) return;
    GetWindowRect(desktop, &seen.desktop);
    seen.backend = backend_pid(stand_in.pid_file);
    HWND island = shell_window(L"QIRANO AI OS — الجزيرة");
    seen.island_shown = island && wait_for([island] { return IsWindowVisible(island) != FALSE; });

    // The hot key's notice, as the system delivers it to the kit's window, toggles the desktop window. The window
    // is this kit's own: a search by class name would look through every program of the session.
    const HWND hot_key = hot_keys->window();
    seen.hot_key_window = hot_key != nullptr;
    const auto press = [hot_key] { PostMessageW(hot_key, WM_HOTKEY, 1, MAKELPARAM(MOD_ALT | MOD_SHIFT, 'M')); };
    press();
    seen.hidden_by_hot_key = wait_for([desktop] { return IsWindowVisible(desktop) == FALSE; });
    press();
    seen.shown_by_hot_key = wait_for([desktop] { return IsWindowVisible(desktop) != FALSE; });

    // The menu's last item, chosen: the command the menu sends its window.
    const UINT quit = quit_command(tray->menu());
    seen.quit_posted = quit != 0 && PostMessageW(tray->window(), WM_COMMAND, MAKEWPARAM(quit, 0), 0);
  };

  std::ostringstream errors;
  const int exit_code = run_shell(platform, backend, opener, errors, [&](const LoopProxy& ready) {
    proxy = ready;
    driver = std::thread([&] {
      drive();
      // Whatever went wrong above, the shell still ends (the check below then fails instead of hanging).
      if (!seen.quit_posted) proxy.post(Quit{});
    });
  });
  if (driver.joinable()) driver.join();

  EXPECT_EQ(exit_code, 0) << errors.str();
  // Start-up order: the backend answers before the loop, then hot key, windows, tray, views, loop.
  EXPECT_LT(line_of("start-up: hot key Alt+Shift+M registered"), line_of("start-up: desktop window shown"));
  EXPECT_LT(line_of("start-up: desktop window shown"), line_of("start-up: tray icon built"));
  EXPECT_LT(line_of("start-up: tray icon built"), line_of("start-up: both web views built"));
  EXPECT_LT(line_of("start-up: both web views built"), line_of("start-up: running the event loop"));
  EXPECT_NE(seen.backend, 0u) << "the shell did not start the backend";
  // 1360 x 860 centred on the 1920 x 1080 screen.
  EXPECT_EQ(seen.desktop.left, 280);
  EXPECT_EQ(seen.desktop.top, 110);
  EXPECT_EQ(seen.desktop.right - seen.desktop.left, 1360);
  EXPECT_EQ(seen.desktop.bottom - seen.desktop.top, 860);
  EXPECT_TRUE(seen.island_shown);
  EXPECT_TRUE(seen.hot_key_window) << "the hot key was not registered";
  EXPECT_TRUE(seen.hidden_by_hot_key);
  EXPECT_TRUE(seen.shown_by_hot_key);
  EXPECT_TRUE(seen.quit_posted);
  // Quit stopped the backend the shell started.
  EXPECT_TRUE(seen.backend == 0 || process_ended(seen.backend));
  EXPECT_FALSE(backend_is_running());
}

TEST(ShellUnderWine, SessionEndStopsTheBackendBeforeTheNoticeReturns) {
  const StandInBackend stand_in(L"session-end");
  ASSERT_FALSE(backend_is_running()) << "something already answers on the backend's port";
  start_debug_log("1", &capture_line, false);
  const std::size_t runs_before = count_of("start-up: running the event loop");
  win32::Win32Platform platform(std::make_unique<win32::Win32HotKeyKit>(), std::make_unique<win32::Win32TrayKit>(),
                                testing::scripted_web_views({}, std::make_shared<testing::ScriptedViewLog>()));
  auto processes = make_native_process_port();
  auto host = make_native_host_paths();
  TestPortOwners owners;
  SystemBackendServices backend(*host, *processes, owners);
  NoOpener opener;

  DWORD backend_process = 0;
  bool notice_sent = false;
  bool stopped_when_the_notice_returned = false;
  std::thread driver;
  std::ostringstream errors;
  const int exit_code = run_shell(platform, backend, opener, errors, [&](const LoopProxy& proxy) {
    watch_native_end_requests([proxy] { post_end_request(proxy); });
    driver = std::thread([&, proxy] {
      if (wait_for([&] { return count_of("start-up: running the event loop") > runs_before; })) {
        backend_process = backend_pid(stand_in.pid_file);
        // What Windows sends every top-level window when the user logs off; the process may be ended as soon as
        // the second notice returns.
        const HWND watcher = FindWindowW(L"QiranoEndRequests", nullptr);
        if (watcher && backend_process != 0) {
          SendMessageW(watcher, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
          SendMessageW(watcher, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
          notice_sent = true;
          stopped_when_the_notice_returned = process_ended(backend_process);
        }
      }
      if (!notice_sent) proxy.post(Quit{});
    });
  });
  if (driver.joinable()) driver.join();

  EXPECT_EQ(exit_code, 0) << errors.str();
  ASSERT_TRUE(notice_sent);
  EXPECT_TRUE(stopped_when_the_notice_returned);
  EXPECT_FALSE(backend_is_running());
}

}  // namespace
}  // namespace qirano
