// Linux port owners: the listening sockets of /proc/net/tcp and /proc/net/tcp6 and the user id of each.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/port_owner.h"

namespace qirano {

// Reads the tables of this process's network namespace; nothing is sent anywhere.
class ProcNetPortOwners final : public PortOwners {
 public:
  ListenerOwner loopback_listener(std::uint16_t port) override;
};

// The decision over the text of the two tables (either may be missing: the kernel may lack IPv6), for the
// user id `uid`. A table that is there but has a line that cannot be read answers Other.
ListenerOwner listener_owner_in_tables(std::optional<std::string_view> tcp, std::optional<std::string_view> tcp6,
                                       std::uint16_t port, uid_t uid);

}  // namespace qirano
