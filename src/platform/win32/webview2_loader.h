// The WebView2 loader beside the executable, the runtime check made before anything else, and the views' data folder.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace qirano::win32 {

// WebView2Loader.dll from the executable's own folder, by its full path (never one found along the search path);
// loaded at the first call and kept. Null when it is not there.
HMODULE webview2_loader();

// Nothing when the loader finds an installed WebView2 runtime; otherwise why not: the loader's HRESULT, or
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when it answers with no version.
std::optional<HRESULT> webview2_runtime_missing();

// Where the runtime may download itself from; offered to the user when it is missing.
inline constexpr char WEBVIEW2_DOWNLOAD_PAGE[] = "https://developer.microsoft.com/microsoft-edge/webview2/";

// The text of the box that says the runtime is missing: Arabic first, as the tray speaks it, then English.
std::wstring webview2_missing_text();

// Asks in a Yes/No box (title "QIRANO AI OS") whether to open the download page; true for Yes. Returns once the
// user has answered.
bool ask_to_open_webview2_download();

// `<local_app_data>\QIRANO AI OS\WebView2`, made (with its parents) when missing. The views' user data lives
// there, a folder the user owns; beside the executable (the runtime's default) it cannot be written under Program
// Files. Nothing when it cannot be made.
std::optional<std::wstring> webview2_user_data_folder_in(const std::wstring& local_app_data);

// The same under this user's local application data folder (SHGetKnownFolderPath(FOLDERID_LocalAppData)),
// unaffected by updates of the program.
std::optional<std::wstring> webview2_user_data_folder();

}  // namespace qirano::win32
