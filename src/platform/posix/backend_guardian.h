// Backend guardian on Linux: a helper forked before any thread that kills the backend's process group once the
// shell has gone, however it went (SIGKILL, a crash, a lost display).
#pragma once

#include <sys/types.h>

#include <memory>

namespace qirano {

// The shell's end of the channel to the guardian. The guardian sleeps in a blocking read on the other end; the
// kernel closes this end when the shell's process ends in any way, and only then does the guardian act.
//
// Why this covers the whole tree: the backend leads a process group of its own, which everything it starts
// inherits, and one kill of the group reaches all members at once. A process that left the group on purpose
// (setsid, setpgid) is not reached, as with the orderly stop.
//
// Why it never touches a stranger: it learns the group only from guard(), together with a pidfd of the leader
// taken while the leader is this shell's unreaped child, and acts only while that leader still exists, or when
// no process at all holds the group's number (the group, if any, is then the leader's leftover children:
// the number cannot be handed out again while any of them lives). release() makes it forget the group before
// the shell stops and reaps it, so a stopped group is never killed again, and neither is a later shell's.
class BackendGuardian {
 public:
  // Forks the guardian. Must run before any thread exists: the child only blocks in read(2) and kill(2)s, but
  // a fork taken while another thread holds a lock could deadlock it. Nothing when it cannot be started; the
  // shell then runs unguarded.
  static std::unique_ptr<BackendGuardian> start();

  ~BackendGuardian();
  BackendGuardian(const BackendGuardian&) = delete;
  BackendGuardian& operator=(const BackendGuardian&) = delete;

  // `leader` is a child of this process that leads its own group and has not been reaped. Thread-safe.
  void guard(pid_t leader);
  // The shell stops `leader`'s group itself: call before it is reaped. Thread-safe.
  void release(pid_t leader);

  pid_t pid() const { return pid_; }

 private:
  BackendGuardian(int channel, pid_t pid) : channel_(channel), pid_(pid) {}
  int channel_;  // close-on-exec, so the backend, the web engine and an updated shell never hold it
  pid_t pid_;
};

}  // namespace qirano
