// Who listens on a loopback port, from the kernel's socket tables: real sockets, and table text for the cases
// a test cannot make (another user's socket).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/posix/posix_handles.h"
#include "platform/posix/proc_net_port_owners.h"

namespace qirano {
namespace {

// A listening socket of this process on `address`:0; its port, or 0 when it could not be made.
std::uint16_t listen_on(int family, const void* address, posix::Fd& socket_fd, bool v6_only = false) {
  // The Fd takes ownership of the new socket, so resetting the caller's handle closes it, which is
  // how the test ends the listener.
  socket_fd = posix::Fd(socket(family, SOCK_STREAM, 0));
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (family == AF_INET) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
    v4.sin_family = AF_INET;
    std::memcpy(&v4.sin_addr, address, sizeof v4.sin_addr);
    length = sizeof v4;
  } else {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
    v6.sin6_family = AF_INET6;
    std::memcpy(&v6.sin6_addr, address, sizeof v6.sin6_addr);
    length = sizeof v6;
    // Unless v6_only is set, the IPv6 socket is made dual-stack, so one bound to :: also takes
    // IPv4 connections to 127.0.0.1.
    const int only = v6_only ? 1 : 0;
    setsockopt(socket_fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
  }
  auto* generic = reinterpret_cast<sockaddr*>(&storage);
  // Binding port 0 lets the kernel choose; getsockname reads the chosen port back into storage.
  if (bind(socket_fd.get(), generic, length) != 0 || listen(socket_fd.get(), 1) != 0 ||
      getsockname(socket_fd.get(), generic, &length) != 0) {
    return 0;
  }
  return ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(storage).sin_port
                                 : reinterpret_cast<sockaddr_in6&>(storage).sin6_port);
}

TEST(ProcNetPortOwners, OwnListenersOnEveryAddressThatReachesLoopbackAreThisUsers) {
  ProcNetPortOwners owners;
  const in_addr loopback{htonl(INADDR_LOOPBACK)};
  const in_addr any4{htonl(INADDR_ANY)};
  const in6_addr mapped_loopback = [] {
    in6_addr a{};
    inet_pton(AF_INET6, "::ffff:127.0.0.1", &a);
    return a;
  }();
  const struct {
    const char* name;
    int family;
    const void* address;
  } cases[] = {
      {"127.0.0.1", AF_INET, &loopback},
      {"0.0.0.0", AF_INET, &any4},
      {"::", AF_INET6, &in6addr_any},
      {"::ffff:127.0.0.1", AF_INET6, &mapped_loopback},
  };
  for (const auto& c : cases) {
    posix::Fd listener;
    const auto port = listen_on(c.family, c.address, listener);
    // A failed IPv6 setup is skipped, while a failed IPv4 one fails the test.
    if (port == 0 && c.family == AF_INET6) continue;  // no IPv6 in this network namespace
    ASSERT_NE(port, 0) << c.name;
    EXPECT_EQ(owners.loopback_listener(port), ListenerOwner::ThisUser) << c.name;
    // Closing the listener must drop it from the tables at once, so the very next answer is
    // Nobody.
    listener.reset();
    EXPECT_EQ(owners.loopback_listener(port), ListenerOwner::Nobody) << c.name << ", closed";
  }
  // ::1 and other loopback addresses are not where a connection to 127.0.0.1 goes.
  posix::Fd listener;
  const in_addr other_loopback{htonl(0x7f000002)};
  const auto port = listen_on(AF_INET, &other_loopback, listener);
  ASSERT_NE(port, 0);
  // A listener on another loopback address with the same port number must not count.
  EXPECT_EQ(owners.loopback_listener(port), ListenerOwner::Nobody);
}

// Header lines in the layout of the IPv4 and IPv6 tables; each test table is one header followed
// by its rows.
constexpr const char* HEADER =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
constexpr const char* HEADER6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n";

// Builds one table row from the given local address, state and user id, with a fixed remote
// address and fixed filler in the other columns.
std::string row(const char* local, const char* state, int uid) {
  return std::string("   0: ") + local + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000  " +
         std::to_string(uid) + "        0 12345 1 0000000000000000 100 0 0 10 0\n";
}
// The IPv6 form of row, with 32-digit address fields.
std::string row6(const char* local, const char* state, int uid) {
  return std::string("   0: ") + local + " 00000000000000000000000000000000:0000 " + state +
         " 00000000:00000000 00:00000000 00000000  " + std::to_string(uid) + "        0 12345 1 0000000000000000\n";
}

TEST(ProcNetPortOwners, TheTablesDecideByTheListenersUserId) {
  // The caller's user id: rows with 1000 belong to this user, and rows with 65534 or 0 to another
  // user.
  constexpr uid_t ME = 1000;
  const std::string v4_mine = std::string(HEADER) + row("0100007F:13FB", "0A", 1000);
  const std::string v4_theirs = std::string(HEADER) + row("0100007F:13FB", "0A", 65534);
  const std::string v4_any_theirs = std::string(HEADER) + row("00000000:13FB", "0A", 65534);
  const std::string v4_other_port = std::string(HEADER) + row("0100007F:13FC", "0A", 65534);
  // State 01 instead of 0A marks the row the cases treat as a connection, which never counts as a
  // listener.
  const std::string v4_connected = std::string(HEADER) + row("0100007F:13FB", "01", 65534);
  const std::string v6_any_theirs = std::string(HEADER6) + row6("00000000000000000000000000000000:13FB", "0A", 0);
  const std::string v6_mapped_theirs = std::string(HEADER6) + row6("0000000000000000FFFF00000100007F:13FB", "0A", 0);
  const std::string v6_local_theirs = std::string(HEADER6) + row6("00000000000000000000000001000000:13FB", "0A", 0);
  // A row cut off after its address cannot be read, and the expected answer for it is Other, not
  // Nobody, so an unreadable table is not taken for a free port.
  const std::string garbled = std::string(HEADER) + "   0: 0100007F:13FB\n";
  const std::string empty4 = HEADER;
  const std::string empty6 = HEADER6;
  // A nullopt table is one that was not available. Without the IPv4 table the answer is Other,
  // while a missing IPv6 table still allows Other from an IPv4 row.
  const struct {
    const char* name;
    std::optional<std::string_view> tcp;
    std::optional<std::string_view> tcp6;
    ListenerOwner owner;
  } cases[] = {
      {"nothing listens", empty4, empty6, ListenerOwner::Nobody},
      {"mine on 127.0.0.1", v4_mine, empty6, ListenerOwner::ThisUser},
      {"another user's on 127.0.0.1", v4_theirs, empty6, ListenerOwner::Other},
      {"another user's on 0.0.0.0", v4_any_theirs, std::nullopt, ListenerOwner::Other},
      {"another port", v4_other_port, empty6, ListenerOwner::Nobody},
      {"a connection, not a listener", v4_connected, empty6, ListenerOwner::Nobody},
      {"mine, and another user's on ::", v4_mine, v6_any_theirs, ListenerOwner::Other},
      {"another user's on ::ffff:127.0.0.1", empty4, v6_mapped_theirs, ListenerOwner::Other},
      {"another user's on ::1 only", empty4, v6_local_theirs, ListenerOwner::Nobody},
      {"a line that cannot be read", garbled, empty6, ListenerOwner::Other},
      {"no IPv4 table", std::nullopt, empty6, ListenerOwner::Other},
  };
  for (const auto& c : cases) {
    // Where both this user's and another user's listener match, as in the :: case, the answer is
    // Other; another user's listener on ::1 alone counts as Nobody.
    EXPECT_EQ(listener_owner_in_tables(c.tcp, c.tcp6, 5115, ME), c.owner) << c.name;
  }
}

}  // namespace
}  // namespace qirano
