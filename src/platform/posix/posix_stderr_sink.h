// Standard error as the debug log's sink on POSIX: one write() per line, and whether it is a terminal.
#pragma once

#include <string_view>

namespace qirano {

// Writes the whole line to file descriptor 2 in one write() (retried only for the rest of a short write), so
// lines from several threads never interleave. Errors are dropped: the log must never stop the shell.
void write_line_to_stderr(std::string_view line);

bool stderr_is_terminal();

}  // namespace qirano
