/*
 * Path helpers that work on text alone, plus a UTF-8 check: Windows builds treat both '\\' and '/'
 * as separators, other builds only '/', and nothing here reads the file system.
 */
#include "backend/path_text.h"

namespace qirano {
namespace {

bool is_separator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

}  // namespace

std::string join_path(std::string_view dir, std::string_view name) {
  std::string joined(dir);
  // An empty dir gives the name alone, not a rooted path.
  if (!joined.empty() && !is_separator(joined.back())) joined += PATH_SEPARATOR;
  joined += name;
  return joined;
}

std::string parent_directory(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && !is_separator(path[end - 1])) --end;  // drop the last component
  // A path with no separator, such as "shell", has no parent and gives the empty string.
  if (end == 0) return {};
  std::size_t keep = end;
  while (keep > 1 && is_separator(path[keep - 1])) --keep;  // and the separators before it, except a root
  return std::string(path.substr(0, keep));
}

bool is_absolute_path(std::string_view path) {
#ifdef _WIN32
  // The character before the colon is not checked, and a drive-relative "C:dir" is not absolute.
  if (path.size() >= 3 && path[1] == ':' && is_separator(path[2])) return true;
  return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
#else
  return !path.empty() && path.front() == '/';
#endif
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong, out-of-range and surrogate values are caught after decoding: C0 80 decodes to 0,
    // below the two-byte minimum 0x80, and ED A0 80 decodes to 0xD800.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace qirano
