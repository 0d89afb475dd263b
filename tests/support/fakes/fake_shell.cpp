/*
 * Wires fake state objects straight into an AppShell, in the state it has after start-up. The
 * desktop window is visible with id 101 and the island hidden with id 102. Windows and views all
 * log to the one shared log, and the loop proxy posts into the shared sink.
 */
#include "support/fakes/fake_shell.h"

namespace qirano::testing {

FakeShell::FakeShell(bool with_tray) {
  desktop->name = "desktop";
  desktop->id = 101;
  desktop->attributes.visible = true;
  island->name = "island";
  island->id = 102;
  island->attributes.visible = false;
  desktop_view->name = "desktop_view";
  island_view->name = "island_view";
  shell.loop_proxy = LoopProxy(sink);
  shell.desktop_window = std::make_unique<FakeWindow>(desktop, log);
  shell.island_window = std::make_unique<FakeWindow>(island, log);
  shell.desktop_view = std::make_unique<FakeWebView>(desktop_view, log);
  shell.island_view = std::make_unique<FakeWebView>(island_view, log);
  shell.desktop_window_id = 101;
  if (with_tray) {
    tray = std::make_shared<FakeTrayIconState>();
    // The starting tray image is 32 by 32 RGBA, 4096 bytes each set to 7, so a test can tell it
    // from any image set later.
    tray->image = RgbaImage{32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 7)};
    shell.tray = std::make_unique<FakeTrayIcon>(tray, log);
  }
}

}  // namespace qirano::testing
