// Whether another process runs as this process's user (and, where asked, in its session).
#include "platform/win32/win32_process_owner.h"

#include <vector>

#include "platform/win32/win32_handles.h"

namespace qirano::win32 {

std::vector<unsigned char> token_information(HANDLE process, TOKEN_INFORMATION_CLASS what) {
  HANDLE raw_token = nullptr;
  // The token handle is taken over by KernelHandle right away, so every later return closes it.
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw_token)) return {};
  const KernelHandle token(raw_token);
  DWORD size = 0;
  // The first call is only a size query: it fails by design and reports the needed size. A size of
  // zero means nothing can be read.
  GetTokenInformation(token.get(), what, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token.get(), what, buffer.data(), size, &size)) return {};
  return buffer;
}

namespace {

// Expects a buffer filled from a TokenUser query that is not empty.
PSID sid_of(std::vector<unsigned char>& user) { return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid; }

}  // namespace

bool process_runs_as_this_user(DWORD pid, bool same_session) {
  // A pid of zero is never treated as a process of this user.
  if (pid == 0) return false;
  // The session comparison needs no handle and runs first. A failure of either lookup counts as a
  // mismatch.
  if (same_session) {
    DWORD theirs = 0;
    DWORD ours = 0;
    if (!ProcessIdToSessionId(pid, &theirs) || !ProcessIdToSessionId(GetCurrentProcessId(), &ours) || theirs != ours) {
      return false;
    }
  }
  const KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return false;
  auto theirs = token_information(process.get(), TokenUser);
  auto ours = token_information(GetCurrentProcess(), TokenUser);
  // The emptiness checks must come first, since sid_of reads into the buffer.
  return !theirs.empty() && !ours.empty() && EqualSid(sid_of(theirs), sid_of(ours)) != FALSE;
}

}  // namespace qirano::win32
