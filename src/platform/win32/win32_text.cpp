// UTF-8 ↔ UTF-16 through the system's converters; nothing is dropped, what cannot be converted becomes U+FFFD.
#include "platform/win32/win32_text.h"

#include <windows.h>

#include <climits>

namespace qirano {

std::wstring to_wide(std::string_view text) {
  // Empty input, input longer than an int can count, and failed conversion all give an empty
  // string.
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int length = static_cast<int>(text.size());
  // The first call, with no buffer, returns the number of UTF-16 units needed; the second call
  // fills exactly that many.
  const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), needed);
  return wide;
}

std::string to_utf8(std::wstring_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  // The system's converter already turns a lone surrogate into U+FFFD; mending it first makes that certain
  // whatever the converter does.
  std::wstring mended(text);
  // A valid pair is stepped over with ++i, and any lone surrogate is replaced. For example, a,
  // D800, b becomes a, U+FFFD, b.
  for (std::size_t i = 0; i < mended.size(); ++i) {
    const wchar_t unit = mended[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 < mended.size() && mended[i + 1] >= 0xDC00 && mended[i + 1] <= 0xDFFF) {
        ++i;
      } else {
        mended[i] = 0xFFFD;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      mended[i] = 0xFFFD;
    }
  }
  // The size fits in an int because mending keeps the length that was checked above.
  const int length = static_cast<int>(mended.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, mended.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string utf8(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, mended.data(), length, utf8.data(), needed, nullptr, nullptr);
  return utf8;
}

std::string system_message(unsigned long code, void* module) {
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // FORMAT_MESSAGE_FROM_SYSTEM stays set, so the system table is searched when the module's table
  // has no entry.
  if (module) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text = message ? to_utf8(std::wstring_view(message, length)) : std::string();
  // FormatMessageW allocated the buffer, so it is freed with LocalFree. Trailing carriage returns,
  // line feeds and spaces are then trimmed.
  if (message) LocalFree(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace qirano
