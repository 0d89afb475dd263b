// Finding the backend directory and a Python interpreter to run it with.
#pragma once

#include <optional>
#include <string>

#include "platform/host_paths.h"

namespace qirano {

inline constexpr const char* BACKEND_SCRIPT_NAME = "dashboard_server.py";

// Which host's interpreter rules apply; tests run the Windows rules on any machine.
enum class HostKind { Posix, Windows };
#ifdef _WIN32
inline constexpr HostKind NATIVE_HOST = HostKind::Windows;
#else
inline constexpr HostKind NATIVE_HOST = HostKind::Posix;
#endif

// The first candidate holding a regular "dashboard_server.py": the override variable, then beside the
// executable ("backend", "../backend", "../../backend", composed but not normalised), then "backend" in the
// current directory.
std::optional<std::string> find_backend_dir(HostPaths& host);

// An override naming an existing regular file, else (Windows rules) the newest-sorting per-user install,
// else the host's fallback program name. Never fails.
std::string find_interpreter(HostPaths& host, HostKind kind = NATIVE_HOST);

// The program to start for `interpreter`. Windows rules: a bare name ("pythonw") is looked up in the absolute
// folders of PATH only, as "<name>.exe" — never in the current folder or the executable's, where the system's own
// search would look first; nothing when it is on no such folder. A path, and any name under POSIX rules (whose
// search reads PATH alone), is returned as it is.
std::optional<std::string> resolve_interpreter(HostPaths& host, const std::string& interpreter,
                                               HostKind kind = NATIVE_HOST);

// The program name used when nothing else is found, and the one of the second attempt.
std::string fallback_interpreter(HostKind kind);
inline constexpr const char* SECOND_ATTEMPT_INTERPRETER = "python";

}  // namespace qirano
