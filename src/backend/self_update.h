// Replacing the shell's own executable with a pending new version, and clearing leftovers of earlier updates.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backend/locator.h"
#include "platform/host_paths.h"
#include "platform/process.h"

namespace qirano {

// The fixed file name of the shell's executable, used for the second pending and leftover candidates.
std::string fixed_executable_name(HostKind kind = NATIVE_HOST);

// `exe` + suffix first, then `fixed_executable_name()` + suffix beside `exe`.
std::vector<std::string> update_candidates(const std::string& exe, const std::string& suffix,
                                           HostKind kind = NATIVE_HOST);

// Deletes both ".old" candidates that are regular files; failures are ignored.
void remove_stale_binaries(HostPaths& host);

// The first ".pending" candidate that is a regular file (a directory never qualifies).
std::optional<std::string> find_pending_binary(HostPaths& host, const std::string& exe, HostKind kind = NATIVE_HOST);

// POSIX: moves the pending file over the running executable (atomic; the executable's permission bits carried
// over) and arranges for the new executable to start once this process has exited. True only when both happened;
// a failed move leaves both files as they were.
// Windows, where a running executable cannot be replaced: starts the update script, which does the move and the
// start after a pause in which this process exits. True when it started; if not, both files stay as they were.
bool apply_binary_update(HostPaths& host, ProcessPort& processes, HostKind kind = NATIVE_HOST);

// The environment variables that carry the two paths to the Windows update script.
inline constexpr const char* UPDATE_PENDING_VARIABLE = "QIRANO_UPDATE_PENDING";
inline constexpr const char* UPDATE_EXECUTABLE_VARIABLE = "QIRANO_UPDATE_EXE";

// The one-line command-interpreter text that replaces and restarts the executable on Windows: a pause of about
// a second, a move of the pending file over the executable, then its detached start. The paths are named by
// their variables, in quotation marks, never spliced in: the interpreter expands each once and does not read the
// result as its syntax, so "%", "^", "&", "!" and any letter in a path stay themselves.
std::string windows_update_script();

}  // namespace qirano
