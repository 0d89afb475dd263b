/*
 * Tests how the backend folder and the Python interpreter are chosen. find_backend_dir runs
 * against FakeHostPaths with a fixed executable path and current directory, and against real
 * temporary files through PosixHostPaths subclasses that replace only some queries.
 * find_interpreter and resolve_interpreter run under both POSIX and Windows rules. The per-user
 * Windows search scans real folders under a temporary LOCALAPPDATA.
 */
#include "backend/locator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/posix/posix_host_paths.h"
#include "support/backend/temp_dir.h"
#include "unit/backend/fake_ports.h"

namespace qirano {
namespace {

using testing::FakeHostPaths;
using testing::TempDir;

// One find_backend_dir scenario: the environment, the paths that exist as script files, and
// directories that only carry the script's name.
struct BackendDirCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::vector<std::string> scripts;  // existing dashboard_server.py files
  std::vector<std::string> script_dirs;  // directories named dashboard_server.py
  std::optional<std::string> expected;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const BackendDirCase& c, std::ostream* os) { *os << c.name; }

class FindBackendDir : public ::testing::TestWithParam<BackendDirCase> {};

// The cases pin the order: a usable override first, then folders beside and above the executable's
// folder, then the current directory's backend last. The result is the composed text, like
// "/app/bin/../backend". The fake normalises only when checking for the file.
TEST_P(FindBackendDir, PicksTheFirstQualifyingCandidate) {
  const auto& c = GetParam();
  FakeHostPaths host;
  host.exe = "/app/bin/qirano-ai-os";
  host.cwd = "/home/user";
  host.env = c.env;
  for (const auto& script : c.scripts) host.files[script] = 0644;
  for (const auto& dir : c.script_dirs) host.dirs.insert(dir);
  EXPECT_EQ(find_backend_dir(host), c.expected);
}

// The naming lambda turns each case name into the test's suffix, so names must stay valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Candidates, FindBackendDir,
    ::testing::Values(
        BackendDirCase{"override_wins", {{"QIRANO_BACKEND_DIR", "/srv/be"}},
                       {"/srv/be/dashboard_server.py", "/app/bin/backend/dashboard_server.py"}, {}, "/srv/be"},
        BackendDirCase{"override_without_script_is_ignored", {{"QIRANO_BACKEND_DIR", "/srv/be"}},
                       {"/app/bin/backend/dashboard_server.py"}, {}, "/app/bin/backend"},
        BackendDirCase{"override_not_utf8_is_ignored", {{"QIRANO_BACKEND_DIR", "/srv/\xff"}},
                       {"/srv/\xff/dashboard_server.py", "/home/user/backend/dashboard_server.py"}, {},
                       "/home/user/backend"},
        BackendDirCase{"relative_override_is_anchored_at_the_current_directory", {{"QIRANO_BACKEND_DIR", "be"}},
                       {"/home/user/be/dashboard_server.py"}, {}, "/home/user/be"},
        BackendDirCase{"parent_of_exe_dir_kept_unnormalised", {}, {"/app/backend/dashboard_server.py"}, {},
                       "/app/bin/../backend"},
        BackendDirCase{"grandparent_of_exe_dir", {}, {"/backend/dashboard_server.py"}, {}, "/app/bin/../../backend"},
        BackendDirCase{"exe_relative_before_current_directory", {},
                       {"/home/user/backend/dashboard_server.py", "/app/backend/dashboard_server.py"}, {},
                       "/app/bin/../backend"},
        BackendDirCase{"current_directory_last", {}, {"/home/user/backend/dashboard_server.py"}, {},
                       "/home/user/backend"},
        BackendDirCase{"a_directory_named_like_the_script_does_not_qualify", {}, {},
                       {"/app/bin/backend/dashboard_server.py"}, std::nullopt},
        BackendDirCase{"nothing_qualifies", {}, {}, {}, std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(FindBackendDirHost, TheCurrentFoldersBackendMustBeTheUsersOwn) {
  // The empty entry marks nothing as foreign. Each of the other two marks the backend folder or
  // its script as not the user's own, and then no folder is returned at all.
  for (const char* guarded : {"", "/home/user/backend", "/home/user/backend/dashboard_server.py"}) {
    FakeHostPaths host;
    host.cwd = "/home/user";
    host.files["/home/user/backend/dashboard_server.py"] = 0644;
    if (*guarded != '\0') host.not_users_own.insert(guarded);
    EXPECT_EQ(find_backend_dir(host), *guarded == '\0' ? std::optional<std::string>("/home/user/backend") : std::nullopt)
        << guarded;
  }
  // The other candidates are the ones the user or the install chose: not checked this way.
  FakeHostPaths host;
  host.exe = "/app/bin/qirano-ai-os";
  host.files["/app/bin/backend/dashboard_server.py"] = 0644;
  host.not_users_own.insert("/app/bin/backend");
  EXPECT_EQ(find_backend_dir(host), "/app/bin/backend");
}

// The stored relative path would only match a candidate built from a missing path. With neither
// path known, no candidate exists and nothing is found.
TEST(FindBackendDirHost, SkipsTheStepsWhosePathsAreUnknown) {
  FakeHostPaths host;  // neither executable path nor current directory
  host.files["backend/dashboard_server.py"] = 0644;
  EXPECT_EQ(find_backend_dir(host), std::nullopt);
}

// QIRANO_PYTHONW is tried before QIRANO_PYTHON. Each counts only if it is valid UTF-8 and names a
// regular file; otherwise the POSIX fallback python3 is returned.
TEST(FindInterpreter, OverridesCountOnlyWhenTheyNameARegularFile) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{{"QIRANO_PYTHONW", "/opt/pyw"}, {"QIRANO_PYTHON", "/opt/py"}}, "/opt/pyw"},
      {{{"QIRANO_PYTHONW", "pythonw"}, {"QIRANO_PYTHON", "/opt/py"}}, "/opt/py"},  // bare name: no such file
      {{{"QIRANO_PYTHONW", "/opt"}}, "python3"},                                    // a directory
      {{{"QIRANO_PYTHON", "/opt/\xc0\xaf"}}, "python3"},                             // not UTF-8
      {{}, "python3"},
  };
  for (const auto& c : cases) {
    FakeHostPaths host;
    host.env = c.env;
    // "/opt/\xc0\xaf" exists as a file, so only the UTF-8 check can reject that override.
    host.files = {{"/opt/pyw", 0755}, {"/opt/py", 0755}, {"/opt/\xc0\xaf", 0755}};
    host.dirs = {"/opt"};
    EXPECT_EQ(find_interpreter(host, HostKind::Posix), c.expected);
  }
}

// Under Windows rules a bare name is searched only in PATH entries that are absolute with a drive.
// Entries like ".", "bin", "C:dir", "\rooted" and empty ones are skipped. Quotes are removed, a
// trailing backslash is not doubled, and ".exe" is added. A full path that exists is returned as
// given.
TEST(ResolveInterpreter, WindowsNamesAreLookedUpInAbsolutePathFoldersOnly) {
  FakeHostPaths host;
  host.cwd = R"(C:\Users\me\Downloads)";
  host.exe = R"(C:\App\QIRANO-AI-OS.exe)";
  // A planted pythonw.exe in the current folder and beside the executable: the system's own search would take one.
  host.files[R"(C:\Users\me\Downloads\pythonw.exe)"] = 0755;
  host.files[R"(C:\App\pythonw.exe)"] = 0755;
  host.files[R"(D:\Tools\pythonw.exe)"] = 0755;
  host.files[R"(C:\Py\python.exe)"] = 0755;
  const struct {
    const char* path;
    const char* name;
    std::optional<std::string> program;
  } cases[] = {
      {R"(C:\Windows;D:\Tools\)", "pythonw", R"(D:\Tools\pythonw.exe)"},
      {R"(.;bin;C:dir;\rooted;;"C:\Py")", "python", R"(C:\Py\python.exe)"},
      {R"(.;C:\Windows)", "pythonw", std::nullopt},
      {R"(C:\Windows)", R"(C:\Py\python.exe)", R"(C:\Py\python.exe)"},
  };
  for (const auto& c : cases) {
    host.env["PATH"] = c.path;
    EXPECT_EQ(resolve_interpreter(host, c.name, HostKind::Windows), c.program) << c.path << " " << c.name;
  }
  host.env.erase("PATH");
  // Without PATH, Windows rules find nothing, while POSIX rules return the name unchanged for the
  // system's own search.
  EXPECT_EQ(resolve_interpreter(host, "pythonw", HostKind::Windows), std::nullopt);
  EXPECT_EQ(resolve_interpreter(host, "python3", HostKind::Posix), "python3") << "POSIX searches PATH alone";
}

TEST(FindInterpreter, FallbackDiffersByHost) {
  FakeHostPaths host;
  EXPECT_EQ(find_interpreter(host, HostKind::Posix), "python3");
  EXPECT_EQ(find_interpreter(host, HostKind::Windows), "pythonw");
  // The fake cannot list any folder, so the per-user rule finds nothing and the fallback stays.
  host.env["LOCALAPPDATA"] = "/nowhere";  // a root that cannot be listed skips the rule
  EXPECT_EQ(find_interpreter(host, HostKind::Windows), "pythonw");
}

// The current folder's backend on real files: the user's own unless others may write to it (root owns
// everything it makes here, so "another user" is a chown away).
TEST(FindBackendDirHost, TheCurrentFoldersBackendOnRealFiles) {
  TempDir cwd{"qirano cwd"};
  const std::string dir = cwd.path() + "/backend";
  testing::write_file(dir + "/dashboard_server.py", "#");
  std::filesystem::permissions(dir, std::filesystem::perms(0755));
  std::filesystem::permissions(dir + "/dashboard_server.py", std::filesystem::perms(0644));
  class Host : public PosixHostPaths {
   public:
    std::string folder;
    std::optional<std::string> executable_path() override { return std::nullopt; }
    std::optional<std::string> environment(const std::string&) override { return std::nullopt; }
    std::optional<std::string> current_directory() override { return folder; }
  } host;
  host.folder = cwd.path();
  EXPECT_EQ(find_backend_dir(host), dir);
  for (const std::string& path : {dir, dir + "/dashboard_server.py"}) {
    // Making either the folder or the script writable by others is enough to reject the folder.
    std::filesystem::permissions(path, std::filesystem::perms::others_write, std::filesystem::perm_options::add);
    EXPECT_EQ(find_backend_dir(host), std::nullopt) << path << " writable by others";
    std::filesystem::permissions(path, std::filesystem::perms::others_write, std::filesystem::perm_options::remove);
    // Giving the file to another uid works only as root. Elsewhere lchown must fail with -1 and
    // the ownership check is skipped.
    ASSERT_EQ(lchown(path.c_str(), geteuid() + 1, static_cast<gid_t>(-1)), geteuid() == 0 ? 0 : -1);
    if (geteuid() == 0) {
      EXPECT_EQ(find_backend_dir(host), std::nullopt) << path << " of another user";
      // Ownership goes back to root, which is the euid here, so the next path and the final check
      // start clean.
      ASSERT_EQ(lchown(path.c_str(), 0, static_cast<gid_t>(-1)), 0);
    }
  }
  // With every change undone, the folder is accepted again.
  EXPECT_EQ(find_backend_dir(host), dir);
}

// The per-user search runs on real directories: only the environment is replaced.
class PerUserInterpreter : public ::testing::Test {
 protected:
  // File queries go to the real file system; only the environment comes from the map.
  class Host : public PosixHostPaths {
   public:
    std::map<std::string, std::string> env;
    std::optional<std::string> environment(const std::string& name) override {
      auto it = env.find(name);
      return it == env.end() ? std::nullopt : std::optional(it->second);
    }
  };

  void add(const std::string& relative) { testing::write_file(root() + "/" + relative, "#"); }
  // The per-user search root under LOCALAPPDATA that add() and the expectations share.
  std::string root() const { return local_ / "Programs/Python"; }
  std::string find(HostKind kind = HostKind::Windows) {
    Host host;
    host.env["LOCALAPPDATA"] = local_.path();
    return find_interpreter(host, kind);
  }

  TempDir local_{"qirano local app data"};
};

// Byte order compares "Python39" and "Python313" at '9' versus '1', so descending order picks
// Python39 although 3.13 is the newer version.
TEST_F(PerUserInterpreter, NamesSortDescendingByBytesNotByVersion) {
  add("Python313/pythonw.exe");
  add("Python39/pythonw.exe");
  EXPECT_EQ(find(), root() + "/Python39/pythonw.exe");
}

// A pythonw.exe in any folder is preferred over python.exe in every folder, whatever the folder
// names.
TEST_F(PerUserInterpreter, AnyPythonwBeatsEveryPython) {
  add("Python39/python.exe");
  add("Python310/pythonw.exe");
  EXPECT_EQ(find(), root() + "/Python310/pythonw.exe");
}

// The directory named pythonw.exe does not count. Once python.exe is gone, the bare fallback name
// is returned.
TEST_F(PerUserInterpreter, FallsBackToPythonExeThenToTheBareName) {
  add("Python311/python.exe");
  std::filesystem::create_directories(root() + "/Python312/pythonw.exe");  // a directory, not a file
  EXPECT_EQ(find(), root() + "/Python311/python.exe");
  std::filesystem::remove(root() + "/Python311/python.exe");
  EXPECT_EQ(find(), "pythonw");
}

// "ZLinked" sorts above "Real" and is followed as a directory link. "zzz" sorts highest but is a
// plain file and is skipped.
TEST_F(PerUserInterpreter, FollowsLinksAndSkipsPlainFiles) {
  add("Real/pythonw.exe");
  std::filesystem::create_directory_symlink(root() + "/Real", root() + "/ZLinked");
  testing::write_file(root() + "/zzz", "not a directory");
  EXPECT_EQ(find(), root() + "/ZLinked/pythonw.exe");
}

// Under POSIX rules the per-user folders are ignored even when they hold a match.
TEST_F(PerUserInterpreter, AppliesOnlyUnderWindowsRules) {
  add("Python39/pythonw.exe");
  EXPECT_EQ(find(HostKind::Posix), "python3");
}

}  // namespace
}  // namespace qirano
