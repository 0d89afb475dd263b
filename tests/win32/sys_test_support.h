// What the process, update, host-path and lock tests share: the helper program, scratch folders, waiting.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "platform/win32/win32_text.h"

namespace qirano::win32_test {

inline std::wstring own_folder() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path.substr(0, path.find_last_of(L'\\'));
}

// The test helper program, built beside the test programs.
inline std::wstring child_program() { return own_folder() + L"\\win32_test_child.exe"; }

// Waits for `condition` with a deadline, checking every few milliseconds.
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The thread's messages flow meanwhile: what a port defers to the loop happens.
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

inline std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A fresh folder under the temporary folder, its name ending in `suffix`; removed with everything in it.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::wstring& suffix = L"") {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            (L"qirano-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + suffix);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string utf8() const { return to_utf8(path_.wstring()); }

 private:
  std::filesystem::path path_;
};

// A process handle by id, for watching a process this test did not start itself.
inline HANDLE open_for_wait(DWORD pid) { return OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid); }

inline bool has_ended(HANDLE process, DWORD wait_ms = 0) {
  return WaitForSingleObject(process, wait_ms) == WAIT_OBJECT_0;
}

}  // namespace qirano::win32_test
