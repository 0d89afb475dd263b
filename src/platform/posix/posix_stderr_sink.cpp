// Standard error as the debug log's sink on POSIX: one write() per line, and whether it is a terminal.
#include "platform/posix/posix_stderr_sink.h"

#include <unistd.h>

#include <cerrno>

namespace qirano {

void write_line_to_stderr(std::string_view line) {
  while (!line.empty()) {
    const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    line.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace qirano
