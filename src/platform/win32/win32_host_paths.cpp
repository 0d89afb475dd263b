// Windows host paths: GetModuleFileNameW, GetEnvironmentVariableW, CreateFileW attributes, FindFirstFileExW,
// DeleteFileW, MoveFileExW.
#include "platform/win32/win32_host_paths.h"

#include <aclapi.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_process_owner.h"
#include "platform/win32/win32_text.h"

namespace qirano {
namespace {

// A path for the system, or nothing when it holds a NUL (which would cut it short).
std::optional<std::wstring> system_path(const std::string& path) {
  // An empty path is refused along with one holding a NUL, so every caller below fails on it
  // before reaching the system.
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  return to_wide(path);
}

// The attributes of what the path leads to, links followed (opening it resolves them).
std::optional<DWORD> target_attributes(const std::string& path) {
  const auto wide = system_path(path);
  if (!wide) return std::nullopt;
  // Access 0 asks only for metadata, and full sharing keeps a file that others hold open from
  // failing the check. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory at
  // all. The handle closes when `file` leaves scope.
  const FileHandle file(CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return info.dwFileAttributes;
}

bool owned_by_this_user(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // This needs a handle opened with READ_CONTROL; any failure here counts as not owned.
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  auto user = win32::token_information(GetCurrentProcess(), TokenUser);
  auto default_owner = win32::token_information(GetCurrentProcess(), TokenOwner);
  const bool ours =
      owner != nullptr &&
      ((!user.empty() && EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid)) ||
       (!default_owner.empty() && EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(default_owner.data())->Owner)));
  // `owner` points into `descriptor`, so both comparisons finish before it is freed.
  LocalFree(descriptor);
  return ours;
}

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  // The volume serial and the 64-bit file index together identify one file, whatever name reaches
  // it.
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// A file opened with FILE_FLAG_OPEN_REPARSE_POINT; every answer comes from its handle.
class Win32OpenedFile final : public OpenedFile {
 public:
  Win32OpenedFile(FileHandle file, const BY_HANDLE_FILE_INFORMATION& info, std::size_t head_bytes)
      : file_(std::move(file)), info_(info) {
    facts_.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts_.regular = !facts_.directory && GetFileType(file_.get()) == FILE_TYPE_DISK;
    facts_.owned_by_this_user = owned_by_this_user(file_.get());
    // Two 32-bit halves make the size: high 1, low 5 gives 4294967301.
    facts_.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // Directories, pipes and character devices get no head, so their `head` stays empty.
    if (!facts_.regular) return;
    facts_.head.resize(head_bytes);
    std::size_t got = 0;
    while (got < head_bytes) {
      DWORD read = 0;
      // ReadFile takes a DWORD count, so the head is read in pieces of at most 1 MiB: for 3 MiB,
      // three reads. A failed read or end of file stops early, and `head` is cut to what arrived.
      const auto want = static_cast<DWORD>(std::min<std::size_t>(head_bytes - got, 1U << 20));
      if (!ReadFile(file_.get(), facts_.head.data() + got, want, &read, nullptr) || read == 0) break;
      got += read;
    }
    facts_.head.resize(got);
  }

  const OpenedFileFacts& facts() const override { return facts_; }
  // Any mode is accepted without touching the file, matching Win32HostPaths::set_permissions.
  bool set_permissions(std::uint32_t) override { return true; }
  // The path is reopened without following a final link and compared by identity. True only while
  // that name leads to this very file, not to a link that points at it.
  bool is_named(const std::string& path) override {
    const auto wide = system_path(path);
    if (!wide) return false;
    const FileHandle now(CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                     nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    return now && GetFileInformationByHandle(now.get(), &info) && same_file(info, info_);
  }

 private:
  FileHandle file_;
  BY_HANDLE_FILE_INFORMATION info_{};
  OpenedFileFacts facts_;
};

}  // namespace

std::optional<std::wstring> executable_path_wide() {
  std::wstring buffer(MAX_PATH, L'\0');
  // The longest path the system has is 32767 characters; a full buffer may mean a truncated one.
  while (buffer.size() <= 65536) {
    // A return equal to the buffer size means the path was cut short, so the buffer grows and the
    // call repeats.
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    // Doubling from 260 tries 520, 1040 and so on up to 33280, which holds any 32767-character
    // path. The next size, 66560, ends the loop.
    buffer.resize(buffer.size() * 2);
  }
  return std::nullopt;
}

std::optional<std::string> Win32HostPaths::executable_path() {
  const auto path = executable_path_wide();
  if (!path) return std::nullopt;
  return to_utf8(*path);
}

std::optional<std::string> Win32HostPaths::current_directory() {
  // With no buffer, the call returns the size needed including the NUL. The second call returns
  // the length without it.
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return std::nullopt;
  std::wstring buffer(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
  // If the directory changed to a longer one between the two calls, the length reaches `needed`
  // and nothing is returned.
  if (length == 0 || length >= needed) return std::nullopt;
  buffer.resize(length);
  return to_utf8(buffer);
}

std::optional<std::string> Win32HostPaths::environment(const std::string& name) {
  // An empty name, '=' or a NUL cannot name a variable. The view spells out its length so that the
  // NUL is part of the set.
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string::npos) return std::nullopt;
  const std::wstring wide_name = to_wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    // Last error is cleared first so that a zero length can be told apart: not found, or set and
    // empty.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set, and empty
    }
    // For a 300-character value: the first call with 256 returns 301, the buffer becomes 301, and
    // the second call returns 300, which fits.
    if (length < value.size()) {
      value.resize(length);
      return to_utf8(value);
    }
    value.resize(length);  // too small: `length` is the size needed, with its NUL
  }
}

bool Win32HostPaths::is_regular_file(const std::string& path) {
  const auto attributes = target_attributes(path);
  // The target is what counts here, links followed; a device is not a regular file.
  return attributes && (*attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool Win32HostPaths::is_directory(const std::string& path) {
  const auto attributes = target_attributes(path);
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::vector<std::string>> Win32HostPaths::list_directory(const std::string& path) {
  auto pattern = system_path(path);
  if (!pattern || !is_directory(path)) return std::nullopt;
  // "C:\dir" becomes "C:\dir\*". A path already ending in a separator only gets the "*".
  if (pattern->back() != L'\\' && pattern->back() != L'/') *pattern += L'\\';
  *pattern += L'*';
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  std::vector<std::string> names;
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return names;  // nothing in it, not even "." (a drive's root)
    return std::nullopt;
  }
  do {
    const std::wstring_view name(entry.cFileName);
    // "." and ".." are dropped, so an empty directory lists as an empty vector.
    if (name != L"." && name != L"..") names.push_back(to_utf8(name));
  } while (FindNextFileW(search, &entry));
  // The error is read before FindClose so the close cannot overwrite it. Any reason other than
  // running out of entries throws away the partial list.
  const DWORD ended = GetLastError();
  FindClose(search);
  if (ended != ERROR_NO_MORE_FILES) return std::nullopt;
  return names;
}

bool Win32HostPaths::remove_file(const std::string& path) {
  const auto wide = system_path(path);
  return wide && DeleteFileW(wide->c_str());
}

bool Win32HostPaths::rename_file(const std::string& from, const std::string& to) {
  const auto source = system_path(from);
  const auto target = system_path(to);
  // Without MOVEFILE_COPY_ALLOWED: a rename within the volume, which replaces the target in one step.
  return source && target && MoveFileExW(source->c_str(), target->c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::optional<std::uint32_t> Win32HostPaths::permissions(const std::string& path) {
  // Any path whose target can be opened reports 0777. A missing one, or one that cannot be opened,
  // gives nothing.
  if (!target_attributes(path)) return std::nullopt;
  return 0777;
}

bool Win32HostPaths::set_permissions(const std::string& path, std::uint32_t) {
  return target_attributes(path).has_value();
}

NoFollowOpen Win32HostPaths::open_without_following(const std::string& path, std::size_t head_bytes) {
  NoFollowOpen result;
  const auto wide = system_path(path);
  if (!wide) return result;
  // No FILE_SHARE_WRITE: nobody may change the file while it is checked and moved; moving it needs DELETE sharing.
  // READ_CONTROL lets the owner be read on this same handle.
  FileHandle file(CreateFileW(wide->c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    // Only a missing file or folder reports Missing. Any other failure returns `result` as it was
    // built, with no file.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) result.outcome = NoFollowOpen::Outcome::Missing;
    return result;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return result;
  // FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link or junction itself, so this attribute shows
  // it and the path is refused. The handle closes on return.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return result;
  // The handle moves into the opened file. Its sharing, with no writers allowed, holds for as long
  // as that object lives, and the owner and head are read through it.
  result.file = std::make_unique<Win32OpenedFile>(std::move(file), info, head_bytes);
  result.outcome = NoFollowOpen::Outcome::Opened;
  return result;
}

}  // namespace qirano
