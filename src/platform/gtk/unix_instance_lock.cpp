// Single-instance port on Linux: flock on a file in the user's runtime directory, a Unix socket for requests.
#include "platform/gtk/unix_instance_lock.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/native.h"

namespace qirano {
namespace gtk {
namespace {

constexpr std::string_view REQUEST = "show";
constexpr std::string_view ANSWER = "shown";

bool socket_address(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// One accepted connection, owned by its GLib source; fd is -1 once handed on.
struct Connection {
  int fd;
  const std::function<bool()>* on_show;
};

void close_connection(gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  if (connection->fd >= 0) close(connection->fd);
  delete connection;
}

// Runs only once the loop has nothing of higher priority to do: every event posted before it, the show request
// included, has been handled. A shell that ended meanwhile (a quit posted just before) never gets here, so the
// later start sees the connection close unanswered and waits for the lock instead of leaving no shell at all.
gboolean answer_when_handled(gpointer data) {
  const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(data));
  send(fd, ANSWER.data(), ANSWER.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  close(fd);
  return G_SOURCE_REMOVE;
}

gboolean on_request(gint fd, GIOCondition, gpointer data) {
  char text[8];
  const ssize_t got = recv(fd, text, sizeof text, 0);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
  auto* connection = static_cast<Connection*>(data);
  if (got == static_cast<ssize_t>(REQUEST.size()) && std::string_view(text, REQUEST.size()) == REQUEST &&
      (*connection->on_show)()) {
    // GLib's user data carries the descriptor.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    g_idle_add_full(G_PRIORITY_LOW, &answer_when_handled, reinterpret_cast<gpointer>(std::intptr_t{fd}), nullptr);
    connection->fd = -1;
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

UnixInstanceLock::UnixInstanceLock(std::string runtime_dir, std::string display)
    : runtime_dir_(std::move(runtime_dir)), display_(std::move(display)) {}

UnixInstanceLock::~UnixInstanceLock() {
  close_request();
  if (listen_fd_ >= 0) {
    // Removed while the lock is still held: after it, the name may already be a new holder's.
    unlink(socket_path_.c_str());
    close(listen_fd_);
  }
  if (lock_fd_ >= 0) close(lock_fd_);
}

std::string UnixInstanceLock::display_key(const std::string& display) {
  std::string name = display.empty() ? "none" : display;
  // ":0" and ":0.0" are the same display.
  const auto colon = name.rfind(':');
  if (colon != std::string::npos) {
    const auto dot = name.find('.', colon);
    if (dot != std::string::npos) name.erase(dot);
  }
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string key;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (g_ascii_isalnum(c) || c == '-' || c == '_') {
      key += static_cast<char>(c);
    } else {
      key += '%';
      key += HEX[c >> 4];
      key += HEX[c & 15];
    }
  }
  return key;
}

bool UnixInstanceLock::prepare_directory() {
  const bool runtime_usable =
      g_path_is_absolute(runtime_dir_.c_str()) && g_file_test(runtime_dir_.c_str(), G_FILE_TEST_IS_DIR);
  // Without a runtime directory, a per-user one in the temporary directory; it must be ours alone.
  const std::string directory = runtime_usable
                                    ? runtime_dir_ + "/qirano-ai-os"
                                    : std::string(g_get_tmp_dir()) + "/qirano-ai-os-" + std::to_string(geteuid());
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & 077) != 0) {
    return false;
  }
  const std::string base = directory + "/instance-" + display_key(display_);
  lock_path_ = base + ".lock";
  socket_path_ = base + ".socket";
  return true;
}

bool UnixInstanceLock::try_lock() {
  if (lock_fd_ >= 0) return true;
  if (!directory_ready_ && !(directory_ready_ = prepare_directory())) return true;
  // Close-on-exec: a backend or engine process that inherited it would hold the lock after the shell ended.
  const int fd = open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    close(fd);
    return !held;
  }
  lock_fd_ = fd;

  // Listening from now on, so a later start finds this shell even while it is still starting; the requests
  // wait in the backlog until serve(). Whatever a killed holder left under the name goes first.
  sockaddr_un address;
  if (!socket_address(socket_path_, address)) return true;
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) return true;
  unlink(socket_path_.c_str());
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0) {
    close(listener);
    return true;
  }
  listen_fd_ = listener;
  return true;
}

void UnixInstanceLock::close_request() {
  if (request_fd_ >= 0) close(request_fd_);
  request_fd_ = -1;
}

bool UnixInstanceLock::send_show_request() {
  close_request();
  sockaddr_un address;
  if (!directory_ready_ || !socket_address(socket_path_, address)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // Non-blocking: a full backlog (a holder that stopped accepting) fails at once instead of stalling the start.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      send(fd, REQUEST.data(), REQUEST.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(REQUEST.size())) {
    close(fd);
    return false;
  }
  request_fd_ = fd;
  return true;
}

ShowReply UnixInstanceLock::wait_for_reply(std::chrono::milliseconds limit) {
  if (request_fd_ < 0) return ShowReply::Gone;
  pollfd watched{request_fd_, POLLIN, 0};
  const int ready = poll(&watched, 1, static_cast<int>(limit.count()));
  if (ready == 0 || (ready < 0 && errno == EINTR)) return ShowReply::Pending;
  char text[8];
  const ssize_t got = ready > 0 ? recv(request_fd_, text, sizeof text, 0) : -1;
  if (got < 0 && errno == EAGAIN) return ShowReply::Pending;
  close_request();
  return got == static_cast<ssize_t>(ANSWER.size()) && std::string_view(text, ANSWER.size()) == ANSWER
             ? ShowReply::Shown
             : ShowReply::Gone;
}

void UnixInstanceLock::serve(std::function<bool()> on_show) {
  if (listen_fd_ < 0 || on_show_) return;
  on_show_ = std::make_unique<std::function<bool()>>(std::move(on_show));
  g_unix_fd_add(
      listen_fd_, G_IO_IN,
      [](gint listener, GIOCondition, gpointer data) -> gboolean {
        auto* self = static_cast<UnixInstanceLock*>(data);
        for (;;) {
          const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
          if (fd < 0) break;
          // Only the same user may ask; the directory is private too, but the socket says who really connected.
          ucred peer{};
          socklen_t size = sizeof peer;
          if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
            close(fd);
            continue;
          }
          g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                             &on_request, new Connection{fd, self->on_show_.get()}, &close_connection);
        }
        return G_SOURCE_CONTINUE;
      },
      this);
}

}  // namespace gtk

std::unique_ptr<InstanceLock> make_native_instance_lock() {
  // Read before any thread exists, and nothing in the program changes the environment.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");  // NOLINT(concurrency-mt-unsafe)
  const char* display = std::getenv("DISPLAY");          // NOLINT(concurrency-mt-unsafe)
  return std::make_unique<gtk::UnixInstanceLock>(runtime ? runtime : "", display ? display : "");
}

}  // namespace qirano
