// What the setup program's tests (tests/packaging/setup_test.py) need on the Windows side:
//   setup_test_helper hold              takes the shell's single-instance lock, as a running shell does, prints
//                                       "held" (or "refused") and keeps it until standard input ends;
//   setup_test_helper drive SETUP DIR [KEEP]
//                                       runs SETUP as a user would, into DIR: presses Next/Install on every page,
//                                       prints the finish page's texts and check boxes ("[x] text" / "[ ] text"),
//                                       clears the boxes (so nothing is started or opened) but one whose text
//                                       holds KEEP, presses Finish and prints "exit=<code>".
// Exit codes: 0 done, 2 a deadline passed, 3 bad use.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/win32/win32_instance_lock.h"

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

int hold() {
  qirano::win32::Win32InstanceLock lock(qirano::win32::Win32InstanceLock::user_session_key());
  std::cout << (lock.try_lock() ? "held" : "refused") << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}

struct Control {
  HWND window;
  std::wstring text;
  bool check_box;
  bool progress_bar;
};

std::wstring text_of(HWND window) {
  wchar_t buffer[2048] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, &copied);
  return buffer;
}

std::vector<Control> visible_controls(HWND dialog) {
  std::vector<Control> controls;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM out) -> BOOL {
        if (!IsWindowVisible(child)) return TRUE;
        wchar_t cls[64] = {};
        GetClassNameW(child, cls, 64);
        const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE) & 0xF;
        const bool check_box = lstrcmpiW(cls, L"Button") == 0 && (style == BS_CHECKBOX || style == BS_AUTOCHECKBOX);
        const bool progress_bar = lstrcmpiW(cls, L"msctls_progress32") == 0;
        reinterpret_cast<std::vector<Control>*>(out)->push_back({child, text_of(child), check_box, progress_bar});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  return controls;
}

// The setup's own dialog: a visible top-level "#32770" of the process with a Next button (id 1).
HWND setup_dialog(DWORD pid) {
  struct Search {
    DWORD pid;
    HWND found;
  } search{pid, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t cls[64] = {};
        GetClassNameW(window, cls, 64);
        if (owner != s->pid || !IsWindowVisible(window) || lstrcmpW(cls, L"#32770") != 0) return TRUE;
        if (!GetDlgItem(window, 1)) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

int drive(const std::wstring& setup, const std::wstring& dir, const std::wstring& keep) {
  // /D= comes last and unquoted, as NSIS reads it.
  std::wstring line = L"\"" + setup + L"\" /D=" + dir;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(setup.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::cout << "setup did not start: " << GetLastError() << std::endl;
    return 3;
  }
  CloseHandle(process.hThread);
  const ULONGLONG deadline = GetTickCount64() + 180000;
  std::wstring pressed_on;  // the texts of the page Next was last pressed on
  bool finished = false;
  while (WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
    if (GetTickCount64() > deadline) {
      TerminateProcess(process.hProcess, 1);
      std::cout << "deadline passed" << std::endl;
      return 2;
    }
    HWND dialog = setup_dialog(process.dwProcessId);
    if (!dialog || finished) continue;
    const auto controls = visible_controls(dialog);
    std::wstring page;
    bool finish_page = false;
    bool progress_page = false;
    for (const auto& c : controls) {
      page += c.text + L"\n";
      if (c.check_box && c.text.find(L"Start QIRANO AI OS") != std::wstring::npos) finish_page = true;
      progress_page = progress_page || c.progress_bar;
    }
    // The progress page goes on to the finish page by itself: a press there would land on the finish page.
    HWND next = GetDlgItem(dialog, 1);
    if (progress_page || !IsWindowEnabled(next) || page == pressed_on) continue;
    // The buttons say Finish before the finish page's own controls are there.
    if (!finish_page && text_of(next).find(L"Finish") != std::wstring::npos) continue;
    if (finish_page) {
      std::cout << "finish page" << std::endl;
      for (const auto& c : controls) {
        if (c.text.empty()) continue;
        if (c.check_box) {
          const bool checked = SendMessageW(c.window, BM_GETCHECK, 0, 0) == BST_CHECKED;
          std::cout << (checked ? "[x] " : "[ ] ");
          if (keep.empty() || c.text.find(keep) == std::wstring::npos) {
            SendMessageW(c.window, BM_SETCHECK, BST_UNCHECKED, 0);
          }
        }
        std::cout << utf8(c.text) << std::endl;
      }
      finished = true;
    }
    if (!finish_page) {
      std::wstring shown = page;
      for (auto& c : shown) {
        if (c == L'\n') c = L'|';
      }
      std::cout << "next on: " << utf8(shown) << std::endl;
    }
    pressed_on = page;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), reinterpret_cast<LPARAM>(next));
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  std::cout << "exit=" << code << std::endl;
  return finished ? 0 : 2;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 3;
  const std::wstring mode = argv[1];
  if (mode == L"hold" && argc == 2) return hold();
  if (mode == L"drive" && (argc == 4 || argc == 5)) return drive(argv[2], argv[3], argc == 5 ? argv[4] : L"");
  return 3;
}
