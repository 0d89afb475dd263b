// Cost of the event loop handler's own work per event, with ports that do nothing.
#include <benchmark/benchmark.h>

#include <memory>

#include "shell/event_handler.h"
#include "ui/island_geometry.h"

namespace qirano {
namespace {

// A window whose setters do nothing. It reports not maximized, succeeds at drag and ignoring the
// cursor, and always gives the same monitor metrics, so geometry work sees the same input in every
// iteration.
class NullWindow : public Window {
 public:
  explicit NullWindow(WindowId id) : id_(id) {}
  WindowId id() const override { return id_; }
  void show() override {}
  void hide() override {}
  void set_decorations(bool) override {}
  void set_resizable(bool) override {}
  void set_always_on_top(bool) override {}
  void set_minimized(bool) override {}
  bool is_maximized() const override { return false; }
  void set_maximized(bool) override {}
  bool set_ignore_cursor_events(bool) override { return true; }
  void focus() override {}
  bool drag() override { return true; }
  std::optional<MonitorMetrics> monitor_metrics() const override { return MonitorMetrics{1.5, 0, 0, 2560, 1440}; }

 protected:
  // The computed size and position are passed to DoNotOptimize, so the geometry arithmetic feeding
  // them still runs.
  void apply_inner_size(LogicalSize size) override { benchmark::DoNotOptimize(size); }
  void apply_outer_position(LogicalPosition position) override { benchmark::DoNotOptimize(position); }
  void apply_icon(const RgbaImage&) override {}

 private:
  WindowId id_;
};

class NullWebView : public WebView {
 public:
  // The script's data is observed, so the handler still builds the full script text.
  void evaluate_script(const std::string& script) override { benchmark::DoNotOptimize(script.data()); }
  void load_start_url() override {}
};

// The backend is always usable and trusted, applies no update, and has no icon, so no event
// reaches real I/O.
class NullBackend : public BackendServices {
 public:
  void remove_stale_binaries() override {}
  BackendPort ensure_backend() override { return BackendPort::Usable; }
  bool backend_port_trusted() override { return true; }
  void stop_backend() override {}
  bool apply_binary_update() override { return false; }
  void start_tunnel_worker(LoopProxy) override {}
  std::optional<std::vector<std::uint8_t>> fetch_app_icon_rgba(std::uint32_t) override { return std::nullopt; }
};

EventHandler make_handler(NullBackend& backend) {
  AppShell shell;
  shell.desktop_window = std::make_unique<NullWindow>(1);
  shell.island_window = std::make_unique<NullWindow>(2);
  shell.desktop_view = std::make_unique<NullWebView>();
  shell.island_view = std::make_unique<NullWebView>();
  shell.desktop_window_id = 1;
  // The handler keeps `backend` by reference. Each benchmark declares its backend before the
  // handler, so the backend outlives it. Window ids 1 and 2 match the windows made above, and
  // desktop_window_id names the first.
  return EventHandler(std::move(shell), backend);
}

// Show and hide the bar: two events, each with geometry and a page script.
void BM_ToggleIslandPair(benchmark::State& state) {
  NullBackend backend;
  EventHandler handler = make_handler(backend);
  // One ControlFlow for all calls; any exit it records is ignored here.
  ControlFlow control;
  for (auto _ : state) {
    // Two toggles, so each iteration ends in the state it began in and all iterations do the same
    // work.
    handler.handle(UserEvent(ToggleIsland{}), control);
    handler.handle(UserEvent(ToggleIsland{}), control);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ToggleIslandPair);

// A full settings message from the island page, with its sync script, on a visible bar.
void BM_SetIslandConfig(benchmark::State& state) {
  NullBackend backend;
  EventHandler handler = make_handler(backend);
  ControlFlow control;
  // One toggle before the loop makes the bar visible for every timed update.
  handler.handle(UserEvent(ToggleIsland{}), control);
  SetIslandConfig update;
  update.width_pct = 120;
  update.height_pct = 90;
  update.position = "bottom";
  update.islandShape = "pill";
  update.always_on_top = true;
  update.raw_json = R"({"width_pct":120,"height_pct":90,"position":"bottom","islandShape":"pill"})";
  // The same update is copied into a fresh UserEvent on each pass, so the copy's cost counts too.
  for (auto _ : state) handler.handle(UserEvent(update), control);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetIslandConfig);

void BM_ApplyIslandGeometry(benchmark::State& state) {
  NullWindow desktop(1);
  NullWindow island(2);
  IslandConfig config;
  config.position = "right";
  // Geometry alone, with no handler and no script; with no items set, the time reported is per
  // call.
  for (auto _ : state) apply_island_geometry(island, desktop, config);
}
BENCHMARK(BM_ApplyIslandGeometry);

}  // namespace
}  // namespace qirano

BENCHMARK_MAIN();
