// What backend supervision costs the main thread: one status check (each readiness poll and the start-up
// check), one 64 px icon fetch (an icon change), and writing a tunnel reply as its compact text.
#include <benchmark/benchmark.h>

#include "backend/compact_json.h"
#include "backend/http_client.h"
#include "integration/backend/child_processes.h"

namespace {

using qirano::testing::Child;

// One fake backend for the whole run, serving a 64 x 64 icon.
const std::string& live_url() {
  static Child server({QIRANO_TEST_PYTHON, QIRANO_FAKE_BACKEND, "--icon-bytes", "16384"});
  static const std::string url = "http://127.0.0.1:" + server.read_line().value_or("0");
  return url;
}

void BM_StatusCheckAnswered(benchmark::State& state) {
  const auto& url = live_url();
  for (auto _ : state) benchmark::DoNotOptimize(qirano::backend_is_running(url));
}
BENCHMARK(BM_StatusCheckAnswered)->Unit(benchmark::kMicrosecond);

void BM_StatusCheckRefused(benchmark::State& state) {
  const std::string url = "http://127.0.0.1:" + std::to_string(qirano::testing::unused_loopback_port());
  for (auto _ : state) benchmark::DoNotOptimize(qirano::backend_is_running(url));
}
BENCHMARK(BM_StatusCheckRefused)->Unit(benchmark::kMicrosecond);

void BM_IconFetch64(benchmark::State& state) {
  const auto& url = live_url();
  for (auto _ : state) benchmark::DoNotOptimize(qirano::fetch_app_icon_rgba(64, url));
}
BENCHMARK(BM_IconFetch64)->Unit(benchmark::kMicrosecond);

void BM_CompactTunnelReply(benchmark::State& state) {
  const auto reply = nlohmann::json::parse(R"({"status": "running", "url": "https://phone-link.example.net",
      "qr": "data:image/png;base64,iVBORw0KGgo=", "started_at": 1734100000.25, "local_port": 5115,
      "warnings": [], "details": {"pid": 4242, "log": "tunnel up\n"}})");
  for (auto _ : state) benchmark::DoNotOptimize(qirano::compact_json_text(reply));
}
BENCHMARK(BM_CompactTunnelReply);

}  // namespace
