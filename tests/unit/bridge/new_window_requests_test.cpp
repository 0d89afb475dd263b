#include "bridge/new_window_requests.h"

#include <gtest/gtest.h>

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
    make_new_window_callback(opener)(row.url, row.document);
    const std::vector<std::string> expected = row.opened ? std::vector<std::string>{row.url} : std::vector<std::string>{};
    EXPECT_EQ(opener.urls, expected) << row.url << " from " << row.document;
  }
}

TEST(NewWindowRequests, AFailingOpenerIsToleratedAndEachRequestOpensOnce) {
  testing::RecordingUrlOpener opener;
  opener.succeed = false;
  auto callback = make_new_window_callback(opener);
  callback("https://example.test/a", APP);
  callback("https://example.test/a", APP);
  EXPECT_EQ(opener.urls, (std::vector<std::string>{"https://example.test/a", "https://example.test/a"}));
}

}  // namespace
}  // namespace qirano
