// The Windows stand-in for the integration suite's fake backend helpers: the fake backend itself runs on the
// Linux side, started by tests/win32/fake_backend_broker.py, which this asks over a loopback socket.
#pragma once

#include <winsock2.h>
// after winsock2.h
#include <windows.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/win32_text.h"

namespace qirano::testing {

// Polls `condition` every 10 ms until it holds, and returns false once `limit` has passed. The
// condition is checked at least once, so a zero limit still gets one try. The default of 10000 ms
// allows about a thousand tries.
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(10);
  }
  return true;
}

inline bool sockets_ready() {
  // The lambda runs once per process, on the first call from any thread. Its outcome, success or
  // failure, is kept and returned to every later caller.
  static const bool ready = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

// One request line to the broker, one answer line back; null when the broker cannot be reached.
inline nlohmann::json ask_broker(const nlohmann::json& request) {
  const char* where = std::getenv("QIRANO_FAKE_BACKEND_BROKER");
  if (where == nullptr || !sockets_ready()) return nullptr;
  const std::string address(where);
  const auto colon = address.rfind(':');
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<u_short>(std::stoi(address.substr(colon + 1))));
  inet_pton(AF_INET, address.substr(0, colon).c_str(), &target.sin_addr);
  const SOCKET channel = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (channel == INVALID_SOCKET) return nullptr;
  // This stays empty when connecting fails, so the parse at the end fails too.
  std::string answer;
  if (connect(channel, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0) {
    const std::string line = request.dump() + "\n";
    send(channel, line.data(), static_cast<int>(line.size()), 0);
    char buffer[4096];
    // Reads until the answer ends with a newline or the broker closes or fails. Each pass appends
    // at least one byte, so back() never runs on an empty string.
    for (;;) {
      const int got = recv(channel, buffer, sizeof(buffer), 0);
      if (got <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(got));
      if (answer.back() == '\n') break;
    }
  }
  closesocket(channel);
  // With exceptions off, empty or malformed text comes back as a discarded value. That value is
  // not an object, so the callers below treat it as no answer.
  return nlohmann::json::parse(answer, nullptr, false);
}

class FakeBackendServer {
 public:
  explicit FakeBackendServer(std::vector<std::string> options = {}) {
    // Sends {"start": options}. Only an object answer with a positive "port" counts as started;
    // otherwise port_ stays 0 and base_url_ stays empty, so started() is false.
    const auto answer = ask_broker({{"start", options}});
    if (answer.is_object() && answer.value("port", 0) > 0) {
      port_ = answer["port"].get<int>();
      base_url_ = "http://127.0.0.1:" + std::to_string(port_);
    }
  }
  ~FakeBackendServer() {
    // Only a started server is stopped. Copying is deleted, so the broker is asked to stop each
    // port at most once.
    if (port_ > 0) ask_broker({{"stop", port_}});
  }
  FakeBackendServer(const FakeBackendServer&) = delete;
  FakeBackendServer& operator=(const FakeBackendServer&) = delete;

  bool started() const { return !base_url_.empty(); }
  const std::string& base_url() const { return base_url_; }
  std::vector<nlohmann::json> reports() const {
    // Any answer without a "reports" field yields an empty list, including when the server never
    // started.
    const auto answer = ask_broker({{"reports", port_}});
    if (!answer.is_object() || !answer.contains("reports")) return {};
    return answer["reports"].get<std::vector<nlohmann::json>>();
  }

 private:
  int port_ = 0;
  std::string base_url_;
};

// A TCP port on 127.0.0.1 that nothing listens on right now.
inline int unused_loopback_port() {
  // Port 1 is returned when Winsock could not be started.
  if (!sockets_ready()) return 1;
  const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof(address);
  // Binding to port 0 makes the system choose a free loopback port, which getsockname reads back
  // before the socket is closed.
  bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  closesocket(probe);
  return ntohs(address.sin_port);
}

// Sets or clears an environment variable of this process for the lifetime of the guard.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(to_wide(name)) {
    // 32768 wide characters is the largest value an environment variable can hold, so one call
    // reads the whole value.
    std::wstring old(32768, L'\0');
    const DWORD length = GetEnvironmentVariableW(name_.c_str(), old.data(), static_cast<DWORD>(old.size()));
    // A zero length with ERROR_ENVVAR_NOT_FOUND means the variable was unset, so old_ stays empty.
    // A zero length with any other error means the variable was set to empty text, which is kept
    // and restored.
    if (length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) old_ = old.substr(0, length);
    // A null value removes the variable for the guard's lifetime.
    SetEnvironmentVariableW(name_.c_str(), value != nullptr ? to_wide(value).c_str() : nullptr);
  }
  // Restores the earlier value, or removes the variable when it had none.
  ~ScopedEnv() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> old_;
};

}  // namespace qirano::testing
