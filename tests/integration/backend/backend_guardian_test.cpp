// The guardian against real processes: a stand-in shell is killed outright; the group it guarded goes with it,
// a group it released stays.
#include "platform/posix/backend_guardian.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_processes.h"
#include "platform/posix/posix_process_port.h"

namespace qirano {
namespace {

using testing::process_runs;
using testing::wait_until;

// Processes of process group `group` that can still run.
std::vector<pid_t> running_members(pid_t group) {
  std::vector<pid_t> members;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (process_runs(pid) && getpgid(pid) == group) members.push_back(pid);
  }
  std::sort(members.begin(), members.end());
  return members;
}

std::string comm(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
  std::string text;
  std::getline(file, text);
  return text;
}

// Forks a stand-in shell: it starts the guardian first, then a backend with a child and a grandchild in its
// group, guards it (and releases it, if asked), reports both ids and waits to be killed.
struct StandInShell {
  pid_t pid = -1;
  pid_t guardian = -1;
  pid_t leader = -1;

  explicit StandInShell(bool release) {
    int report[2];
    if (pipe(report) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(report[0]);
      auto guardian_process = BackendGuardian::start();
      PosixProcessPort processes;
      const auto backend =
          processes.spawn_hidden("/bin/sh", {"-c", "sh -c 'sleep 600 & wait' & sleep 600 & wait"}, "/");
      if (!guardian_process || !backend) _exit(1);
      guardian_process->guard(static_cast<pid_t>(*backend));
      if (release) guardian_process->release(static_cast<pid_t>(*backend));
      const pid_t ids[2] = {guardian_process->pid(), static_cast<pid_t>(*backend)};
      if (write(report[1], ids, sizeof ids) != sizeof ids) _exit(1);
      for (;;) pause();
    }
    close(report[1]);
    pid_t ids[2] = {-1, -1};
    if (read(report[0], ids, sizeof ids) == sizeof ids) {
      guardian = ids[0];
      leader = ids[1];
    }
    close(report[0]);
  }

  void kill_outright() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

TEST(BackendGuardian, KillsTheGuardedGroupWhenTheShellIsKilledAndNeverOneItWasToldToForget) {
  for (const bool released : {false, true}) {
    SCOPED_TRACE(released ? "released before the shell died" : "guarded when the shell died");
    StandInShell shell(released);
    ASSERT_GT(shell.leader, 0);
    EXPECT_TRUE(wait_until([&] { return comm(shell.guardian) == "qirano-guardian"; })) << "named for ps and top";
    EXPECT_NE(getpgid(shell.guardian), getpgid(shell.pid)) << "out of reach of a kill aimed at the shell's job";
    // The leader, its sleep, the inner shell and that one's sleep.
    ASSERT_TRUE(wait_until([&] { return running_members(shell.leader).size() == 4; }));
    const auto members = running_members(shell.leader);

    shell.kill_outright();
    if (released) {
      // Whatever the guardian does, it has done once it is gone.
      ASSERT_TRUE(wait_until([&] { return !process_runs(shell.guardian); }));
      EXPECT_EQ(running_members(shell.leader), members);
    } else {
      EXPECT_TRUE(wait_until([&] { return running_members(shell.leader).empty(); }));
      EXPECT_TRUE(wait_until([&] { return !process_runs(shell.guardian); })) << "the guardian ends too";
    }
    if (!running_members(shell.leader).empty()) kill(-shell.leader, SIGKILL);
  }
}

}  // namespace
}  // namespace qirano
