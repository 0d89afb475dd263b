#include "backend/locator.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "backend/path_text.h"

namespace qirano {
namespace {

std::optional<std::string> unicode_variable(HostPaths& host, const char* name) {
  auto value = host.environment(name);
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

std::string join_all(std::string path, std::initializer_list<const char*> parts) {
  for (const char* part : parts) path = join_path(path, part);
  return path;
}

// Per-user installs live in <root>/<version dir>/; names sort by bytes, descending, so "Python39" comes before
// "Python313". Any pythonw.exe wins over every python.exe.
std::optional<std::string> find_per_user_interpreter(HostPaths& host, const std::string& root) {
  const auto entries = host.list_directory(root);
  if (!entries) return std::nullopt;
  std::vector<std::string> dirs;
  for (const auto& name : *entries) {
    if (host.is_directory(join_path(root, name))) dirs.push_back(name);
  }
  std::sort(dirs.begin(), dirs.end(), std::greater<>());
  for (const char* file : {"pythonw.exe", "python.exe"}) {
    for (const auto& dir : dirs) {
      auto candidate = join_all(root, {dir.c_str(), file});
      if (host.is_regular_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

// "C:\dir" or "\\server\share": a drive-relative "C:dir" or a rooted "\dir" depends on the current drive.
bool is_windows_absolute(const std::string& dir) {
  const bool drive = dir.size() >= 3 && std::isalpha(static_cast<unsigned char>(dir[0])) != 0 && dir[1] == ':' &&
                     (dir[2] == '\\' || dir[2] == '/');
  const bool unc = dir.size() >= 3 && (dir[0] == '\\' || dir[0] == '/') && (dir[1] == '\\' || dir[1] == '/');
  return drive || unc;
}

}  // namespace

std::optional<std::string> find_backend_dir(HostPaths& host) {
  const auto qualifies = [&](const std::string& dir) {
    return host.is_regular_file(join_path(dir, BACKEND_SCRIPT_NAME));
  };

  if (auto dir = unicode_variable(host, "QIRANO_BACKEND_DIR")) {
    // Anchored to the current directory: the script path handed to the interpreter must not be read again
    // relative to the backend's own working directory.
    if (!is_absolute_path(*dir)) {
      if (auto cwd = host.current_directory()) *dir = join_path(*cwd, *dir);
    }
    if (qualifies(*dir)) return dir;
  }
  if (auto exe = host.executable_path()) {
    const std::string exe_dir = parent_directory(*exe);
    for (auto parts : {std::initializer_list<const char*>{"backend"}, {"..", "backend"}, {"..", "..", "backend"}}) {
      auto dir = join_all(exe_dir, parts);
      if (qualifies(dir)) return dir;
    }
  }
  // Whoever can write to the current folder's backend could run a program as this user: it must be the user's own.
  if (auto cwd = host.current_directory()) {
    auto dir = join_path(*cwd, "backend");
    if (qualifies(dir) && host.is_users_own(dir) && host.is_users_own(join_path(dir, BACKEND_SCRIPT_NAME))) return dir;
  }
  return std::nullopt;
}

std::optional<std::string> resolve_interpreter(HostPaths& host, const std::string& interpreter, HostKind kind) {
  if (kind != HostKind::Windows || interpreter.find_first_of("/\\:") != std::string::npos) return interpreter;
  const auto path = host.environment("PATH");
  if (!path) return std::nullopt;
  const bool has_extension = interpreter.find('.') != std::string::npos;
  const std::string file = has_extension ? interpreter : interpreter + ".exe";
  std::size_t start = 0;
  while (start <= path->size()) {
    const auto end = std::min(path->find(';', start), path->size());
    std::string dir = path->substr(start, end - start);
    start = end + 1;
    // Quoted entries are allowed in PATH; relative ones (".", "bin") would be read from the current folder.
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
    if (dir.empty() || !is_windows_absolute(dir)) continue;
    std::string candidate = std::move(dir);
    if (candidate.back() != '\\' && candidate.back() != '/') candidate += '\\';
    candidate += file;
    if (host.is_regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string fallback_interpreter(HostKind kind) { return kind == HostKind::Windows ? "pythonw" : "python3"; }

std::string find_interpreter(HostPaths& host, HostKind kind) {
  for (const char* name : {"QIRANO_PYTHONW", "QIRANO_PYTHON"}) {
    if (auto value = unicode_variable(host, name); value && host.is_regular_file(*value)) return *value;
  }
  if (kind == HostKind::Windows) {
    if (auto local = unicode_variable(host, "LOCALAPPDATA")) {
      if (auto found = find_per_user_interpreter(host, join_all(*local, {"Programs", "Python"}))) return *found;
    }
  }
  return fallback_interpreter(kind);
}

}  // namespace qirano
