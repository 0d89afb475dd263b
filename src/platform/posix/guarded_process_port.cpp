// Process port on Linux that reports the backend's group to the guardian: at spawn, and before it is stopped.
#include "platform/posix/guarded_process_port.h"

namespace qirano {

std::optional<ProcessId> GuardedProcessPort::spawn_hidden(const std::string& program,
                                                          const std::vector<std::string>& args,
                                                          const std::string& working_dir) {
  auto pid = inner_.spawn_hidden(program, args, working_dir);
  // The child leads its own group and stays unreaped until stop_tree, so its id is its group's id.
  if (pid && guardian_) guardian_->guard(static_cast<pid_t>(*pid));
  return pid;
}

void GuardedProcessPort::stop_tree(ProcessId pid) {
  // Before the stop: once the leader is reaped its number may go to a stranger, which the guardian must not hit.
  if (guardian_) guardian_->release(static_cast<pid_t>(pid));
  inner_.stop_tree(pid);
}

bool GuardedProcessPort::start_after_exit(const std::string& program, const std::vector<std::string>& args,
                                          const std::string& previous) {
  return inner_.start_after_exit(program, args, previous);
}

}  // namespace qirano
