// The Win32 tray port against the notification area Wine runs: icons added, changed and removed, the popup menu
// driven by the icon's click messages, and the icon's return after the task bar restarts.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32_tray.h"

namespace qirano::win32 {
namespace {

using namespace std::chrono_literals;

RgbaImage solid_image(std::uint8_t red, std::uint32_t size = 32) {
  RgbaImage image{size, size, {}};
  for (std::uint32_t i = 0; i < size * size; ++i) image.pixels.insert(image.pixels.end(), {red, 40, 200, 255});
  return image;
}

// Runs this thread's messages until `done` holds or the deadline passes.
template <class Condition>
bool pump_until(Condition done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

// Whether the notification area holds an icon of this window and id: only a known icon can be modified. The
// callback message is set to what it already is, so nothing changes.
bool notification_area_has(HWND window, UINT id) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = id;
  data.uFlags = NIF_MESSAGE;
  data.uCallbackMessage = Win32TrayKit::CALLBACK_MESSAGE;
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

bool icon_handle_is_live(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return false;
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return true;
}

Win32TrayIcon& as_win32(const std::unique_ptr<TrayIcon>& icon) { return dynamic_cast<Win32TrayIcon&>(*icon); }

// The next activation of a kit's queue, received on a thread of its own while the test pumps messages. The
// thread ends when the kit closes the queue, at the latest.
class NextActivation {
 public:
  explicit NextActivation(const std::shared_ptr<BlockingQueue<std::string>>& queue)
      : state_(std::make_shared<State>()) {
    std::thread([queue, state = state_] {
      auto value = queue->receive();
      std::lock_guard lock(state->mutex);
      state->value = std::move(value);
      state->done = true;
    }).detach();
  }
  bool arrived() const {
    std::lock_guard lock(state_->mutex);
    return state_->done;
  }
  std::optional<std::string> value() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

 private:
  struct State {
    std::mutex mutex;
    bool done = false;
    std::optional<std::string> value;
  };
  std::shared_ptr<State> state_;
};

// The popup menu's window while it is shown (menus are windows of the system class "#32768").
HWND shown_popup_menu() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND window, LPARAM result) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(window, name, static_cast<int>(std::size(name)));
        if (std::wstring(name) != L"#32768" || !IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Starts a Linux program of the X side (Wine runs it; no process handle comes back, so callers wait for its
// effect). False where there is no such program, for instance on Windows itself.
bool run_linux_program(const std::wstring& program, const std::wstring& arguments) {
  const std::wstring path = L"Z:" + program;
  std::wstring command = program + L" " + arguments;
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return false;
  if (info.hProcess) CloseHandle(info.hProcess);
  if (info.hThread) CloseHandle(info.hThread);
  return true;
}

// A real mouse click of the X server at a screen point (button 1: left, 3: right).
bool x_click(POINT at, int button) {
  return run_linux_program(L"/usr/bin/xdotool", L"mousemove " + std::to_wstring(at.x) + L" " + std::to_wstring(at.y) +
                                                    L" click " + std::to_wstring(button));
}

// Watches, on a thread of its own, for the popup menu; once it is shown notes which menu it is and which window
// is in front, then picks an item with the keyboard (Down `position` times, then Enter) or, with position 0,
// dismisses it (Escape).
class MenuPicker {
 public:
  explicit MenuPicker(int position) {
    thread_ = std::thread([this, position] {
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      HWND popup = nullptr;
      while (!stop_ && !(popup = shown_popup_menu())) {
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(10ms);
      }
      if (!popup) return;
      shown_menu_ = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
      foreground_ = GetForegroundWindow();
      seen_ = true;
      for (int i = 0; i < position; ++i) PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
      PostMessageW(popup, WM_KEYDOWN, position > 0 ? VK_RETURN : VK_ESCAPE, 0);
    });
  }
  ~MenuPicker() { finish(); }
  MenuPicker(const MenuPicker&) = delete;
  MenuPicker& operator=(const MenuPicker&) = delete;

  void finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool seen() const { return seen_; }
  HMENU shown_menu() const { return shown_menu_; }
  HWND foreground() const { return foreground_; }

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> seen_{false};
  std::atomic<HMENU> shown_menu_{nullptr};
  std::atomic<HWND> foreground_{nullptr};
};

const std::vector<std::string> LABELS = {"فتح QIRANO AI OS", "إظهار / إخفاء الجزيرة العائمة",
                                         "تشغيل نفق Cloudflare للجوال", "Quit & stop"};

// A kit with the four items appended, in order, and one icon.
struct TrayWithMenu {
  Win32TrayKit kit;
  std::vector<std::string> ids;
  std::unique_ptr<TrayIcon> icon;

  TrayWithMenu() {
    for (const auto& label : LABELS) ids.push_back(kit.create_menu_item(label));
    for (const auto& id : ids) EXPECT_TRUE(kit.append_menu_item(id));
    auto created = kit.create_tray_icon("QIRANO AI OS", solid_image(10));
    EXPECT_TRUE(created) << (created ? "" : created.error().describe());
    if (created) icon = std::move(created).value();
  }
  UINT icon_id() const { return icon ? as_win32(icon).id() : 0; }
  // The click message the notification area sends for this icon (NOTIFYICON_VERSION_4: the event in the low
  // word of lParam, the icon's id in the high word, the cursor position in wParam).
  void click(UINT event) const {
    PostMessageW(kit.window(), Win32TrayKit::CALLBACK_MESSAGE, MAKEWPARAM(300, 400), MAKELPARAM(event, icon_id()));
  }
};

TEST(Win32Tray, IconIsAddedChangedAndRemoved) {
  Win32TrayKit kit;
  auto first = kit.create_tray_icon("QIRANO AI OS", solid_image(10));
  ASSERT_TRUE(first) << first.error().describe();
  auto second = kit.create_tray_icon("QIRANO AI OS", solid_image(20));
  ASSERT_TRUE(second) << second.error().describe();
  const HWND window = kit.window();
  ASSERT_NE(window, nullptr);
  const UINT first_id = as_win32(first.value()).id();
  const UINT second_id = as_win32(second.value()).id();
  EXPECT_NE(first_id, second_id);
  EXPECT_TRUE(notification_area_has(window, first_id));
  EXPECT_TRUE(notification_area_has(window, second_id));

  EXPECT_TRUE(first.value()->set_image(solid_image(30)));
  EXPECT_FALSE(first.value()->set_image(RgbaImage{32, 32, std::vector<std::uint8_t>(32 * 32 * 4 - 1)}));

  first.value().reset();
  EXPECT_FALSE(notification_area_has(window, first_id));
  EXPECT_TRUE(notification_area_has(window, second_id));
  second.value().reset();
  EXPECT_FALSE(notification_area_has(window, second_id));
}

TEST(Win32Tray, ImageIsReplacedInPlaceAndThePreviousHandleReleased) {
  Win32TrayKit kit;
  auto created = kit.create_tray_icon("QIRANO AI OS", solid_image(0));
  ASSERT_TRUE(created) << created.error().describe();
  Win32TrayIcon& icon = as_win32(created.value());
  const UINT id = icon.id();
  const DWORD gdi_before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  const DWORD user_before = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);

  for (int change = 1; change <= 300; ++change) {
    const HICON previous = icon.icon();
    ASSERT_TRUE(icon.set_image(solid_image(static_cast<std::uint8_t>(change % 256))));
    ASSERT_NE(icon.icon(), previous);
    ASSERT_TRUE(icon_handle_is_live(icon.icon()));
    ASSERT_FALSE(icon_handle_is_live(previous)) << "change " << change << " kept the previous icon";
  }
  // Still the same entry of the notification area: changed, not added again.
  EXPECT_EQ(icon.id(), id);
  EXPECT_TRUE(notification_area_has(kit.window(), id));
  // Wine reports no counts (0); Windows does, and then they stay where they were.
  const DWORD gdi_after = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  const DWORD user_after = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  std::printf("GDI objects %lu -> %lu, USER objects %lu -> %lu over 300 changes\n", gdi_before, gdi_after, user_before,
              user_after);
  EXPECT_LE(gdi_after, gdi_before + 10);
  EXPECT_LE(user_after, user_before + 10);
}

TEST(Win32Tray, MenuItemsGetUniqueIdsAndKeepTheirOrderAndText) {
  Win32TrayKit kit;
  std::vector<std::string> ids;
  for (const auto& label : LABELS) ids.push_back(kit.create_menu_item(label));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_FALSE(ids[i].empty());
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);
  }
  EXPECT_EQ(kit.menu(), nullptr) << "no menu before an item is appended";
  for (const auto& id : ids) EXPECT_TRUE(kit.append_menu_item(id));
  EXPECT_FALSE(kit.append_menu_item(ids[0])) << "an item is appended once";
  EXPECT_FALSE(kit.append_menu_item("no-such-item"));
  EXPECT_FALSE(kit.append_menu_item(""));

  const HMENU menu = kit.menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 4);
  // Arabic labels keep their right-to-left order inside an embedding; '&' is no mnemonic.
  const std::vector<std::wstring> shown = {L"\u202Bفتح QIRANO AI OS\u202C",
                                           L"\u202Bإظهار / إخفاء الجزيرة العائمة\u202C",
                                           L"\u202Bتشغيل نفق Cloudflare للجوال\u202C", L"Quit && stop"};
  for (UINT position = 0; position < 4; ++position) {
    SCOPED_TRACE(position);
    wchar_t text[128] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = static_cast<UINT>(std::size(text));
    ASSERT_TRUE(GetMenuItemInfoW(menu, position, TRUE, &info));
    EXPECT_EQ(std::wstring(text), shown[position]);
    EXPECT_EQ(info.wID, kit.command_of(ids[position]));
    EXPECT_NE(info.wID, 0u);
    EXPECT_EQ(info.hSubMenu, nullptr);
    EXPECT_EQ(info.fState & (MFS_DISABLED | MFS_CHECKED), 0u) << "enabled, unchecked";
    EXPECT_EQ(info.fType, static_cast<UINT>(MFT_STRING));
  }
}

struct ClickCase {
  const char* name;
  UINT event;    // what the notification area reports
  int position;  // the item picked, 1-based
};

TEST(Win32Tray, EitherClickShowsTheMenuAndThePickedItemReachesTheQueue) {
  const ClickCase cases[] = {
      {"right click", WM_CONTEXTMENU, 4},
      {"left click", NIN_SELECT, 2},
      {"keyboard", NIN_KEYSELECT, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrayWithMenu tray;
    ASSERT_TRUE(tray.icon);
    NextActivation next(tray.kit.menu_events());
    MenuPicker picker(c.position);
    tray.click(c.event);
    ASSERT_TRUE(pump_until([&] { return next.arrived(); })) << "no activation (menu seen: " << picker.seen() << ")";
    picker.finish();
    EXPECT_TRUE(picker.seen());
    EXPECT_EQ(picker.shown_menu(), tray.kit.menu());
    EXPECT_EQ(picker.foreground(), tray.kit.window()) << "the menu's owner comes to the front first";
    EXPECT_EQ(next.value(), tray.ids[static_cast<std::size_t>(c.position - 1)]);
  }
}

TEST(Win32Tray, OtherIconEventsShowNoMenuAndADismissedMenuQueuesNothing) {
  TrayWithMenu tray;
  ASSERT_TRUE(tray.icon);
  NextActivation next(tray.kit.menu_events());
  for (UINT event : {UINT{WM_LBUTTONDBLCLK}, UINT{WM_MOUSEMOVE}, UINT{WM_LBUTTONDOWN}, UINT{WM_LBUTTONUP},
                     UINT{WM_RBUTTONDOWN}, UINT{WM_RBUTTONUP}, UINT{NIN_BALLOONUSERCLICK}}) {
    SCOPED_TRACE(event);
    // A menu opened here would hold the loop until the picker dismissed it.
    MenuPicker picker(0);
    tray.click(event);
    PostMessageW(tray.kit.window(), WM_NULL, 0, 0);
    ASSERT_TRUE(pump_until([&] {
      // The click's message is handled once the queue holds no message for the window any more.
      MSG message;
      return !PeekMessageW(&message, tray.kit.window(), 0, 0, PM_NOREMOVE);
    }));
    picker.finish();
    EXPECT_FALSE(picker.seen());
  }
  // Opened and dismissed: nothing is activated.
  {
    MenuPicker picker(0);
    tray.click(WM_CONTEXTMENU);
    ASSERT_TRUE(pump_until([&] { return picker.seen(); }));
    picker.finish();
  }
  // A command for an id that is no item, and one that is not from a menu, are dropped.
  PostMessageW(tray.kit.window(), WM_COMMAND, MAKEWPARAM(0x7777, 0), 0);
  PostMessageW(tray.kit.window(), WM_COMMAND, MAKEWPARAM(tray.kit.command_of(tray.ids[0]), 1), 0);
  // Then a real one, which must be the first to arrive.
  PostMessageW(tray.kit.window(), WM_COMMAND, MAKEWPARAM(tray.kit.command_of(tray.ids[2]), 0), 0);
  ASSERT_TRUE(pump_until([&] { return next.arrived(); }));
  EXPECT_EQ(next.value(), tray.ids[2]);
}

// Real clicks through Wine's own notification area (the "Wine System Tray" window it shows when the X side has no
// tray): the icon's click reaches the kit, the menu shows, and a click on an item reaches the queue.
TEST(Win32Tray, RealClicksOnTheIconAndOnAnItemReachTheQueue) {
  struct Case {
    const char* name;
    int button;    // on the icon
    int position;  // the item clicked, 1-based
  };
  for (const Case& c : {Case{"right click", 3, 3}, Case{"left click", 1, 1}}) {
    SCOPED_TRACE(c.name);
    TrayWithMenu tray;
    ASSERT_TRUE(tray.icon);
    const HWND area = FindWindowW(nullptr, L"Wine System Tray");
    if (!area || GetFileAttributesW(L"Z:/usr/bin/xdotool") == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "needs Wine's own notification area window and xdotool";
    // The only icon there, so it holds the first place.
    POINT icon_point{GetSystemMetrics(SM_CXSMICON) / 2 + 2, GetSystemMetrics(SM_CYSMICON) / 2 + 2};
    ASSERT_TRUE(pump_until([&] { return IsWindowVisible(area) != FALSE; }));
    ClientToScreen(area, &icon_point);

    NextActivation next(tray.kit.menu_events());
    std::atomic<bool> clicked_item{false};
    std::thread picker([&] {
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      const auto before_deadline = [&] { return std::chrono::steady_clock::now() < deadline; };
      while (!shown_popup_menu() && before_deadline()) std::this_thread::sleep_for(10ms);
      const auto position = static_cast<UINT>(c.position - 1);
      RECT item{};
      if (!shown_popup_menu() || !GetMenuItemRect(nullptr, tray.kit.menu(), position, &item)) return;
      const POINT center{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
      // The pointer first rests on the item until the menu highlights it (the X side places a new window a moment
      // after Windows does), then clicks where it is.
      const auto highlighted = [&] {
        return (GetMenuState(tray.kit.menu(), position, MF_BYPOSITION) & MF_HILITE) != 0;
      };
      for (int attempt = 0; !highlighted() && before_deadline(); ++attempt) {
        if (!run_linux_program(L"/usr/bin/xdotool", L"mousemove " + std::to_wstring(center.x + attempt % 2) + L" " +
                                                        std::to_wstring(center.y)))
          return;
        const auto retry = std::chrono::steady_clock::now() + 300ms;
        while (!highlighted() && std::chrono::steady_clock::now() < retry) std::this_thread::sleep_for(10ms);
      }
      if (highlighted()) clicked_item = run_linux_program(L"/usr/bin/xdotool", L"click 1");
    });
    ASSERT_TRUE(x_click(icon_point, c.button));
    const bool arrived = pump_until([&] { return next.arrived(); });
    picker.join();
    ASSERT_TRUE(arrived) << "item clicked: " << clicked_item;
    EXPECT_EQ(next.value(), tray.ids[static_cast<std::size_t>(c.position - 1)]);
  }
}

TEST(Win32Tray, IconComesBackWhenTheTaskBarRestarts) {
  TrayWithMenu tray;
  ASSERT_TRUE(tray.icon);
  const HWND window = tray.kit.window();
  // The window is top-level, where the task bar's broadcast reaches.
  EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());
  // A restarted task bar knows no icon: take ours out behind the kit's back.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = tray.icon_id();
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  ASSERT_FALSE(notification_area_has(window, tray.icon_id()));

  // What a new task bar sends to every top-level window.
  PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(pump_until([&] { return notification_area_has(window, tray.icon_id()); }));
  // Back with the current image: the icon changes in place again.
  EXPECT_TRUE(tray.icon->set_image(solid_image(99)));
}

TEST(Win32Tray, KitEndClosesTheActivationQueue) {
  auto kit = std::make_unique<Win32TrayKit>();
  auto queue = kit->menu_events();
  kit.reset();
  EXPECT_EQ(queue->receive(), std::nullopt);
}

}  // namespace
}  // namespace qirano::win32
