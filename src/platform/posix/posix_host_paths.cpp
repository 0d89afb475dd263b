// POSIX host paths: /proc/self/exe, getcwd, getenv, stat, readdir, unlink, rename, chmod.
#include "platform/posix/posix_host_paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/posix/posix_handles.h"

namespace qirano {
namespace {

std::optional<struct stat> stat_following_links(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

}  // namespace

std::optional<std::string> PosixHostPaths::executable_path() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);  // possibly truncated: try again with more room
  }
}

std::optional<std::string> PosixHostPaths::current_directory() {
  const posix::MallocChars cwd(getcwd(nullptr, 0));
  if (!cwd) return std::nullopt;
  return std::string(cwd.get());
}

std::optional<std::string> PosixHostPaths::environment(const std::string& name) {
  // Nothing in the program changes its environment, which is what would make this unsafe.
  const char* value = std::getenv(name.c_str());  // NOLINT(concurrency-mt-unsafe)
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool PosixHostPaths::is_regular_file(const std::string& path) {
  const auto info = stat_following_links(path);
  return info && S_ISREG(info->st_mode);
}

bool PosixHostPaths::is_directory(const std::string& path) {
  const auto info = stat_following_links(path);
  return info && S_ISDIR(info->st_mode);
}

bool PosixHostPaths::is_users_own(const std::string& path) {
  const auto info = stat_following_links(path);
  return info && info->st_uid == geteuid() && (info->st_mode & S_IWOTH) == 0;
}

std::optional<std::vector<std::string>> PosixHostPaths::list_directory(const std::string& path) {
  const posix::DirStream dir(opendir(path.c_str()));
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    // The stream is this call's own; readdir is unsafe only on a stream shared between threads.
    const dirent* entry = readdir(dir.get());  // NOLINT(concurrency-mt-unsafe)
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (errno != 0) return std::nullopt;
  return names;
}

bool PosixHostPaths::remove_file(const std::string& path) { return unlink(path.c_str()) == 0; }

bool PosixHostPaths::rename_file(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

std::optional<std::uint32_t> PosixHostPaths::permissions(const std::string& path) {
  const auto info = stat_following_links(path);
  if (!info) return std::nullopt;
  return static_cast<std::uint32_t>(info->st_mode & 07777);
}

bool PosixHostPaths::set_permissions(const std::string& path, std::uint32_t mode) {
  return chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) == 0;
}

}  // namespace qirano
