// A stand-in backend for the Windows shell tests: answers GET /api/status with 200 on 127.0.0.1:5115, the pages
// /app and /app?... with a small test page, and every other request with 404, until it is stopped. Started by the
// shell as its interpreter, with the script path as its one argument; writes its process id to the file named by
// QIRANO_FAKE_BACKEND_PID_FILE.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Both pages (for a machine with the WebView2 runtime): each posts a first message naming itself; the desktop page
// asks for the island. The island paints its left half magenta and leaves the right half transparent.
constexpr char PAGE[] =
    "<!doctype html><html><body style=\"margin:0;background:transparent\">"
    "<div style=\"position:fixed;left:0;top:0;width:50%;height:100%;background:#ff00ff\"></div><script>"
    "var island = location.search.indexOf('island=1') >= 0;"
    "window.ipc.postMessage(island ? 'first message: island' : 'first message: desktop');"
    "if (!island) window.ipc.postMessage(JSON.stringify({type: 'toggle_island'}));"
    "</script></body></html>";

void write_pid_file() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"QIRANO_FAKE_BACKEND_PID_FILE", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  FILE* file = _wfopen(path, L"w");
  if (file == nullptr) return;
  std::fprintf(file, "%lu\n", GetCurrentProcessId());
  std::fclose(file);
}

void answer(SOCKET client) {
  std::string request;
  char buffer[1024];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
    const int got = recv(client, buffer, sizeof(buffer), 0);
    if (got <= 0) return;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  const bool status = request.starts_with("GET /api/status ");
  const bool page = request.starts_with("GET /app ") || request.starts_with("GET /app?");
  const std::string body = status ? "{\"ok\":true}" : page ? PAGE : "not here";
  const std::string reply = std::string(status || page ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                            "Content-Type: " + (page ? "text/html; charset=utf-8" : "text/plain") +
                            "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                            body;
  send(client, reply.data(), static_cast<int>(reply.size()), 0);
}

}  // namespace

int main() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 2;
  const SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (server == INVALID_SOCKET) return 2;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(5115);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(server, 16) != 0) return 3;
  write_pid_file();
  for (;;) {
    const SOCKET client = accept(server, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    answer(client);
    shutdown(client, SD_SEND);
    closesocket(client);
  }
}
