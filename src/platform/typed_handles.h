// How a port finds its own objects again from the interface references the core passes back.
#pragma once

#include <map>
#include <memory>
#include <utility>

namespace qirano {

// What the platform made, found again from the interface reference the core passes back; an object this
// platform did not make, or one already destroyed, is not found.
template <class Interface, class Typed>
class TypedHandles {
 public:
  void add(const Interface& object, std::weak_ptr<Typed> typed) { entries_[&object] = std::move(typed); }
  std::shared_ptr<Typed> find(const Interface& object) {
    auto found = entries_.find(&object);
    if (found == entries_.end()) return nullptr;
    auto typed = found->second.lock();
    if (!typed) entries_.erase(found);
    return typed;
  }

 private:
  std::map<const Interface*, std::weak_ptr<Typed>> entries_;
};

}  // namespace qirano
