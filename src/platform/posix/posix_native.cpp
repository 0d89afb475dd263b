// The POSIX process, host-path and port-owner ports, and standard error as the debug sink, as the native ones of this
// build.
#include "platform/native.h"
#include "platform/posix/backend_guardian.h"
#include "platform/posix/guarded_process_port.h"
#include "platform/posix/posix_host_paths.h"
#include "platform/posix/posix_process_port.h"
#include "platform/posix/posix_stderr_sink.h"
#include "platform/posix/proc_net_port_owners.h"

namespace qirano {
namespace {

// The POSIX process port behind the guardian that ends the backend's group when the shell is gone.
class GuardedPosixProcesses final : public ProcessPort {
 public:
  GuardedPosixProcesses() : guardian_(BackendGuardian::start()), guarded_(processes_, guardian_.get()) {}

  std::optional<ProcessId> spawn_hidden(const std::string& program, const std::vector<std::string>& args,
                                        const std::string& working_dir) override {
    return guarded_.spawn_hidden(program, args, working_dir);
  }
  void stop_tree(ProcessId pid) override { guarded_.stop_tree(pid); }
  bool start_after_exit(const std::string& program, const std::vector<std::string>& args,
                        const std::string& previous) override {
    return guarded_.start_after_exit(program, args, previous);
  }

 private:
  std::unique_ptr<BackendGuardian> guardian_;  // null when it could not be started
  PosixProcessPort processes_;
  GuardedProcessPort guarded_;
};

}  // namespace

std::unique_ptr<ProcessPort> make_native_process_port() { return std::make_unique<GuardedPosixProcesses>(); }
std::unique_ptr<HostPaths> make_native_host_paths() { return std::make_unique<PosixHostPaths>(); }
std::unique_ptr<PortOwners> make_native_port_owners() { return std::make_unique<ProcNetPortOwners>(); }

void write_native_debug_line(std::string_view line) { write_line_to_stderr(line); }
bool native_debug_sink_is_terminal() { return stderr_is_terminal(); }

}  // namespace qirano
