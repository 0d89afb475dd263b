// Helpers for the GTK port tests: pumping the main context with a deadline, X11 property reads,
// running X tools, and a loopback HTTP server serving a folder.
#include "display_harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>

#include <fstream>
#include <cstdlib>

namespace qirano::gtk::testing {

// done is checked before any pumping, so a condition that already holds returns at once. Each
// blocking iteration handles at least one event before done is checked again.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  // A short timer keeps the blocking iteration from sleeping past the deadline.
  const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = done();
  while (!ok && std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, TRUE);
    ok = done();
  }
  // The tick is removed on every path so that no timer outlives the call.
  g_source_remove(tick);
  return ok;
}

// Returns -1 when the program cannot be spawned or ends by a signal, 0 on success, and otherwise
// its exit code.
int run_program(const std::vector<std::string>& argv) {
  std::vector<gchar*> args;
  // g_spawn_sync takes non-const gchar pointers, and the vector must end with a null pointer.
  for (const auto& arg : argv) args.push_back(const_cast<gchar*>(arg.c_str()));
  args.push_back(nullptr);
  gint status = 0;
  if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                    nullptr)) {
    return -1;
  }
  return g_spawn_check_wait_status(status, nullptr) ? 0 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// Returns 0 while the window has no GdkWindow, i.e. before it is realized.
XWindowId x_window(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk_window ? GDK_WINDOW_XID(gdk_window) : 0;
}

namespace {

// Reads up to 1<<20 items of a property. Only 32-bit data is kept, which Xlib hands back as an
// array of longs. Any failure yields an empty vector.
std::vector<unsigned long> property_longs(::Window window, const char* name, Atom type) {
  std::vector<unsigned long> values;
  Atom actual_type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x_display(), window, XInternAtom(x_display(), name, False), 0, 1 << 20, False, type,
                         &actual_type, &format, &count, &remaining, &data) == Success &&
      data && format == 32) {
    auto* longs = reinterpret_cast<unsigned long*>(data);
    values.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return values;
}

}  // namespace

std::vector<std::string> net_wm_state(GtkWindow* window) {
  std::vector<std::string> names;
  for (unsigned long atom : property_longs(x_window(window), "_NET_WM_STATE", XA_ATOM)) {
    // Each number is an atom, turned into its name; the string from Xlib is freed after copying.
    char* name = XGetAtomName(x_display(), static_cast<Atom>(atom));
    if (name) {
      names.emplace_back(name);
      XFree(name);
    }
  }
  return names;
}

std::vector<unsigned long> cardinal_property(XWindowId window, const char* name) {
  return property_longs(window, name, XA_CARDINAL);
}

// Gives (0, 0) for an unrealized window, otherwise the window's origin in root coordinates.
GdkPoint root_origin(GtkWindow* window) {
  GdkPoint point{0, 0};
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window))) {
    gdk_window_get_origin(gdk_window, &point.x, &point.y);
  }
  return point;
}

LocalHttpServer::LocalHttpServer() {
  char pattern[] = "/tmp/qirano-gtk-pages-XXXXXX";
  // g_mkdtemp replaces the X's in pattern in place, so root_ gets the directory that was actually
  // created.
  root_ = g_mkdtemp(pattern);
  // Binds a free port first and prints it, so no port is guessed.
  const char* script =
      "import functools, http.server, sys, time\n"
      "class Quiet(http.server.SimpleHTTPRequestHandler):\n"
      "    def log_message(self, *args): pass\n"
      "    def do_GET(self):\n"
      "        if self.path.startswith('/slow/'):\n"  // a page that takes a while to answer
      "            time.sleep(1.5)\n"
      "            self.path = self.path[5:]\n"
      "        super().do_GET()\n"
      "handler = functools.partial(Quiet, directory=sys.argv[1])\n"
      "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)\n"
      "print(server.server_address[1], flush=True)\n"
      "server.serve_forever()\n";
  GError* error = nullptr;
  // The served folder is passed as sys.argv[1]; only stdout is piped, for reading the port.
  process_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "python3", "-c", script, root_.c_str(), nullptr);
  if (!process_) {
    g_clear_error(&error);
    return;
  }
  GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
  // Blocks until the script prints its bound port; with no line, port_ stays 0.
  gchar* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
  port_ = line ? std::atoi(line) : 0;
  g_free(line);
  g_object_unref(lines);
}

// The server is stopped and reaped before the folder is removed; errors in removing it are
// ignored.
LocalHttpServer::~LocalHttpServer() {
  if (process_) {
    g_subprocess_force_exit(process_);
    g_subprocess_wait(process_, nullptr, nullptr);
    g_object_unref(process_);
  }
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void LocalHttpServer::add_file(const std::string& name, const std::string& content) {
  std::ofstream(root_ / name, std::ios::binary) << content;
}

std::string LocalHttpServer::url(const std::string& path, const std::string& host) const {
  return "http://" + host + ":" + std::to_string(port_) + "/" + path;
}

}  // namespace qirano::gtk::testing
