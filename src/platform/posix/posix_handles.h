// Owners for the POSIX handles the ports use, all on the one handle template.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>

#include "types/handle.h"

namespace qirano::posix {

inline void close_fd(int fd) { ::close(fd); }
using Fd = Handle<int, &close_fd, -1>;

inline void close_dir(DIR* dir) { ::closedir(dir); }
using DirStream = Handle<DIR*, &close_dir>;

// Text the C library allocated for the caller (getcwd(nullptr, 0)).
inline void free_chars(char* memory) { std::free(memory); }
using MallocChars = Handle<char*, &free_chars>;

}  // namespace qirano::posix
