// UTF-8 outside, UTF-16 inside: the text conversions every Win32 port needs.
#pragma once

#include <string>
#include <string_view>

namespace qirano {

// Invalid UTF-8 sequences become U+FFFD.
std::wstring to_wide(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text);

// The system's words for a message code (an HRESULT or a Win32 error), looked up in `module`'s message table first
// when one is given, without the trailing line break; empty when there are none.
std::string system_message(unsigned long code, void* module = nullptr);

}  // namespace qirano
