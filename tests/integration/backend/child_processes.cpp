/*
 * Implements the process helpers for integration tests with /proc and POSIX calls. State and
 * command line are read from /proc files. Child spawns a program with its standard output on a
 * pipe, and read_line buffers that pipe line by line. unused_loopback_port asks the kernel for a
 * free port.
 */
#include "integration/backend/child_processes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace qirano::testing {

// The condition is checked before any sleep, so one that already holds returns at once; otherwise
// it is polled every 10 ms until the deadline.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::optional<char> process_state(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind at position 0 is a prefix test; 6 is the length of "State:", and the blanks after it
    // are skipped to reach the letter.
    if (line.rfind("State:", 0) == 0) {
      const auto at = line.find_first_not_of(" \t", 6);
      if (at != std::string::npos) return line[at];
    }
  }
  return std::nullopt;
}

bool process_runs(pid_t pid) {
  const auto state = process_state(pid);
  // X marks a dead process on its way out, and it is treated the same as a zombie.
  return state && *state != 'Z' && *state != 'X';
}

std::vector<std::string> process_cmdline(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> words;
  std::string word;
  while (std::getline(in, word, '\0')) words.push_back(word);
  return words;
}

Child::Child(const std::vector<std::string>& argv) {
  int ends[2];
  if (pipe(ends) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes to the pipe's write end, and the child drops the read end it
  // does not use.
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  std::vector<char*> words;
  for (const auto& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  if (posix_spawnp(&pid_, words[0], &actions, nullptr, words.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent keeps only the read end, so read sees end of file once the child, and any process
  // that inherited the write end, has closed it.
  close(ends[1]);
  out_ = ends[0];
}

Child::~Child() {
  // pid_ is -1 when spawning failed, and then there is nothing to kill or reap.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

std::optional<std::string> Child::read_line(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Lines already buffered come first, so one read can serve several calls.
    if (const auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_ < 0) return std::nullopt;
    pollfd ready{out_, POLLIN, 0};
    // A poll timeout or interruption loops back to the deadline check, which then ends the call.
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[256];
    const ssize_t got = read(out_, chunk, sizeof chunk);
    // End of file or a read error ends the call; a last line without a line feed is never
    // returned.
    if (got <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

int unused_loopback_port() {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // Port 0 lets the kernel pick the port. The socket is closed again afterwards, so the port is
  // free only as of this call; a result of 0 means no port was found.
  if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(sock);
  return port;
}

}  // namespace qirano::testing
