#include <gtest/gtest.h>

#include "bridge/page_scripts.h"

namespace qirano {
namespace {

TEST(PageScripts, ArgumentsAreWrittenBetweenFixedPrefixAndSuffix) {
  EXPECT_EQ(island_config_sync_script(R"({"a":1})"),
            R"(if(window.__QIRANO_SYNC_ISLAND_CFG__)window.__QIRANO_SYNC_ISLAND_CFG__({"a":1});)");
  EXPECT_EQ(tunnel_update_script(R"({"url":"x"})"),
            R"(window.__QIRANO_TUNNEL_UPDATED__ && window.__QIRANO_TUNNEL_UPDATED__({"url":"x"});)");
  EXPECT_EQ(onboarding_start_script(4294967295u, true),
            "window.__QIRANO_PENDING_DESKTOP_ONBOARDING__={startStep:4294967295,force:true};"
            "if(window.__QIRANO_START_DESKTOP_ONBOARDING__){const o=window.__QIRANO_PENDING_DESKTOP_ONBOARDING__;"
            "window.__QIRANO_PENDING_DESKTOP_ONBOARDING__=null;window.__QIRANO_START_DESKTOP_ONBOARDING__(o);}");
  EXPECT_NE(onboarding_start_script(0, false).find("{startStep:0,force:false}"), std::string::npos);
}

}  // namespace
}  // namespace qirano
