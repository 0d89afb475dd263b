// Replacing the shell's own executable with a checked pending new version, and clearing leftovers of earlier
// updates.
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

// What keeps an opened pending file from being installed: not a regular file, another user's, writable by
// others, empty, or not an executable of this platform. Nothing when it may be installed.
std::optional<std::string> update_file_fault(const OpenedFileFacts& facts, HostKind kind = NATIVE_HOST);

// The ".pending" candidate an update would take: the first one that is there and is not a directory (a link, or
// one that cannot be opened, stops the search: it is refused, not passed over).
std::optional<std::string> find_pending_binary(HostPaths& host, const std::string& exe, HostKind kind = NATIVE_HOST);

// Opens the pending file without following links and checks it on that handle (update_file_fault), sets its
// permission bits there (POSIX: the executable's, without set-id bits or write access for others), moves the
// running executable aside to its ".old" name and the pending file into its place, and sets the new version to
// start once this process has exited; POSIX: if the system then refuses to execute it, the old executable is
// moved back and started. True only when all of that happened; a refused or failed update moves nothing (or moves
// it back), and the shell keeps running.
bool apply_binary_update(HostPaths& host, ProcessPort& processes, HostKind kind = NATIVE_HOST);

}  // namespace qirano
