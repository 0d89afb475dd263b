// The portable core built for Windows: path rules and placement as the Windows build computes them.
#include <gtest/gtest.h>

#include "backend/locator.h"
#include "backend/path_text.h"

namespace qirano {
namespace {

TEST(WindowsCore, PathsUseTheWindowsSeparatorAndRules) {
  EXPECT_EQ(join_path("C:\\Apps\\Qirano", "backend"), "C:\\Apps\\Qirano\\backend");
  EXPECT_EQ(join_path("C:\\", "backend"), "C:\\backend");
  EXPECT_EQ(NATIVE_HOST, HostKind::Windows);
  EXPECT_EQ(fallback_interpreter(HostKind::Windows), "pythonw");
}

}  // namespace
}  // namespace qirano
