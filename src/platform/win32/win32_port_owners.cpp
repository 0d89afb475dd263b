// Windows port owners: the TCP listener tables with their owning processes, and each process's user.
#include "platform/win32/win32_port_owners.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
// clang-format on

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/native.h"
#include "platform/win32/win32_process_owner.h"

namespace qirano::win32 {
namespace {

// The table of one address family, or nothing when it cannot be read. The table may grow between the size
// query and the read: then it is asked again.
std::optional<std::vector<unsigned char>> listener_table(ULONG family) {
  std::vector<unsigned char> buffer;
  DWORD size = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD result = GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, family,
                                             TCP_TABLE_OWNER_PID_LISTENER, 0);
    if (result == NO_ERROR && !buffer.empty()) return buffer;
    if (result != ERROR_INSUFFICIENT_BUFFER && !(result == NO_ERROR && buffer.empty())) return std::nullopt;
    buffer.resize(size == 0 ? sizeof(MIB_TCP6TABLE_OWNER_PID) : size);
  }
  return std::nullopt;
}

// Ports in the tables are in network byte order in the low 16 bits.
bool same_port(DWORD table_port, std::uint16_t port) { return ntohs(static_cast<u_short>(table_port)) == port; }

bool reaches_v4_loopback(DWORD address) { return address == htonl(INADDR_ANY) || address == htonl(INADDR_LOOPBACK); }

// "::" and the IPv4-mapped 127.0.0.1 and 0.0.0.0 take IPv4 connections too (unless the socket is IPv6-only,
// which the table does not say: such a listener counts all the same).
bool reaches_v4_loopback(const UCHAR (&address)[16]) {
  constexpr std::array<UCHAR, 12> mapped_prefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  static constexpr UCHAR any[16] = {};
  if (std::memcmp(address, any, sizeof any) == 0) return true;
  if (std::memcmp(address, mapped_prefix.data(), mapped_prefix.size()) != 0) return false;
  const UCHAR* v4 = address + mapped_prefix.size();
  const bool loopback = v4[0] == 127 && v4[1] == 0 && v4[2] == 0 && v4[3] == 1;
  const bool v4_any = v4[0] == 0 && v4[1] == 0 && v4[2] == 0 && v4[3] == 0;
  return loopback || v4_any;
}

void fold(ListenerOwner& owner, DWORD pid) {
  if (!process_runs_as_this_user(pid, false)) {
    owner = ListenerOwner::Other;
  } else if (owner == ListenerOwner::Nobody) {
    owner = ListenerOwner::ThisUser;
  }
}

}  // namespace

ListenerOwner Win32PortOwners::loopback_listener(std::uint16_t port) {
  ListenerOwner owner = ListenerOwner::Nobody;
  const auto v4 = listener_table(AF_INET);
  if (!v4) return ListenerOwner::Other;
  const auto* table4 = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(v4->data());
  for (DWORD i = 0; i < table4->dwNumEntries; ++i) {
    const auto& row = table4->table[i];
    if (same_port(row.dwLocalPort, port) && reaches_v4_loopback(row.dwLocalAddr)) fold(owner, row.dwOwningPid);
  }
  // A system without IPv6 has no such table; that says nothing about the IPv4 listener.
  if (const auto v6 = listener_table(AF_INET6)) {
    const auto* table6 = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(v6->data());
    for (DWORD i = 0; i < table6->dwNumEntries; ++i) {
      const auto& row = table6->table[i];
      if (same_port(row.dwLocalPort, port) && reaches_v4_loopback(row.ucLocalAddr)) fold(owner, row.dwOwningPid);
    }
  }
  return owner;
}

}  // namespace qirano::win32

namespace qirano {

std::unique_ptr<PortOwners> make_native_port_owners() { return std::make_unique<win32::Win32PortOwners>(); }

}  // namespace qirano
