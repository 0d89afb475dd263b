// The WebView2 loader beside the executable, the runtime check made before anything else, and the views' data folder.
#include "platform/win32/webview2_loader.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "platform/win32/win32_host_paths.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"

namespace qirano::win32 {

namespace {

bool make_directory(const std::wstring& path) {
  return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// The folder and every missing folder above it.
bool make_directories(const std::wstring& path) {
  for (std::size_t slash = path.find_first_of(L"\\/", 3); slash != std::wstring::npos;
       slash = path.find_first_of(L"\\/", slash + 1)) {
    make_directory(path.substr(0, slash));
  }
  return make_directory(path);
}

}  // namespace

HMODULE webview2_loader() {
  static const HMODULE loader = [] {
    auto path = executable_path_wide();
    if (!path) return HMODULE{};
    path->resize(path->find_last_of(L"\\/") + 1);
    return LoadLibraryW((*path + L"WebView2Loader.dll").c_str());
  }();
  return loader;
}

std::optional<HRESULT> webview2_runtime_missing() {
  const HMODULE loader = webview2_loader();
  if (!loader) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  using GetVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  const auto get_version = reinterpret_cast<GetVersion>(
      reinterpret_cast<void (*)()>(GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
  if (!get_version) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  // The installed Evergreen runtime (no fixed browser folder is shipped). Without one the loader either fails or
  // answers with no version, depending on its release.
  LPWSTR version = nullptr;
  const HRESULT result = get_version(nullptr, &version);
  const bool found = SUCCEEDED(result) && version && *version;
  CoTaskMemFree(version);
  if (found) return std::nullopt;
  return FAILED(result) ? result : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

std::wstring webview2_missing_text() {
  // UTF-8 here, so that the source's encoding never decides the text.
  static const char text[] =
      "\xD9\x8A\xD8\xAD\xD8\xAA\xD8\xA7\xD8\xAC QIRANO AI OS \xD8\xA5\xD9\x84\xD9\x89 Microsoft Edge WebView2 Runtime"
      "\xD8\x8C \xD9\x88\xD9\x87\xD9\x88 \xD8\xBA\xD9\x8A\xD8\xB1 \xD9\x85\xD8\xAB\xD8\xA8\xD9\x91\xD8\xAA \xD8\xB9"
      "\xD9\x84\xD9\x89 \xD9\x87\xD8\xB0\xD8\xA7 \xD8\xA7\xD9\x84\xD8\xAC\xD9\x87\xD8\xA7\xD8\xB2.\n"
      "\xD9\x87\xD9\x84 \xD8\xAA\xD8\xB1\xD9\x8A\xD8\xAF \xD9\x81\xD8\xAA\xD8\xAD \xD8\xB5\xD9\x81\xD8\xAD\xD8\xA9 "
      "\xD8\xAA\xD9\x86\xD8\xB2\xD9\x8A\xD9\x84\xD9\x87 \xD8\xA7\xD9\x84\xD8\xA2\xD9\x86\xD8\x9F\n\n"
      "QIRANO AI OS needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.\n"
      "Do you want to open its download page now?";
  return to_wide(text);
}

bool ask_to_open_webview2_download() {
  // No window of the program exists yet: the box is owned by none and brought to the foreground itself.
  return MessageBoxW(nullptr, webview2_missing_text().c_str(), PROGRAM_TITLE,
                     MB_YESNO | MB_ICONERROR | MB_SETFOREGROUND) == IDYES;
}

std::optional<std::wstring> webview2_user_data_folder_in(const std::wstring& local_app_data) {
  if (local_app_data.empty()) return std::nullopt;
  std::wstring folder = local_app_data;
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  folder += L"QIRANO AI OS";
  folder += L"\\WebView2";
  if (!make_directories(folder)) return std::nullopt;
  return folder;
}

std::optional<std::wstring> webview2_user_data_folder() {
  PWSTR local_app_data = nullptr;
  // The known folder, not the environment variable: the same place whoever started the program.
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local_app_data);
  std::wstring base = SUCCEEDED(found) && local_app_data ? std::wstring(local_app_data) : std::wstring();
  CoTaskMemFree(local_app_data);
  return webview2_user_data_folder_in(base);
}

}  // namespace qirano::win32
