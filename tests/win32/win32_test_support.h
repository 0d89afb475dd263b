// Helpers of the Win32 tests under Wine: waiting while pumping messages, and the X11 side through Linux programs.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace qirano::testing {

// Dispatches this thread's messages until `done` holds or the deadline passes; false on the deadline.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Runs a shell command on the Linux side (Wine starts Linux programs but gives no handle for them), waits for it
// while pumping messages, and returns its standard output and error; nothing on the deadline.
std::optional<std::string> run_linux(const std::string& command,
                                     std::chrono::milliseconds limit = std::chrono::seconds(20));

// Starts a shell command on the Linux side without waiting for it; false when it could not be started.
bool start_linux(const std::string& command);

// `xwininfo -name TITLE`, as field name to value ("Absolute upper-left X" -> "280"); empty when not found.
std::map<std::string, std::string> x11_window_info(const std::string& title);

// The program's own path, for tests that start it again in a child process.
std::wstring own_path();

}  // namespace qirano::testing
