#include "backend/self_update.h"

#include "backend/path_text.h"
#include "diagnostics/debug_log.h"

namespace qirano {

std::string fixed_executable_name(HostKind kind) {
  return kind == HostKind::Windows ? "QIRANO-AI-OS.exe" : "qirano-ai-os";
}

std::vector<std::string> update_candidates(const std::string& exe, const std::string& suffix, HostKind kind) {
  return {exe + suffix, join_path(parent_directory(exe), fixed_executable_name(kind) + suffix)};
}

void remove_stale_binaries(HostPaths& host) {
  const auto exe = host.executable_path();
  if (!exe) return;
  // When the executable carries the fixed name both candidates are one file; the second check finds nothing.
  for (const auto& leftover : update_candidates(*exe, ".old")) {
    if (!host.is_regular_file(leftover)) continue;
    const bool removed = host.remove_file(leftover);
    debug_log("update leftover ", debug_quoted(leftover), removed ? " removed" : " could not be removed");
  }
}

std::optional<std::string> find_pending_binary(HostPaths& host, const std::string& exe, HostKind kind) {
  for (const auto& pending : update_candidates(exe, ".pending", kind)) {
    if (host.is_regular_file(pending)) return pending;
  }
  return std::nullopt;
}

bool apply_binary_update(HostPaths& host, ProcessPort& processes, HostKind kind) {
  const auto exe = host.executable_path();
  if (!exe) return false;
  const auto pending = find_pending_binary(host, *exe, kind);
  if (!pending) {
    debug_log("update: no pending file beside ", debug_quoted(*exe), "; nothing to apply");
    return false;
  }
  if (kind == HostKind::Windows) {
    const bool started = processes.start_script(
        windows_update_script(), {{UPDATE_PENDING_VARIABLE, *pending}, {UPDATE_EXECUTABLE_VARIABLE, *exe}});
    debug_log("update: the script that moves ", debug_quoted(*pending), " over the executable ",
              started ? "has started" : "could not be started; nothing applied");
    return started;
  }

  // The new file takes the running executable's permission bits before it takes its name, so the executable
  // path never names a file that cannot run. If the move fails, the pending file gets its own bits back.
  const auto exe_mode = host.permissions(*exe);
  const auto pending_mode = host.permissions(*pending);
  const bool mode_changed = exe_mode && pending_mode && *exe_mode != *pending_mode;
  if (mode_changed && !host.set_permissions(*pending, *exe_mode)) {
    debug_log("update: the permissions of ", debug_quoted(*pending), " could not be set; nothing applied");
    return false;
  }
  if (!host.rename_file(*pending, *exe)) {
    if (mode_changed) host.set_permissions(*pending, *pending_mode);
    debug_log("update: ", debug_quoted(*pending), " could not be moved over the executable; nothing applied");
    return false;
  }
  // Two shells must never overlap (the second would lose the hot key and the tray), so the new one starts
  // only after this process has gone.
  const bool started = processes.start_after_exit(*exe, {});
  debug_log("update: ", debug_quoted(*pending), " moved over the executable; the new version ",
            started ? "starts once this shell has exited" : "could not be set to start");
  return started;
}

std::string windows_update_script() {
  const std::string pending = std::string("\"%") + UPDATE_PENDING_VARIABLE + "%\"";
  const std::string exe = std::string("\"%") + UPDATE_EXECUTABLE_VARIABLE + "%\"";
  return "ping 127.0.0.1 -n 2 >nul & move /Y " + pending + " " + exe + " >nul & start \"\" " + exe;
}

}  // namespace qirano
