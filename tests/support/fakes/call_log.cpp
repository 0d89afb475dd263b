/*
 * Maps each UserEvent alternative to its name through the variant's index, giving the names the
 * fakes write into the call log.
 */
#include "support/fakes/call_log.h"

#include <array>

namespace qirano::testing {

std::string event_name(const UserEvent& event) {
  // The array is sized by the number of UserEvent alternatives and read by index, so these names
  // must keep the same order as the alternatives: index 0 is ShowDesktop and index 15 is Quit.
  static const std::array<const char*, std::variant_size_v<UserEvent>> names = {
      "ShowDesktop",        "ToggleIsland",
      "ToggleDesktop",      "DragWindow",
      "MinimizeWindow",     "ToggleMaximize",
      "CloseWindow",        "StartTunnel",
      "SetIslandExpanded",  "SetIslandConfig",
      "ApplyBinaryUpdate",  "SetAppIcon",
      "SetOnboardingStage", "SetOnboardingClickThrough",
      "RunPageScript",      "Quit"};
  return names[event.index()];
}

}  // namespace qirano::testing
