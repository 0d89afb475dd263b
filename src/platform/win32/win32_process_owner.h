// Whether another process runs as this process's user (and, where asked, in its session).
#pragma once

#include <windows.h>

#include <vector>

namespace qirano::win32 {

// One class of information (TOKEN_USER, TOKEN_OWNER, ...) of `process`'s token, or empty when it cannot be read.
std::vector<unsigned char> token_information(HANDLE process, TOKEN_INFORMATION_CLASS what);

// True only when the process `pid` could be opened, its token read, and its user SID equals this process's
// (and, with `same_session`, its session is this process's). Any failure answers false.
bool process_runs_as_this_user(DWORD pid, bool same_session);

}  // namespace qirano::win32
