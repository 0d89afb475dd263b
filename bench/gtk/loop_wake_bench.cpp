// Latency of one post from another thread into the GLib event loop until the handler runs, and of a burst.
// Run on a display: tests/integration/gtk/with_display.sh build/bench/gtk/gtk_loop_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/native.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_PostFromThreadUntilHandled(benchmark::State& state) {
  auto platform = qirano::make_native_platform();
  auto created = platform->create_event_loop();
  if (!created) {
    state.SkipWithError(created.error().describe().c_str());
    return;
  }
  auto& loop = *created.value();
  const qirano::LoopProxy proxy = loop.proxy();
  std::atomic<bool> done{false};
  const int burst = static_cast<int>(state.range(0));
  std::atomic<int> seen{0};

  // The sender times each round itself; the loop runs on this (the main) thread meanwhile.
  std::thread sender([&] {
    for (auto _ : state) {
      seen = 0;
      const auto start = Clock::now();
      for (int i = 0; i < burst; ++i) proxy.post(qirano::ShowDesktop{});
      while (seen.load() < burst) std::this_thread::yield();
      state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    done = true;
    proxy.post(qirano::Quit{});
  });
  loop.run([&](qirano::LoopEvent event, qirano::ControlFlow& control) {
    auto* user = std::get_if<qirano::UserEvent>(&event);
    if (!user) return;
    if (std::holds_alternative<qirano::Quit>(*user) && done) {
      control.exit(0);
      return;
    }
    ++seen;
  });
  sender.join();
}
BENCHMARK(BM_PostFromThreadUntilHandled)->Arg(1)->Arg(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
