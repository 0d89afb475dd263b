// The JSON messages pages post to the shell, and their strict all-or-nothing parser.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "types/user_event.h"

namespace qirano {

// Carried out by the dispatcher itself; never becomes a UserEvent.
struct OpenExternal {
  std::string url;
  bool operator==(const OpenExternal&) const = default;
};

// Fourteen variants tagged by the member "type". Every variant but OpenExternal is the payload
// struct of the same-named UserEvent, so the dispatcher moves it across unchanged.
using IpcMessage = std::variant<ToggleIsland, ShowDesktop, DragWindow, MinimizeWindow, ToggleMaximize, CloseWindow,
                                StartTunnel, SetIslandExpanded, SetIslandConfig, SetAppIcon, SetOnboardingStage,
                                SetOnboardingClickThrough, ApplyBinaryUpdate, OpenExternal>;

enum class IpcRejectionKind {
  MalformedJson,
  TrailingCharacters,
  NestingTooDeep,
  WrongTopLevelType,
  MissingTag,
  DuplicateTag,
  UnknownTag,
  DuplicateField,
  MissingRequiredField,
  WrongValueType,
  IntegerOutOfRange,
};

// For diagnostics only: nothing in the shell shows, logs or answers it.
struct IpcRejection {
  IpcRejectionKind kind = IpcRejectionKind::MalformedJson;
  std::string description;
};

using IpcParseResult = std::variant<IpcMessage, IpcRejection>;

// Arrays and objects may nest this deep, the outermost object being level 1.
inline constexpr int IPC_MAX_DEPTH = 127;

// Parses one posted text (UTF-8). Either the whole text yields one complete message or it is rejected.
IpcParseResult parse_ipc_message(std::string_view text);

// The "type" value of a message ("toggle_island", ...).
std::string_view ipc_tag(const IpcMessage& message);

std::string_view to_string(IpcRejectionKind kind);

}  // namespace qirano
