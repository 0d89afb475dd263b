// Linux port owners: the listening sockets of /proc/net/tcp and /proc/net/tcp6 and the user id of each.
#include "platform/posix/proc_net_port_owners.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace qirano {
namespace {

constexpr std::string_view LISTEN_STATE = "0A";
// Addresses as the tables write them: each 32-bit word in hexadecimal, in the machine's byte order (these
// constants are for x86-64 and the other little-endian machines the shell is built for).
constexpr std::string_view V4_ANY = "00000000";
constexpr std::string_view V4_LOOPBACK = "0100007F";
constexpr std::string_view V6_ANY = "00000000000000000000000000000000";
constexpr std::string_view V6_MAPPED_LOOPBACK = "0000000000000000FFFF00000100007F";
constexpr std::string_view V6_MAPPED_ANY = "0000000000000000FFFF000000000000";

std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const auto start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const auto end = std::min(line.find(' ', start), line.size());
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

template <typename Number>
std::optional<Number> number_of(std::string_view text, int base) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Folds one table into `owner`; false when a line cannot be read.
bool scan_table(std::string_view table, bool v6, std::uint16_t port, uid_t uid, ListenerOwner& owner) {
  bool header = true;
  while (!table.empty()) {
    const auto end = std::min(table.find('\n'), table.size());
    const std::string_view line = table.substr(0, end);
    table.remove_prefix(std::min(end + 1, table.size()));
    if (header) {  // "sl local_address rem_address st ... uid timeout inode"
      header = false;
      continue;
    }
    const auto words = words_of(line);
    if (words.empty()) continue;
    if (words.size() < 8) return false;
    const std::string_view local = words[1];
    const auto colon = local.find(':');
    if (colon == std::string_view::npos) return false;
    const auto local_port = number_of<std::uint16_t>(local.substr(colon + 1), 16);
    const auto row_uid = number_of<uid_t>(words[7], 10);
    if (!local_port || !row_uid) return false;
    if (words[3] != LISTEN_STATE || *local_port != port) continue;
    const std::string_view address = local.substr(0, colon);
    const bool reaches = v6 ? (address == V6_ANY || address == V6_MAPPED_LOOPBACK || address == V6_MAPPED_ANY)
                            : (address == V4_ANY || address == V4_LOOPBACK);
    if (!reaches) continue;
    if (*row_uid != uid) {
      owner = ListenerOwner::Other;
    } else if (owner == ListenerOwner::Nobody) {
      owner = ListenerOwner::ThisUser;
    }
  }
  return true;
}

std::optional<std::string> read_whole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

}  // namespace

ListenerOwner listener_owner_in_tables(std::optional<std::string_view> tcp, std::optional<std::string_view> tcp6,
                                       std::uint16_t port, uid_t uid) {
  // Without the IPv4 table nothing can be shown about the listener that a connection would reach.
  if (!tcp) return ListenerOwner::Other;
  ListenerOwner owner = ListenerOwner::Nobody;
  if (!scan_table(*tcp, false, port, uid, owner)) return ListenerOwner::Other;
  if (tcp6 && !scan_table(*tcp6, true, port, uid, owner)) return ListenerOwner::Other;
  return owner;
}

ListenerOwner ProcNetPortOwners::loopback_listener(std::uint16_t port) {
  const auto tcp = read_whole("/proc/net/tcp");
  const auto tcp6 = read_whole("/proc/net/tcp6");
  return listener_owner_in_tables(tcp ? std::optional<std::string_view>(*tcp) : std::nullopt,
                                  tcp6 ? std::optional<std::string_view>(*tcp6) : std::nullopt, port, geteuid());
}

}  // namespace qirano
