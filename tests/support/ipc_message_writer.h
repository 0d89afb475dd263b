// Writes an IpcMessage back out as the JSON text a page would post (absent optional fields left out).
#pragma once

#include <string>

#include "bridge/ipc_message.h"

namespace qirano::testing {

std::string write_ipc_message(const IpcMessage& message);

}  // namespace qirano::testing
