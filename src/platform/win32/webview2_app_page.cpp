// What makes a WebView2 page behave as an app's, not a browser's: its settings and its right-click menu.
#include "platform/win32/webview2_app_page.h"

#include <WebView2.h>
#include <objbase.h>
#include <wrl/client.h>

#include <array>

namespace qirano::win32 {

namespace {

using Microsoft::WRL::ComPtr;

template <class Wanted, class Have>
ComPtr<Wanted> as(Have& object, const IID& id) {
  ComPtr<Wanted> wanted;
  if (FAILED(object.QueryInterface(id, reinterpret_cast<void**>(wanted.GetAddressOf())))) return nullptr;
  return wanted;
}

}  // namespace

bool keeps_context_menu_item(std::wstring_view name, bool developer_tools) {
  // The names are the items' English labels in lower camel case, spelling suggestions "spellCheck"
  // (learn.microsoft.com, ICoreWebView2ContextMenuItem::get_Name).
  static constexpr std::array<std::wstring_view, 10> EDITING{
      L"cut",       L"copy", L"paste", L"pasteAsPlainText", L"pasteAndMatchStyle",
      L"selectAll", L"undo", L"redo",  L"spellCheck",       L"emoji"};
  for (const std::wstring_view kept : EDITING) {
    if (name == kept) return true;
  }
  return developer_tools && name == L"inspectElement";
}

void filter_context_menu(ICoreWebView2ContextMenuRequestedEventArgs& args, bool developer_tools) {
  ComPtr<ICoreWebView2ContextMenuItemCollection> items;
  UINT32 count = 0;
  if (FAILED(args.get_MenuItems(&items)) || !items || FAILED(items->get_Count(&count))) return;
  // From the end, so that removing an item leaves the indices still to visit as they were.
  for (UINT32 index = count; index-- > 0;) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    if (FAILED(items->GetValueAtIndex(index, &item)) || !item) continue;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind{};
    LPWSTR name = nullptr;
    const bool named = SUCCEEDED(item->get_Name(&name)) && name;
    const bool keep = named && SUCCEEDED(item->get_Kind(&kind)) &&
                      kind != COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR &&
                      keeps_context_menu_item(name, developer_tools);
    CoTaskMemFree(name);
    if (!keep) items->RemoveValueAtIndex(index);
  }
}

void apply_app_page_settings(ICoreWebView2Settings& settings, bool developer_tools) {
  // learn.microsoft.com, ICoreWebView2Settings::put_IsStatusBarEnabled, ICoreWebView2Settings3::
  // put_AreBrowserAcceleratorKeysEnabled (which also names the developer-tools keys among those it turns off),
  // ICoreWebView2Settings5::put_IsPinchZoomEnabled, ICoreWebView2Settings6::put_IsSwipeNavigationEnabled.
  settings.put_IsStatusBarEnabled(FALSE);
  if (auto keys = as<ICoreWebView2Settings3>(settings, IID_ICoreWebView2Settings3)) {
    keys->put_AreBrowserAcceleratorKeysEnabled(developer_tools ? TRUE : FALSE);
  }
  if (auto pinch = as<ICoreWebView2Settings5>(settings, IID_ICoreWebView2Settings5)) {
    pinch->put_IsPinchZoomEnabled(FALSE);
  }
  if (auto swipe = as<ICoreWebView2Settings6>(settings, IID_ICoreWebView2Settings6)) {
    swipe->put_IsSwipeNavigationEnabled(FALSE);
  }
}

}  // namespace qirano::win32
