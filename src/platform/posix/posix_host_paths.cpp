// POSIX host paths: /proc/self/exe, getcwd, getenv, stat, readdir, unlink, rename, chmod.
#include "platform/posix/posix_host_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/posix/posix_handles.h"

namespace qirano {
namespace {

// stat follows symbolic links, so the path helpers below judge a link's target rather than the
// link. Any failure, missing file or denied search, gives nothing.
std::optional<struct stat> stat_following_links(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

// A file opened with O_NOFOLLOW; every answer comes from its descriptor.
class PosixOpenedFile final : public OpenedFile {
 public:
  // Every fact comes from the fstat of the opened descriptor, so it describes the file actually
  // opened even if its name is later pointed elsewhere. A negative st_size counts as zero.
  PosixOpenedFile(posix::Fd fd, const struct stat& info, std::size_t head_bytes) : fd_(std::move(fd)), info_(info) {
    facts_.regular = S_ISREG(info.st_mode);
    facts_.directory = S_ISDIR(info.st_mode);
    facts_.owned_by_this_user = info.st_uid == geteuid();
    facts_.writable_by_others = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    facts_.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    // Only a regular file gets a head; a directory, FIFO or device keeps an empty one.
    if (!facts_.regular) return;
    facts_.head.resize(head_bytes);
    std::size_t got = 0;
    // Reads at explicit offsets until head_bytes are in, at end of file or on an error, retrying
    // EINTR. With head_bytes 512 and a 100-byte file, the first read gets 100 and the next returns
    // 0, so the head is 100 bytes.
    while (got < head_bytes) {
      const ssize_t n = pread(fd_.get(), facts_.head.data() + got, head_bytes - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // Keeps only what was read, so a short file or failed read never leaves zero-filled bytes
    // behind.
    facts_.head.resize(got);
  }

  const OpenedFileFacts& facts() const override { return facts_; }
  bool set_permissions(std::uint32_t mode) override {
    // Only the permission and special bits (07777) are passed on; any higher bits in `mode` are
    // dropped.
    return fchmod(fd_.get(), static_cast<mode_t>(mode & 07777)) == 0;
  }
  // lstat does not follow a final link, so this is true only while `path` itself names the same
  // device and inode. A replaced, removed or relinked name answers false.
  bool is_named(const std::string& path) override {
    struct stat now {};
    return lstat(path.c_str(), &now) == 0 && now.st_dev == info_.st_dev && now.st_ino == info_.st_ino;
  }

 private:
  posix::Fd fd_;
  struct stat info_ {};
  OpenedFileFacts facts_;
};

}  // namespace

std::optional<std::string> PosixHostPaths::executable_path() {
  std::string buffer(256, '\0');
  for (;;) {
    // readlink writes no terminator and truncates silently, so a result that fills the buffer may
    // be cut short. The buffer doubles from 256 to 512 and so on until the length fits.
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
  // getcwd with a null buffer allocates one of the needed size; MallocChars frees it when the call
  // returns.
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
    // Reset before each readdir, since a null return means both end of stream and error, and only
    // errno tells them apart.
    errno = 0;
    // The stream is this call's own; readdir is unsafe only on a stream shared between threads.
    const dirent* entry = readdir(dir.get());  // NOLINT(concurrency-mt-unsafe)
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  // An error partway through answers nothing rather than a partial list.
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

NoFollowOpen PosixHostPaths::open_without_following(const std::string& path, std::size_t head_bytes) {
  NoFollowOpen result;
  // O_NONBLOCK: a FIFO put in the file's place must not hold the shell up.
  posix::Fd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  // ENOENT means Missing. Any other error, including ELOOP when the final component is a symbolic
  // link, means Refused.
  if (!fd) {
    result.outcome = errno == ENOENT ? NoFollowOpen::Outcome::Missing : NoFollowOpen::Outcome::Refused;
    return result;
  }
  struct stat info {};
  // The descriptor closes as `fd` leaves scope, and no file is handed back.
  if (fstat(fd.get(), &info) != 0) return result;
  result.file = std::make_unique<PosixOpenedFile>(std::move(fd), info, head_bytes);
  result.outcome = NoFollowOpen::Outcome::Opened;
  return result;
}

}  // namespace qirano
