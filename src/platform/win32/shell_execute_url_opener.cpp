// Opens URLs with ShellExecuteW: the URL as one wide string, no command interpreter on the way.
#include "platform/win32/shell_execute_url_opener.h"

#include <windows.h>
// after windows.h
#include <shellapi.h>

#include "platform/win32/win32_text.h"

namespace qirano {

bool ShellExecuteUrlOpener::launch(const std::string& url) {
  const std::wstring wide = to_wide(url);
  // Values above 32 mean the handler was started.
  const auto result =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace qirano
