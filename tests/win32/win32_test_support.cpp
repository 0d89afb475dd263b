// Helpers of the Win32 tests under Wine: waiting while pumping messages, and the X11 side through Linux programs.
#include "win32_test_support.h"

#include <atomic>
#include <fstream>
#include <sstream>

namespace qirano::testing {

namespace {

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }  // ASCII only

// Returns false while the file cannot be opened, which lets run_linux poll for the output file
// until it appears.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  out = text.str();
  return true;
}

}  // namespace

// Queued messages are dispatched before each test of `done`, so a condition set by a handled
// message is seen at once. The deadline is checked only after `done`, so a condition met late
// still counts as success.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Wakes for the next message, or looks again shortly (a file the Linux side writes sends no message).
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

std::optional<std::string> run_linux(const std::string& command, std::chrono::milliseconds limit) {
  // Combined with the process id, the counter gives every call its own file names, both within one
  // process and across processes.
  static std::atomic<int> counter{0};
  // Drive Z: is the Linux root in every Wine prefix.
  const std::string base =
      "/tmp/qirano-wine-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter.fetch_add(1));
  const std::string script = base + ".sh";
  const std::string output = base + ".out";
  {
    // The file is closed at the end of this block, before the shell can run it. The script itself
    // uses the Linux paths.
    std::ofstream file("Z:" + script, std::ios::binary);
    // The output appears under its final name only once complete.
    file << "(" << command << ") >" << base << ".tmp 2>&1\nmv " << base << ".tmp " << output << "\n";
  }
  std::wstring line = L"/bin/sh " + wide(script);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return std::nullopt;
  }
  // Both handles are closed at once. The command's end is known only because its output file
  // appears.
  if (process.hProcess) CloseHandle(process.hProcess);
  if (process.hThread) CloseHandle(process.hThread);
  std::string text;
  // For example, a command that takes two seconds under the 20-second default returns after about
  // two seconds. The 20 ms waits inside pump_until are what catch the file.
  const bool finished = pump_until([&] { return read_file("Z:" + output, text); }, limit);
  // Both files are deleted whether or not the command finished in time.
  DeleteFileW(wide("Z:" + script).c_str());
  DeleteFileW(wide("Z:" + output).c_str());
  if (!finished) return std::nullopt;
  return text;
}

bool start_linux(const std::string& command) {
  std::wstring line = L"/bin/sh -c \"" + wide(command) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  if (process.hProcess) CloseHandle(process.hProcess);
  if (process.hThread) CloseHandle(process.hThread);
  return true;
}

std::map<std::string, std::string> x11_window_info(const std::string& title) {
  std::map<std::string, std::string> fields;
  // When run_linux gives nothing, for example on the deadline, the caller gets an empty map.
  const auto text = run_linux("xwininfo -name '" + title + "'");
  if (!text) return fields;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const auto name_start = line.find_first_not_of(' ');
    const auto value_start = line.find_first_not_of(' ', colon + 1);
    // This skips lines with an empty name before the colon or nothing after it. For "  Width:
    // 640", the name starts at 2 and the value is "640". A repeated name keeps the last value.
    if (name_start >= colon || value_start == std::string::npos) continue;
    fields[line.substr(name_start, colon - name_start)] = line.substr(value_start);
  }
  return fields;
}

std::wstring own_path() {
  // A buffer that is too small fills completely and returns its size. For example, 260 returned
  // from 260 doubles the buffer to 520 and tries again.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace qirano::testing
