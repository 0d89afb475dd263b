// The handle template's ownership rules and how an error with a native code is written out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "types/handle.h"
#include "types/result.h"

namespace qirano {
namespace {

std::vector<int> released;
void record_release(int value) { released.push_back(value); }
int minus_one() { return -1; }

// An int handle whose empty value is -1, given once as a constant and once as a function.
using ConstantEmpty = Handle<int, &record_release, -1>;
using FunctionEmpty = Handle<int, &record_release, &minus_one>;

template <class H>
void check_ownership() {
  released.clear();
  {
    H none;
    EXPECT_FALSE(none);
    EXPECT_EQ(none.get(), -1);
    H zero(0);  // 0 is a real descriptor here, not the empty value
    EXPECT_TRUE(zero);
    H moved(std::move(zero));
    EXPECT_FALSE(zero);
    H target(7);
    target = std::move(moved);  // releases 7, takes 0
    EXPECT_EQ(released, std::vector<int>{7});
    target.reset(3);  // releases 0
    EXPECT_EQ(target.release(), 3);  // given up: never released
    *target.put() = 5;
  }
  EXPECT_EQ(released, (std::vector<int>{7, 0, 5}));
}

TEST(Handle, ReleasesEachValueExactlyOnceAndNeverTheEmptyOne) {
  check_ownership<ConstantEmpty>();
  check_ownership<FunctionEmpty>();
}

TEST(Error, NativeCodesAreWrittenTheWayTheirSystemWritesThem) {
  const struct {
    Error error;
    const char* text;
  } cases[] = {
      {Error::native(ErrorCategory::Hresult, static_cast<std::int32_t>(0x80070002), "file not found"),
       "0x80070002 (file not found)"},
      {Error::native(ErrorCategory::Hresult, 0x80004005, ""), "0x80004005"},
      {Error::native(ErrorCategory::Errno, 38, "Function not implemented"), "errno 38 (Function not implemented)"},
      {Error::native(ErrorCategory::GLib, 4, "Unsupported scheme"), "GLib error 4 (Unsupported scheme)"},
      {Error::shell("window refused"), "window refused"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.describe(), c.text);
  EXPECT_EQ(Result<int>::failure("no display").error(), Error::shell("no display"));
}

}  // namespace
}  // namespace qirano
