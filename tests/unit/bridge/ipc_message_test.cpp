#include "bridge/ipc_message.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/ipc_message_writer.h"

namespace qirano {

void PrintTo(const IpcMessage& message, std::ostream* os) { *os << testing::write_ipc_message(message); }

namespace {

using Kind = IpcRejectionKind;

std::string nested_arrays(int levels) {
  const auto n = static_cast<std::size_t>(levels);
  return std::string(n, '[') + std::string(n, ']');
}

struct Accepted {
  std::string text;
  IpcMessage expected;
};

std::vector<Accepted> accepted_cases() {
  SetIslandConfig full;
  full.width_pct = 120.0;
  full.height_pct = -5.5;
  full.position = "bottom-left";
  full.islandShape = "pill";
  full.always_on_top = false;
  full.raw_json = R"({"position":"bottom-left","extra":[1,2]})";
  SetIslandConfig width_only;
  width_only.width_pct = 120.0;

  return {
      // Every tag, with the fields the bridge sends.
      {R"({"type":"toggle_island"})", ToggleIsland{}},
      {R"({"type":"show_desktop"})", ShowDesktop{}},
      {R"({"type":"drag_window","source":"island"})", DragWindow{"island"}},
      {R"({"type":"minimize_window"})", MinimizeWindow{}},
      {R"({"type":"toggle_maximize"})", ToggleMaximize{}},
      {R"({"type":"close_window"})", CloseWindow{}},
      {R"({"type":"start_tunnel"})", StartTunnel{}},
      {R"({"type":"set_island_expanded","expanded":true})", SetIslandExpanded{true}},
      {R"({"type":"set_island_expanded","expanded":false})", SetIslandExpanded{false}},
      {R"({"type":"set_island_config","width_pct":120,"height_pct":-5.5,"position":"bottom-left",)"
       R"("islandShape":"pill","always_on_top":false,"raw_json":"{\"position\":\"bottom-left\",\"extra\":[1,2]}"})",
       full},
      {R"({"type":"set_app_icon","preset":"qirano_core"})", SetAppIcon{"qirano_core"}},
      {R"({"type":"set_onboarding_stage","active":true,"start_step":2,"force":true})", SetOnboardingStage{true, 2, true}},
      {R"({"type":"set_onboarding_click_through","ignore":true})", SetOnboardingClickThrough{true}},
      {R"({"type":"apply_binary_update"})", ApplyBinaryUpdate{}},
      {R"({"type":"open_external","url":"http://x/?a=1&b=%PATH% c"})", OpenExternal{"http://x/?a=1&b=%PATH% c"}},

      // Unknown members are ignored whatever they hold, repeated or not; so are fields of other variants.
      {R"({"extra":[{"a":null}],"type":"toggle_island","extra":1,"preset":"x","preset":"y","url":null})",
       ToggleIsland{}},
      {R"({"type":"toggle_island","deep":)" + nested_arrays(126) + "}", ToggleIsland{}},

      // Member order, defaults and null-as-absent.
      {R"({"source":"island","type":"drag_window"})", DragWindow{"island"}},
      {R"({"type":"drag_window"})", DragWindow{""}},
      {R"({"type":"drag_window","source":"Island"})", DragWindow{"Island"}},
      {R"({"type":"set_island_config"})", SetIslandConfig{}},
      {R"({"type":"set_island_config","width_pct":120})", width_only},
      {R"({"type":"set_island_config","width_pct":1.2e2,"height_pct":null,"position":null,"islandShape":null,)"
       R"("always_on_top":null,"raw_json":null})",
       width_only},
      {R"({"type":"set_onboarding_stage","active":true})", SetOnboardingStage{true, 0, false}},
      {R"({"type":"set_onboarding_stage","active":false,"start_step":4294967295})",
       SetOnboardingStage{false, 4294967295u, false}},
      {R"({"type":"set_onboarding_stage","active":true,"start_step":-0})", SetOnboardingStage{true, 0, false}},

      // Escapes are resolved before the tag is compared; strings hold decoded UTF-8.
      {R"({"type":"toggle\u005fisland"})", ToggleIsland{}},
      {R"({"type":"set_app_icon","preset":"\u00e9\ud83d\ude00\n\"\\\/"})", SetAppIcon{"\xC3\xA9\xF0\x9F\x98\x80\n\"\\/"}},
      {"{\"type\":\"set_app_icon\",\"preset\":\"\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\"}", SetAppIcon{"\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A"}},

      // The four JSON white-space characters around the value.
      {" \t\r\n{\"type\":\"start_tunnel\"}\n", StartTunnel{}},
      {"{\"type\":\"start_tunnel\"} \t\r\n", StartTunnel{}},
  };
}

TEST(IpcMessageParse, AcceptsEveryTagWithItsFieldRules) {
  for (const auto& c : accepted_cases()) {
    auto result = parse_ipc_message(c.text);
    const auto* message = std::get_if<IpcMessage>(&result);
    if (message == nullptr) {
      ADD_FAILURE() << c.text << " rejected: " << std::get<IpcRejection>(result).description;
      continue;
    }
    EXPECT_EQ(*message, c.expected) << c.text;
  }
}

struct Rejected {
  std::string text;
  Kind kind;
};

std::vector<Rejected> rejected_cases() {
  using namespace std::string_literals;
  const std::string ok = R"({"type":"toggle_island"})";
  return {
      // Syntax.
      {"", Kind::MalformedJson},
      {"   ", Kind::MalformedJson},
      {R"({"type":"toggle_island")", Kind::MalformedJson},
      {R"({'type':'toggle_island'})", Kind::MalformedJson},
      {R"({"type":"toggle_island",})", Kind::MalformedJson},
      {R"({"type":"toggle_island","x":[1,]})", Kind::MalformedJson},
      {R"({"type":"toggle_island"/*c*/})", Kind::MalformedJson},
      {R"({"type":"toggle_island","x":NaN})", Kind::MalformedJson},
      {R"({"type":"toggle_island","x":Infinity})", Kind::MalformedJson},
      {R"({"type":"toggle_island","x":01})", Kind::MalformedJson},
      {"{\"type\":\"toggle_island\",\"x\":\"a\tb\"}", Kind::MalformedJson},  // raw control character
      {R"({"type":"set_app_icon","preset":"\ud800"})", Kind::MalformedJson},  // lone high surrogate
      {R"({"type":"set_app_icon","preset":"\udc00x"})", Kind::MalformedJson},  // lone low surrogate
      {R"({"type":"set_app_icon","preset":"\ud800\u0041"})", Kind::MalformedJson},
      {"{\"type\":\"set_app_icon\",\"preset\":\"\xC3\x28\"}", Kind::MalformedJson},  // invalid UTF-8
      {"\xEF\xBB\xBF" + ok, Kind::MalformedJson},  // byte order mark
      {"\f" + ok, Kind::MalformedJson},
      {"{\"type\":\"toggle_island\",\"x\":\"a\0b\"}"s, Kind::MalformedJson},
      // A number beyond a double, even in an ignored member: the reader refuses to convert it.
      {R"({"type":"toggle_island","x":1e400})", Kind::MalformedJson},

      // After the value.
      {ok + ok, Kind::TrailingCharacters},
      {ok + "\n{}", Kind::TrailingCharacters},
      {ok + "x", Kind::TrailingCharacters},
      {ok + "\f", Kind::TrailingCharacters},
      {ok + "\xC2\xA0", Kind::TrailingCharacters},  // no-break space
      {ok + "\0"s, Kind::TrailingCharacters},
      {ok + "\0garbage"s, Kind::TrailingCharacters},

      {R"({"type":"toggle_island","deep":)" + nested_arrays(127) + "}", Kind::NestingTooDeep},
      {nested_arrays(100000), Kind::NestingTooDeep},

      {R"("toggle_island")", Kind::WrongTopLevelType},
      {"42", Kind::WrongTopLevelType},
      {"true", Kind::WrongTopLevelType},
      {"null", Kind::WrongTopLevelType},
      {R"(["toggle_island"])", Kind::WrongTopLevelType},

      {"{}", Kind::MissingTag},
      {R"({"Type":"toggle_island"})", Kind::MissingTag},
      {R"({"x":{"type":"toggle_island"}})", Kind::MissingTag},  // only top-level members count

      {R"({"type":"toggle_island","type":"toggle_island"})", Kind::DuplicateTag},
      {R"({"type":"toggle_island","type":null})", Kind::DuplicateTag},

      {R"({"type":"Toggle_Island"})", Kind::UnknownTag},
      {R"({"type":"toggle_island "})", Kind::UnknownTag},
      {R"({"type":""})", Kind::UnknownTag},
      {R"({"type":"quit"})", Kind::UnknownTag},
      {R"({"type":"run_page_script","script":"x"})", Kind::UnknownTag},

      {R"({"type":1})", Kind::WrongValueType},
      {R"({"type":null})", Kind::WrongValueType},
      {R"({"type":["toggle_island"]})", Kind::WrongValueType},

      {R"({"type":"set_app_icon","preset":"a","preset":"a"})", Kind::DuplicateField},
      {R"({"type":"set_island_expanded","expanded":true,"expanded":false})", Kind::DuplicateField},
      {R"({"type":"drag_window","source":"island","source":"island"})", Kind::DuplicateField},
      {R"({"type":"set_island_config","width_pct":null,"width_pct":null})", Kind::DuplicateField},
      {R"({"type":"set_app_icon","preset":5,"preset":5})", Kind::DuplicateField},  // checked before types

      {R"({"type":"set_island_expanded"})", Kind::MissingRequiredField},
      {R"({"type":"set_app_icon"})", Kind::MissingRequiredField},
      {R"({"type":"set_onboarding_stage","start_step":1,"force":true})", Kind::MissingRequiredField},
      {R"({"type":"set_onboarding_click_through"})", Kind::MissingRequiredField},
      {R"({"type":"open_external"})", Kind::MissingRequiredField},

      {R"({"type":"set_island_expanded","expanded":1})", Kind::WrongValueType},
      {R"({"type":"set_island_expanded","expanded":"true"})", Kind::WrongValueType},
      {R"({"type":"set_island_expanded","expanded":null})", Kind::WrongValueType},
      {R"({"type":"drag_window","source":null})", Kind::WrongValueType},
      {R"({"type":"drag_window","source":["island"]})", Kind::WrongValueType},
      {R"({"type":"set_app_icon","preset":5})", Kind::WrongValueType},
      {R"({"type":"open_external","url":null})", Kind::WrongValueType},
      {R"({"type":"open_external","url":{"href":"x"}})", Kind::WrongValueType},
      {R"({"type":"set_island_config","width_pct":"120"})", Kind::WrongValueType},
      {R"({"type":"set_island_config","height_pct":true})", Kind::WrongValueType},
      {R"({"type":"set_island_config","position":5})", Kind::WrongValueType},
      {R"({"type":"set_island_config","islandShape":false})", Kind::WrongValueType},
      {R"({"type":"set_island_config","always_on_top":1})", Kind::WrongValueType},
      {R"({"type":"set_island_config","raw_json":{"a":1}})", Kind::WrongValueType},
      {R"({"type":"set_onboarding_stage","active":true,"start_step":2.0})", Kind::WrongValueType},
      {R"({"type":"set_onboarding_stage","active":true,"start_step":2e0})", Kind::WrongValueType},
      {R"({"type":"set_onboarding_stage","active":true,"start_step":"2"})", Kind::WrongValueType},
      {R"({"type":"set_onboarding_stage","active":true,"start_step":null})", Kind::WrongValueType},
      {R"({"type":"set_onboarding_stage","active":true,"force":null})", Kind::WrongValueType},
      {R"({"type":"set_onboarding_stage","active":true,"force":0})", Kind::WrongValueType},

      {R"({"type":"set_onboarding_stage","active":true,"start_step":-1})", Kind::IntegerOutOfRange},
      {R"({"type":"set_onboarding_stage","active":true,"start_step":4294967296})", Kind::IntegerOutOfRange},
      {R"({"type":"set_onboarding_stage","active":true,"start_step":18446744073709551616})",
       Kind::IntegerOutOfRange},
      {R"({"type":"set_onboarding_stage","active":true,"start_step":-9223372036854775809})",
       Kind::IntegerOutOfRange},
  };
}

TEST(IpcMessageParse, RejectsWithTheFirstFailingRule) {
  for (const auto& c : rejected_cases()) {
    auto result = parse_ipc_message(c.text);
    const auto* rejection = std::get_if<IpcRejection>(&result);
    if (rejection == nullptr) {
      ADD_FAILURE() << c.text << " accepted as " << testing::write_ipc_message(std::get<IpcMessage>(result));
      continue;
    }
    EXPECT_EQ(to_string(rejection->kind), to_string(c.kind)) << c.text << " (" << rejection->description << ")";
    EXPECT_FALSE(rejection->description.empty());
  }
}

// The writer is what the fuzz property relies on: what it writes must read back as the same message.
TEST(IpcMessageParse, WrittenMessagesReadBackUnchanged) {
  for (const auto& c : accepted_cases()) {
    std::string written = testing::write_ipc_message(c.expected);
    auto again = parse_ipc_message(written);
    ASSERT_TRUE(std::holds_alternative<IpcMessage>(again)) << written;
    EXPECT_EQ(std::get<IpcMessage>(again), c.expected) << written;
  }
}

}  // namespace
}  // namespace qirano
