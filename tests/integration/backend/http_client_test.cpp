/*
 * Checks backend_is_running, fetch_app_icon_rgba and post_tunnel_start against a real HTTP server.
 * Each case starts a FakeBackendServer whose options shape its status, headers, body or timing,
 * calls the client once, and compares the result, and where it matters the requests the server
 * logged. Calls to a port with no listener cover a backend that is not there.
 */
#include "backend/http_client.h"

#include <gtest/gtest.h>

#include "integration/backend/fake_backend_server.h"

namespace qirano {
namespace {

using testing::FakeBackendServer;

// Nothing listens on the port this names, so a connection to it is refused.
std::string refused_url() { return "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()); }

TEST(BackendIsRunning, StatusBelow400WithinTheLimit) {
  struct Case {
    std::vector<std::string> options;
    bool running;
  };
  // A status held back for 0.9 seconds counts as not running, so the check gives up sooner than
  // that; a stalled body does not matter once the status line is in.
  const std::vector<Case> cases = {
      {{"--status", "200"}, true},
      {{"--status", "204"}, true},
      {{"--status", "302"}, true},
      {{"--status", "404"}, false},
      {{"--status", "500"}, false},
      {{"--status", "200", "--status-delay", "0.9"}, false},
      {{"--status", "200", "--status-stall-body"}, true},  // the head suffices; the body is never waited for
      {{"--status", "503", "--status-stall-body"}, false},
  };
  for (const auto& c : cases) {
    FakeBackendServer server(c.options);
    // A server that never printed its port has no base URL, and the checks below would then test
    // only refusal.
    ASSERT_TRUE(server.started());
    EXPECT_EQ(backend_is_running(server.base_url()), c.running) << ::testing::PrintToString(c.options);
  }
  EXPECT_FALSE(backend_is_running(refused_url()));
}

TEST(BackendIsRunning, SendsAPlainGetToTheStatusPath) {
  FakeBackendServer server;
  ASSERT_TRUE(backend_is_running(server.base_url()));
  const auto reports = server.reports();
  // Exactly one report, so the check made a single request and did not retry.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["method"], "GET");
  EXPECT_EQ(reports[0]["path"], "/api/status");
}

TEST(BackendHttp, AProxyFromTheEnvironmentIsNeverUsed) {
  FakeBackendServer server({"--tunnel-body", "1", "--icon-bytes", "4096"});
  const std::string nowhere = refused_url();
  // Every proxy variable points at a refused port and both no-proxy variables are cleared, so any
  // call routed through a proxy would fail.
  testing::ScopedEnv http_proxy("http_proxy", nowhere.c_str());
  testing::ScopedEnv upper_proxy("HTTP_PROXY", nowhere.c_str());
  testing::ScopedEnv all_proxy("ALL_PROXY", nowhere.c_str());
  testing::ScopedEnv no_proxy("NO_PROXY", nullptr);
  testing::ScopedEnv lower_no_proxy("no_proxy", nullptr);
  EXPECT_TRUE(backend_is_running(server.base_url()));
  EXPECT_TRUE(fetch_app_icon_rgba(32, server.base_url()).has_value());
  EXPECT_EQ(post_tunnel_start(server.base_url()), nlohmann::json(1));
}

TEST(FetchAppIcon, OnlyABodyOfExactlySizeBySizeByFourBytes) {
  struct Case {
    std::uint32_t size;
    std::vector<std::string> options;
    bool accepted;
  };
  // For size 64 the body must be 64 × 64 × 4 = 16384 bytes, so 16383, 16385 and 16448 are refused.
  // The content type is not checked, a 203 status passes while 500 does not, and size 0 accepts an
  // empty body.
  const std::vector<Case> cases = {
      {64, {"--icon-bytes", "16383"}, false},
      {64, {"--icon-bytes", "16384"}, true},
      {64, {"--icon-bytes", "16385"}, false},
      {64, {"--icon-bytes", "16448"}, false},  // the cap itself, still one pixel too many
      {32, {"--icon-bytes", "4096", "--icon-type", "text/html"}, true},
      {32, {"--icon-bytes", "4096", "--icon-status", "500"}, false},
      {32, {"--icon-bytes", "4096", "--icon-status", "203"}, true},
      {0, {"--icon-bytes", "0"}, true},
  };
  for (const auto& c : cases) {
    FakeBackendServer server(c.options);
    ASSERT_TRUE(server.started());
    const auto icon = fetch_app_icon_rgba(c.size, server.base_url());
    ASSERT_EQ(icon.has_value(), c.accepted) << ::testing::PrintToString(c.options);
    if (icon) {
      ASSERT_EQ(icon->size(), c.size * c.size * 4u);
      // Every byte must match the fake server's pattern of position modulo 251, so a truncated or
      // reordered body would show up.
      for (std::size_t i = 0; i < icon->size(); ++i) ASSERT_EQ((*icon)[i], i % 251) << "byte " << i;
    }
    const auto reports = server.reports();
    ASSERT_FALSE(reports.empty());
    // The size travels as a query parameter, even when it is 0.
    EXPECT_EQ(reports[0]["path"], "/api/os/appearance/app-icon.rgba?size=" + std::to_string(c.size));
  }
  EXPECT_FALSE(fetch_app_icon_rgba(64, refused_url()).has_value());
}

TEST(FetchAppIcon, StopsReadingAnEndlessBodySoonAfterTheCap) {
  FakeBackendServer server({"--icon-endless"});
  EXPECT_FALSE(fetch_app_icon_rgba(64, server.base_url()).has_value());
  std::optional<std::int64_t> sent;
  // Polls the reports until the server has logged how many icon bytes it got out.
  ASSERT_TRUE(testing::wait_until([&] {
    for (const auto& entry : server.reports()) {
      if (entry.contains("icon_bytes_sent")) sent = entry["icon_bytes_sent"].get<std::int64_t>();
    }
    return sent.has_value();
  }));
  // A reader without a cap drains hundreds of megabytes per second from loopback; with the cap, what the
  // server got out is the 16448 bytes read plus what the kernel's socket buffers took in.
  EXPECT_LT(*sent, 8 * 1024 * 1024);
}

TEST(PostTunnelStart, RequestShape) {
  FakeBackendServer server;
  ASSERT_TRUE(post_tunnel_start(server.base_url()).has_value());
  const auto reports = server.reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["method"], "POST");
  EXPECT_EQ(reports[0]["path"], "/api/os/tunnel");
  EXPECT_EQ(reports[0]["headers"]["Content-Type"], "application/json");
  // 18 is the byte length of {"action":"start"}, the body checked on the next line.
  EXPECT_EQ(reports[0]["headers"]["Content-Length"], "18");
  EXPECT_EQ(reports[0]["body"], R"({"action":"start"})");
}

// `inner` inside `levels` arrays.
nlohmann::json nested(int levels, nlohmann::json inner) {
  // For example, nested(2, {}) gives [[{}]].
  for (int i = 0; i < levels; ++i) inner = nlohmann::json::array({std::move(inner)});
  return inner;
}

TEST(PostTunnelStart, OneJsonValueWithOnlyWhiteSpaceAround) {
  struct Case {
    std::vector<std::string> options;
    std::optional<nlohmann::json> reply;
  };
  // MAX_TUNNEL_REPLY_NESTING − 1 arrays around an object is the deepest reply that is kept; one
  // more array and the reply is refused.
  const std::string deepest_kept = std::to_string(MAX_TUNNEL_REPLY_NESTING - 1);
  const std::string one_too_deep = std::to_string(MAX_TUNNEL_REPLY_NESTING);
  const std::vector<Case> cases = {
      {{"--tunnel-body", "{\"url\":\"https://t\"}\n"}, nlohmann::json{{"url", "https://t"}}},
      {{"--tunnel-body", " \t\r\n\"s\" \r\n\t"}, nlohmann::json("s")},
      {{"--tunnel-body", "3.5"}, nlohmann::json(3.5)},
      {{"--tunnel-body", "{} {}"}, std::nullopt},
      {{"--tunnel-body", "1 2"}, std::nullopt},
      {{"--tunnel-body", ""}, std::nullopt},
      {{"--tunnel-body", "{\"a\":1"}, std::nullopt},
      {{"--tunnel-body", "{}\f"}, std::nullopt},  // form feed is not JSON white space
      {{"--tunnel-status", "503", "--tunnel-body", "{\"error\":\"busy\"}"}, std::nullopt},
      {{"--tunnel-nesting", deepest_kept, "--tunnel-body", "{}"},
       nested(MAX_TUNNEL_REPLY_NESTING - 1, nlohmann::json::object())},
      {{"--tunnel-nesting", one_too_deep, "--tunnel-body", "{}"}, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeBackendServer server(c.options);
    ASSERT_TRUE(server.started());
    EXPECT_EQ(post_tunnel_start(server.base_url()), c.reply) << ::testing::PrintToString(c.options);
  }
  EXPECT_EQ(post_tunnel_start(refused_url()), std::nullopt);
}

TEST(PostTunnelStart, AReplyOverTheCapOrPastTheTimeLimitIsNotUsed) {
  {
    FakeBackendServer server({"--tunnel-string-bytes", std::to_string(MAX_BACKEND_REPLY_BYTES)});
    // A body of exactly the cap is a JSON string whose two quotes leave cap − 2 characters; one
    // byte more, on the next server, is refused.
    EXPECT_EQ(post_tunnel_start(server.base_url()), nlohmann::json(std::string(MAX_BACKEND_REPLY_BYTES - 2, 'x')));
  }
  {
    FakeBackendServer server({"--tunnel-string-bytes", std::to_string(MAX_BACKEND_REPLY_BYTES + 1)});
    EXPECT_EQ(post_tunnel_start(server.base_url()), std::nullopt);
  }
  // A backend that takes far longer than the limit (here shortened; the shell's own is TUNNEL_REQUEST_LIMIT).
  FakeBackendServer slow({"--tunnel-delay", "30"});
  // The shortened limit of 300 ms makes the 30-second delay fail the call quickly.
  EXPECT_EQ(post_tunnel_start(slow.base_url(), std::chrono::milliseconds(300)), std::nullopt);
}

}  // namespace
}  // namespace qirano
