// The Win32 platform with its real tray and hot-key kits, as the native one of this build.
#include "platform/native.h"
#include "platform/win32/win32_hot_key.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_tray.h"

namespace qirano {

// No web engine yet: creating a web view fails with its cause, and start-up reports it.
std::unique_ptr<Platform> make_native_platform() {
  return std::make_unique<win32::Win32Platform>(std::make_unique<win32::Win32HotKeyKit>(),
                                                std::make_unique<win32::Win32TrayKit>());
}

}  // namespace qirano
