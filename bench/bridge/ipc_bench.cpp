// Strict parse + dispatch of the messages pages typically post, against a plain nlohmann DOM parse of the
// same texts (the floor).
#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge/ipc_dispatcher.h"
#include "bridge/ipc_message.h"

namespace {

using namespace qirano;

// As the bridge posts them, weighted towards the frequent ones.
const std::vector<std::string>& typical_messages() {
  // Built once, on the first call, and then shared by all three benchmarks: ten texts, so each
  // benchmark iteration handles ten messages. The set_island_config text carries a second, escaped
  // JSON text in its raw_json string.
  static const std::vector<std::string> texts = {
      R"({"type":"drag_window","source":"island"})",
      R"({"type":"drag_window","source":"desktop"})",
      R"({"type":"toggle_island"})",
      R"({"type":"set_island_expanded","expanded":true})",
      R"({"type":"set_island_expanded","expanded":false})",
      R"({"type":"set_island_config","width_pct":80,"height_pct":60.5,"position":"top-left","islandShape":"pill",)"
      R"("always_on_top":false,"raw_json":"{\"width_pct\":80,\"height_pct\":60.5,\"position\":\"top-left\",)"
      R"(\"islandShape\":\"pill\",\"always_on_top\":false}"})",
      R"({"type":"set_onboarding_stage","active":true,"start_step":2,"force":false})",
      R"({"type":"set_onboarding_click_through","ignore":true})",
      R"({"type":"minimize_window"})",
      R"({"type":"set_app_icon","preset":"qirano_core"})",
  };
  return texts;
}

// Takes events the way the loop's queue would, without keeping them.
class CountingSink : public EventSink {
 public:
  // Counts every event and reports it as accepted; DoNotOptimize keeps the moved-in event from
  // being dropped unseen.
  bool post(UserEvent event) override {
    benchmark::DoNotOptimize(event);
    ++posted;
    return true;
  }
  // Compared after the timed loop with iterations × number of texts.
  std::size_t posted = 0;
};

// Overrides only the launch hook: it reports success and starts nothing, so no dispatched message
// can open a real browser.
class NullOpener : public UrlOpener {
 public:
 protected:
  bool launch(const std::string&) override { return true; }
};

void BM_StrictParseAndDispatch(benchmark::State& state) {
  auto sink = std::make_shared<CountingSink>();
  NullOpener opener;
  // The proxy wraps the shared sink, so each event the dispatcher posts ends in
  // CountingSink::post.
  IpcDispatcher dispatcher(LoopProxy(sink), opener);
  const auto& texts = typical_messages();
  for (auto _ : state) {
    for (const auto& text : texts) dispatcher.handle_ipc_message(text, "http://127.0.0.1:5115/app?island=1");
  }
  // Every text must post exactly one event: 1000 iterations of 10 texts must give 10000 posts, and
  // any other count marks the run as failed. This check runs after the loop and adds no timed
  // work.
  if (sink->posted != static_cast<std::size_t>(state.iterations()) * texts.size()) state.SkipWithError("a message was not posted");
  // Items are messages, so the rate reported is per message and compares directly with the two
  // benchmarks below.
  state.SetItemsProcessed(static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * texts.size()));
}
BENCHMARK(BM_StrictParseAndDispatch);

void BM_StrictParseOnly(benchmark::State& state) {
  const auto& texts = typical_messages();
  for (auto _ : state) {
    for (const auto& text : texts) {
      // Strict parsing alone, with no dispatch; DoNotOptimize keeps the result from being
      // discarded.
      auto result = parse_ipc_message(text);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * texts.size()));
}
BENCHMARK(BM_StrictParseOnly);

void BM_DomParseFloor(benchmark::State& state) {
  const auto& texts = typical_messages();
  for (auto _ : state) {
    for (const auto& text : texts) {
      // The floor: a plain DOM parse with no checks on types or members. Every text here is valid
      // JSON, so parse never throws.
      auto value = nlohmann::json::parse(text);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * texts.size()));
}
BENCHMARK(BM_DomParseFloor);

}  // namespace

BENCHMARK_MAIN();
