// Windows port owners: the TCP listener tables with their owning processes, and each process's user.
#pragma once

#include "platform/port_owner.h"

namespace qirano::win32 {

class Win32PortOwners final : public PortOwners {
 public:
  ListenerOwner loopback_listener(std::uint16_t port) override;
};

}  // namespace qirano::win32
