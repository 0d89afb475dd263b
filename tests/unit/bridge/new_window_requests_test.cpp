#include "bridge/new_window_requests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/recording_ports.h"

namespace qirano {
namespace {

constexpr const char* APP = "http://127.0.0.1:5115/app";

TEST(NewWindowRequests, OnlyExternalAddressesFromTheBackendsOwnPagesReachTheOpenerUnchanged) {
  const struct {
    const char* url;
    const char* document;
    bool opened;
  } rows[] = {
      {"https://example.test/docs?a=1&b=2#top", APP, true},
      {"http://example.test/", "http://127.0.0.1:5115/app?island=1", true},
      {"HTTPS://Example.test/x", APP, true},
      {"https://user:pw@example.test:8443/", APP, true},
      {"http://[::1]:8080/", APP, true},
      {"http://127.0.0.1:5115/app", APP, true},
      {"mailto:help@example.test?subject=Hi%20there", APP, true},
      // Other schemes, and addresses that are not absolute web addresses.
      {"javascript:alert(1)", APP, false},
      {"file:///etc/passwd", APP, false},
      {"data:text/html,<b>x</b>", APP, false},
      {"about:blank", APP, false},
      {"ftp://example.test/", APP, false},
      {"httpx://example.test/", APP, false},
      {"http:example.test", APP, false},
      {"http:///path", APP, false},
      {"https://user@:8443/", APP, false},
      {"//example.test/", APP, false},
      {"example.test", APP, false},
      {"", APP, false},
      {"https://example.test/a b", APP, false},
      {"https://example.test/\n", APP, false},
      // Requests from any other document, or before a document has loaded.
      {"https://example.test/", "http://localhost:5115/app", false},
      {"https://example.test/", "http://127.0.0.1:5116/app", false},
      {"https://example.test/", "https://127.0.0.1:5115/app", false},
      {"https://example.test/", "about:blank", false},
      {"https://example.test/", "", false},
  };
  for (const auto& row : rows) {
    testing::RecordingUrlOpener opener;
    make_new_window_callback(opener)(NewWindowRequest{row.url, row.document, true, std::nullopt});
    const std::vector<std::string> expected = row.opened ? std::vector<std::string>{row.url} : std::vector<std::string>{};
    EXPECT_EQ(opener.urls, expected) << row.url << " from " << row.document;
  }
}

TEST(NewWindowRequests, AFailingOpenerIsToleratedAndEachRequestOpensOnce) {
  testing::RecordingUrlOpener opener;
  opener.succeed = false;
  auto callback = make_new_window_callback(opener);
  callback(NewWindowRequest{"https://example.test/a", APP, true, std::nullopt});
  callback(NewWindowRequest{"https://example.test/a", APP, true, std::nullopt});
  EXPECT_EQ(opener.urls, (std::vector<std::string>{"https://example.test/a", "https://example.test/a"}));
}

TEST(NewWindowRequests, AFrameOfAnotherOriginIsDroppedWhereTheEngineNamesIt) {
  const struct {
    std::optional<std::string> frame;
    bool opened;
  } rows[] = {
      {std::nullopt, true},  // the engine does not say which frame asked
      {"http://127.0.0.1:5115/app/frame.html", true},
      {"https://ads.example.test/frame.html", false},
      {"http://localhost:5115/app", false},
      {"about:srcdoc", false},
      {"", false},
  };
  for (const auto& row : rows) {
    testing::RecordingUrlOpener opener;
    make_new_window_callback(opener)(NewWindowRequest{"https://example.test/", APP, true, row.frame});
    EXPECT_EQ(opener.urls.size(), row.opened ? 1U : 0U) << row.frame.value_or("(none)");
  }
}

TEST(NewWindowRequests, WithoutAUserGestureOneRequestASecondPerViewPasses) {
  using namespace std::chrono_literals;
  std::chrono::steady_clock::time_point now{};
  const auto clock = [&now] { return now; };
  testing::RecordingUrlOpener opener;
  auto desktop = make_new_window_callback(opener, clock);
  auto island = make_new_window_callback(opener, clock);
  const auto unprompted = [](const char* url) { return NewWindowRequest{url, APP, false, std::nullopt}; };

  desktop(unprompted("https://example.test/1"));
  desktop(unprompted("https://example.test/2"));  // same instant: dropped
  island(unprompted("https://example.test/3"));   // the other view has its own allowance
  now += 999ms;
  desktop(unprompted("https://example.test/4"));  // still within the second of the first
  // A click or key press always passes, and does not use up the allowance.
  desktop(NewWindowRequest{"https://example.test/5", APP, true, std::nullopt});
  now += 1ms;
  desktop(unprompted("https://example.test/6"));  // a second after the last one let through
  desktop(unprompted("https://example.test/7"));
  // A copy of the callback shares the view's allowance.
  auto copy = desktop;
  copy(unprompted("https://example.test/8"));
  // A refused request does not restart the interval.
  now += 1000ms;
  copy(unprompted("https://example.test/9"));
  EXPECT_EQ(opener.urls, (std::vector<std::string>{"https://example.test/1", "https://example.test/3",
                                                   "https://example.test/5", "https://example.test/6",
                                                   "https://example.test/9"}));
}

}  // namespace
}  // namespace qirano
