/*
 * Tests ensure_backend's check, launch and wait sequence, and tests stop_backend, against the
 * fakes. run_ensure_backend wires FakeHostPaths and FakeProcessPort together with callbacks for
 * the listener-owner lookup, the status request and the pause. It returns how often each was used,
 * the spawns made and the id left in backend_pid. backend_pid is global, so the helper zeroes it
 * before each run and takes it out afterwards.
 */
#include "backend/launcher.h"

#include <gtest/gtest.h>

#include "backend/backend_pid.h"
#include "backend/termination.h"
#include "unit/backend/fake_ports.h"

namespace qirano {
namespace {

using testing::FakeHostPaths;
using testing::FakeProcessPort;
using testing::Spawn;

constexpr const char* DIR = "/app/bin/backend";
constexpr const char* SCRIPT = "/app/bin/backend/dashboard_server.py";

// Runs ensure_backend against fakes; the status check answers true from call number `answers_from` on
// (1-based; 0 = never), and every pause is recorded instead of slept.
struct Run {
  BackendPort port = BackendPort::Usable;
  int owner_calls = 0;
  int status_calls = 0;
  std::vector<std::chrono::milliseconds> pauses;
  std::vector<Spawn> spawns;
  std::uint32_t pid = 0;
};

// `owners` names the port's listener at each lookup (1-based; this user's after the last one given).
Run run_ensure_backend(int answers_from, bool has_backend_dir, std::set<std::string> failing,
                       std::map<std::string, std::string> env = {}, std::vector<ListenerOwner> owners = {}) {
  // Cleared so an id left behind by an earlier test is not read as this run's launch.
  backend_pid.store(0);
  FakeHostPaths host;
  host.exe = "/app/bin/qirano-ai-os";
  host.env = std::move(env);
  host.files["/opt/broken-python"] = 0644;
  // The "python" fallback is a relative name, so an entry under that exact text is needed for an
  // override naming it to count as a regular file.
  host.files["python"] = 0755;  // lets an override be exactly "python"
  if (has_backend_dir) host.files[SCRIPT] = 0644;
  FakeProcessPort processes;
  processes.failing_programs = std::move(failing);
  Run run;
  run.port = ensure_backend(BackendStartup{
      host, processes,
      [&] {
        // Lookups past the end of `owners` report this user's listener. For example, with {Nobody,
        // Nobody, Nobody} the fourth lookup is the first one owned by this user.
        const auto call = static_cast<std::size_t>(run.owner_calls++);
        return call < owners.size() ? owners[call] : ListenerOwner::ThisUser;
      },
      [&] { return ++run.status_calls >= answers_from && answers_from != 0; },
      [&](std::chrono::milliseconds pause) { run.pauses.push_back(pause); },
  });
  run.spawns = processes.spawns;
  // Reads and resets in one step, so the next test starts from zero.
  run.pid = backend_pid.exchange(0);
  return run;
}

TEST(EnsureBackend, AnsweringBackendIsLeftAlone) {
  // The first check answers, so nothing is spawned, nothing waited for and no id stored.
  const auto run = run_ensure_backend(1, true, {});
  EXPECT_EQ(run.status_calls, 1);
  EXPECT_TRUE(run.spawns.empty());
  EXPECT_TRUE(run.pauses.empty());
  EXPECT_EQ(run.pid, 0u);
}

TEST(EnsureBackend, NoBackendDirectoryMeansNoLaunchAndNoWait) {
  // Without the script no backend directory is found: one check, then neither a launch nor a wait.
  const auto run = run_ensure_backend(0, false, {});
  EXPECT_EQ(run.status_calls, 1);
  EXPECT_TRUE(run.spawns.empty());
  EXPECT_TRUE(run.pauses.empty());
}

TEST(EnsureBackend, LaunchesWithTheScriptAsOnlyArgumentInTheBackendDirectory) {
  const auto run = run_ensure_backend(2, true, {});
  ASSERT_EQ(run.spawns.size(), 1u);
  // No interpreter override is set, so the POSIX fallback python3 runs. 4242 is the fake's first
  // id.
  EXPECT_EQ(run.spawns[0], (Spawn{"python3", {SCRIPT}, DIR}));
  EXPECT_EQ(run.pid, 4242u);
}

TEST(EnsureBackend, PollCounts) {
  struct Case {
    int answers_from;
    int status_calls;
    std::size_t pauses;
  };
  // The first poll follows the launch at once; each miss is followed by one pause, the 24th miss included.
  for (const auto& c : {Case{2, 2, 0}, Case{4, 4, 2}, Case{25, 25, 23}, Case{0, 25, 24}}) {
    const auto run = run_ensure_backend(c.answers_from, true, {});
    EXPECT_EQ(run.status_calls, c.status_calls) << "answers from call " << c.answers_from;
    EXPECT_EQ(run.pauses.size(), c.pauses) << "answers from call " << c.answers_from;
    for (auto pause : run.pauses) EXPECT_EQ(pause, std::chrono::milliseconds(250));
  }
}

TEST(EnsureBackend, SecondAttemptWithPythonOnlyAfterAFailureOfAnotherInterpreter) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::set<std::string> failing;
    std::vector<std::string> programs;
    std::uint32_t pid;
  };
  // A second launch with "python" happens only after a different program failed. When the override
  // is itself "python", its failure is final. The id stays 0 when nothing started.
  const std::vector<Case> cases = {
      {"broken override", {{"QIRANO_PYTHON", "/opt/broken-python"}}, {"/opt/broken-python"},
       {"/opt/broken-python", "python"}, 4242},
      {"fallback fails", {}, {"python3"}, {"python3", "python"}, 4242},
      {"nothing starts", {}, {"python3", "python"}, {"python3", "python"}, 0},
      {"override named python fails", {{"QIRANO_PYTHON", "python"}}, {"python"}, {"python"}, 0},
  };
  for (const auto& c : cases) {
    const auto run = run_ensure_backend(0, true, c.failing, c.env);
    std::vector<std::string> programs;
    for (const auto& spawn : run.spawns) programs.push_back(spawn.program);
    EXPECT_EQ(programs, c.programs) << c.name;
    EXPECT_EQ(run.pid, c.pid) << c.name;
    EXPECT_EQ(run.pauses.size(), 24u) << c.name << ": the wait runs whatever the launches did";
  }
}

// An owner lookup comes before every status request. Another user's listener ends the call with
// HeldByAnotherUser. A lookup that finds nobody sends no request and counts as a miss.
TEST(EnsureBackend, NothingIsAskedOfAListenerThatIsNotThisUsers) {
  using enum ListenerOwner;
  struct Case {
    const char* name;
    std::vector<ListenerOwner> owners;
    bool has_backend_dir;
    BackendPort port;
    int status_calls;  // requests made: one per lookup that found this user's listener (which answers at once)
    std::size_t spawns;
  };
  const std::vector<Case> cases = {
      {"another user's listener at the first check", {Other}, true, BackendPort::HeldByAnotherUser, 0, 0},
      {"nobody listens and nothing to launch", {Nobody}, false, BackendPort::Usable, 0, 0},
      {"nobody, then ours comes up after the launch", {Nobody, Nobody, Nobody}, true, BackendPort::Usable, 1, 1},
      {"a stranger takes the port during the launch", {Nobody, Nobody, Other}, true, BackendPort::HeldByAnotherUser,
       0, 1},
  };
  for (const auto& c : cases) {
    const auto run = run_ensure_backend(1, c.has_backend_dir, {}, {}, c.owners);
    EXPECT_EQ(run.port, c.port) << c.name;
    EXPECT_EQ(run.status_calls, c.status_calls) << c.name;
    EXPECT_EQ(run.spawns.size(), c.spawns) << c.name;
  }
  // Nobody at every poll: the whole wait runs, with no request at all.
  const auto run = run_ensure_backend(1, true, {}, {}, std::vector<ListenerOwner>(30, Nobody));
  EXPECT_EQ(run.port, BackendPort::Usable);
  EXPECT_EQ(run.status_calls, 0);
  EXPECT_EQ(run.pauses.size(), 24u);
}

// An explicit port is parsed, a trailing slash is ignored, and a URL without a port gives 80.
TEST(EnsureBackend, PortOfTheBaseUrl) {
  EXPECT_EQ(port_of_base_url("http://127.0.0.1:5115"), 5115);
  EXPECT_EQ(port_of_base_url("http://127.0.0.1:40001/"), 40001);
  EXPECT_EQ(port_of_base_url("http://127.0.0.1"), 80);
}

// stop_backend does nothing while the stored id is 0. Otherwise it stops that id once and clears
// it, so a second call has nothing to act on.
TEST(StopBackend, ActsOnceOnTheRecordedIdOnly) {
  FakeProcessPort processes;
  backend_pid.store(0);
  stop_backend(processes);
  EXPECT_TRUE(processes.stopped.empty());

  backend_pid.store(777);
  stop_backend(processes);
  stop_backend(processes);
  EXPECT_EQ(processes.stopped, std::vector<ProcessId>{777});
  EXPECT_EQ(backend_pid.load(), 0u);
}

}  // namespace
}  // namespace qirano
