// Helpers for tests that run real processes: a child with a readable standard output, /proc queries, waiting.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qirano::testing {

// Polls `condition` until it holds or `limit` has passed; true when it held.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

// The one-letter state of a process from /proc ('R', 'S', 'Z', ...), or nothing when it does not exist.
std::optional<char> process_state(pid_t pid);
// Exists and is not a zombie: it can still run code.
bool process_runs(pid_t pid);
std::vector<std::string> process_cmdline(pid_t pid);

// A child process whose standard output the test reads; killed and reaped when the object goes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The next line of output without its line feed, or nothing when none came within the limit.
  std::optional<std::string> read_line(std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffered_;
};

// A TCP port on 127.0.0.1 that nothing listens on right now.
int unused_loopback_port();

}  // namespace qirano::testing
