// Single-instance port on Linux: flock on a file in the user's runtime directory, a Unix socket for requests.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/instance_lock.h"

namespace qirano::gtk {

// The lock and the socket live in a private directory: "$XDG_RUNTIME_DIR/qirano-ai-os", else
// "<temporary directory>/qirano-ai-os-<uid>"; their names carry the display, so each display has its shell.
class UnixInstanceLock final : public InstanceLock {
 public:
  // `runtime_dir` and `display` as the environment gives them (empty when unset).
  UnixInstanceLock(std::string runtime_dir, std::string display);
  ~UnixInstanceLock() override;
  UnixInstanceLock(const UnixInstanceLock&) = delete;
  UnixInstanceLock& operator=(const UnixInstanceLock&) = delete;

  bool try_lock() override;
  bool send_show_request() override;
  ShowReply wait_for_reply(std::chrono::milliseconds limit) override;
  void serve(std::function<bool()> on_show) override;

  // The file names' display part: the display name without its screen number, made safe for a file name.
  static std::string display_key(const std::string& display);

 private:
  bool prepare_directory();
  void close_request();

  std::string runtime_dir_;
  std::string display_;
  std::string lock_path_;
  std::string socket_path_;
  bool directory_ready_ = false;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int request_fd_ = -1;
  std::unique_ptr<std::function<bool()>> on_show_;
};

}  // namespace qirano::gtk
