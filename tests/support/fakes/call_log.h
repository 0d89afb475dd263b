// One ordered record of every call the fakes receive, shared by all of them so cross-object order shows.
#pragma once

#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "types/user_event.h"

namespace qirano::testing {

class CallLog {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  // The entries that start with `prefix`, in order.
  std::vector<std::string> starting_with(std::string_view prefix) const {
    std::vector<std::string> out;
    for (auto& e : entries())
      if (e.starts_with(prefix)) out.push_back(e);
    return out;
  }
  bool contains(std::string_view entry) const {
    for (auto& e : entries())
      if (e == entry) return true;
    return false;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// Shortest form of a coordinate: 1360, 173.333.
inline std::string num(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// The variant's name, as in the event type.
std::string event_name(const UserEvent& event);

}  // namespace qirano::testing
