// Tray port on the Win32 notification area: Shell_NotifyIconW icons and a TrackPopupMenu menu on a hidden window.
#include "platform/win32/win32_tray.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <utility>
#include <vector>

#include "platform/win32/rgba_icon.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_window_class.h"

namespace qirano::win32 {

namespace {

constexpr const wchar_t* WINDOW_CLASS = L"QiranoAiOsTrayWindow";
// WM_COMMAND carries a command id in 16 bits.
constexpr UINT LAST_COMMAND = 0xFFFF;

void destroy_menu(HMENU menu) { DestroyMenu(menu); }
using MenuHandle = Handle<HMENU, destroy_menu>;

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// The direction of the label's first strongly directed character: an Arabic or Hebrew label reads right to left
// even where it embeds Latin words.
bool reads_right_to_left(const std::wstring& label) {
  if (label.empty()) return false;
  std::vector<WORD> types(label.size());
  if (!GetStringTypeW(CT_CTYPE2, label.data(), static_cast<int>(label.size()), types.data())) return false;
  for (WORD type : types) {
    if (type == C2_RIGHTTOLEFT) return true;
    if (type == C2_LEFTTORIGHT) return false;
  }
  return false;
}

// What the menu shows for a label. Menus take '&' as the prefix of a keyboard mnemonic; the items have none, so
// every '&' is shown as itself. Menus lay their text out left to right, which would put the Latin words of a
// right-to-left label after its Arabic ones: a right-to-left embedding (RLE ... PDF) keeps the label's own order.
// (MFT_RIGHTORDER would do it for the whole item, but Wine then gives such items no height.)
std::wstring menu_text(const std::wstring& label) {
  const bool right_to_left = reads_right_to_left(label);
  std::wstring text;
  if (right_to_left) text.push_back(L'\u202B');
  for (wchar_t c : label) {
    text.push_back(c);
    if (c == L'&') text.push_back(L'&');
  }
  if (right_to_left) text.push_back(L'\u202C');
  return text;
}

}  // namespace

// One notification-area icon as the shell knows it: enough to add it again after the task bar restarts.
struct TrayEntry {
  UINT id = 0;
  std::wstring tooltip;
  IconHandle icon;
};

struct TrayHost {
  TrayHost() = default;
  // The window goes first, while what its procedure reads still exists; the procedure no longer sees the host.
  ~TrayHost() {
    if (window) SetWindowLongPtrW(window.get(), GWLP_USERDATA, 0);
    window.reset();
  }
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  WindowHandle window;
  UINT taskbar_created = 0;
  MenuHandle menu;
  std::map<UINT, std::string> commands;  // command id -> item id
  std::shared_ptr<BlockingQueue<std::string>> events;
  std::vector<TrayEntry*> entries;  // the icons that exist, owned by their TrayIcon
  UINT next_icon_id = 1;

  bool ensure_window();
  NOTIFYICONDATAW data_of(const TrayEntry& entry, UINT flags) const;
  bool add(const TrayEntry& entry) const;
  void show_menu(POINT at) const;
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
};

NOTIFYICONDATAW TrayHost::data_of(const TrayEntry& entry, UINT flags) const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window.get();
  data.uID = entry.id;
  data.uFlags = flags;
  data.uCallbackMessage = Win32TrayKit::CALLBACK_MESSAGE;
  data.hIcon = entry.icon.get();
  // Cut at the field's size, never inside a surrogate pair.
  std::size_t length = std::min(entry.tooltip.size(), std::size(data.szTip) - 1);
  if (length > 0 && length < entry.tooltip.size() && IS_HIGH_SURROGATE(entry.tooltip[length - 1])) --length;
  std::wmemcpy(data.szTip, entry.tooltip.data(), length);
  data.szTip[length] = L'\0';
  return data;
}

bool TrayHost::add(const TrayEntry& entry) const {
  // NIF_SHOWTIP: with version 4 the standard tooltip shows only when asked for.
  NOTIFYICONDATAW data = data_of(entry, NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
  if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
  // Version 4: clicks arrive as NIN_SELECT and WM_CONTEXTMENU with the cursor position in wParam.
  data.uVersion = NOTIFYICON_VERSION_4;
  Shell_NotifyIconW(NIM_SETVERSION, &data);
  return true;
}

bool TrayHost::ensure_window() {
  if (window) return true;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!register_window_class(WINDOW_CLASS, &TrayHost::window_proc)) return false;
  // A top-level window, never shown: message-only windows miss the task bar's broadcast.
  window.reset(CreateWindowExW(WS_EX_TOOLWINDOW, WINDOW_CLASS, L"QIRANO AI OS tray", WS_POPUP, 0, 0, 0, 0, nullptr,
                               nullptr, instance, nullptr));
  if (!window) return false;
  SetWindowLongPtrW(window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  // Run as administrator, the shell would otherwise never hear the task bar (of lower integrity) restart.
  if (taskbar_created != 0) ChangeWindowMessageFilterEx(window.get(), taskbar_created, MSGFLT_ALLOW, nullptr);
  return true;
}

void TrayHost::show_menu(POINT at) const {
  if (!menu || GetMenuItemCount(menu.get()) <= 0) return;
  // A popup menu of a background process closes when the user clicks elsewhere only if its owner is in front,
  // and it needs one more message after it returns to close properly when dismissed.
  SetForegroundWindow(window.get());
  const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  TrackPopupMenu(menu.get(), align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, window.get(), nullptr);
  PostMessageW(window.get(), WM_NULL, 0, 0);
}

LRESULT CALLBACK TrayHost::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* host = reinterpret_cast<TrayHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!host) return DefWindowProcW(window, message, wparam, lparam);
  if (message == Win32TrayKit::CALLBACK_MESSAGE) {
    // Left and right click open the same menu; there is no default action.
    switch (LOWORD(lparam)) {
      case NIN_SELECT:
      case NIN_KEYSELECT:
      case WM_CONTEXTMENU: host->show_menu(POINT{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)}); break;
      default: break;
    }
    return 0;
  }
  if (message == WM_COMMAND && HIWORD(wparam) == 0) {
    const auto found = host->commands.find(LOWORD(wparam));
    if (found != host->commands.end()) host->events->push(found->second);
    return 0;
  }
  if (message == host->taskbar_created && host->taskbar_created != 0) {
    // A new task bar starts empty: every icon that exists goes back in.
    for (const TrayEntry* entry : host->entries) host->add(*entry);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

Win32TrayIcon::Win32TrayIcon(std::shared_ptr<TrayHost> host, std::unique_ptr<TrayEntry> entry)
    : host_(std::move(host)), entry_(std::move(entry)) {
  host_->entries.push_back(entry_.get());
}

Win32TrayIcon::~Win32TrayIcon() {
  std::erase(host_->entries, entry_.get());
  NOTIFYICONDATAW data = host_->data_of(*entry_, 0);
  Shell_NotifyIconW(NIM_DELETE, &data);
}

UINT Win32TrayIcon::id() const { return entry_->id; }

HICON Win32TrayIcon::icon() const { return entry_->icon.get(); }

bool Win32TrayIcon::apply_image(const RgbaImage& image) {
  IconHandle icon = make_rgba_icon(image);
  if (!icon) return false;
  NOTIFYICONDATAW data = host_->data_of(*entry_, NIF_ICON);
  data.hIcon = icon.get();
  if (!Shell_NotifyIconW(NIM_MODIFY, &data)) return false;
  // The notification area keeps a copy of its own: the image shown before is released now.
  entry_->icon = std::move(icon);
  return true;
}

Win32TrayKit::Win32TrayKit() : host_(std::make_shared<TrayHost>()) { host_->events = events_; }

Win32TrayKit::~Win32TrayKit() { events_->close(); }

std::string Win32TrayKit::create_menu_item(const std::string& label) {
  if (next_command_ > LAST_COMMAND) return {};
  const UINT command = next_command_++;
  std::string id = "qirano-tray-item-" + std::to_string(command);
  items_.emplace(id, Item{widen(label), command, false});
  host_->commands.emplace(command, id);
  return id;
}

bool Win32TrayKit::append_menu_item(const std::string& id) {
  auto found = items_.find(id);
  if (found == items_.end() || found->second.appended) return false;
  if (!host_->menu) host_->menu.reset(CreatePopupMenu());
  if (!host_->menu) return false;
  const Item& item = found->second;
  std::wstring text = menu_text(item.label);
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
  info.fType = MFT_STRING;
  info.wID = item.command;
  info.dwTypeData = text.data();
  if (!InsertMenuItemW(host_->menu.get(), static_cast<UINT>(GetMenuItemCount(host_->menu.get())), TRUE, &info))
    return false;
  found->second.appended = true;
  return true;
}

HWND Win32TrayKit::window() const { return host_->window.get(); }

HMENU Win32TrayKit::menu() const { return host_->menu.get(); }

UINT Win32TrayKit::command_of(const std::string& id) const {
  const auto found = items_.find(id);
  return found == items_.end() ? 0 : found->second.command;
}

Result<std::unique_ptr<TrayIcon>> Win32TrayKit::make_tray_icon(const std::string& tooltip, const RgbaImage& image) {
  using R = Result<std::unique_ptr<TrayIcon>>;
  if (!host_->ensure_window()) return R::failure("cannot create the tray's window");
  auto entry = std::make_unique<TrayEntry>();
  entry->id = host_->next_icon_id++;
  entry->tooltip = widen(tooltip);
  entry->icon = make_rgba_icon(image);
  if (!entry->icon) return R::failure("cannot make the tray icon image");
  if (!host_->add(*entry)) return R::failure("the notification area refused the icon");
  return R::success(std::make_unique<Win32TrayIcon>(host_, std::move(entry)));
}

}  // namespace qirano::win32
