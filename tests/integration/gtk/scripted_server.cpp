// A loopback server on a port the test chooses, which either answers with a page (with a given status) or
// takes connections and drops or holds them in a given way; and a way to find a port nothing listens on.
#include "scripted_server.h"

#include <cstdlib>

namespace qirano::gtk::testing {
namespace {

// Binds first and prints the port, so that the test knows it listens before it goes on.
const char* SERVER_SCRIPT = R"PY(
import socket, struct, sys, threading
mode, port, status, page = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4].encode()
held, requests, counting = int(sys.argv[5]), [0], threading.Lock()
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(64)
print(server.getsockname()[1], flush=True)
def serve(conn):
    with conn:
        conn.settimeout(10)
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = conn.recv(65536)
            if not chunk:
                return
            request += chunk
        with counting:
            requests[0] += 1
            hold = mode == "hold" and requests[0] <= held
        if hold:
            threading.Event().wait()
        if mode == "reset":
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        elif mode == "close":
            conn.shutdown(socket.SHUT_RDWR)
        else:
            conn.sendall(b"HTTP/1.1 %d Status\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: %d\r\n"
                         b"Cache-Control: no-store\r\nConnection: close\r\n\r\n" % (status, len(page)) + page)
while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
)PY";

const char* mode_name(ServerMode mode) {
  switch (mode) {
    case ServerMode::Reset:
      return "reset";
    case ServerMode::Close:
      return "close";
    case ServerMode::HoldThenPage:
      return "hold";
    case ServerMode::Page:
      break;
  }
  return "page";
}

}  // namespace

ScriptedServer::ScriptedServer(ServerMode mode, int port, const std::string& page, int status, int held) {
  const std::string port_text = std::to_string(port);
  const std::string status_text = std::to_string(status);
  const std::string held_text = std::to_string(held);
  GError* error = nullptr;
  process_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "python3", "-c", SERVER_SCRIPT, mode_name(mode),
                              port_text.c_str(), status_text.c_str(), page.c_str(), held_text.c_str(), nullptr);
  if (!process_) {
    g_clear_error(&error);
    return;
  }
  GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
  gchar* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
  port_ = line ? std::atoi(line) : 0;
  g_free(line);
  g_object_unref(lines);
}

ScriptedServer::~ScriptedServer() { stop(); }

void ScriptedServer::stop() {
  if (!process_) return;
  g_subprocess_force_exit(process_);
  g_subprocess_wait(process_, nullptr, nullptr);
  g_clear_object(&process_);
}

int unused_port() {
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  if (!socket) return 0;
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* any_port = g_inet_socket_address_new(loopback, 0);
  int port = 0;
  if (g_socket_bind(socket, any_port, TRUE, nullptr)) {
    if (GSocketAddress* bound = g_socket_get_local_address(socket, nullptr)) {
      port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
      g_object_unref(bound);
    }
  }
  g_object_unref(any_port);
  g_object_unref(loopback);
  g_object_unref(socket);  // closes it: bound but never listening, so nothing waits on the port
  return port;
}

std::string local_url(int port, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(port) + "/" + path;
}

}  // namespace qirano::gtk::testing
