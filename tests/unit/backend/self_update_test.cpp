#include "backend/self_update.h"

#include <gtest/gtest.h>

#include "unit/backend/fake_ports.h"

namespace qirano {
namespace {

using testing::FakeHostPaths;
using testing::FakeProcessPort;

TEST(UpdateCandidates, OwnPathFirstThenTheFixedNameBesideIt) {
  EXPECT_EQ(update_candidates("/opt/q/shell", ".pending", HostKind::Posix),
            (std::vector<std::string>{"/opt/q/shell.pending", "/opt/q/qirano-ai-os.pending"}));
  EXPECT_EQ(update_candidates("/opt/q/shell", ".old", HostKind::Windows),
            (std::vector<std::string>{"/opt/q/shell.old", "/opt/q/QIRANO-AI-OS.exe.old"}));
}

TEST(RemoveStaleBinaries, DeletesEveryRegularLeftover) {
  FakeHostPaths host;
  host.exe = "/opt/q/shell";
  host.files = {{"/opt/q/shell", 0755}, {"/opt/q/shell.old", 0755}, {"/opt/q/qirano-ai-os.old", 0755}};
  host.dirs = {"/opt/q/shell.old.d"};
  remove_stale_binaries(host);
  EXPECT_EQ(host.files.size(), 1u);

  host.exe = "/opt/q/qirano-ai-os";  // both candidates are one file: one deletion, no second attempt
  host.files["/opt/q/qirano-ai-os.old"] = 0755;
  host.removed.clear();
  remove_stale_binaries(host);
  EXPECT_EQ(host.removed, std::vector<std::string>{"/opt/q/qirano-ai-os.old"});

  host.exe.reset();
  host.files["/opt/q/shell.old"] = 0755;
  remove_stale_binaries(host);
  EXPECT_TRUE(host.files.contains("/opt/q/shell.old"));
}

class ApplyBinaryUpdate : public ::testing::Test {
 protected:
  ApplyBinaryUpdate() {
    host.exe = "/opt/q/shell";
    host.files[*host.exe] = 0755;
  }
  FakeHostPaths host;
  FakeProcessPort processes;
};

TEST_F(ApplyBinaryUpdate, OwnPendingFileWinsAndTheOtherStays) {
  host.files["/opt/q/shell.pending"] = 0644;
  host.files["/opt/q/qirano-ai-os.pending"] = 0644;
  ASSERT_TRUE(apply_binary_update(host, processes));
  EXPECT_FALSE(host.files.contains("/opt/q/shell.pending"));
  EXPECT_TRUE(host.files.contains("/opt/q/qirano-ai-os.pending"));
  EXPECT_EQ(host.files["/opt/q/shell"], 0755u) << "the executable keeps its permission bits";
  EXPECT_EQ(processes.started_after_exit, std::vector<std::string>{"/opt/q/shell"});
}

TEST_F(ApplyBinaryUpdate, FixedNamePendingReplacesTheRunningExecutableUnderItsOwnName) {
  host.dirs.insert("/opt/q/shell.pending");  // a directory never qualifies
  host.files["/opt/q/qirano-ai-os.pending"] = 0600;
  ASSERT_TRUE(apply_binary_update(host, processes));
  EXPECT_EQ(host.files, (std::map<std::string, std::uint32_t>{{"/opt/q/shell", 0755}}));
  EXPECT_EQ(processes.started_after_exit, std::vector<std::string>{"/opt/q/shell"});
}

TEST_F(ApplyBinaryUpdate, NothingHappensWithoutAPendingFileOrExecutablePath) {
  EXPECT_FALSE(apply_binary_update(host, processes));
  host.files["/opt/q/shell.pending"] = 0644;
  host.exe.reset();
  EXPECT_FALSE(apply_binary_update(host, processes));
  EXPECT_TRUE(processes.started_after_exit.empty());
}

TEST_F(ApplyBinaryUpdate, FailedMoveLeavesBothFilesAsTheyWere) {
  host.files["/opt/q/shell.pending"] = 0640;
  host.rename_fails = true;
  const auto before = host.files;
  EXPECT_FALSE(apply_binary_update(host, processes));
  EXPECT_EQ(host.files, before);
  EXPECT_TRUE(processes.started_after_exit.empty());
}

TEST_F(ApplyBinaryUpdate, FalseWhenTheNewExecutableCannotBeSetInMotion) {
  host.files["/opt/q/shell.pending"] = 0644;
  processes.start_fails = true;
  EXPECT_FALSE(apply_binary_update(host, processes));
}

TEST(WindowsUpdateScript, SevenPiecesWithThePathsNamedByTheirVariables) {
  EXPECT_EQ(
      windows_update_script(),
      R"(ping 127.0.0.1 -n 2 >nul & move /Y "%QIRANO_UPDATE_PENDING%" "%QIRANO_UPDATE_EXE%" >nul & start "" "%QIRANO_UPDATE_EXE%")");
}

TEST_F(ApplyBinaryUpdate, OnWindowsTheScriptMovesAndStartsWithThePathsInItsEnvironment) {
  host.exe = R"(C:\A %PATH% & ^!\Shell.exe)";
  host.files = {{*host.exe, 0}, {*host.exe + ".pending", 0}, {R"(C:\A %PATH% & ^!\QIRANO-AI-OS.exe.pending)", 0}};
  const auto before = host.files;
  ASSERT_TRUE(apply_binary_update(host, processes, HostKind::Windows));
  // The running executable cannot be replaced: the script does it after this shell has gone.
  EXPECT_EQ(host.files, before);
  EXPECT_TRUE(processes.started_after_exit.empty());
  ASSERT_EQ(processes.started_scripts.size(), 1u);
  EXPECT_EQ(processes.started_scripts[0].text, windows_update_script());
  EXPECT_EQ(processes.started_scripts[0].variables,
            (std::vector<std::pair<std::string, std::string>>{{"QIRANO_UPDATE_PENDING", *host.exe + ".pending"},
                                                              {"QIRANO_UPDATE_EXE", *host.exe}}));

  processes.started_scripts.clear();
  processes.start_fails = true;
  EXPECT_FALSE(apply_binary_update(host, processes, HostKind::Windows));
  EXPECT_EQ(host.files, before);
}

}  // namespace
}  // namespace qirano
