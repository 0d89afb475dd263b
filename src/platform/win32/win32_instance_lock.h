// Single-instance port on Windows: a named mutex per user and session, a named pipe for requests.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/instance_lock.h"
#include "platform/win32/win32_handles.h"

namespace qirano::win32 {

// The names carry the user's SID and the session: the mutex lives in the session's own namespace ("Local\"), the
// pipe (a machine-wide name) carries the session id, and only the user's SID may open it. A later start connects at
// identification level and sends its request only to a server process of its own user and session; a pipe served
// by anyone else means this start runs on its own (try_lock() then answers true).
class Win32InstanceLock final : public InstanceLock {
 public:
  // Whether the process that serves the request pipe may be sent a request.
  using ServerCheck = std::function<bool(DWORD server_process)>;

  // `key` tells the names apart; the shell passes the user's SID and session, tests a name of their own.
  // `trusted_server` empty: a server process of this user's SID in this session (tests replace it).
  explicit Win32InstanceLock(std::wstring key, ServerCheck trusted_server = {});
  ~Win32InstanceLock() override;
  Win32InstanceLock(const Win32InstanceLock&) = delete;
  Win32InstanceLock& operator=(const Win32InstanceLock&) = delete;

  bool try_lock() override;
  bool send_show_request() override;
  ShowReply wait_for_reply(std::chrono::milliseconds limit) override;
  void serve(std::function<bool()> on_show) override;

  // "<user SID>-<session id>", or nothing when the process token cannot be read.
  static std::wstring user_session_key();

 private:
  struct Server;
  void close_request();

  ServerCheck trusted_server_;
  bool on_its_own_ = false;  // the request pipe was served by a stranger: no lock to be had
  std::wstring mutex_name_;
  std::wstring pipe_name_;
  KernelHandle mutex_;
  std::unique_ptr<Server> server_;  // the holder's pipe, from try_lock() on
  // The open request of a later start: its pipe end and the read waiting for the answer.
  FileHandle request_;
  KernelHandle read_done_;
  OVERLAPPED read_{};
  char answer_[8]{};
  bool read_pending_ = false;
};

}  // namespace qirano::win32
