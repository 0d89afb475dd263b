// The POSIX process and host-path ports as the native ones of this build.
#include "platform/native.h"
#include "platform/posix/posix_host_paths.h"
#include "platform/posix/posix_process_port.h"

namespace qirano {

std::unique_ptr<ProcessPort> make_native_process_port() { return std::make_unique<PosixProcessPort>(); }
std::unique_ptr<HostPaths> make_native_host_paths() { return std::make_unique<PosixHostPaths>(); }

}  // namespace qirano
