// A loopback server on a port the test chooses, which either answers with a page (with a given status) or
// takes connections and drops or holds them in a given way; and a way to find a port nothing listens on.
#pragma once

#include <gio/gio.h>

#include <string>

namespace qirano::gtk::testing {

enum class ServerMode {
  Page,          // answers every GET with the page and the status
  Reset,         // reads the request, then resets the connection
  Close,         // reads the request, then closes the connection without an answer
  HoldThenPage,  // reads the first `held` requests and never answers them (their connections stay open), then
                 // answers like Page
};

class ScriptedServer {
 public:
  // port 0: a free one.
  ScriptedServer(ServerMode mode, int port = 0, const std::string& page = "", int status = 200, int held = 0);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;
  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  // Stops it and waits until it has gone; the port is free again afterwards.
  void stop();

 private:
  GSubprocess* process_ = nullptr;
  int port_ = 0;
};

// A port on 127.0.0.1 that was free a moment ago; nothing listens on it until the test starts something there.
int unused_port();

std::string local_url(int port, const std::string& path);

}  // namespace qirano::gtk::testing
