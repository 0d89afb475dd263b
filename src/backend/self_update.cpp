#include "backend/self_update.h"

#include "backend/executable_format.h"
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

std::optional<std::string> update_file_fault(const OpenedFileFacts& facts, HostKind kind) {
  if (!facts.regular) return "not a regular file";
  if (!facts.owned_by_this_user) return "owned by another user";
  if (facts.writable_by_others) return "writable by other users";
  if (facts.size == 0) return "empty";
  return executable_format_fault(facts.head, facts.size, kind);
}

namespace {

struct ChosenPending {
  std::string path;
  std::unique_ptr<OpenedFile> file;
};

// The first candidate that is there and is not a directory, opened without following links; nothing when none
// is there, or when the one there is a link or cannot be opened (which refuses the update: the second candidate is
// not taken instead).
std::optional<ChosenPending> open_pending(HostPaths& host, const std::string& exe, HostKind kind) {
  for (const auto& pending : update_candidates(exe, ".pending", kind)) {
    auto opened = host.open_without_following(pending, EXECUTABLE_HEAD_BYTES);
    if (opened.outcome == NoFollowOpen::Outcome::Missing) continue;
    if (opened.outcome == NoFollowOpen::Outcome::Refused) {
      debug_log("update: ", debug_quoted(pending), " is a link or cannot be opened; refused, nothing moved");
      return std::nullopt;
    }
    if (opened.file->facts().directory) continue;
    return ChosenPending{pending, std::move(opened.file)};
  }
  debug_log("update: no pending file beside ", debug_quoted(exe), "; nothing to apply");
  return std::nullopt;
}

// Undoes the two moves: the new file back to its pending name, the old executable back to its own.
void move_back(HostPaths& host, const std::string& exe, const std::string& pending, const std::string& previous) {
  host.rename_file(exe, pending);
  host.rename_file(previous, exe);
}

}  // namespace

std::optional<std::string> find_pending_binary(HostPaths& host, const std::string& exe, HostKind kind) {
  auto chosen = open_pending(host, exe, kind);
  if (!chosen) return std::nullopt;
  return chosen->path;
}

bool apply_binary_update(HostPaths& host, ProcessPort& processes, HostKind kind) {
  const auto exe = host.executable_path();
  if (!exe) return false;
  auto chosen = open_pending(host, *exe, kind);
  if (!chosen) return false;
  const std::string& pending = chosen->path;
  OpenedFile& file = *chosen->file;
  // Every check is made on the open file, so a link or a file swapped in meanwhile cannot pass for it.
  if (const auto fault = update_file_fault(file.facts(), kind)) {
    debug_log("update: ", debug_quoted(pending), " refused: ", *fault, "; nothing moved");
    return false;
  }
  if (kind == HostKind::Posix) {
    // The running executable's bits, without set-id bits and without write access for others.
    const auto exe_mode = host.permissions(*exe);
    if (!file.set_permissions((exe_mode ? *exe_mode : 0755U) & 0755U)) {
      debug_log("update: the permissions of ", debug_quoted(pending), " could not be set; nothing moved");
      return false;
    }
  }

  // The running executable steps aside (a running program may be renamed on both platforms) and stays there until
  // the next start has removed it: until then it is what a new version that cannot start is replaced with.
  const std::string previous = update_candidates(*exe, ".old", kind).front();
  if (!host.rename_file(*exe, previous)) {
    debug_log("update: the executable could not be moved aside to ", debug_quoted(previous), "; nothing moved");
    return false;
  }
  if (!host.rename_file(pending, *exe)) {
    host.rename_file(previous, *exe);
    debug_log("update: ", debug_quoted(pending), " could not be moved over the executable; nothing applied");
    return false;
  }
  if (!file.is_named(*exe)) {
    move_back(host, *exe, pending, previous);
    debug_log("update: ", debug_quoted(pending), " was replaced while it was checked; nothing applied");
    return false;
  }
  // Two shells must never overlap (the second would lose the hot key and the tray): the new one runs only once
  // this process has gone (POSIX: it starts then; Windows: it waits for this one at the single-instance lock).
  if (!processes.start_after_exit(*exe, {}, previous)) {
    move_back(host, *exe, pending, previous);
    debug_log("update: the new version could not be set to start; the old executable is back, nothing applied");
    return false;
  }
  debug_log("update: ", debug_quoted(pending), " moved over the executable; the new version starts once this shell ",
            "has exited");
  return true;
}

}  // namespace qirano
