// Helpers for the GTK port tests: pumping the main context with a deadline, X11 property reads,
// running X tools, and a loopback HTTP server serving a folder.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Xlib is kept out of this header: its macros (None, Bool) break GoogleTest included after it.
struct _XDisplay;

namespace qirano::gtk::testing {

using XWindowId = unsigned long;

using namespace std::chrono_literals;

// Iterates the default main context until `done` holds; false when the deadline passed first.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds deadline = 10s);

// Runs a program (no shell) and waits for it; its exit status, or -1 when it could not run.
int run_program(const std::vector<std::string>& argv);

_XDisplay* x_display();
XWindowId x_window(GtkWindow* window);
// Atom names of _NET_WM_STATE.
std::vector<std::string> net_wm_state(GtkWindow* window);
// The raw CARDINAL values of a 32-bit window property.
std::vector<unsigned long> cardinal_property(XWindowId window, const char* name);
// Position of the window's client area on the root window, in pixels.
GdkPoint root_origin(GtkWindow* window);

// A folder served over HTTP on 127.0.0.1 by python3's standard library, on a free port.
class LocalHttpServer {
 public:
  LocalHttpServer();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;
  bool ok() const { return port_ > 0; }
  void add_file(const std::string& name, const std::string& content);
  // "http://<host>:<port>/<path>"; a path under "slow/" serves the same file 1.5 s late.
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const;

 private:
  std::filesystem::path root_;
  GSubprocess* process_ = nullptr;
  int port_ = 0;
};

}  // namespace qirano::gtk::testing
