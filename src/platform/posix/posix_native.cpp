// The POSIX process and host-path ports, and standard error as the debug sink, as the native ones of this build.
#include "platform/native.h"
#include "platform/posix/posix_host_paths.h"
#include "platform/posix/posix_process_port.h"
#include "platform/posix/posix_stderr_sink.h"

namespace qirano {

std::unique_ptr<ProcessPort> make_native_process_port() { return std::make_unique<PosixProcessPort>(); }
std::unique_ptr<HostPaths> make_native_host_paths() { return std::make_unique<PosixHostPaths>(); }

void write_native_debug_line(std::string_view line) { write_line_to_stderr(line); }
bool native_debug_sink_is_terminal() { return stderr_is_terminal(); }

}  // namespace qirano
