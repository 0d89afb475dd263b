// Host paths port: the executable's location, the environment and the few file operations the core needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qirano {

// Paths are the platform's native text (UTF-8 on Windows ports, bytes on POSIX), never normalised.
class HostPaths {
 public:
  virtual ~HostPaths() = default;

  // The full path of the running executable, as the system reports it.
  virtual std::optional<std::string> executable_path() = 0;
  virtual std::optional<std::string> current_directory() = 0;
  // The variable's value, or nothing when it is not set.
  virtual std::optional<std::string> environment(const std::string& name) = 0;

  // Both follow links.
  virtual bool is_regular_file(const std::string& path) = 0;
  virtual bool is_directory(const std::string& path) = 0;
  // Whether the file or directory (links followed) belongs to the user running the shell and others cannot write
  // to it; false when it cannot be checked. Ports whose files have no such owner and bits (Windows) say true.
  virtual bool is_users_own(const std::string& path) = 0;
  // Entry names (without "." and ".."), in no particular order; nothing when the directory cannot be listed.
  virtual std::optional<std::vector<std::string>> list_directory(const std::string& path) = 0;

  virtual bool remove_file(const std::string& path) = 0;
  // Replaces `to` atomically where the platform allows it.
  virtual bool rename_file(const std::string& from, const std::string& to) = 0;
  // Permission bits (POSIX mode & 07777); ports without such bits report and accept anything.
  virtual std::optional<std::uint32_t> permissions(const std::string& path) = 0;
  virtual bool set_permissions(const std::string& path, std::uint32_t mode) = 0;
};

}  // namespace qirano
