// Host paths port: the executable's location, the environment and the few file operations the core needs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qirano {

// What a file opened without following links is, read on the open handle itself, so that a link or a file
// swapped in under the same name cannot change the answer.
struct OpenedFileFacts {
  bool regular = false;
  bool directory = false;
  bool owned_by_this_user = false;
  bool writable_by_others = false;  // POSIX: group or others may write; ports without such bits: false
  std::uint64_t size = 0;
  std::vector<std::uint8_t> head;  // the file's first bytes, as many as were asked for (fewer in a shorter file)
};

// A file held open for reading; closed when destroyed.
class OpenedFile {
 public:
  virtual ~OpenedFile() = default;
  virtual const OpenedFileFacts& facts() const = 0;
  // Sets the permission bits of this file (POSIX fchmod); ports without such bits accept anything.
  virtual bool set_permissions(std::uint32_t mode) = 0;
  // True when `path` names this very file now (not a link to it, not another file put in its place).
  virtual bool is_named(const std::string& path) = 0;
};

// How an attempt to open a file without following links ended.
struct NoFollowOpen {
  enum class Outcome { Opened, Missing, Refused };  // Refused: a link, a reparse point, or any other failure
  Outcome outcome = Outcome::Refused;
  std::unique_ptr<OpenedFile> file;  // set when Opened
};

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

  // Opens `path` for reading without following a link in its last component (POSIX O_NOFOLLOW; Windows: a
  // reparse point is refused) and without waiting on a device or pipe, and reads its facts and first
  // `head_bytes` bytes on that handle. Windows: others may read the file meanwhile but not write it.
  virtual NoFollowOpen open_without_following(const std::string& path, std::size_t head_bytes) = 0;
};

}  // namespace qirano
