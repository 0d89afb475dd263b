#include "backend/self_update.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "integration/backend/child_processes.h"
#include "platform/posix/posix_host_paths.h"
#include "platform/posix/posix_process_port.h"
#include "support/backend/temp_dir.h"

namespace qirano {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The real file system, with the executable's path pointed into the test's directory.
class HostWithExe : public PosixHostPaths {
 public:
  explicit HostWithExe(std::string exe) : exe_(std::move(exe)) {}
  std::optional<std::string> executable_path() override { return exe_; }

 private:
  std::string exe_;
};

constexpr auto EXECUTABLE = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;

class SelfUpdate : public ::testing::Test {
 protected:
  std::string exe() const { return dir_ / "shell"; }
  TempDir dir_{"qirano update dir"};
};

TEST_F(SelfUpdate, PendingReplacesTheExecutableWhichStartsOnlyAfterTheOldOneExited) {
  write_file(exe(), "#!/bin/sh\necho old > \"$(dirname \"$0\")/ran\"\n", EXECUTABLE);
  // The new version notes what state the process that installed it is in when it starts.
  const std::string new_version =
      "#!/bin/sh\n"
      "state=$(sed -n 's/^State:[[:space:]]*\\(.\\).*/\\1/p' /proc/$QIRANO_TEST_UPDATER/status 2>/dev/null)\n"
      "echo \"new ${state:-gone}\" > \"$(dirname \"$0\")/ran\"\n";
  write_file(exe() + ".pending", new_version);  // not executable: it takes the executable's bits
  write_file(dir_ / "qirano-ai-os.pending", "second candidate");

  int release[2];
  ASSERT_EQ(pipe(release), 0);
  const pid_t updater = fork();
  ASSERT_GE(updater, 0);
  if (updater == 0) {
    close(release[1]);
    setenv("QIRANO_TEST_UPDATER", std::to_string(getpid()).c_str(), 1);
    HostWithExe host(exe());
    PosixProcessPort processes;
    const bool started = apply_binary_update(host, processes);
    char byte;
    while (read(release[0], &byte, 1) < 0 && errno == EINTR) {
    }
    _exit(started ? 0 : 1);
  }
  close(release[0]);

  // The helper that will start the new version is there, waiting; nothing has run yet.
  ASSERT_TRUE(testing::wait_until([&] {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const auto words = testing::process_cmdline(std::atoi(entry.path().filename().c_str()));
      if (words.size() == 5 && words[3] == "qirano-update" && words[4] == exe()) return true;
    }
    return false;
  }));
  EXPECT_FALSE(fs::exists(dir_ / "ran"));
  EXPECT_EQ(read_file(exe()), new_version);
  EXPECT_EQ(fs::status(exe()).permissions(), EXECUTABLE);
  EXPECT_FALSE(fs::exists(exe() + ".pending"));
  EXPECT_TRUE(fs::exists(dir_ / "qirano-ai-os.pending"));

  close(release[1]);  // the installing process exits now
  int status = 0;
  ASSERT_EQ(waitpid(updater, &status, 0), updater);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "apply_binary_update returned false";
  ASSERT_TRUE(testing::wait_until([&] { return read_file(dir_ / "ran").ends_with("\n"); }));
  EXPECT_TRUE(read_file(dir_ / "ran") == "new gone\n" || read_file(dir_ / "ran") == "new Z\n")
      << read_file(dir_ / "ran");
}

TEST_F(SelfUpdate, ADirectoryNamedLikeThePendingFileIsIgnored) {
  write_file(exe(), "old", EXECUTABLE);
  fs::create_directory(exe() + ".pending");
  HostWithExe host(exe());
  PosixProcessPort processes;
  EXPECT_FALSE(apply_binary_update(host, processes));
  EXPECT_EQ(read_file(exe()), "old");
  EXPECT_TRUE(fs::is_directory(exe() + ".pending"));
}

TEST_F(SelfUpdate, LeftoversAreRemovedAtStart) {
  write_file(exe(), "current", EXECUTABLE);
  write_file(exe() + ".old", "previous");
  write_file(dir_ / "qirano-ai-os.old", "previous");
  fs::create_directory(dir_ / "shell.old.d");
  HostWithExe host(exe());
  remove_stale_binaries(host);
  EXPECT_FALSE(fs::exists(exe() + ".old"));
  EXPECT_FALSE(fs::exists(dir_ / "qirano-ai-os.old"));
  EXPECT_EQ(read_file(exe()), "current");

  fs::create_directory(exe() + ".old");  // a directory is not a leftover
  remove_stale_binaries(host);
  EXPECT_TRUE(fs::is_directory(exe() + ".old"));
}

}  // namespace
}  // namespace qirano
