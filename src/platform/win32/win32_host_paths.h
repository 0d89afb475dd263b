// Windows host paths: UTF-8 at the port, UTF-16 to the system, the W functions throughout.
#pragma once

#include <optional>
#include <string>

#include "platform/host_paths.h"

namespace qirano {

// This executable's full path as the system gives it; nothing when it cannot be had whole.
std::optional<std::wstring> executable_path_wide();

class Win32HostPaths : public HostPaths {
 public:
  std::optional<std::string> executable_path() override;
  std::optional<std::string> current_directory() override;
  std::optional<std::string> environment(const std::string& name) override;
  bool is_regular_file(const std::string& path) override;
  bool is_directory(const std::string& path) override;
  // Windows files have no owner and mode bits of that kind: nothing to refuse.
  bool is_users_own(const std::string&) override { return true; }
  std::optional<std::vector<std::string>> list_directory(const std::string& path) override;
  bool remove_file(const std::string& path) override;
  bool rename_file(const std::string& from, const std::string& to) override;
  // Windows has no permission bits: every existing path reports 0777, and setting them is accepted.
  std::optional<std::uint32_t> permissions(const std::string& path) override;
  bool set_permissions(const std::string& path, std::uint32_t mode) override;
  // Refuses a reparse point (a symbolic link or junction) at the path itself; owned by this user means owned by
  // the token's user or its default owner (an elevated administrator's files belong to the Administrators group).
  NoFollowOpen open_without_following(const std::string& path, std::size_t head_bytes) override;
};

}  // namespace qirano
