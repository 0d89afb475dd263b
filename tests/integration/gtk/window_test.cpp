// GTK windows under a real window manager: geometry in logical pixels, window-manager states, icon,
// click-through shape, close requests, focus and a pointer-driven move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "display_harness.h"
#include "platform/gtk/gtk_window.h"
#include "platform/native.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace qirano::gtk::testing {
namespace {

// Linear search. Used for the atom names listed in _NET_WM_STATE.
bool has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class GtkWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_ = make_native_platform();
    auto loop = platform_->create_event_loop();
    ASSERT_TRUE(loop.ok()) << loop.error();
    loop_ = std::move(loop).value();
  }

  // On failure it records a non-fatal failure and returns nullptr.
  std::unique_ptr<Window> make(WindowAttributes attributes) {
    auto window = platform_->create_window(*loop_, attributes);
    EXPECT_TRUE(window.ok()) << window.error();
    return window.ok() ? std::move(window).value() : nullptr;
  }
  // A dynamic_cast to a reference throws std::bad_cast if the window is not a GtkShellWindow.
  static GtkWindow* gtk_of(Window& window) { return dynamic_cast<GtkShellWindow&>(window).gtk_window(); }
  // Mapped by the X server, as its MapNotify reported; GTK's own flag is set when the request is sent.
  static bool mapped(Window& window) {
    GtkWidget* widget = GTK_WIDGET(gtk_of(window));
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    // Both are needed: gtk_widget_get_mapped is set when the request is sent, while WITHDRAWN
    // clears only once the server has mapped the window.
    return gtk_widget_get_mapped(widget) && gdk_window &&
           !(gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_WITHDRAWN);
  }
  static GdkPoint position(Window& window) {
    GdkPoint p{};
    gtk_window_get_position(gtk_of(window), &p.x, &p.y);
    return p;
  }
  // GdkPoint is borrowed as a width/height pair: x is the width and y is the height.
  static GdkPoint size(Window& window) {
    GdkPoint s{};
    gtk_window_get_size(gtk_of(window), &s.x, &s.y);
    return s;
  }
  static bool at(Window& window, int x, int y) {
    const GdkPoint p = root_origin(gtk_of(window));
    return p.x == x && p.y == y;
  }
  // Undecorated, so positions read back by at() need no allowance for a frame.
  static WindowAttributes plain(std::string title = "test") {
    WindowAttributes attributes;
    attributes.title = std::move(title);
    attributes.inner_size = {400, 300};
    attributes.decorations = false;
    return attributes;
  }

  std::unique_ptr<Platform> platform_;
  std::unique_ptr<EventLoop> loop_;
};

// Run at the display's scale and again with GDK_SCALE=2: metrics are physical, sizes given in logical pixels.
TEST_F(GtkWindowTest, MonitorMetricsAreThePhysicalScreenAndSizesScaleWithIt) {
  const char* forced = std::getenv("GDK_SCALE");
  // With GDK_SCALE unset the scale is 1. A non-numeric value makes atoi return 0.
  const int scale = forced ? std::atoi(forced) : 1;
  auto window = make(plain());
  auto metrics = window->monitor_metrics();
  ASSERT_TRUE(metrics);
  // The harness screen is 1920x1080 at the origin, and the scale reported must match the forced
  // GDK scale.
  EXPECT_EQ(*metrics, (MonitorMetrics{static_cast<double>(scale), 0, 0, 1920, 1080}));

  window->set_inner_size({400, 300});
  auto physical = [&] {
    ::Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    // XGetGeometry reads the size on the X server in device pixels. At scale 2, 400x300 logical
    // becomes 800x600.
    XGetGeometry(x_display(), x_window(gtk_of(*window)), &root, &x, &y, &width, &height, &border, &depth);
    return std::pair<unsigned, unsigned>{width, height};
  };
  const auto factor = static_cast<unsigned>(scale);
  EXPECT_TRUE(pump_until([&] { return mapped(*window) && physical() == std::pair<unsigned, unsigned>(400u * factor, 300u * factor); }))
      << physical().first << "x" << physical().second;
}

TEST_F(GtkWindowTest, SizeAndPositionLandWhereAskedIncludingMovesMadeWhileHidden) {
  auto window = make(plain());
  window->set_inner_size({1360, 860});
  window->set_outer_position({280, 110});
  // Waits on position and height together, since the window manager may apply the move and the
  // resize in separate steps.
  ASSERT_TRUE(pump_until([&] { return mapped(*window) && at(*window, 280, 110) && size(*window).y == 860; }));
  EXPECT_EQ(size(*window).x, 1360);

  window->hide();
  ASSERT_TRUE(pump_until([&] { return !mapped(*window); }));
  // Given while the window is unmapped, both the move and the resize must still take effect when
  // it is shown. The fractional 600.4 must end up on whole pixel 600.
  window->set_outer_position({600.4, 0});
  window->set_inner_size({720, 390});
  window->show();
  EXPECT_TRUE(pump_until([&] { return mapped(*window) && at(*window, 600, 0) && size(*window).x == 720; }))
      << "at " << root_origin(gtk_of(*window)).x << "," << root_origin(gtk_of(*window)).y;
  EXPECT_EQ(size(*window).y, 390);
}

TEST_F(GtkWindowTest, FixedSizeWindowsStillTakeTheSizeTheShellSets) {
  WindowAttributes attributes = plain();
  attributes.resizable = false;
  attributes.inner_size = {500, 76};
  auto window = make(attributes);
  ASSERT_TRUE(pump_until([&] { return mapped(*window) && size(*window).x == 500 && size(*window).y == 76; }));
  // resizable = false limits the user, not the shell: even the full screen size must be applied.
  window->set_inner_size({1920, 1080});
  EXPECT_TRUE(pump_until([&] { return size(*window).x == 1920 && size(*window).y == 1080; }));
}

TEST_F(GtkWindowTest, IslandAttributesReachTheWindowManager) {
  // The mixed-script title must survive to GTK byte for byte.
  WindowAttributes attributes = plain("QIRANO AI OS — الجزيرة");
  attributes.always_on_top = true;
  attributes.taskbar_button = false;
  attributes.transparent = true;
  auto window = make(attributes);
  GtkWindow* gw = gtk_of(*window);
  // _NET_WM_STATE changes asynchronously, so the test waits for ABOVE and then checks the other
  // states at once. taskbar_button = false must set both SKIP_TASKBAR and SKIP_PAGER.
  ASSERT_TRUE(pump_until([&] { return has(net_wm_state(gw), "_NET_WM_STATE_ABOVE"); }));
  auto state = net_wm_state(gw);
  EXPECT_TRUE(has(state, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(has(state, "_NET_WM_STATE_SKIP_PAGER"));
  EXPECT_EQ(gdk_visual_get_depth(gtk_widget_get_visual(GTK_WIDGET(gw))), 32) << "transparency needs an RGBA visual";
  EXPECT_STREQ(gtk_window_get_title(gw), "QIRANO AI OS — الجزيرة");

  // Turning it off must also reach the window manager, not just GTK's own flag.
  window->set_always_on_top(false);
  EXPECT_TRUE(pump_until([&] { return !has(net_wm_state(gw), "_NET_WM_STATE_ABOVE"); }));
}

TEST_F(GtkWindowTest, MinimiseRestoreAndMaximiseGoThroughTheWindowManager) {
  WindowAttributes attributes = plain();
  attributes.min_inner_size = LogicalSize{480, 540};
  auto window = make(attributes);
  GtkWindow* gw = gtk_of(*window);
  ASSERT_TRUE(pump_until([&] { return mapped(*window); }));
  EXPECT_FALSE(window->is_maximized());

  window->set_maximized(true);
  // Maximised means filling the 1920-wide screen, well above the 480 minimum width.
  EXPECT_TRUE(pump_until([&] { return window->is_maximized() && size(*window).x == 1920; }));
  window->set_maximized(false);
  ASSERT_TRUE(pump_until([&] { return !window->is_maximized(); }));

  window->set_minimized(true);
  // Reads GDK's window state, which follows the window manager's reply rather than the request.
  auto iconified = [&] { return gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(gw))) & GDK_WINDOW_STATE_ICONIFIED; };
  ASSERT_TRUE(pump_until([&] { return iconified() != 0; }));
  window->set_minimized(false);
  EXPECT_TRUE(pump_until([&] { return iconified() == 0; }));
}

TEST_F(GtkWindowTest, WindowIconCarriesTheRgbaPixels) {
  auto window = make(plain());
  ASSERT_TRUE(pump_until([&] { return mapped(*window); }));
  // 64 × 64 × 4 = 16384 bytes, RGBA, row by row. Only the first pixel is set.
  RgbaImage icon{64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 0)};
  icon.pixels[0] = 0x11;  // R
  icon.pixels[1] = 0x22;  // G
  icon.pixels[2] = 0x33;  // B
  icon.pixels[3] = 0xff;  // A
  window->set_icon(icon);
  std::vector<unsigned long> data;
  ASSERT_TRUE(pump_until([&] {
    // _NET_WM_ICON holds the width, the height, then one cardinal per pixel. Xlib returns each
    // cardinal in an unsigned long, which is why the checks mask to 32 bits.
    data = cardinal_property(x_window(gtk_of(*window)), "_NET_WM_ICON");
    return data.size() >= 3;
  }));
  EXPECT_EQ(data[0], 64u);
  EXPECT_EQ(data[1], 64u);
  // R 0x11, G 0x22, B 0x33, A 0xff repacked as ARGB gives 0xff112233.
  EXPECT_EQ(data[2] & 0xffffffffu, 0xff112233u) << "first pixel as ARGB";

  // 100 bytes instead of 16384: the icon must be ignored and the previous one kept.
  window->set_icon(RgbaImage{64, 64, std::vector<std::uint8_t>(100, 0)});  // wrong length: ignored, no crash
  // Read at once, without pumping, because nothing is expected to change.
  EXPECT_EQ(cardinal_property(x_window(gtk_of(*window)), "_NET_WM_ICON")[2] & 0xffffffffu, 0xff112233u);
}

// Counts the rectangles of the window's input shape; zero means no area takes pointer input. The
// returned array belongs to the caller, who must free it with XFree.
int input_rectangles(::Window window) {
  int count = 0;
  int ordering = 0;
  XRectangle* rectangles = XShapeGetRectangles(x_display(), window, ShapeInput, &count, &ordering);
  if (rectangles) XFree(rectangles);
  return count;
}

TEST_F(GtkWindowTest, ClickThroughIsAnEmptyInputShapeAlsoWhenSetBeforeMapping) {
  WindowAttributes attributes = plain();
  attributes.visible = false;
  auto window = make(attributes);
  // The call is made before the window exists on the server, so the empty shape must still be
  // applied once it is mapped.
  ASSERT_TRUE(window->set_ignore_cursor_events(true));  // before the window was ever mapped
  window->show();
  ASSERT_TRUE(pump_until([&] { return mapped(*window); }));
  const ::Window xid = x_window(gtk_of(*window));
  EXPECT_TRUE(pump_until([&] { return input_rectangles(xid) == 0; }));

  ASSERT_TRUE(window->set_ignore_cursor_events(false));
  EXPECT_TRUE(pump_until([&] { return input_rectangles(xid) > 0; }));

  // The setting is changed while hidden and must hold after the window is mapped again.
  window->hide();
  ASSERT_TRUE(window->set_ignore_cursor_events(true));
  window->show();
  EXPECT_TRUE(pump_until([&] { return mapped(*window) && input_rectangles(xid) == 0; }));
}

TEST_F(GtkWindowTest, ClicksOnAClickThroughWindowReachTheWindowBeneath) {
  WindowAttributes attributes = plain("beneath");
  // Both windows start hidden so that they can be placed on the same spot before they appear, with
  // the overlay kept on top.
  attributes.visible = false;
  auto beneath = make(attributes);
  attributes.title = "overlay";
  attributes.always_on_top = true;
  auto overlay = make(attributes);
  beneath->set_outer_position({100, 100});
  overlay->set_outer_position({100, 100});
  int presses_beneath = 0;
  int presses_overlay = 0;
  // The unary plus turns the captureless lambda into a plain function pointer for G_CALLBACK.
  // Returning TRUE stops the press there.
  auto count = +[](GtkWidget*, GdkEvent*, gpointer counter) -> gboolean {
    ++*static_cast<int*>(counter);
    return TRUE;
  };
  for (auto [window, counter] : {std::pair{beneath.get(), &presses_beneath}, std::pair{overlay.get(), &presses_overlay}}) {
    // A child that listens to the mouse, as the web view does.
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(gtk_of(*window)), box);
    gtk_widget_show(box);
    g_signal_connect(box, "button-press-event", G_CALLBACK(count), counter);
  }
  beneath->show();
  overlay->show();
  ASSERT_TRUE(pump_until([&] { return at(*beneath, 100, 100) && at(*overlay, 100, 100); }));
  // (200,200) lies inside both windows, which span 100 to 500 by 100 to 400.
  ASSERT_EQ(run_program({"xdotool", "mousemove", "200", "200", "click", "1"}), 0);
  ASSERT_TRUE(pump_until([&] { return presses_overlay == 1; })) << "without click-through the overlay takes it; beneath got " << presses_beneath;

  ASSERT_TRUE(overlay->set_ignore_cursor_events(true));
  // Flushes the shape request to the server before xdotool clicks, so the click meets the new
  // shape.
  XSync(x_display(), False);
  ASSERT_EQ(run_program({"xdotool", "mousemove", "210", "210", "click", "1"}), 0);
  EXPECT_TRUE(pump_until([&] { return presses_beneath == 1; }));
  EXPECT_EQ(presses_overlay, 1);
  // The handlers point at local counters declared after the windows, which are therefore destroyed
  // first; removing the boxes drops the handlers before then.
  for (auto* window : {beneath.get(), overlay.get()}) {
    gtk_widget_destroy(gtk_bin_get_child(GTK_BIN(gtk_of(*window))));
  }
}

TEST_F(GtkWindowTest, CloseRequestIsReportedWithTheWindowIdAndTheWindowStays) {
  auto first = make(plain());
  auto second = make(plain());
  ASSERT_NE(first->id(), second->id());
  ASSERT_TRUE(pump_until([&] { return mapped(*second); }));
  // gtk_window_close runs from inside the loop and sends delete-event, as a window manager close
  // would.
  g_idle_add_once([](gpointer window) { gtk_window_close(GTK_WINDOW(window)); }, gtk_of(*second));
  // Gives up after a deadline instead of waiting for ever.
  LoopProxy proxy = loop_->proxy();
  // Posts Quit every 10 seconds until removed. It holds &proxy, so it must be removed before proxy
  // leaves scope.
  const guint deadline = g_timeout_add_seconds(
      10,
      [](gpointer data) -> gboolean {
        static_cast<LoopProxy*>(data)->post(Quit{});
        return G_SOURCE_CONTINUE;
      },
      &proxy);
  std::optional<WindowId> reported;
  loop_->run([&](LoopEvent event, ControlFlow& control) {
    if (auto* close = std::get_if<CloseRequested>(&event)) reported = close->window;
    // Exits on the first event that is not LoopEnding, so the close request has to be the first
    // event delivered.
    if (!std::holds_alternative<LoopEnding>(event)) control.exit(0);
  });
  g_source_remove(deadline);
  EXPECT_EQ(reported, second->id());
  // The shell only reports the request; it does not hide or destroy the window.
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(gtk_of(*second))));
}

TEST_F(GtkWindowTest, FocusActivatesTheWindow) {
  auto first = make(plain("first"));
  auto second = make(plain("second"));
  ASSERT_TRUE(pump_until([&] { return mapped(*first) && mapped(*second); }));
  first->focus();
  // gtk_window_is_active follows the window manager's focus, so switching back and forth shows the
  // request is honoured each time.
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(gtk_of(*first)); }));
  second->focus();
  EXPECT_TRUE(pump_until([&] { return gtk_window_is_active(gtk_of(*second)); }));
}

TEST_F(GtkWindowTest, DragStartsAWindowManagerMoveThatFollowsThePointer) {
  WindowAttributes attributes = plain();
  attributes.visible = false;
  auto window = make(attributes);
  // A child that sees the press, as the page does before it asks for the drag.
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(gtk_of(*window)), box);
  gtk_widget_show(box);
  bool pressed = false;
  g_signal_connect(box, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer flag) -> gboolean {
                     *static_cast<bool*>(flag) = true;
                     return TRUE;
                   }),
                   &pressed);
  window->set_outer_position({100, 100});
  window->show();
  ASSERT_TRUE(pump_until([&] { return mapped(*window) && at(*window, 100, 100); }));
  // The button stays held at (150,150), 50 pixels inside the window's origin on each axis.
  ASSERT_EQ(run_program({"xdotool", "mousemove", "150", "150", "mousedown", "1"}), 0);
  ASSERT_TRUE(pump_until([&] { return pressed; }));
  // Sent while the button is held, so the window manager can take over the pointer for the move.
  ASSERT_TRUE(window->drag());
  XSync(x_display(), False);
  // The window manager anchors the move at the pointer position of the request; it starts moving the window
  // once it has taken the pointer, which the first motions wait for.
  ASSERT_TRUE(pump_until([&] {
    // Keeps moving until the window manager has grabbed the pointer and starts following it;
    // earlier motions can be lost.
    run_program({"xdotool", "mousemove", "300", "250"});
    return !at(*window, 100, 100);
  }));
  ASSERT_EQ(run_program({"xdotool", "mousemove", "400", "300"}), 0);
  ASSERT_EQ(run_program({"xdotool", "mouseup", "1"}), 0);
  // Anchored at (150,150) with the window at (100,100), a pointer at (400,300) leaves the window
  // at 400−50 by 300−50, which is (350,250).
  ASSERT_TRUE(pump_until([&] { return at(*window, 350, 250); }))
      << "at " << root_origin(gtk_of(*window)).x << "," << root_origin(gtk_of(*window)).y;

  // Hidden and shown again, the window stays where the user left it.
  window->hide();
  ASSERT_TRUE(pump_until([&] { return !mapped(*window); }));
  window->show();
  EXPECT_TRUE(pump_until([&] { return mapped(*window) && at(*window, 350, 250); }))
      << "at " << root_origin(gtk_of(*window)).x << "," << root_origin(gtk_of(*window)).y;
  // pressed is declared after window and goes out of scope first, so the handler that writes to it
  // is removed here.
  g_signal_handlers_disconnect_by_data(box, &pressed);
}

TEST_F(GtkWindowTest, DragOfAHiddenWindowFails) {
  WindowAttributes attributes = plain();
  attributes.visible = false;
  auto window = make(attributes);
  // A window that was never mapped has nothing for the window manager to move.
  EXPECT_FALSE(window->drag());
}

}  // namespace
}  // namespace qirano::gtk::testing
