#include "backend/self_update.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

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
  // Every call to executable_path returns this path, so the update only ever touches files in the
  // test's directory.
  explicit HostWithExe(std::string exe) : exe_(std::move(exe)) {}
  std::optional<std::string> executable_path() override { return exe_; }

 private:
  std::string exe_;
};

// Owner rwx plus group r-x, mode 0750; an installed update must end up with exactly these bits.
constexpr auto EXECUTABLE = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;

// A real executable, with a tag after its end so that copies can be told apart.
std::string stand_in(const std::string& tag) { return read_file(QIRANO_UPDATE_STAND_IN) + tag; }

class SelfUpdate : public ::testing::Test {
 protected:
  // All paths derive from dir_/shell by suffix, e.g. ".../shell.pending" and ".../shell.ran".
  std::string exe() const { return dir_ / "shell"; }
  std::string pending() const { return exe() + ".pending"; }
  std::string ran() const { return exe() + ".ran"; }

  // Applies the update in a child process that stays until `release` is closed, as the shell stays until its loop
  // has ended. Returns its id; `started` tells whether apply_binary_update returned true, once it has exited.
  pid_t apply_in_child(int& release_writer) {
    // A failing pipe or fork returns -1, which each test's ASSERT_GT(updater, 0) catches.
    int release[2];
    if (pipe(release) != 0) return -1;
    const pid_t updater = fork();
    if (updater == 0) {
      // The child drops its write end so that its read sees end-of-file once the parent closes the
      // only remaining writer.
      close(release[1]);
      // Set in the child before the update, so processes started from here inherit the updater's
      // pid.
      setenv("QIRANO_STAND_IN_WATCH", std::to_string(getpid()).c_str(), 1);
      HostWithExe host(exe());
      PosixProcessPort processes;
      const bool started = apply_binary_update(host, processes);
      char byte;
      // Blocks until the parent closes its end; a read interrupted by a signal is retried, and
      // end-of-file ends the loop.
      while (read(release[0], &byte, 1) < 0 && errno == EINTR) {
      }
      // _exit skips the atexit handlers and stdio flushing of the forked copy; exit code 0 stands
      // for a true result.
      _exit(started ? 0 : 1);
    }
    // The parent keeps only the write end; closing it releases the child.
    close(release[0]);
    release_writer = release[1];
    return updater;
  }

  // Blocks until the child ends; true only for a normal exit with exactly this code.
  static bool exited_with(pid_t pid, int code) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == code;
  }

  TempDir dir_{"qirano update dir"};
};

TEST_F(SelfUpdate, PendingReplacesTheExecutableWhichStartsOnlyAfterTheOldOneExited) {
  const std::string old_version = stand_in("old version");
  const std::string new_version = stand_in("new version");
  write_file(exe(), old_version, EXECUTABLE);
  write_file(pending(), new_version, fs::perms::owner_read | fs::perms::owner_write);  // takes the exe's bits
  write_file(dir_ / "qirano-ai-os.pending", "second candidate");

  int release = -1;
  const pid_t updater = apply_in_child(release);
  ASSERT_GT(updater, 0);
  // Moved at once; the old one aside; nothing has started yet.
  ASSERT_TRUE(testing::wait_until([&] { return read_file(exe()) == new_version; }));
  EXPECT_EQ(fs::status(exe()).permissions(), EXECUTABLE);
  EXPECT_FALSE(fs::exists(pending()));
  EXPECT_EQ(read_file(exe() + ".old"), old_version);
  EXPECT_TRUE(fs::exists(dir_ / "qirano-ai-os.pending"));
  EXPECT_FALSE(fs::exists(ran()));

  close(release);  // the installing process exits now
  EXPECT_TRUE(exited_with(updater, 0)) << "apply_binary_update returned false";
  ASSERT_TRUE(testing::wait_until([&] { return read_file(ran()).ends_with("\n"); }));
  // Keeps everything after the first space, so a text such as "x Z\n" gives "Z\n".
  const auto state = read_file(ran()).substr(read_file(ran()).find(' ') + 1);
  EXPECT_TRUE(state == "gone\n" || state == "Z\n") << "the new version started while the old one ran: " << state;
  EXPECT_EQ(read_file(exe()), new_version);
}

TEST_F(SelfUpdate, ANewVersionTheSystemCannotStartIsReplacedByTheOldOneWhichStarts) {
  // A well-formed executable whose program interpreter does not exist: execve refuses it.
  std::string broken = stand_in("new version");
  const std::string interpreter = "/lib64/ld-linux-x86-64.so.2";
  const auto at = broken.find(interpreter);
  ASSERT_NE(at, std::string::npos);
  // Both interpreter paths have the same length, so the file keeps its size and every offset
  // inside it.
  broken.replace(at, interpreter.size(), "/lib64/ld-linux-x86-64.so.X");
  const std::string old_version = stand_in("old version");
  write_file(exe(), old_version, EXECUTABLE);
  write_file(pending(), broken, fs::perms::owner_read | fs::perms::owner_write);

  int release = -1;
  const pid_t updater = apply_in_child(release);
  ASSERT_GT(updater, 0);
  // The broken file is installed first; only starting it fails, after which the old version must
  // be put back and must itself run.
  ASSERT_TRUE(testing::wait_until([&] { return read_file(exe()) == broken; }));
  close(release);
  EXPECT_TRUE(exited_with(updater, 0));
  ASSERT_TRUE(testing::wait_until([&] { return read_file(ran()).ends_with("\n"); })) << "nothing started";
  EXPECT_EQ(read_file(exe()), old_version) << "the old executable is back in its place";
  EXPECT_FALSE(fs::exists(exe() + ".old"));
}

TEST_F(SelfUpdate, RefusedPendingFilesMoveNothingAndAreNotChanged) {
  const std::string old_version = stand_in("old version");
  const std::string good = stand_in("new version");
  const std::string target = dir_ / "elsewhere";
  const struct {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"a link to a good file",
       [&] {
         write_file(target, good, fs::perms::owner_read | fs::perms::owner_write);
         fs::create_symlink(target, pending());
       }},
      {"cut to 100 bytes", [&] { write_file(pending(), good.substr(0, 100)); }},
      {"cut short before its end", [&] { write_file(pending(), good.substr(0, good.size() / 2)); }},
      {"writable by others",
       [&] { write_file(pending(), good, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write); }},
      {"a script", [&] { write_file(pending(), "#!/bin/sh\necho new > ran\n", EXECUTABLE); }},
      {"empty", [&] { write_file(pending(), ""); }},
      {"a named pipe", [&] { ASSERT_EQ(mkfifo(pending().c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The directory is rebuilt for each case so that no file from an earlier case remains.
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    write_file(exe(), old_version, EXECUTABLE);
    c.arrange();
    // symlink_status is used so that a link is compared as a link and not as its target.
    const auto pending_status = fs::symlink_status(pending());
    HostWithExe host(exe());
    PosixProcessPort processes;
    EXPECT_FALSE(apply_binary_update(host, processes));
    EXPECT_EQ(read_file(exe()), old_version);
    EXPECT_EQ(fs::status(exe()).permissions(), EXECUTABLE);
    EXPECT_FALSE(fs::exists(exe() + ".old"));
    EXPECT_EQ(fs::symlink_status(pending()).type(), pending_status.type());
    EXPECT_EQ(fs::symlink_status(pending()).permissions(), pending_status.permissions());
    if (fs::exists(target)) {
      EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write)
          << "the link's target is left as it was";
    }
  }
}

// A directory at the pending path is left alone, and no update happens.
TEST_F(SelfUpdate, ADirectoryNamedLikeThePendingFileIsIgnored) {
  write_file(exe(), "old", EXECUTABLE);
  fs::create_directory(exe() + ".pending");
  HostWithExe host(exe());
  PosixProcessPort processes;
  EXPECT_FALSE(apply_binary_update(host, processes));
  EXPECT_EQ(read_file(exe()), "old");
  EXPECT_TRUE(fs::is_directory(exe() + ".pending"));
}

// The ".old" files beside the executable are removed, while the executable and an ".old" directory
// stay.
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
