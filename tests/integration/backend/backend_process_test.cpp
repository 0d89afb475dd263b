/*
 * Drives the backend launcher and stop path against real processes. Each test copies a fake entry
 * script into a temporary directory whose name holds a blank, launches it through the POSIX
 * process port, and then watches /proc and the files the script leaves there (pids.txt and
 * launch.json). The global backend_pid links launch_backend, stop_backend and the checks, so the
 * fixture clears it before every test. The cases cover a normal stop, a backend that already
 * exited, one that left its group, a stranger's id, a relative interpreter path and the full
 * ensure_backend fallback.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>

#include "backend/backend_pid.h"
#include "backend/launcher.h"
#include "backend/system_backend_services.h"
#include "backend/termination.h"
#include "integration/backend/child_processes.h"
#include "platform/posix/posix_host_paths.h"
#include "platform/posix/posix_process_port.h"
#include "platform/posix/proc_net_port_owners.h"
#include "support/backend/temp_dir.h"

// The stranger test needs this for posix_spawnp, which hands this process's environment to sleep.
extern char** environ;

namespace qirano {
namespace {

using testing::process_runs;
using testing::TempDir;
using testing::wait_until;

// A backend directory whose path has blanks in it, holding the fake entry script.
class BackendTree : public ::testing::Test {
 protected:
  // Copies the script before any launch needs it; zeroing backend_pid keeps a previous test's id
  // from being stopped here.
  BackendTree() {
    std::filesystem::copy_file(QIRANO_FAKE_DASHBOARD, script());
    backend_pid.store(0);
  }
  ~BackendTree() override {
    // Whatever a failed test left behind, if it is still one of ours.
    for (pid_t pid : pids()) {
      const auto words = testing::process_cmdline(pid);
      // Kills only ids that still run the fake script as their second command-line word, so an id
      // the kernel has since reused for another process is left alone.
      if (process_runs(pid) && words.size() > 1 && words[1] == script()) kill(pid, SIGKILL);
    }
  }

  // The blank in "back end" puts every launch that splits paths on spaces to the test.
  std::string dir() const { return dir_ / "back end"; }
  std::string script() const {
    // Creates the directory on every call, so the copy in the constructor has somewhere to land.
    std::filesystem::create_directories(dir());
    return dir() + "/dashboard_server.py";
  }
  std::vector<pid_t> pids() const {
    std::istringstream in(testing::read_file(dir() + "/pids.txt"));
    std::vector<pid_t> pids;
    for (pid_t pid; in >> pid;) pids.push_back(pid);
    return pids;
  }
  // Parsed without exceptions: a missing or half-written file gives a discarded value, so
  // is_object() stays false until the script has written it in full.
  nlohmann::json launch_record() const {
    return nlohmann::json::parse(testing::read_file(dir() + "/launch.json"), nullptr, false);
  }
  bool none_runs() const {
    for (pid_t pid : pids()) {
      if (process_runs(pid)) return false;
    }
    return true;
  }

  TempDir dir_{"qirano backend tree"};
  PosixProcessPort processes_;
};

TEST_F(BackendTree, StopEndsTheBackendAndEverythingItStarted) {
  ASSERT_TRUE(launch_backend(processes_, QIRANO_TEST_PYTHON, dir(), script()));
  const auto leader = static_cast<pid_t>(backend_pid.load());
  ASSERT_NE(leader, 0);
  // The fake script records three ids once its tree is up; waiting for those and for a complete
  // launch record keeps the checks from racing its start.
  ASSERT_TRUE(wait_until([&] { return pids().size() == 3 && launch_record().is_object(); }));
  EXPECT_EQ(launch_record()["argv"], nlohmann::json::array({script()}));
  EXPECT_EQ(launch_record()["cwd"], dir());
  EXPECT_EQ(getpgid(leader), leader) << "the backend leads its own process group";
  for (pid_t pid : pids()) ASSERT_TRUE(process_runs(pid));

  stop_backend(processes_);
  EXPECT_EQ(backend_pid.load(), 0u);
  // No /proc entry means the leader is not even a zombie: stop_backend has already waited for it.
  EXPECT_FALSE(testing::process_state(leader).has_value()) << "the backend itself is reaped before stop returns";
  EXPECT_TRUE(wait_until([&] { return none_runs(); }));
}

TEST_F(BackendTree, BackendThatExitedOnItsOwnIsStoppedQuietlyWithWhatItLeft) {
  testing::ScopedEnv mode("FAKE_MODE", "exit");
  ASSERT_TRUE(launch_backend(processes_, QIRANO_TEST_PYTHON, dir(), script()));
  const auto leader = static_cast<pid_t>(backend_pid.load());
  // In exit mode the leader ends on its own; state Z shows it has exited but is not yet reaped,
  // which is the case stop_backend must handle.
  ASSERT_TRUE(wait_until([&] { return pids().size() == 3 && testing::process_state(leader) == 'Z'; }));

  stop_backend(processes_);
  EXPECT_FALSE(testing::process_state(leader).has_value());
  EXPECT_TRUE(wait_until([&] { return none_runs(); }));
}

TEST_F(BackendTree, ABackendThatLeftItsGroupIsStillStoppedAndStopReturns) {
  testing::ScopedEnv mode("FAKE_MODE", "leave-group");
  ASSERT_TRUE(launch_backend(processes_, QIRANO_TEST_PYTHON, dir(), script()));
  const auto leader = static_cast<pid_t>(backend_pid.load());
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(dir() + "/left-group"); }));
  // Confirms the leader is outside its own group, so a kill aimed at that group would miss it.
  ASSERT_NE(getpgid(leader), leader);

  // Runs the stop on another thread, so a hang shows up as a failed ten-second wait instead of a
  // stuck test run.
  auto stopped = std::async(std::launch::async, [&] { stop_backend(processes_); });
  const bool returned = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!returned) kill(leader, SIGKILL);  // unblocks the waiting stop so the test can report
  stopped.wait();
  EXPECT_TRUE(returned) << "stopping waited for a backend it never signalled";
  EXPECT_FALSE(testing::process_state(leader).has_value());
}

TEST_F(BackendTree, AProcessThePortDidNotStartIsNeverStopped) {
  pid_t stranger = 0;
  char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("600"), nullptr};
  ASSERT_EQ(posix_spawnp(&stranger, "sleep", nullptr, nullptr, argv, environ), 0);
  // Plants an id the port never spawned; stop_backend must leave that process running.
  backend_pid.store(static_cast<std::uint32_t>(stranger));
  stop_backend(processes_);
  EXPECT_TRUE(process_runs(stranger));
  kill(stranger, SIGKILL);
  waitpid(stranger, nullptr, 0);

  // Nor is one it already stopped: its id may belong to someone else by now.
  ASSERT_TRUE(launch_backend(processes_, QIRANO_TEST_PYTHON, dir(), script()));
  const auto pid = backend_pid.load();
  stop_backend(processes_);
  // Goes straight to the port with the id just stopped, because stop_backend has already cleared
  // backend_pid.
  processes_.stop_tree(pid);  // a second stop of the same id does nothing and does not block
}

TEST_F(BackendTree, ARelativeInterpreterPathIsReadFromTheShellsDirectoryNotTheBackends) {
  TempDir bin("qirano-bin");
  std::filesystem::create_symlink(QIRANO_TEST_PYTHON, bin / "py");
  // The path is relative to the test's working directory, not to dir(), and the launch must
  // resolve it from there.
  const auto relative = std::filesystem::relative(bin / "py").string();
  ASSERT_NE(relative.front(), '/');
  ASSERT_TRUE(launch_backend(processes_, relative, dir(), script()));
  EXPECT_TRUE(wait_until([&] { return launch_record().is_object(); }));
  stop_backend(processes_);
}

TEST_F(BackendTree, EnsureBackendFallsBackToPythonAndWaitsUntilItAnswers) {
  // An override that names a file which cannot be executed, and a PATH on which "python" is the interpreter.
  TempDir bin("qirano-bin");
  testing::write_file(bin / "not-a-python", "plain text");
  std::filesystem::create_symlink(QIRANO_TEST_PYTHON, bin / "python");
  // Puts the temporary bin first on PATH, so its "python" link is the one found by name.
  const std::string path = bin.path() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
  const std::string port = std::to_string(testing::unused_loopback_port());
  testing::ScopedEnv env_path("PATH", path.c_str());
  testing::ScopedEnv env_dir("QIRANO_BACKEND_DIR", dir().c_str());
  testing::ScopedEnv env_pythonw("QIRANO_PYTHONW", nullptr);
  // The override exists but cannot run, so ensure_backend has to move on to python from PATH.
  testing::ScopedEnv env_python("QIRANO_PYTHON", (bin / "not-a-python").c_str());
  testing::ScopedEnv env_port("FAKE_PORT", port.c_str());

  PosixHostPaths host;
  ProcNetPortOwners owners;
  const std::string base_url = "http://127.0.0.1:" + port;
  SystemBackendServices services(host, processes_, owners, base_url);
  services.ensure_backend();

  const auto leader = static_cast<pid_t>(backend_pid.load());
  ASSERT_NE(leader, 0);
  // The command line shows that python was chosen by name, and that the script path arrives as one
  // word despite its blank.
  EXPECT_EQ(testing::process_cmdline(leader), (std::vector<std::string>{"python", script()}));
  EXPECT_TRUE(backend_is_running(base_url));

  services.stop_backend();
  // A second stop in a row must be harmless.
  services.stop_backend();
  EXPECT_FALSE(backend_is_running(base_url));
  EXPECT_TRUE(wait_until([&] { return none_runs(); }));
}

}  // namespace
}  // namespace qirano
