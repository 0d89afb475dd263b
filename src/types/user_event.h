// The shell's own event: every request that should change a window, a page or the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace qirano {

struct ShowDesktop {
  bool operator==(const ShowDesktop&) const = default;
};
struct ToggleIsland {
  bool operator==(const ToggleIsland&) const = default;
};
struct ToggleDesktop {
  bool operator==(const ToggleDesktop&) const = default;
};
struct DragWindow {
  std::string source;  // exactly "island" names the island window; anything else the desktop window
  bool operator==(const DragWindow&) const = default;
};
struct MinimizeWindow {
  bool operator==(const MinimizeWindow&) const = default;
};
struct ToggleMaximize {
  bool operator==(const ToggleMaximize&) const = default;
};
struct CloseWindow {
  bool operator==(const CloseWindow&) const = default;
};
struct StartTunnel {
  bool operator==(const StartTunnel&) const = default;
};
struct SetIslandExpanded {
  bool expanded = false;
  bool operator==(const SetIslandExpanded&) const = default;
};
// Every field is optional: an absent field leaves that setting unchanged.
struct SetIslandConfig {
  std::optional<double> width_pct;
  std::optional<double> height_pct;
  std::optional<std::string> position;
  std::optional<std::string> islandShape;
  std::optional<bool> always_on_top;
  std::optional<std::string> raw_json;  // handed to the island page unparsed
  bool operator==(const SetIslandConfig&) const = default;
};
struct ApplyBinaryUpdate {
  bool operator==(const ApplyBinaryUpdate&) const = default;
};
struct SetAppIcon {
  std::string preset;  // carried, never used: the backend decides which icon it serves
  bool operator==(const SetAppIcon&) const = default;
};
struct SetOnboardingStage {
  bool active = false;
  std::uint32_t start_step = 0;
  bool force = false;
  bool operator==(const SetOnboardingStage&) const = default;
};
struct SetOnboardingClickThrough {
  bool ignore = false;
  bool operator==(const SetOnboardingClickThrough&) const = default;
};
struct RunPageScript {
  std::string script;  // a complete script, evaluated in the desktop page and then the island page
  bool operator==(const RunPageScript&) const = default;
};
struct Quit {
  bool operator==(const Quit&) const = default;
};

// Sixteen variants in this order. Only owned data, so events can move across threads.
using UserEvent = std::variant<ShowDesktop, ToggleIsland, ToggleDesktop, DragWindow, MinimizeWindow, ToggleMaximize,
                               CloseWindow, StartTunnel, SetIslandExpanded, SetIslandConfig, ApplyBinaryUpdate,
                               SetAppIcon, SetOnboardingStage, SetOnboardingClickThrough, RunPageScript, Quit>;

}  // namespace qirano
