/*
 * Checks the path text helpers. join_path and parent_directory compose text without normalising
 * it, and is_valid_utf8 rejects bytes that are not well-formed UTF-8.
 */
#include "backend/path_text.h"

#include <gtest/gtest.h>

namespace qirano {
namespace {

TEST(PathText, JoinAndParentKeepTheTextAsComposed) {
  EXPECT_EQ(join_path("/app/bin", "../backend"), "/app/bin/../backend");
  EXPECT_EQ(join_path("/", "backend"), "/backend");
  EXPECT_EQ(join_path("", "backend"), "backend");
  EXPECT_EQ(parent_directory("/app/bin/shell"), "/app/bin");
  // Repeated separators before the last name are dropped with it. A name directly under the root
  // has "/" as its parent, and a name without any separator has an empty one.
  EXPECT_EQ(parent_directory("/app//shell"), "/app");
  EXPECT_EQ(parent_directory("/shell"), "/");
  EXPECT_EQ(parent_directory("shell"), "");
}

TEST(PathText, Utf8Validity) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true},  // é € 😀
      {"\xf4\x8f\xbf\xbf", true},                      // U+10FFFF
      {"\xff", false},
      {"\xc3", false},              // truncated
      {"\xc0\xaf", false},          // overlong "/"
      {"\xe0\x80\xaf", false},      // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xe2\x82", false},
      {"a\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace qirano
