// The Win32 hot-key port against Wine's RegisterHotKey: registration on the kit's own thread, refusal while
// another thread or program holds Alt+Shift+M, presses reaching the queue, and the keys let go at the kit's end.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_hot_key.h"

namespace qirano::win32 {
namespace {

using namespace std::chrono_literals;

constexpr UINT MODIFIERS = MOD_ALT | MOD_SHIFT | MOD_NOREPEAT;

// The next notice of a kit's queue, received on a thread of its own. The thread ends when the queue closes (the
// kit's end), at the latest.
class NextNotice {
 public:
  explicit NextNotice(const std::shared_ptr<BlockingQueue<HotKeyNotice>>& queue) : state_(std::make_shared<State>()) {
    std::thread([queue, state = state_] {
      auto value = queue->receive();
      {
        std::lock_guard lock(state->mutex);
        state->value = value;
        state->done = true;
      }
      state->changed.notify_all();
    }).detach();
  }
  // Waits up to the deadline; nothing if no notice came.
  std::optional<HotKeyNotice> wait(std::chrono::milliseconds limit = 20s) const {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, limit, [&] { return state_->done; });
    return state_->value;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::optional<HotKeyNotice> value;
  };
  std::shared_ptr<State> state_;
};

// Whether this thread can take Alt+Shift+M itself right now (and lets go of it again).
bool keys_are_free() {
  if (!RegisterHotKey(nullptr, 0x0BAD, MODIFIERS, 'M')) return false;
  UnregisterHotKey(nullptr, 0x0BAD);
  return true;
}

INPUT key(WORD virtual_key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtual_key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

TEST(Win32HotKey, RegistersOnItsOwnThreadAndQueuesAPress) {
  Win32HotKeyKit kit;
  ASSERT_TRUE(kit.register_alt_shift_m());
  ASSERT_NE(kit.window(), nullptr);
  EXPECT_NE(GetWindowThreadProcessId(kit.window(), nullptr), GetCurrentThreadId());
  EXPECT_FALSE(keys_are_free()) << "the kit holds the keys";
  EXPECT_TRUE(kit.register_alt_shift_m()) << "a second call keeps the registration";

  NextNotice next(kit.notices());
  // What Windows posts for the registered keys.
  PostMessageW(kit.window(), WM_HOTKEY, Win32HotKeyKit::HOT_KEY_ID, MAKELPARAM(MOD_ALT | MOD_SHIFT, 'M'));
  const auto notice = next.wait();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->id, static_cast<std::uint32_t>(Win32HotKeyKit::HOT_KEY_ID));
  EXPECT_TRUE(notice->pressed);
}

TEST(Win32HotKey, TypedKeysReachTheQueue) {
  Win32HotKeyKit kit;
  ASSERT_TRUE(kit.register_alt_shift_m());
  NextNotice next(kit.notices());
  INPUT keys[] = {key(VK_MENU, false), key(VK_SHIFT, false), key('M', false),
                  key('M', true),      key(VK_SHIFT, true),  key(VK_MENU, true)};
  ASSERT_EQ(SendInput(static_cast<UINT>(std::size(keys)), keys, sizeof(INPUT)), std::size(keys));
  const auto notice = next.wait();
  ASSERT_TRUE(notice) << "no WM_HOTKEY for typed keys";
  EXPECT_TRUE(notice->pressed);
}

// Real key presses of the X server: Wine sees them while one of its windows has the X keyboard focus.
TEST(Win32HotKey, KeysPressedOnTheXServerReachTheQueue) {
  if (GetFileAttributesW(L"Z:/usr/bin/xdotool") == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "needs xdotool";
  WindowHandle focus(CreateWindowExW(0, L"STATIC", L"focus", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, nullptr,
                                     nullptr, GetModuleHandleW(nullptr), nullptr));
  ASSERT_TRUE(focus);
  const auto x_window = reinterpret_cast<std::uintptr_t>(GetPropW(focus.get(), L"__wine_x11_whole_window"));
  if (x_window == 0) GTEST_SKIP() << "not a Wine X11 window";
  Win32HotKeyKit kit;
  ASSERT_TRUE(kit.register_alt_shift_m());
  NextNotice next(kit.notices());

  std::wstring command = L"/usr/bin/xdotool windowfocus --sync " + std::to_wstring(x_window) + L" key alt+shift+m";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // Wine starts Linux programs without a process handle: the notice is what is waited for.
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  KernelHandle process(info.hProcess);
  KernelHandle thread(info.hThread);
  // This thread's window takes part in the focus change; its messages must flow meanwhile.
  std::optional<HotKeyNotice> notice;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!(notice = next.wait(20ms)) && std::chrono::steady_clock::now() < deadline) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  ASSERT_TRUE(notice) << "no notice for keys pressed on the X server";
  EXPECT_TRUE(notice->pressed);
}

TEST(Win32HotKey, RefusedWhileAnotherThreadHoldsTheKeys) {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool release = false;
  std::thread holder([&] {
    const bool ok = RegisterHotKey(nullptr, 0x0ACE, MODIFIERS, 'M');
    {
      std::lock_guard lock(mutex);
      held = ok;
    }
    changed.notify_all();
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return release; });
    if (ok) UnregisterHotKey(nullptr, 0x0ACE);
  });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return held; }));
  }
  {
    Win32HotKeyKit kit;
    EXPECT_FALSE(kit.register_alt_shift_m());
    EXPECT_EQ(kit.window(), nullptr);
  }
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  holder.join();
}

TEST(Win32HotKey, RefusedWhileAnotherProgramHoldsTheKeysAndTakenOnceFree) {
  wchar_t module[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, module, MAX_PATH), 0u);
  std::wstring holder_path(module);
  holder_path = holder_path.substr(0, holder_path.find_last_of(L"\\/") + 1) + L"win32_hot_key_holder.exe";
  const std::wstring ready_name = L"qirano-hot-key-ready-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring release_name = L"qirano-hot-key-release-" + std::to_wstring(GetCurrentProcessId());
  KernelHandle ready(CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str()));
  KernelHandle release(CreateEventW(nullptr, TRUE, FALSE, release_name.c_str()));
  ASSERT_TRUE(ready && release);

  std::wstring command = L"\"" + holder_path + L"\" " + ready_name + L" " + release_name;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(holder_path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &info))
      << GetLastError();
  KernelHandle process(info.hProcess);
  KernelHandle thread(info.hThread);
  const HANDLE started[] = {ready.get(), process.get()};
  ASSERT_EQ(WaitForMultipleObjects(2, started, FALSE, 20000), WAIT_OBJECT_0) << "the holder did not start";
  ASSERT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the holder got no keys";

  Win32HotKeyKit kit;
  EXPECT_FALSE(kit.register_alt_shift_m());
  EXPECT_EQ(kit.window(), nullptr);

  SetEvent(release.get());
  ASSERT_EQ(WaitForSingleObject(process.get(), 20000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(process.get(), &code);
  EXPECT_EQ(code, 0u);
  // The failed attempt left nothing behind: the same kit takes the keys now.
  EXPECT_TRUE(kit.register_alt_shift_m());
}

TEST(Win32HotKey, KitEndLetsGoOfTheKeysAndClosesTheQueue) {
  auto kit = std::make_unique<Win32HotKeyKit>();
  ASSERT_TRUE(kit->register_alt_shift_m());
  const HWND window = kit->window();
  auto queue = kit->notices();
  ASSERT_FALSE(keys_are_free());
  kit.reset();
  EXPECT_TRUE(keys_are_free());
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(queue->receive(), std::nullopt);
}

}  // namespace
}  // namespace qirano::win32
