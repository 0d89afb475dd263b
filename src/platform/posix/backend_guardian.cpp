// Backend guardian on Linux: fork, a SOCK_SEQPACKET channel with the leader's pidfd, and one group kill at the end.
#include "platform/posix/backend_guardian.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace qirano {
namespace {

// Straight system calls: this C library's <sys/pidfd.h> lacks the C linkage a C++ caller needs.
int open_pidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int signal_pidfd(int pidfd, int signal_number) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal_number, nullptr, 0));
}

enum class MessageKind : std::uint32_t { Guard = 1, Release = 2 };

struct Message {
  MessageKind kind;
  std::int32_t pid;
};

// Kills the group `group` led by the process behind `leader` (a pidfd), if it still is that group.
void stop_group(pid_t group, int leader) {
  // The pidfd still reaches the leader until it is reaped, alive or not; its number then names nobody else.
  const bool leader_exists = signal_pidfd(leader, 0) == 0;
  // A reaped leader's number is free once its group is empty; a process holding it now is a stranger, and so
  // would be a group of that number. With nobody holding it, what is left of the group is the leader's own.
  const bool number_unused = !leader_exists && kill(group, 0) != 0 && errno == ESRCH;
  if (leader_exists || number_unused) kill(-group, SIGKILL);
  // The leader itself too, should it have left its group.
  signal_pidfd(leader, SIGKILL);
}

// The guardian's whole life: collect what to guard until the shell's end of the channel closes, then act.
[[noreturn]] void run_guardian(int channel) {
  pid_t group = 0;
  int leader = -1;
  for (;;) {
    Message message{};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    iovec part{&message, sizeof message};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(channel, &header, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    int passed = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); got > 0 && c; c = CMSG_NXTHDR(&header, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int))) {
        std::memcpy(&passed, CMSG_DATA(c), sizeof passed);
      }
    }
    if (got <= 0) break;  // end of file: the shell is gone
    if (got == sizeof message && message.kind == MessageKind::Guard && passed >= 0 && message.pid > 0) {
      if (leader >= 0) close(leader);
      leader = passed;
      group = message.pid;
      continue;
    }
    if (passed >= 0) close(passed);
    if (got == sizeof message && message.kind == MessageKind::Release && message.pid == group && leader >= 0) {
      close(leader);
      leader = -1;
      group = 0;
    }
  }
  if (leader >= 0) stop_group(group, leader);
  _exit(0);
}

// In the fresh child: hold nothing of the shell's but the channel, and stay out of signals aimed at its job.
[[noreturn]] void become_guardian(int channel) {
  // Its own group: Ctrl+C, a closed terminal or a kill of the shell's job must not end the guardian with it.
  setpgid(0, 0);
  prctl(PR_SET_NAME, "qirano-guardian");
  const int kept = fcntl(channel, F_DUPFD, 3);
  const int null = open("/dev/null", O_RDWR);
  // Standard streams too: a reader of the shell's output would otherwise wait for this process as well.
  for (int fd = 0; fd <= 2; ++fd) {
    if (null >= 0) dup2(null, fd);
  }
  if (kept < 0) _exit(1);
  if (kept != 3) dup2(kept, 3);
  close_range(4, ~0U, 0);
  run_guardian(3);
}

bool send_message(int channel, const Message& message, int fd_to_pass) {
  iovec part{const_cast<Message*>(&message), sizeof message};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd_to_pass >= 0) {
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&header);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd_to_pass, sizeof fd_to_pass);
  }
  // A guardian that died early must not take the shell with it through SIGPIPE.
  ssize_t sent = -1;
  do {
    sent = sendmsg(channel, &header, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(sizeof message);
}

}  // namespace

std::unique_ptr<BackendGuardian> BackendGuardian::start() {
  int ends[2];
  // Close-on-exec: a child that inherited the shell's end would keep the guardian waiting after the shell died.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
  const pid_t pid = fork();
  if (pid < 0) {
    close(ends[0]);
    close(ends[1]);
    return nullptr;
  }
  if (pid == 0) {
    close(ends[0]);
    become_guardian(ends[1]);
  }
  close(ends[1]);
  // Also from here, so the guardian is out of the shell's group by the time start() returns.
  setpgid(pid, pid);
  return std::unique_ptr<BackendGuardian>(new BackendGuardian(ends[0], pid));
}

BackendGuardian::~BackendGuardian() { close(channel_); }

void BackendGuardian::guard(pid_t leader) {
  // Taken while the leader is our unreaped child, so the pidfd names exactly the process we started.
  const int pidfd = open_pidfd(leader);
  if (pidfd < 0) return;
  send_message(channel_, Message{MessageKind::Guard, static_cast<std::int32_t>(leader)}, pidfd);
  close(pidfd);
}

void BackendGuardian::release(pid_t leader) {
  send_message(channel_, Message{MessageKind::Release, static_cast<std::int32_t>(leader)}, -1);
}

}  // namespace qirano
