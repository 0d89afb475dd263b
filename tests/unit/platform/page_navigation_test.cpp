/*
 * Checks the rules that decide what the web view loads and where shell scripts run.
 * top_level_navigation_verdict takes the start address, the committed document, the target and
 * whether it is a redirect. It returns Load for the start origin, HandOver for a web or mail
 * address asked for by a page of the start origin, and Refuse for the rows that fit neither,
 * including each cross-origin redirect shown. The later tests cover may_run_shell_scripts, the two
 * ways the origin is written for scripts, url_origin and loggable_page_address, and the
 * five-second rule of UnresponsivePageReports.
 */
#include "platform/page_navigation.h"

#include <gtest/gtest.h>

#include "platform/unresponsive_page.h"
#include "types/page_address.h"

namespace qirano {
namespace {

constexpr const char* HOME = "http://127.0.0.1:5115/app";
// A document of the start origin whose query and fragment must not affect any verdict.
constexpr const char* APP = "http://127.0.0.1:5115/app?island=1#top";

TEST(PageNavigation, TopLevelNavigationsStayOnTheStartOriginAndAskedForWebAddressesAreHandedOn) {
  using V = NavigationVerdict;
  const struct {
    const char* document;
    const char* target;
    bool redirect;
    V verdict;
  } rows[] = {
      // The start origin loads, from anywhere, first load, reloads and redirects included.
      {"", HOME, false, V::Load},
      {APP, "http://127.0.0.1:5115/other?x=1", false, V::Load},
      {APP, "HTTP://127.0.0.1:5115/", true, V::Load},
      {"about:blank", HOME, false, V::Load},
      // A page of the backend asks for a web or mail address: refused here, handed to the system's handler.
      {APP, "https://example.test/docs", false, V::HandOver},
      {APP, "http://localhost:5115/app", false, V::HandOver},
      {APP, "mailto:help@example.test", false, V::HandOver},
      // A server redirect to another origin: refused, never handed on.
      {APP, "https://example.test/", true, V::Refuse},
      {APP, "http://127.0.0.1:5116/", true, V::Refuse},
      // Other schemes and other spellings of the origin.
      {APP, "file:///etc/passwd", false, V::Refuse},
      {APP, "javascript:alert(1)", false, V::Refuse},
      {APP, "data:text/html,<b>x</b>", false, V::Refuse},
      {APP, "about:blank", false, V::Refuse},
      {APP, "https://127.0.0.1:5115/app", false, V::HandOver},
      {APP, "http://user@127.0.0.1:5115/app", false, V::HandOver},
      {APP, "http://127.0.0.1/app", false, V::HandOver},
      // Only a document of the start origin hands anything on.
      {"", "https://example.test/", false, V::Refuse},
      {"about:blank", "https://example.test/", false, V::Refuse},
      {"https://example.test/", "https://example.test/next", false, V::Refuse},
  };
  // Each verdict is computed against HOME; only the committed document, the target and the
  // redirect flag vary.
  for (const auto& row : rows) {
    EXPECT_EQ(top_level_navigation_verdict(HOME, row.document, row.target, row.redirect), row.verdict)
        << row.target << " from " << row.document << (row.redirect ? " (redirect)" : "");
  }
}

TEST(PageNavigation, ShellScriptsRunOnlyInADocumentOfTheStartOrigin) {
  EXPECT_TRUE(may_run_shell_scripts(HOME, APP));
  // Both addresses use port 40000, not 5115, so the check compares against the start address it is
  // given rather than a fixed port.
  EXPECT_TRUE(may_run_shell_scripts("http://127.0.0.1:40000/index.html", "http://127.0.0.1:40000/next.html"));
  for (const char* committed : {"", "about:blank", "https://example.test/", "http://localhost:5115/app",
                                "http://127.0.0.1:5116/app", "http://x@127.0.0.1:5115/app", "data:text/html,x"}) {
    // Each of these differs from HOME by being empty, by scheme, by host spelling, by port, by
    // user info, or by being a non-network page.
    EXPECT_FALSE(may_run_shell_scripts(HOME, committed)) << committed;
  }
}

TEST(PageNavigation, TheOriginIsWrittenAsAUserScriptPatternAndAsAScriptCondition) {
  // The pattern drops the port and keeps IPv6 brackets. The condition keeps the port and
  // lowercases the scheme, and the path, query and fragment are dropped from both.
  EXPECT_EQ(origin_script_pattern(HOME), "http://127.0.0.1/*");
  EXPECT_EQ(origin_script_pattern("http://[::1]:8080/x"), "http://[::1]/*");
  EXPECT_EQ(origin_script_pattern("http://[::1]/x"), "http://[::1]/*");
  EXPECT_EQ(origin_script_condition("HTTP://127.0.0.1:5115/app?x#y"),
            "window.location.origin === \"http://127.0.0.1:5115\"");
}

TEST(PageAddress, OriginsAndTheAddressALogShows) {
  // The scheme is lowercased and the host's case is kept. A mailto address has no origin, and an
  // address with credentials gives none.
  EXPECT_EQ(url_origin("HTTPS://Example.test:8443/a?b#c"), "https://Example.test:8443");
  EXPECT_EQ(url_origin("mailto:x@example.test"), std::nullopt);
  EXPECT_EQ(url_origin("http://user:pw@127.0.0.1:5115/"), std::nullopt);
  EXPECT_TRUE(is_backend_origin("http://127.0.0.1:5115"));
  // The port 51150 and a trailing slash make this no backend origin.
  EXPECT_FALSE(is_backend_origin("http://127.0.0.1:51150/"));
  const struct {
    const char* url;
    const char* shown;
  } rows[] = {
      {"http://127.0.0.1:5115/app?token=secret#frag", "http://127.0.0.1:5115/app"},
      {"https://user:pw@example.test/a/b?c", "https://example.test/a/b"},
      {"http://127.0.0.1:5115#x", "http://127.0.0.1:5115"},
      {"mailto:someone@example.test?subject=x", "mailto:"},
      {"data:text/html,secret", "data:"},
      {"no address", ""},
  };
  // Query, fragment and credentials are dropped. Schemes that are not hierarchical show only
  // "scheme:", and text that is not an address shows as empty.
  for (const auto& row : rows) EXPECT_EQ(loggable_page_address(row.url), row.shown) << row.url;
}

}  // namespace
}  // namespace qirano

namespace qirano {
namespace {

TEST(UnresponsivePageReports, AnsweredOnlyAfterFiveSecondsInARowWithoutAnAnswer) {
  using namespace std::chrono_literals;
  const UnresponsivePageReports::TimePoint t0{};
  UnresponsivePageReports reports;
  // report() returns true once a run of reports spans five seconds with no answered() in between;
  // that run then ends.
  EXPECT_FALSE(reports.report(t0));
  EXPECT_FALSE(reports.report(t0 + 3s));
  EXPECT_TRUE(reports.report(t0 + 5s));  // five seconds in a row: ended once
  EXPECT_FALSE(reports.report(t0 + 6s)) << "a new run starts after an end";

  // A page that answers in between starts again from nothing.
  UnresponsivePageReports busy;
  EXPECT_FALSE(busy.report(t0));
  busy.answered();
  // answered() at t0 discards that report, so the run starts at 4 s and completes at 9 s.
  EXPECT_FALSE(busy.report(t0 + 4s));
  EXPECT_FALSE(busy.report(t0 + 8s));
  EXPECT_TRUE(busy.report(t0 + 9s));

  // Reports far apart are separate busy moments.
  UnresponsivePageReports apart;
  EXPECT_FALSE(apart.report(t0));
  // The 20-second gap starts a new run at 20 s instead of completing the first, so true comes at
  // 25 s.
  EXPECT_FALSE(apart.report(t0 + 20s));
  EXPECT_FALSE(apart.report(t0 + 24s));
  EXPECT_TRUE(apart.report(t0 + 25s));
}

}  // namespace
}  // namespace qirano
