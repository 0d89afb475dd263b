// POSIX processes: posix_spawn into a new process group, group-wide SIGKILL with reaping, delayed re-exec.
#pragma once

#include <mutex>
#include <set>

#include "platform/process.h"

namespace qirano {

class PosixProcessPort final : public ProcessPort {
 public:
  std::optional<ProcessId> spawn_hidden(const std::string& program, const std::vector<std::string>& args,
                                        const std::string& working_dir) override;
  void stop_tree(ProcessId pid) override;
  bool start_after_exit(const std::string& program, const std::vector<std::string>& args,
                        const std::string& previous) override;

 private:
  std::mutex mutex_;
  std::set<ProcessId> unreaped_children_;  // spawned by spawn_hidden and not yet stopped
};

}  // namespace qirano
