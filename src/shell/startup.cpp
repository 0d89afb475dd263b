/*
 * Builds the shell in a fixed order and hands it to the event loop, returning a fatal status at
 * the first step that fails. The backend is readied first, then the loop and its proxy, through
 * which every later piece posts: the hot key and tray-menu threads and the pages' IPC callbacks.
 * Windows precede their web views, since each view is created inside its window. At the end every
 * owned part moves into an AppShell that the loop's handler keeps.
 */
#include "shell/startup.h"

#include <ostream>
#include <string>
#include <utility>

#include "bridge/bridge_script.h"
#include "bridge/new_window_requests.h"
#include "bridge/page_recovery.h"
#include "bridge/start_page_retry.h"
#include "diagnostics/debug_log.h"
#include "shell/event_handler.h"
#include "shell/page_ipc.h"
#include "types/backend_origin.h"
#include "ui/island_geometry.h"
#include "ui/tray_menu.h"
#include "ui/window_creation.h"

namespace qirano {
namespace {

// The status each failed start-up step returns; a completed start-up returns whatever loop->run
// returns.
constexpr int FATAL_EXIT = 1;

// Every fatal start-up message goes this one way: standard error first (it may be all there is), then the
// platform's error box, so that a user who started the program from a menu or Explorer sees why it ended.
int fatal(Platform& platform, std::ostream& errors, std::string_view what, const Error& cause) {
  // The message reads "what: cause", e.g. "failed to spawn thread: " followed by the error's own
  // description.
  std::string message(what);
  message += ": ";
  message += cause.describe();
  debug_log("start-up failed: ", message);
  errors << message << '\n';
  errors.flush();
  platform.show_fatal_message(message);
  return FATAL_EXIT;
}

WebViewSettings page_settings(std::string url, std::string_view source, bool transparent, LoopProxy proxy,
                              UrlOpener& opener, BackendServices& backend) {
  WebViewSettings settings;
  settings.url = std::move(url);
  settings.transparent = transparent;
  // A transparent page gets a fully clear background so the window behind shows through; an opaque
  // one gets solid black.
  settings.background = transparent ? Rgba8{0, 0, 0, 0} : Rgba8{0, 0, 0, 255};
  settings.init_script = bridge_script(source);
  settings.on_ipc = make_ipc_callback(std::move(proxy), opener);
  // Developer tools follow the debug log switch, so they are on only when debug logging is.
  settings.developer_tools = debug_log_on();
  settings.on_process_ended = make_page_recovery();
  settings.retry_start_page = make_start_page_retry();
  // Another user's program may have taken the port since start-up: it is never asked for the page.
  settings.may_retry_start_page = [&backend] {
    const bool trusted = backend.backend_port_trusted();
    if (!trusted) debug_log("start page: the backend's port is held by another user's program; this try is skipped");
    return trusted;
  };
  settings.on_new_window = make_new_window_callback(opener);
  return settings;
}

}  // namespace

// The shorter overloads fill in start_detached_thread and an empty LoopReady; all of them end in
// the last one.
int run_shell(Platform& platform, BackendServices& backend, UrlOpener& opener, std::ostream& errors) {
  return run_shell(platform, backend, opener, errors, start_detached_thread);
}

int run_shell(Platform& platform, BackendServices& backend, UrlOpener& opener, std::ostream& errors,
              const LoopReady& on_loop_ready) {
  return run_shell(platform, backend, opener, errors, start_detached_thread, on_loop_ready);
}

int run_shell(Platform& platform, BackendServices& backend, UrlOpener& opener, std::ostream& errors,
              const ThreadStarter& start_thread) {
  return run_shell(platform, backend, opener, errors, start_thread, LoopReady{});
}

int run_shell(Platform& platform, BackendServices& backend, UrlOpener& opener, std::ostream& errors,
              const ThreadStarter& start_thread, const LoopReady& on_loop_ready) {
  debug_log("start-up: removing leftovers of an earlier update");
  backend.remove_stale_binaries();
  // Only a port held by another user is fatal; any other result of ensure_backend lets start-up
  // continue.
  if (backend.ensure_backend() == BackendPort::HeldByAnotherUser) {
    return fatal(platform, errors, "port 5115 is held by another user's program",
                 Error::shell("nothing is sent to it"));
  }

  auto created_loop = platform.create_event_loop();
  if (!created_loop) return fatal(platform, errors, "failed to build event loop", created_loop.error());
  std::unique_ptr<EventLoop> loop = std::move(created_loop).value();
  const LoopProxy proxy = loop->proxy();
  // Called as soon as events can be posted, before any window exists; an empty LoopReady is
  // skipped.
  if (on_loop_ready) on_loop_ready(proxy);

  // Without the hot key the shell runs on; its thread is started all the same.
  HotKeyKit& hot_keys = platform.hot_keys();
  const bool hot_key = hot_keys.register_alt_shift_m();
  debug_log("start-up: hot key Alt+Shift+M ", hot_key ? "registered" : "not registered");
  // The proxy is captured by value, and the thread does nothing when notices() gives nothing.
  auto hot_key_failure = start_thread([notices = hot_keys.notices(), proxy] {
    if (notices) forward_hot_key_notices(*notices, proxy);
  });
  // A thread that could not start ends start-up, unlike a hot key that could not be registered.
  if (hot_key_failure) return fatal(platform, errors, "failed to spawn thread", *hot_key_failure);

  auto desktop = create_desktop_window(platform, *loop);
  if (!desktop) return fatal(platform, errors, "failed to build QIRANO AI OS desktop window", desktop.error());
  auto island = create_island_window(platform, *loop);
  if (!island) return fatal(platform, errors, "failed to build floating bar window", island.error());
  debug_log("start-up: desktop window shown, island window built hidden");

  auto tray = build_tray(platform.tray());
  // Only a failed build_tray is fatal; a result without an icon leaves shell.tray empty, and
  // change_app_icon then skips the tray.
  if (!tray) return fatal(platform, errors, "valid tray icon", tray.error());
  debug_log("start-up: ", tray.value().icon ? "tray icon built" : "no tray icon (the tray kit could not create one)");
  // Started also without a tray icon.
  auto menu_failure = start_thread([activations = platform.tray().menu_events(), ids = tray.value().item_ids, proxy] {
    // The item ids are copied into the thread so menu activations can be matched to items after
    // tray is moved from.
    if (activations) forward_menu_events(*activations, ids, proxy);
  });
  if (menu_failure) return fatal(platform, errors, "failed to spawn thread", *menu_failure);

  auto desktop_view = platform.create_web_view(
      *desktop.value(), page_settings(backend_url("/app"), "desktop", false, proxy, opener, backend));
  if (!desktop_view) return fatal(platform, errors, "failed to build Desktop WebView2", desktop_view.error());
  // One engine process for both pages: the island's costs little beside the desktop's.
  WebViewSettings island_settings = page_settings(backend_url("/app?island=1"), "island", true, proxy, opener, backend);
  // The desktop view must already exist here; ownership stays with desktop_view and later with
  // shell.desktop_view.
  island_settings.share_process_with = desktop_view.value().get();
  auto island_view = platform.create_web_view(*island.value(), std::move(island_settings));
  if (!island_view) return fatal(platform, errors, "failed to build Island WebView2", island_view.error());
  debug_log("start-up: both web views built, developer tools on");

  // Placed once with the defaults, and left hidden until something shows it.
  IslandConfig config;
  // The same default config is stored in the shell below, so later island updates start from these
  // values.
  apply_island_geometry(*island.value(), *desktop.value(), config);

  AppShell shell;
  shell.loop_proxy = proxy;
  shell.island_config = config;
  // The id is read before the window is moved out of desktop.
  shell.desktop_window_id = desktop.value()->id();
  shell.desktop_window = std::move(desktop).value();
  shell.island_window = std::move(island).value();
  shell.desktop_view = std::move(desktop_view).value();
  shell.island_view = std::move(island_view).value();
  shell.tray = std::move(tray.value().icon);
  debug_log("start-up: running the event loop");
  // The shell moves into the handler, which owns windows, views and tray for as long as the loop
  // runs; run's result becomes main's exit status.
  return loop->run(make_event_loop_handler(std::move(shell), backend));
}

}  // namespace qirano
