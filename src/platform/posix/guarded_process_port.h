// Process port on Linux that reports the backend's group to the guardian: at spawn, and before it is stopped.
#pragma once

#include "platform/posix/backend_guardian.h"
#include "platform/process.h"

namespace qirano {

// Forwards to `inner`; `guardian` may be null (no guardian could be started). Both must outlive this object.
class GuardedProcessPort final : public ProcessPort {
 public:
  GuardedProcessPort(ProcessPort& inner, BackendGuardian* guardian) : inner_(inner), guardian_(guardian) {}

  std::optional<ProcessId> spawn_hidden(const std::string& program, const std::vector<std::string>& args,
                                        const std::string& working_dir) override;
  void stop_tree(ProcessId pid) override;
  bool start_after_exit(const std::string& program, const std::vector<std::string>& args,
                        const std::string& previous) override;

 private:
  ProcessPort& inner_;
  BackendGuardian* guardian_;
};

}  // namespace qirano
