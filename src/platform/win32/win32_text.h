// UTF-8 outside, UTF-16 inside: the text conversions every Win32 port needs.
#pragma once

#include <string>
#include <string_view>

namespace qirano {

// Invalid UTF-8 sequences become U+FFFD.
std::wstring to_wide(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text);

}  // namespace qirano
