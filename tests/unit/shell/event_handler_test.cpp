// The event loop handler: its dispatch, the flags it keeps, the control value and rules that cross each other.
#include "shell/event_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bridge/page_scripts.h"
#include "support/fakes/fake_shell.h"

namespace qirano {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeShell;

// Holds the four window flags the handler keeps as one value, so a table row can state a whole
// before-and-after state. The defaulted equality lets EXPECT_EQ compare two states.
struct Flags {
  bool desktop_visible;
  bool island_visible;
  bool onboarding_active;
  bool expanded;
  bool operator==(const Flags&) const = default;
};

// Lets gtest print a Flags value readably in a failure message.
std::ostream& operator<<(std::ostream& out, const Flags& f) {
  return out << "{desktop " << f.desktop_visible << ", island " << f.island_visible << ", onboarding "
             << f.onboarding_active << ", expanded " << f.expanded << "}";
}

// Writes the flags into a shell that has not yet been handed to the handler; once it is moved,
// only the handler's shell counts.
void set_flags(AppShell& shell, Flags f) {
  shell.desktop_visible = f.desktop_visible;
  shell.island_visible = f.island_visible;
  shell.onboarding_active = f.onboarding_active;
  shell.island_config.expanded = f.expanded;
}

// Reads the flags back in the same field order set_flags writes them, so a Flags{...} literal
// means the same in both directions.
Flags flags_of(const AppShell& shell) {
  return {shell.desktop_visible, shell.island_visible, shell.onboarding_active, shell.island_config.expanded};
}

// A shell in a chosen state with its handler; the fakes stay reachable through `f`.
struct Rig {
  // The flags are set on f.shell before it is moved into the handler, because f.shell is left
  // moved-from afterwards. The backend fake stays reachable in f, where tests set its fields and
  // read its records.
  explicit Rig(Flags start = {true, false, false, false}, bool with_tray = true) : f(with_tray) {
    set_flags(f.shell, start);
    handler = std::make_unique<EventHandler>(std::move(f.shell), f.backend);
  }
  ControlFlow handle(LoopEvent event) {
    ControlFlow control;
    // Presetting Exit with code 7 makes a handler that leaves the control untouched look like an
    // exit, so each call's result shows only what that call chose.
    control.exit(7);  // the handler must reset it on every call
    handler->handle(std::move(event), control);
    return control;
  }
  // Reads the handler's own shell, since the Rig's copy was moved away in the constructor.
  Flags flags() const { return flags_of(handler->shell()); }
  std::vector<std::string> calls() const { return f.log->entries(); }

  FakeShell f;
  std::unique_ptr<EventHandler> handler;
};

// Builds a SetIslandConfig through a lambda, so a table row sets only the fields it cares about
// and leaves the rest at their defaults.
template <class F>
SetIslandConfig config_event(F change) {
  SetIslandConfig e;
  change(e);
  return e;
}

// These are the window ids that close requests carry; the dispatch rows show 101 hiding the
// desktop and 102 hiding the island.
constexpr WindowId DESKTOP = 101;
constexpr WindowId ISLAND = 102;

// Each row starts a fresh rig in `before`, handles one event and compares every flag. During
// onboarding, hot-key toggles and an island close request change nothing. Hiding the desktop with
// ToggleDesktop sets the island flag. ToggleIsland collapses the bar when hiding it but keeps it
// expanded when showing it. Starting onboarding hides the desktop and leaves the island flag as it
// was, and ending it shows both and collapses the bar even if no onboarding was active.
TEST(EventHandler, FlagTable) {
  const struct {
    const char* name;
    Flags before;
    LoopEvent event;
    Flags after;
  } rows[] = {
      {"ShowDesktop", {false, false, false, false}, ShowDesktop{}, {true, false, false, false}},
      {"ShowDesktop during onboarding", {false, true, true, false}, ShowDesktop{}, {true, true, true, false}},
      {"ToggleIsland, island shown", {true, true, false, true}, ToggleIsland{}, {true, false, false, false}},
      {"ToggleIsland, island hidden", {true, false, false, true}, ToggleIsland{}, {true, true, false, true}},
      {"ToggleIsland during onboarding", {false, true, true, true}, ToggleIsland{}, {false, true, true, true}},
      {"ToggleDesktop, desktop shown", {true, false, false, false}, ToggleDesktop{}, {false, true, false, false}},
      {"ToggleDesktop, desktop and island shown",
       {true, true, false, true},
       ToggleDesktop{},
       {false, true, false, true}},
      {"ToggleDesktop, desktop hidden", {false, false, false, false}, ToggleDesktop{}, {true, false, false, false}},
      {"ToggleDesktop during onboarding", {false, false, true, false}, ToggleDesktop{}, {false, false, true, false}},
      {"CloseWindow", {true, true, false, true}, CloseWindow{}, {false, true, false, true}},
      {"desktop close request", {true, true, false, true}, CloseRequested{DESKTOP}, {false, true, false, true}},
      {"island close request", {true, true, false, true}, CloseRequested{ISLAND}, {true, false, false, true}},
      {"island close request during onboarding",
       {false, true, true, true},
       CloseRequested{ISLAND},
       {false, true, true, true}},
      {"SetIslandExpanded true", {true, false, false, false}, SetIslandExpanded{true}, {true, false, false, true}},
      {"SetIslandExpanded false", {true, true, false, true}, SetIslandExpanded{false}, {true, true, false, false}},
      {"SetOnboardingStage active",
       {true, true, false, true},
       SetOnboardingStage{true, 2, false},
       {false, true, true, true}},
      {"SetOnboardingStage active, island hidden",
       {true, false, false, false},
       SetOnboardingStage{true, 0, true},
       {false, false, true, false}},
      {"SetOnboardingStage inactive",
       {false, false, true, true},
       SetOnboardingStage{false, 0, false},
       {true, true, false, false}},
      {"SetOnboardingStage inactive without onboarding",
       {false, false, false, true},
       SetOnboardingStage{false, 0, false},
       {true, true, false, false}},
      {"MinimizeWindow", {true, false, false, false}, MinimizeWindow{}, {true, false, false, false}},
      {"ToggleMaximize", {true, true, false, false}, ToggleMaximize{}, {true, true, false, false}},
      {"SetIslandConfig",
       {true, true, false, true},
       config_event([](SetIslandConfig& e) { e.width_pct = 80.0; }),
       {true, true, false, true}},
      {"SetOnboardingClickThrough",
       {false, true, true, false},
       SetOnboardingClickThrough{true},
       {false, true, true, false}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new rig per row keeps one row's state from reaching the next.
    Rig rig(row.before);
    rig.handle(row.event);
    EXPECT_EQ(rig.flags(), row.after);
  }
}

// Lists the six calls that lay out the bar. The monitor metrics are read after the size is set and
// before the position, which is computed from them. The figures fit a 1920-wide monitor: (1920 −
// 500) / 2 = 710.
std::vector<std::string> bar_layout(const std::string& size, const std::string& position) {
  return {"island.set_decorations(false)",  "island.set_resizable(false)",
          "island.set_always_on_top(true)", "island.set_inner_size(" + size + ")",
          "desktop.monitor_metrics()",       "island.set_outer_position(" + position + ")"};
}

// Joins expected call lists so a row can mix fixed calls with a bar_layout block.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Formats a script evaluation the way the web views log it; for example, eval("desktop_view",
// "x()") gives "desktop_view.eval(x())".
std::string eval(const char* view, const std::string& script) { return std::string(view) + ".eval(" + script + ")"; }

// What each event does, in order, from the start-up state unless a row says otherwise.
TEST(EventHandler, DispatchTable) {
  // start is the state after start-up: desktop shown, bar hidden, no onboarding, bar collapsed.
  // island_up differs only in having the bar shown.
  const Flags start{true, false, false, false};
  const Flags island_up{true, true, false, false};
  const struct {
    const char* name;
    Flags before;
    LoopEvent event;
    std::vector<std::string> calls;
  } rows[] = {
      {"ShowDesktop restores, shows, focuses",
       start,
       ShowDesktop{},
       {"desktop.set_minimized(false)", "desktop.show()", "desktop.focus()"}},
      {"ToggleIsland shows the bar", start, ToggleIsland{},
       concat({bar_layout("500,76", "710,0"),
               {"island.show()", "island.focus()", eval("desktop_view", island_shown_script())}})},
      {"ToggleIsland hides the bar",
       island_up,
       ToggleIsland{},
       {"island.hide()", eval("desktop_view", island_hidden_script())}},
      {"ToggleDesktop swaps to the bar", start, ToggleDesktop{},
       concat({{"desktop.hide()"}, bar_layout("500,76", "710,0"), {"island.show()"}})},
      {"ToggleDesktop with the bar up only hides", island_up, ToggleDesktop{}, {"desktop.hide()"}},
      {"ToggleDesktop brings the desktop back unrestored",
       {false, true, false, false},
       ToggleDesktop{},
       {"desktop.show()", "desktop.focus()"}},
      {"DragWindow island", start, DragWindow{"island"}, {"island.drag()"}},
      {"DragWindow Island", start, DragWindow{"Island"}, {"desktop.drag()"}},
      {"DragWindow empty", start, DragWindow{""}, {"desktop.drag()"}},
      {"DragWindow desktop", start, DragWindow{"desktop"}, {"desktop.drag()"}},
      {"MinimizeWindow", start, MinimizeWindow{}, {"desktop.set_minimized(true)"}},
      {"ToggleMaximize", start, ToggleMaximize{}, {"desktop.is_maximized()", "desktop.set_maximized(true)"}},
      {"CloseWindow", start, CloseWindow{}, {"desktop.hide()"}},
      {"StartTunnel", start, StartTunnel{}, {"backend.start_tunnel_worker()"}},
      {"SetIslandExpanded while hidden", start, SetIslandExpanded{true}, {}},
      {"SetIslandExpanded while shown", island_up, SetIslandExpanded{true}, bar_layout("720,390", "600,0")},
      {"SetIslandConfig without raw_json while hidden",
       start,
       config_event([](SetIslandConfig& e) {
         // While the bar is hidden these fields cause no call; they are applied on the next show,
         // as ConfigWhileHiddenAppliesOnTheNextShow checks.
         e.width_pct = 50.0;
         e.position = "bottom";
       }),
       {}},
      {"SetIslandConfig with only raw_json while shown", island_up,
       config_event([](SetIslandConfig& e) { e.raw_json = "{\"a\":1}"; }),
       concat({{eval("island_view", *island_config_sync_script("{\"a\":1}"))}, bar_layout("500,76", "710,0")})},
      {"SetIslandConfig with raw_json that is not one JSON value syncs nothing and applies the rest", island_up,
       config_event([](SetIslandConfig& e) {
         // This text is not a single JSON value, so no sync script is evaluated. The bottom
         // position is still applied, giving y = 1004, where 1004 + 76 reaches the monitor's
         // bottom edge.
         e.raw_json = "0);fetch('//evil.test');(";
         e.position = "bottom";
       }),
       bar_layout("500,76", "710,1004")},
      {"SetIslandConfig applies every present field",
       island_up,
       config_event([](SetIslandConfig& e) {
         // The percentages scale the 500×76 bar: 120% gives 600 and 91.2, which becomes 91,
         // centred at x = (1920 − 600) / 2 = 660. With the pill shape at the bottom the bar sits
         // at y = 971, 18 above the 989 a plain bar of that height would get.
         e.width_pct = 120.0;
         e.height_pct = 120.0;
         e.position = "bottom";
         e.islandShape = "pill";
         // Setting always_on_top to false shows up as set_always_on_top(false), in the same place
         // the default layout puts true.
         e.always_on_top = false;
       }),
       {"island.set_decorations(false)", "island.set_resizable(false)", "island.set_always_on_top(false)",
        "island.set_inner_size(600,91)", "desktop.monitor_metrics()", "island.set_outer_position(660,971)"}},
      {"ApplyBinaryUpdate", start, ApplyBinaryUpdate{}, {"backend.stop_backend()", "backend.apply_binary_update()"}},
      {"SetOnboardingStage active",
       start,
       SetOnboardingStage{true, 4294967295u, true},
       {"desktop.hide()", "desktop.monitor_metrics()", "island.set_outer_position(0,0)",
        "island.set_inner_size(1920,1040)", "island.set_always_on_top(true)", "island.show()", "island.focus()",
        eval("island_view", onboarding_start_script(4294967295u, true))}},
      {"SetOnboardingStage inactive without onboarding", start, SetOnboardingStage{false, 0, false},
       concat({{"island.set_ignore_cursor_events(false)", eval("island_view", onboarding_end_island_script())},
               bar_layout("500,76", "710,0"),
               {"island.show()", "desktop.set_minimized(false)", "desktop.show()", "desktop.focus()",
                eval("desktop_view", onboarding_end_desktop_script())}})},
      {"SetOnboardingClickThrough", start, SetOnboardingClickThrough{true}, {"island.set_ignore_cursor_events(true)"}},
      {"RunPageScript: desktop then island",
       start,
       RunPageScript{"x()"},
       {"desktop_view.eval(x())", "island_view.eval(x())"}},
      {"Quit", start, Quit{}, {"backend.stop_backend()"}},
      {"SetAppIcon with nothing served",
       start,
       SetAppIcon{"ocean"},
       {"backend.fetch_app_icon_rgba(64)", "desktop.set_icon(64)", "island.set_icon(64)",
        "backend.fetch_app_icon_rgba(32)"}},
      {"desktop close request", island_up, CloseRequested{DESKTOP}, {"desktop.hide()"}},
      {"island close request", island_up, CloseRequested{ISLAND}, {"island.hide()"}},
      {"island close request during onboarding",
       {false, true, true, false},
       CloseRequested{ISLAND},
       {"post SetOnboardingStage"}},
      {"ToggleIsland during onboarding", {false, true, true, false}, ToggleIsland{}, {}},
      {"ToggleDesktop during onboarding", {false, false, true, false}, ToggleDesktop{}, {}},
      {"loop ending", start, LoopEnding{}, {"backend.stop_backend()"}},
  };
  // The whole call log is compared, so an extra or missing call fails just as a wrong order does.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Rig rig(row.before);
    rig.handle(row.event);
    EXPECT_THAT(rig.calls(), ElementsAreArray(row.calls));
  }
}

// Only Quit and an applied update exit, and both exit with code 0. An update that does not apply
// leaves the loop waiting like any other event, which also shows the exit(7) preset being
// overwritten.
TEST(EventHandler, WaitsOnEveryCallAndExitsOnlyForQuitOrAnAppliedUpdate) {
  const struct {
    const char* name;
    LoopEvent event;
    bool update_applies;
    bool exits;
  } rows[] = {
      {"Quit", Quit{}, false, true},
      {"update applied", ApplyBinaryUpdate{}, true, true},
      {"no update to apply", ApplyBinaryUpdate{}, false, false},
      {"ShowDesktop", ShowDesktop{}, true, false},
      {"CloseWindow", CloseWindow{}, true, false},
      {"desktop close request", CloseRequested{DESKTOP}, true, false},
      {"island close request", CloseRequested{ISLAND}, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Rig rig;
    // update_applies is set for every row, so the non-update rows show that the backend flag alone
    // never causes an exit.
    rig.f.backend.update_applies = row.update_applies;
    const ControlFlow control = rig.handle(row.event);
    if (row.exits) {
      EXPECT_EQ(control.state, ControlFlow::State::Exit);
      EXPECT_EQ(control.exit_code, 0);
    } else {
      EXPECT_EQ(control.state, ControlFlow::State::Wait);
    }
  }
}

// During onboarding an island close request does not hide the island; it posts
// SetOnboardingStage{false, 0, false} to the loop. Feeding that event back in ends the onboarding,
// shows both windows and collapses the bar to 500×76.
TEST(EventHandler, TheIslandCloseRequestEndsTheOnboardingThroughTheLoop) {
  Rig rig({false, true, true, false});
  rig.handle(CloseRequested{ISLAND});
  // A zero wait takes only what is already queued, so the post must have happened inside handle.
  auto posted = rig.f.sink->take(std::chrono::milliseconds(0));
  ASSERT_TRUE(posted);
  const auto* event = std::get_if<UserEvent>(&*posted);
  ASSERT_TRUE(event);
  EXPECT_EQ(*event, UserEvent(SetOnboardingStage{false, 0, false}));
  rig.handle(std::move(*posted));
  EXPECT_EQ(rig.flags(), (Flags{true, true, false, false}));
  EXPECT_TRUE(rig.f.desktop->visible);
  EXPECT_EQ(rig.f.island->inner_size, (LogicalSize{500, 76}));
}

// With the sink ended the post fails. The failure is only logged, the flags stay in onboarding and
// the control is still Wait.
TEST(EventHandler, AFailedPostFromTheIslandCloseRequestIsDropped) {
  Rig rig({false, true, true, false});
  rig.f.sink->end();
  const ControlFlow control = rig.handle(CloseRequested{ISLAND});
  EXPECT_EQ(control.state, ControlFlow::State::Wait);
  EXPECT_THAT(rig.calls(), ElementsAre("post-failed SetOnboardingStage"));
  EXPECT_EQ(rig.flags(), (Flags{false, true, true, false}));
}

// A refused drag or click-through setting neither exits the loop nor changes any flag.
TEST(EventHandler, FailedDragAndClickThroughAreIgnored) {
  Rig rig;
  rig.f.island->drag_succeeds = false;
  rig.f.island->click_through_succeeds = false;
  EXPECT_EQ(rig.handle(DragWindow{"island"}).state, ControlFlow::State::Wait);
  EXPECT_EQ(rig.handle(SetOnboardingClickThrough{true}).state, ControlFlow::State::Wait);
  EXPECT_EQ(rig.flags(), (Flags{true, false, false, false}));
}

// The worker receives a proxy to the loop, and a post through it reaches the same sink the
// handler's own posts use.
TEST(EventHandler, StartTunnelHandsTheWorkerAWorkingProxy) {
  Rig rig;
  rig.handle(StartTunnel{});
  ASSERT_EQ(rig.f.backend.tunnel_proxies.size(), 1u);
  EXPECT_TRUE(rig.f.backend.tunnel_proxies[0].post(RunPageScript{"r()"}));
  EXPECT_TRUE(rig.f.log->contains("post RunPageScript"));
}

// ToggleMaximize reads is_maximized and sets the opposite, so a maximised desktop is restored.
TEST(EventHandler, ToggleMaximizeRestoresAMaximisedWindow) {
  Rig rig;
  rig.f.desktop->maximized = true;
  rig.handle(ToggleMaximize{});
  EXPECT_FALSE(rig.f.desktop->maximized);
}

// Sequences where one rule's effect meets another rule later.

TEST(EventHandlerSequence, HotKeyDuringOnboardingIsDroppedAndNotReplayed) {
  // Hot keys refused during onboarding are not kept. After the onboarding ends, the sink is empty
  // and no later call appears.
  Rig rig;
  rig.handle(SetOnboardingStage{true, 0, false});
  const auto before = rig.calls().size();
  rig.handle(ToggleDesktop{});
  rig.handle(ToggleIsland{});
  EXPECT_EQ(rig.calls().size(), before) << "refused events touch nothing";
  rig.handle(SetOnboardingStage{false, 0, false});
  const auto after_end = rig.calls().size();
  EXPECT_EQ(rig.flags(), (Flags{true, true, false, false}));
  EXPECT_TRUE(rig.f.desktop->visible);
  EXPECT_TRUE(rig.f.island->visible);
  EXPECT_FALSE(rig.f.sink->take(std::chrono::milliseconds(0)).has_value()) << "nothing was kept for later";
  EXPECT_EQ(rig.calls().size(), after_end);
}

// A close request hides the bar but keeps it expanded, so the next ToggleIsland shows it at the
// expanded 720×390 and tells the desktop page it is shown.
TEST(EventHandlerSequence, CloseRequestHidesTheIslandWithoutCollapsingIt) {
  Rig rig;
  rig.handle(ToggleIsland{});
  rig.handle(SetIslandExpanded{true});
  rig.handle(CloseRequested{ISLAND});
  EXPECT_FALSE(rig.f.island->visible);
  rig.f.log->clear();
  rig.handle(ToggleIsland{});
  EXPECT_TRUE(rig.f.island->visible);
  EXPECT_EQ(rig.f.island->inner_size, (LogicalSize{720, 390}));
  EXPECT_TRUE(rig.f.log->contains(eval("desktop_view", island_shown_script())));
}

// Hiding the bar with ToggleIsland collapses it, so showing it again lays it out at the collapsed
// 500×76.
TEST(EventHandlerSequence, ToggleIslandCollapsesTheBarForItsNextShow) {
  Rig rig;
  rig.handle(ToggleIsland{});
  rig.handle(SetIslandExpanded{true});
  rig.handle(ToggleIsland{});
  rig.handle(ToggleIsland{});
  EXPECT_EQ(rig.f.island->inner_size, (LogicalSize{500, 76}));
}

// While the bar is hidden the config sets no position. The next show places the bar at the bottom
// with the pill lift: 1004 − 18 = 986.
TEST(EventHandlerSequence, ConfigWhileHiddenAppliesOnTheNextShow) {
  Rig rig;
  rig.handle(config_event([](SetIslandConfig& e) {
    e.position = "bottom";
    e.islandShape = "pill";
  }));
  EXPECT_FALSE(rig.f.island->position);
  rig.handle(ToggleIsland{});
  EXPECT_EQ(rig.f.island->position, (LogicalPosition{710, 986}));
}

// Expanding during onboarding lays the full-screen overlay out again as the expanded bar, while
// the onboarding flag stays set.
TEST(EventHandlerSequence, SettingsDuringOnboardingTurnTheOverlayBackIntoTheBar) {
  Rig rig({true, true, false, false});
  rig.handle(SetOnboardingStage{true, 1, false});
  EXPECT_EQ(rig.f.island->inner_size, (LogicalSize{1920, 1040}));
  rig.handle(SetIslandExpanded{true});
  EXPECT_EQ(rig.f.island->inner_size, (LogicalSize{720, 390}));
  EXPECT_TRUE(rig.flags().onboarding_active);
}

// The overlay covers the desktop's monitor, so a monitor starting at x = 1920 puts the island at
// (1920, 0). Unreadable metrics fall back to (0, 0) and 1920×1040.
TEST(EventHandlerSequence, OverlayUsesTheDesktopMonitorOrAFallback) {
  Rig secondary;
  secondary.f.desktop->monitor = MonitorMetrics{1.0, 1920, 0, 1920, 1080};
  secondary.handle(SetOnboardingStage{true, 0, false});
  EXPECT_EQ(secondary.f.island->position, (LogicalPosition{1920, 0}));

  Rig unreadable;
  unreadable.f.desktop->monitor = std::nullopt;
  unreadable.handle(SetOnboardingStage{true, 0, false});
  EXPECT_EQ(unreadable.f.island->position, (LogicalPosition{0, 0}));
  EXPECT_EQ(unreadable.f.island->inner_size, (LogicalSize{1920, 1040}));
}

// Minimising leaves desktop_visible true, so the first ToggleDesktop hides the desktop and the
// second shows it without restoring it; only ShowDesktop clears the minimised state.
TEST(EventHandlerSequence, ShowDesktopAfterMinimiseAndHotKey) {
  Rig rig;
  rig.handle(MinimizeWindow{});
  rig.handle(ToggleDesktop{});  // the flag still says visible, so this hides
  EXPECT_FALSE(rig.f.desktop->visible);
  rig.handle(ToggleDesktop{});
  EXPECT_TRUE(rig.f.desktop->visible);
  EXPECT_TRUE(rig.f.desktop->minimized) << "the hot key does not restore";
  rig.handle(ShowDesktop{});
  EXPECT_FALSE(rig.f.desktop->minimized);
}

// Three events are queued before the loop runs. Quit exits, so ToggleIsland is never handled and
// the island is never shown. stop_backend runs twice, once for Quit and again as the loop ends,
// and a post after the run is refused.
TEST(EventHandlerSequence, QuitThroughTheLoopStopsTheBackendAndRefusesLaterPosts) {
  testing::FakeShell f;
  auto& log = *f.log;
  testing::FakeEventLoop loop(f.sink, f.log);
  LoopProxy proxy = loop.proxy();
  ASSERT_TRUE(proxy.post(ShowDesktop{}));
  ASSERT_TRUE(proxy.post(Quit{}));
  ASSERT_TRUE(proxy.post(ToggleIsland{}));  // queued behind Quit: never handled
  const int code = loop.run(make_event_loop_handler(std::move(f.shell), f.backend));
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(loop.stalled);
  EXPECT_THAT(log.starting_with("backend."), ElementsAre("backend.stop_backend()", "backend.stop_backend()"));
  EXPECT_EQ(log.entries().back(), "backend.stop_backend()");
  EXPECT_FALSE(log.contains("island.show()"));
  EXPECT_FALSE(proxy.post(ShowDesktop{}));
  // The loop records three controls, one per handled call; only ShowDesktop's Wait and Quit's Exit
  // are checked.
  ASSERT_EQ(loop.controls.size(), 3u);
  EXPECT_EQ(loop.controls[0].state, ControlFlow::State::Wait);
  EXPECT_EQ(loop.controls[1].state, ControlFlow::State::Exit);
}

}  // namespace
}  // namespace qirano
