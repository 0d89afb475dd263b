/*
 * Checks the JavaScript text that the bridge builds for pages. island_config_sync_script parses
 * its argument, writes it out again with keys in sorted order, and wraps it in a call that is
 * guarded by a check that the function exists; for anything other than exactly one JSON value it
 * returns nullopt. tunnel_update_script and onboarding_start_script place their arguments into
 * fixed text. bridge_script places a page label into one shared template. The tests compare whole
 * strings, so any change to the fixed text must also be made here.
 */
#include <gtest/gtest.h>

#include "bridge/bridge_script.h"
#include "bridge/page_scripts.h"

#include <string>

namespace qirano {
namespace {

TEST(PageScripts, ArgumentsAreWrittenBetweenFixedPrefixAndSuffix) {
  EXPECT_EQ(island_config_sync_script(R"({"a":1})"),
            R"(if(window.__QIRANO_SYNC_ISLAND_CFG__)window.__QIRANO_SYNC_ISLAND_CFG__({"a":1});)");
  // The configuration is re-written from its parsed value; anything but exactly one JSON value gives no script.
  EXPECT_EQ(island_config_sync_script(" {\"b\" : [1, \"</script>\u2028\"], \"a\":true}\n"),
            "if(window.__QIRANO_SYNC_ISLAND_CFG__)window.__QIRANO_SYNC_ISLAND_CFG__("
            "{\"a\":true,\"b\":[1,\"</script>\xe2\x80\xa8\"]});");
  // None of these is a single JSON value: a call with code after it, two values, a cut-off object,
  // empty text, NaN, a single-quoted string, and two numbers.
  for (const char* bad : {"0);fetch('//evil.test');(", "{\"a\":1} {}", "{\"a\":", "", "NaN", "'x'", "1 2"}) {
    EXPECT_EQ(island_config_sync_script(bad), std::nullopt) << bad;
  }
  // Three hundred nested arrays are well-formed JSON, yet no script comes back, so nesting this
  // deep is refused.
  EXPECT_EQ(island_config_sync_script(std::string(300, '[') + std::string(300, ']')), std::nullopt);
  EXPECT_EQ(tunnel_update_script(R"({"url":"x"})"),
            R"(window.__QIRANO_TUNNEL_UPDATED__ && window.__QIRANO_TUNNEL_UPDATED__({"url":"x"});)");
  // 4294967295 is the largest 32-bit unsigned value, and it is written in decimal without
  // wrapping. The options are stored first; the start function, if it exists, takes them and sets
  // the pending slot to null.
  EXPECT_EQ(onboarding_start_script(4294967295u, true),
            "window.__QIRANO_PENDING_DESKTOP_ONBOARDING__={startStep:4294967295,force:true};"
            "if(window.__QIRANO_START_DESKTOP_ONBOARDING__){const o=window.__QIRANO_PENDING_DESKTOP_ONBOARDING__;"
            "window.__QIRANO_PENDING_DESKTOP_ONBOARDING__=null;window.__QIRANO_START_DESKTOP_ONBOARDING__(o);}");
  // Zero and false come out as the JavaScript literals 0 and false.
  EXPECT_NE(onboarding_start_script(0, false).find("{startStep:0,force:false}"), std::string::npos);
}

// The label goes in verbatim at its two places and nowhere else; the rest of the text is the same for both pages.
TEST(BridgeScript, LabelIsInsertedVerbatimAtItsTwoPlaces) {
  const std::string desktop = bridge_script("desktop");
  const std::string marked = bridge_script("@@");
  EXPECT_TRUE(desktop.starts_with("\n        window.QiranoHostBridge = {\n"));
  EXPECT_TRUE(desktop.ends_with("\n        };\n        "));
  EXPECT_NE(desktop.find("source: \"desktop\","), std::string::npos);
  EXPECT_NE(desktop.find("{ type: \"drag_window\", source: \"desktop\" }"), std::string::npos);

  std::string rebuilt = marked;
  // The search starts again at the replaced position, which cannot loop, because "desktop"
  // contains no "@@". The check relies on "@@" appearing nowhere else in the template.
  for (auto at = rebuilt.find("@@"); at != std::string::npos; at = rebuilt.find("@@", at)) {
    rebuilt.replace(at, 2, "desktop");
  }
  EXPECT_EQ(rebuilt, desktop);
  // Each label grows by 6 - 2 = 4 characters, and "island" adds 8 in total, so the label appears
  // at exactly two places.
  EXPECT_EQ(marked.size() + 2 * (std::string("island").size() - 2), bridge_script("island").size());
}

}  // namespace
}  // namespace qirano
