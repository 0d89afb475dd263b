// Path composition as plain text: joined with the platform's separator, never normalised.
#pragma once

#include <string>
#include <string_view>

namespace qirano {

#ifdef _WIN32
inline constexpr char PATH_SEPARATOR = '\\';
#else
inline constexpr char PATH_SEPARATOR = '/';
#endif

// `dir` followed by `name`, with one separator between them unless `dir` already ends in one.
std::string join_path(std::string_view dir, std::string_view name);

// The path without its last component ("/app/bin/shell" gives "/app/bin", "/shell" gives "/").
std::string parent_directory(std::string_view path);

bool is_absolute_path(std::string_view path);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

}  // namespace qirano
