// POSIX processes: posix_spawn into a new process group, group-wide SIGKILL with reaping, delayed re-exec.
#include "platform/posix/posix_process_port.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "diagnostics/debug_log.h"

#include "platform/posix/posix_handles.h"

extern char** environ;

namespace qirano {
namespace {

// Owns the attribute and file-action objects of one posix_spawn call.
class SpawnSetup {
 public:
  SpawnSetup() {
    attr_ok_ = posix_spawnattr_init(&attr_) == 0;
    actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
  }
  ~SpawnSetup() {
    if (attr_ok_) posix_spawnattr_destroy(&attr_);
    if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool ok() const { return attr_ok_ && actions_ok_; }
  posix_spawnattr_t* attr() { return &attr_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }

  // The child starts with no blocked signals and default dispositions, whatever this process set up.
  bool reset_signals(short extra_flags) {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    return posix_spawnattr_setsigmask(&attr_, &none) == 0 && posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
           posix_spawnattr_setflags(
               &attr_, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extra_flags)) == 0;
  }

 private:
  posix_spawnattr_t attr_{};
  posix_spawn_file_actions_t actions_{};
  bool attr_ok_ = false;
  bool actions_ok_ = false;
};

std::vector<char*> argv_of(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// A relative program path would otherwise be looked up from the child's new working directory.
std::string anchored_program(const std::string& program) {
  if (program.empty() || program.front() == '/' || program.find('/') == std::string::npos) return program;
  const posix::MallocChars cwd(getcwd(nullptr, 0));
  if (!cwd) return program;
  return std::string(cwd.get()) + "/" + program;
}

// The forked helper of start_after_exit. Between fork and exec only async-signal-safe calls are allowed (the
// shell has other threads), so everything it needs was prepared before the fork. It waits for `wait_fd` to reach
// its end (the writer end closes when the shell exits, however it exits), then becomes the program; when the
// system refuses to execute it, `previous` goes back in its place and runs instead. No command interpreter takes
// part: a file that is not a program is never read as a script.
[[noreturn]] void run_after_exit(int wait_fd, const char* program, char* const* argv, const char* previous) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    sigaction(signal_number, &default_action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  // The only thread of the forked child: the process mask is this thread's.
  sigprocmask(SIG_SETMASK, &none, nullptr);  // NOLINT(concurrency-mt-unsafe)
  setsid();
  char byte = 0;
  for (;;) {
    const ssize_t n = read(wait_fd, &byte, 1);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  close(wait_fd);
  execve(program, argv, environ);
  if (previous[0] != '\0' && rename(previous, program) == 0) execve(program, argv, environ);
  _exit(127);
}

// How a reaped child ended, for the debug log.
std::string ending_of(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  return "ended";
}

}  // namespace

std::optional<ProcessId> PosixProcessPort::spawn_hidden(const std::string& program,
                                                        const std::vector<std::string>& args,
                                                        const std::string& working_dir) {
  SpawnSetup setup;
  if (!setup.ok() || !setup.reset_signals(POSIX_SPAWN_SETPGROUP)) return std::nullopt;
  if (posix_spawnattr_setpgroup(setup.attr(), 0) != 0) return std::nullopt;
  if (posix_spawn_file_actions_addchdir_np(setup.actions(), working_dir.c_str()) != 0) return std::nullopt;

  std::vector<std::string> words{anchored_program(program)};
  words.insert(words.end(), args.begin(), args.end());
  auto argv = argv_of(words);

  std::lock_guard lock(mutex_);
  pid_t pid = 0;
  if (posix_spawnp(&pid, words.front().c_str(), setup.actions(), setup.attr(), argv.data(), environ) != 0) {
    return std::nullopt;
  }
  unreaped_children_.insert(static_cast<ProcessId>(pid));
  return static_cast<ProcessId>(pid);
}

void PosixProcessPort::stop_tree(ProcessId pid) {
  {
    std::lock_guard lock(mutex_);
    if (unreaped_children_.erase(pid) == 0) return;
  }
  const auto child = static_cast<pid_t>(pid);
  // Still our child (running or a zombie nobody reaped)? Then neither its id nor its group id can have been
  // handed to another process, and the group holds only what it started and left in its group.
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return;
  const bool had_ended = info.si_pid != 0;
  kill(-child, SIGKILL);
  // The backend itself too, by its own id: had it moved to another group, the wait below would never end.
  kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (had_ended) {
    debug_log("process ", pid, " had already ended (", ending_of(status), "); its group killed with SIGKILL; reaped");
  } else {
    debug_log("process ", pid, " and its group killed with SIGKILL (", ending_of(status), "); reaped");
  }
}

bool PosixProcessPort::start_after_exit(const std::string& program, const std::vector<std::string>& args,
                                        const std::string& previous) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  posix::Fd write_end(ends[1]);
  const posix::Fd read_end(ends[0]);

  const std::string path = anchored_program(program);
  const std::string previous_path = previous.empty() ? previous : anchored_program(previous);
  std::vector<std::string> words{path};
  words.insert(words.end(), args.begin(), args.end());
  auto argv = argv_of(words);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(write_end.get());  // only the shell's copy may keep the helper waiting
    run_after_exit(read_end.get(), path.c_str(), argv.data(), previous_path.c_str());
  }
  // The helper leads a session of its own and is never waited for: once the shell has gone, init reaps it.
  // The writer end stays open, close-on-exec, until this process ends; its closing is the helper's signal.
  write_end.release();
  return true;
}

}  // namespace qirano
