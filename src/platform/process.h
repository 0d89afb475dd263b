// Process port: hidden child processes, stopping a process tree, and the delayed start of a new executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qirano {

using ProcessId = std::uint32_t;

class ProcessPort {
 public:
  virtual ~ProcessPort() = default;

  // Starts `program` (a path, or a bare name resolved by the system's executable search) with exactly `args`
  // after the program name, in `working_dir`, with no console window and with the environment and standard
  // handles inherited. On POSIX the child leads a new process group, so its whole tree can be stopped.
  // Nothing when the process could not be created.
  virtual std::optional<ProcessId> spawn_hidden(const std::string& program, const std::vector<std::string>& args,
                                                const std::string& working_dir) = 0;

  // Stops `pid` together with every process it started and waits until that is done. Acts only on a process
  // that this port spawned and has not stopped yet: a recycled id that now belongs to a stranger is left alone.
  virtual void stop_tree(ProcessId pid) = 0;

  // Starts `program` with `args`, detached in a session of its own, once the calling process has exited.
  // True when that start has been set in motion; the caller is then expected to exit.
  // POSIX: when `program` then cannot be started (the system refuses to execute it), the file `previous`, unless
  // empty, is moved back over `program` and started instead.
  // Windows: the program starts at once, out of this process's job; it must wait for this process itself (the
  // shell does, at its single-instance lock). Nothing is started through a command interpreter or a search.
  virtual bool start_after_exit(const std::string& program, const std::vector<std::string>& args,
                                const std::string& previous) = 0;

  // Windows: hands `script` to a hidden command interpreter ("cmd /C"), detached, whose environment is this
  // process's plus `variables`; the script names them (%NAME%) to receive text, such as paths, that must never be
  // read as its own syntax. True when the interpreter started. Ports without such an interpreter return false.
  virtual bool start_script(const std::string& /*script*/,
                            const std::vector<std::pair<std::string, std::string>>& /*variables*/) {
    return false;
  }
};

}  // namespace qirano
