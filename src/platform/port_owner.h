// Port-owner port: whose program listens on a loopback TCP port, before anything is sent to it.
#pragma once

#include <cstdint>

namespace qirano {

enum class ListenerOwner {
  Nobody,    // no listener that a connection to 127.0.0.1:port would reach
  ThisUser,  // every such listener belongs to the user this process runs as
  Other,     // at least one belongs to someone else, or cannot be attributed to anyone
};

class PortOwners {
 public:
  virtual ~PortOwners() = default;

  // Who listens where a connection to 127.0.0.1:`port` would go: IPv4 listeners on 127.0.0.1 or 0.0.0.0, and
  // IPv6 listeners on :: or ::ffff:127.0.0.1, which take IPv4 connections too. Any thread; sends nothing to the
  // port. A system table that cannot be read, or a listener whose owner cannot be found, answers Other: a
  // program that cannot be shown to be this user's is never trusted.
  virtual ListenerOwner loopback_listener(std::uint16_t port) = 0;
};

}  // namespace qirano
