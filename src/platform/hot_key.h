// Hot-key port: one system-wide key combination and a queue of press and release notices.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/blocking_queue.h"

namespace qirano {

struct HotKeyNotice {
  std::uint32_t id = 0;
  bool pressed = false;  // false: the keys were let go
};

class HotKeyKit {
 public:
  virtual ~HotKeyKit() = default;
  // Sets up the kit's receiver and registers Alt+Shift+M. False when either step fails
  // (for instance when another program holds the keys).
  virtual bool register_alt_shift_m() = 0;
  virtual std::shared_ptr<BlockingQueue<HotKeyNotice>> notices() = 0;
};

}  // namespace qirano
