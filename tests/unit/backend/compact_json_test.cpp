/*
 * Checks that compact_json_text turns a parsed reply into one exact text, and that
 * tunnel_update_script wraps that text unchanged. The text drops whitespace, sorts object keys by
 * byte, keeps the last value of a repeated key, re-escapes strings and writes numbers in a fixed
 * form.
 */
#include "backend/compact_json.h"

#include <gtest/gtest.h>

#include "bridge/page_scripts.h"

namespace qirano {
namespace {

TEST(CompactJsonText, CanonicalForms) {
  struct Case {
    const char* reply;
    const char* text;
  };
  const Case cases[] = {
      {"{\"b\": 1,\n  \"a\": 2}", R"({"a":2,"b":1})"},
      {R"({"z":{"y":[{"d":1,"c":2}],"x":null},"a":true})", R"({"a":true,"z":{"x":null,"y":[{"c":2,"d":1}]}})"},
      {R"({"a":1,"b":0,"a":2})", R"({"a":2,"b":0})"},  // a repeated key keeps its last value
      // keys ordered by bytes: upper case, lower case, then anything beyond ASCII
      {R"({"é":1,"z":2,"Z":3,"":4})", R"({"":4,"Z":3,"z":2,"é":1})"},
      {R"("x\u0001\"\\\/\u00e9\u2028\ud83d\ude00\u007f")", "\"x\\u0001\\\"\\\\/\xc3\xa9\xe2\x80\xa8\xf0\x9f\x98\x80\x7f\""},
      {R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
      {"\"plain\"", "\"plain\""},
      {"  42 ", "42"},
      {"[1.50, 1e2, -0.0, 12345678901234567890, -7]", "[1.5,100.0,-0.0,12345678901234567890,-7]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compact_json_text(nlohmann::json::parse(c.reply)), c.text) << c.reply;
  }
}

TEST(CompactJsonText, WrappedAsTheTunnelScript) {
  EXPECT_EQ(tunnel_update_script(compact_json_text(nlohmann::json::parse(R"({"url": "https://x"})"))),
            R"(window.__QIRANO_TUNNEL_UPDATED__ && window.__QIRANO_TUNNEL_UPDATED__({"url":"https://x"});)");
}

}  // namespace
}  // namespace qirano
