// The debug line format and the reading of the switch; the log itself stays off in this binary.
#include "diagnostics/debug_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qirano {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;

TEST(DebugLine, StampsTheTimeAndKeepsTheLineOneLine) {
  struct Case {
    milliseconds since_start;
    std::string message;
    std::string line;
  };
  const std::vector<Case> cases = {
      {milliseconds(0), "start-up: running the event loop", "qirano: 0 ms start-up: running the event loop\n"},
      {milliseconds(86'400'123), "x", "qirano: 86400123 ms x\n"},
      // Escapes written by excerpts pass through; raw control characters of the shell's own words do not.
      {milliseconds(7), "a\\nb \"q\"", "qirano: 7 ms a\\nb \"q\"\n"},
      {milliseconds(7), "a\nb\r\x1b[2J\x7f", "qirano: 7 ms a\\u000ab\\u000d\\u001b[2J\\u007f\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_line(c.since_start, c.message), c.line) << c.message;
}

TEST(DebugExcerpt, EscapesControlsAndCutsAfter120CharactersWithoutSplittingASequence) {
  const std::string a120(120, 'a');
  const std::string e120 = [] {
    std::string s;
    for (int i = 0; i < 120; ++i) s += "é";
    return s;
  }();
  struct Case {
    std::string text;
    std::string excerpt;
  };
  const std::vector<Case> cases = {
      {"", "\"\""},
      {R"({"type":"toggle_island"})", R"("{\"type\":\"toggle_island\"}")"},
      {"line\nfeed\r\ttab\\", R"("line\nfeed\r\ttab\\")"},
      {"nul\0esc\x1b" "del\x7f"s, R"("nul\u0000esc\u001bdel\u007f")"},
      // C1 controls (CSI U+009B here) are escaped; other non-ASCII text is kept as it is.
      {"c1\xc2\x9b" "جزيرة ✓ 😀", "\"c1\\u009bجزيرة ✓ 😀\""},
      // Bytes outside well-formed UTF-8: stray continuation, overlong, surrogate, cut-off sequence at the end.
      {"\x80 \xc0\xaf \xed\xa0\x80 \xe2\x9c", R"("\x80 \xc0\xaf \xed\xa0\x80 \xe2\x9c")"},
      {a120, "\"" + a120 + "\""},
      {a120 + "b", "\"" + a120 + "\" (first 120 characters of 121 bytes)"},
      // Characters, not bytes: 120 two-byte letters stay whole; the 121st multi-byte character is left out whole.
      {e120, "\"" + e120 + "\""},
      {e120 + "✓", "\"" + e120 + "\" (first 120 characters of 243 bytes)"},
      {std::string(119, 'a') + "✓✓", "\"" + std::string(119, 'a') + "✓\" (first 120 characters of 125 bytes)"},
      // Escapes do not count against the cut: 120 line feeds are 120 characters.
      {std::string(121, '\n'), "\"" + [] {
         std::string s;
         for (int i = 0; i < 120; ++i) s += "\\n";
         return s;
       }() + "\" (first 120 characters of 121 bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_excerpt(c.text), c.excerpt) << ::testing::PrintToString(c.text);
  EXPECT_EQ(debug_excerpt("abcdef", 3), "\"abc\" (first 3 characters of 6 bytes)");
  const std::string long_path = "/home/dev/" + std::string(300, 'p') + "/dashboard_server.py";
  EXPECT_EQ(debug_quoted(long_path), "\"" + long_path + "\"") << "paths are shown whole";
}

TEST(DebugSwitchValue, OnlyOneTurnsItOnAndOnlyOddValuesAreWorthAHint) {
  struct Case {
    const char* value;
    DebugSwitch setting;
  };
  const std::vector<Case> cases = {
      {nullptr, DebugSwitch::Off},          {"", DebugSwitch::Off},
      {"0", DebugSwitch::Off},              {"1", DebugSwitch::On},
      {"true", DebugSwitch::NotUnderstood}, {"yes", DebugSwitch::NotUnderstood},
      {" 1", DebugSwitch::NotUnderstood},   {"01", DebugSwitch::NotUnderstood},
      {"2", DebugSwitch::NotUnderstood},    {"00", DebugSwitch::NotUnderstood},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_debug_switch(c.value), c.setting) << (c.value ? c.value : "(unset)");
    const auto hint = debug_switch_hint(c.value, /*terminal=*/true);
    EXPECT_EQ(hint.has_value(), c.setting == DebugSwitch::NotUnderstood) << (c.value ? c.value : "(unset)");
    EXPECT_FALSE(debug_switch_hint(c.value, /*terminal=*/false)) << "nothing unless a person is watching";
  }
  EXPECT_EQ(debug_switch_hint("yes\n", true),
            "qirano: QIRANO_DEBUG=\"yes\\n\" is not understood, so debug output stays off; 1 turns it on, 0 or "
            "nothing keeps it off\n");
  EXPECT_FALSE(debug_log_on());
}

}  // namespace
}  // namespace qirano
