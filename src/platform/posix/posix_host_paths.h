// POSIX host paths: /proc/self/exe, getcwd, getenv, stat, readdir, unlink, rename, chmod.
#pragma once

#include "platform/host_paths.h"

namespace qirano {

// The POSIX side of HostPaths: each method answers from a few direct system calls on the given
// path. Failures come back as nothing or false.
class PosixHostPaths : public HostPaths {
 public:
  std::optional<std::string> executable_path() override;
  std::optional<std::string> current_directory() override;
  std::optional<std::string> environment(const std::string& name) override;
  bool is_regular_file(const std::string& path) override;
  bool is_directory(const std::string& path) override;
  // True only when the target is owned by the effective user and others cannot write it; group
  // write is still allowed.
  bool is_users_own(const std::string& path) override;
  std::optional<std::vector<std::string>> list_directory(const std::string& path) override;
  bool remove_file(const std::string& path) override;
  bool rename_file(const std::string& from, const std::string& to) override;
  std::optional<std::uint32_t> permissions(const std::string& path) override;
  bool set_permissions(const std::string& path, std::uint32_t mode) override;
  // The path's final component must not be a symbolic link; the file's facts come from the
  // descriptor opened here.
  NoFollowOpen open_without_following(const std::string& path, std::size_t head_bytes) override;
};

}  // namespace qirano
