// Whether a file's first bytes are an executable this platform can run: ELF or PE32+, both for x86-64.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "backend/locator.h"

namespace qirano {

// As many bytes as the headers that are checked may need; a file whose headers lie further in is refused.
inline constexpr std::size_t EXECUTABLE_HEAD_BYTES = 4096;

// Nothing when `head`, the first bytes of a file of `size` bytes, is an executable for x86-64 of `kind`'s format
// whose headers and the parts they place (ELF: program segments and the section table; PE: sections) lie within
// the file; otherwise what is wrong, in words. A cut-short copy fails here whenever its tables reach past its end.
std::optional<std::string> executable_format_fault(std::span<const std::uint8_t> head, std::uint64_t size,
                                                   HostKind kind);

}  // namespace qirano
