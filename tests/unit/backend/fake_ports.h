// In-memory host paths and a recording process port for the backend's unit tests.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host_paths.h"
#include "platform/process.h"

namespace qirano::testing {

// Tests set the public fields directly and the overrides read them. is_regular_file, is_directory
// and is_users_own normalise the path they are given. remove_file, rename_file, permissions,
// set_permissions and open_without_following match the exact text instead, so a test must store
// the path as the code under test will pass it.
class FakeHostPaths : public HostPaths {
 public:
  std::optional<std::string> exe;
  std::optional<std::string> cwd;
  std::map<std::string, std::string> env;
  std::map<std::string, std::uint32_t> files;  // path -> permission bits
  std::set<std::string> dirs;
  bool rename_fails = false;
  // Every remove_file call is appended here, including calls that found nothing to remove.
  std::vector<std::string> removed;

  std::optional<std::string> executable_path() override { return exe; }
  std::optional<std::string> current_directory() override { return cwd; }
  std::optional<std::string> environment(const std::string& name) override {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  }
  // Lookups resolve ".." the way the file system would; stored paths are kept as given.
  bool is_regular_file(const std::string& path) override { return files.contains(resolved(path)); }
  bool is_directory(const std::string& path) override { return dirs.contains(resolved(path)); }
  std::set<std::string> not_users_own;  // of another user, or writable by others
  bool is_users_own(const std::string& path) override { return !not_users_own.contains(resolved(path)); }
  // No directory can be listed, so any rule that scans a folder's contents finds nothing.
  std::optional<std::vector<std::string>> list_directory(const std::string&) override { return std::nullopt; }
  bool remove_file(const std::string& path) override {
    removed.push_back(path);
    // Succeeds only when that exact path text was stored.
    return files.erase(path) == 1;
  }
  bool rename_file(const std::string& from, const std::string& to) override {
    // With rename_fails set, every move fails and nothing changes. A move from a path that is not
    // stored fails too.
    if (rename_fails || !files.contains(from)) return false;
    // The permission bits travel with the name, and an existing entry at `to` is overwritten.
    files[to] = files[from];
    files.erase(from);
    return true;
  }
  static std::string resolved(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
  }

  std::optional<std::uint32_t> permissions(const std::string& path) override {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  bool set_permissions(const std::string& path, std::uint32_t mode) override {
    if (!files.contains(path)) return false;
    files[path] = mode;
    return true;
  }

  // What an opened file is: `facts` for the path, else a regular file of this user with `default_head`.
  std::map<std::string, OpenedFileFacts> facts;
  std::vector<std::uint8_t> default_head;
  std::set<std::string> links;  // opening these is refused, as O_NOFOLLOW does
  bool swapped_after_check = false;  // another file takes the opened file's name before it is moved

  // The checks run in a fixed order: links are refused, then directories are opened, then stored
  // files, and anything else is reported Missing. A refused link returns the result untouched,
  // with no file and its default outcome.
  NoFollowOpen open_without_following(const std::string& path, std::size_t head_bytes) override {
    NoFollowOpen result;
    if (links.contains(path)) return result;
    if (dirs.contains(path)) {
      OpenedFileFacts directory;
      directory.directory = true;
      result.file = std::make_unique<File>(*this, path, directory);
    } else if (files.contains(path)) {
      OpenedFileFacts file;
      file.regular = true;
      file.owned_by_this_user = true;
      file.size = default_head.size();
      file.head = default_head;
      // An entry in `facts` replaces the defaults wholesale, including the regular and owner
      // flags, not just the head.
      if (auto it = facts.find(path); it != facts.end()) file = it->second;
      // Only the head is cut to head_bytes; `size` keeps the full length, the way a real open
      // reads just the first bytes.
      if (file.head.size() > head_bytes) file.head.resize(head_bytes);
      result.file = std::make_unique<File>(*this, path, file);
    } else {
      result.outcome = NoFollowOpen::Outcome::Missing;
      return result;
    }
    result.outcome = NoFollowOpen::Outcome::Opened;
    return result;
  }

 private:
  // Follows its file through renames by remembering where it was opened only; enough for these tests.
  class File : public OpenedFile {
   public:
    File(FakeHostPaths& host, std::string path, OpenedFileFacts facts)
        : host_(host), path_(std::move(path)), facts_(std::move(facts)) {}
    const OpenedFileFacts& facts() const override { return facts_; }
    // Writes to the host's map under the path the file was opened at, so this fails once that name
    // is no longer in `files`.
    bool set_permissions(std::uint32_t mode) override { return host_.set_permissions(path_, mode); }
    // Ignores the name asked about: every opened file reports a match until swapped_after_check is
    // set, and none does after.
    bool is_named(const std::string&) override { return !host_.swapped_after_check; }

   private:
    FakeHostPaths& host_;
    std::string path_;
    OpenedFileFacts facts_;
  };
};

// One recorded spawn_hidden call; the defaulted comparison lets tests check whole records at once.
struct Spawn {
  std::string program;
  std::vector<std::string> args;
  std::string working_dir;
  bool operator==(const Spawn&) const = default;
};

// Records every process request and succeeds unless told otherwise by failing_programs or
// start_fails.
class FakeProcessPort : public ProcessPort {
 public:
  std::set<std::string> failing_programs;
  std::vector<Spawn> spawns;
  std::vector<ProcessId> stopped;
  std::vector<std::string> started_after_exit;
  // Holds only the `previous` argument of the latest successful start_after_exit.
  std::string previous_of_start;
  struct Script {
    std::string text;
    std::vector<std::pair<std::string, std::string>> variables;
    bool operator==(const Script&) const = default;
  };
  std::vector<Script> started_scripts;
  bool start_fails = false;
  // Only successful spawns use an id, so the first one gets 4242 and failed attempts leave the
  // counter alone.
  ProcessId next_pid = 4242;

  std::optional<ProcessId> spawn_hidden(const std::string& program, const std::vector<std::string>& args,
                                        const std::string& working_dir) override {
    // Recorded before the failure check, so failed attempts also appear in `spawns`.
    spawns.push_back({program, args, working_dir});
    if (failing_programs.contains(program)) return std::nullopt;
    return next_pid++;
  }
  void stop_tree(ProcessId pid) override { stopped.push_back(pid); }
  bool start_after_exit(const std::string& program, const std::vector<std::string>&,
                        const std::string& previous) override {
    // start_fails makes both start calls fail without recording anything.
    if (start_fails) return false;
    started_after_exit.push_back(program);
    previous_of_start = previous;
    return true;
  }
  bool start_script(const std::string& script,
                    const std::vector<std::pair<std::string, std::string>>& variables) override {
    if (start_fails) return false;
    started_scripts.push_back({script, variables});
    return true;
  }
};

}  // namespace qirano::testing
