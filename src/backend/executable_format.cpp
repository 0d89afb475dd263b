// Whether a file's first bytes are an executable this platform can run: ELF or PE32+, both for x86-64.
#include "backend/executable_format.h"

namespace qirano {
namespace {

// Little-endian fields; nothing when they lie past the bytes at hand.
class Bytes {
 public:
  // Holds a view only: the caller's buffer must outlive this object.
  explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::optional<std::uint64_t> read(std::uint64_t at, std::size_t width) const {
    // Written as a subtraction, so at + width never overflows. With 10 bytes, at 8 and width 4, 4
    // > 10 − 8 gives nothing.
    if (at > bytes_.size() || width > bytes_.size() - at) return std::nullopt;
    std::uint64_t value = 0;
    // Bytes are taken from the highest address down, shifting left, so bytes 01 02 read with width
    // 2 give 0x0201.
    for (std::size_t i = width; i > 0; --i) value = (value << 8) | bytes_[static_cast<std::size_t>(at) + i - 1];
    return value;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  // Overflow-free in the same way; a zero length at offset == size still counts as within.
  return offset <= size && length <= size - offset;
}

constexpr std::uint64_t ELF_MACHINE_X86_64 = 62;
constexpr std::uint64_t ELF_TYPE_EXEC = 2;
constexpr std::uint64_t ELF_TYPE_DYN = 3;
constexpr std::uint64_t ELF_PT_LOAD = 1;
constexpr std::uint64_t ELF_PROGRAM_HEADER_SIZE = 56;
constexpr std::uint64_t ELF_SECTION_HEADER_SIZE = 64;

std::optional<std::string> elf_fault(const Bytes& head, std::uint64_t size) {
  if (head.read(0, 4) != 0x464C457FU) return "not an ELF file";
  // An optional that is empty compares unequal to any value, so a head too short for a field gives
  // the fault text rather than an invalid read.
  if (head.read(4, 1) != 2 || head.read(5, 1) != 1) return "not a 64-bit little-endian ELF file";
  const auto type = head.read(16, 2);
  if (type != ELF_TYPE_EXEC && type != ELF_TYPE_DYN) return "an ELF file that is not an executable";
  if (head.read(18, 2) != ELF_MACHINE_X86_64) return "an ELF file for another machine than x86-64";
  const auto program_offset = head.read(32, 8);
  const auto section_offset = head.read(40, 8);
  const auto program_entry = head.read(54, 2);
  const auto program_count = head.read(56, 2);
  const auto section_entry = head.read(58, 2);
  const auto section_count = head.read(60, 2);
  if (!program_offset || !section_offset || !program_entry || !program_count || !section_entry || !section_count) {
    return "cut short inside its ELF header";
  }
  if (*program_count == 0 || *program_entry != ELF_PROGRAM_HEADER_SIZE) return "no usable program headers";
  // At most 65535 entries of 56 bytes, so the product cannot overflow. For example, 13 headers at
  // offset 64 need 64 + 728 ≤ size.
  if (!within(*program_offset, *program_count * *program_entry, size)) return "program headers past the file's end";
  // The section table is checked only when its offset is nonzero.
  if (*section_offset != 0 &&
      (*section_entry != ELF_SECTION_HEADER_SIZE || !within(*section_offset, *section_count * *section_entry, size))) {
    return "section headers past the file's end";
  }
  for (std::uint64_t i = 0; i < *program_count; ++i) {
    // Entries are read from `head`, not from the whole file: a table beyond the head bytes fails
    // even when the file itself holds it.
    const std::uint64_t entry = *program_offset + i * *program_entry;
    const auto segment_type = head.read(entry, 4);
    const auto file_offset = head.read(entry + 8, 8);
    const auto file_size = head.read(entry + 32, 8);
    if (!segment_type || !file_offset || !file_size) return "program headers beyond the bytes that are checked";
    // Only loaded segments must lie within the file; segments of other types are not checked.
    if (*segment_type == ELF_PT_LOAD && !within(*file_offset, *file_size, size)) {
      return "a loaded segment past the file's end";
    }
  }
  return std::nullopt;
}

constexpr std::uint64_t PE_MACHINE_X86_64 = 0x8664;
constexpr std::uint64_t PE32_PLUS_MAGIC = 0x20B;
constexpr std::uint64_t PE_SECTION_HEADER_SIZE = 40;

std::optional<std::string> pe_fault(const Bytes& head, std::uint64_t size) {
  if (head.read(0, 2) != 0x5A4DU) return "not a Windows executable (no MZ header)";
  const auto pe_offset = head.read(0x3C, 4);
  // The offset comes from the file and may be anything; read() refuses one past the head.
  if (!pe_offset || head.read(*pe_offset, 4) != 0x00004550U) return "no PE header within the bytes that are checked";
  if (head.read(*pe_offset + 4, 2) != PE_MACHINE_X86_64) return "a Windows executable for another machine than x86-64";
  const auto section_count = head.read(*pe_offset + 6, 2);
  const auto optional_size = head.read(*pe_offset + 20, 2);
  if (!section_count || !optional_size) return "cut short inside its PE header";
  if (head.read(*pe_offset + 24, 2) != PE32_PLUS_MAGIC) return "not a PE32+ (64-bit) executable";
  if (*section_count == 0) return "no sections";
  // The table follows the 4-byte signature, the 20-byte file header and the optional header. For
  // example, pe_offset 128 with an optional size of 240 puts it at 392.
  const std::uint64_t table = *pe_offset + 24 + *optional_size;
  for (std::uint64_t i = 0; i < *section_count; ++i) {
    const std::uint64_t entry = table + i * PE_SECTION_HEADER_SIZE;
    const auto raw_size = head.read(entry + 16, 4);
    const auto raw_offset = head.read(entry + 20, 4);
    if (!raw_size || !raw_offset) return "section headers beyond the bytes that are checked";
    // A section with no raw data places nothing in the file and is skipped.
    if (*raw_size != 0 && !within(*raw_offset, *raw_size, size)) return "a section past the file's end";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> executable_format_fault(std::span<const std::uint8_t> head, std::uint64_t size,
                                                   HostKind kind) {
  // `size` is the whole file's length, while `head` may be shorter. Both are checked for zero
  // before any field is read.
  if (size == 0 || head.empty()) return "empty";
  const Bytes bytes(head);
  // Windows gets the PE checks; any other kind gets the ELF checks.
  return kind == HostKind::Windows ? pe_fault(bytes, size) : elf_fault(bytes, size);
}

}  // namespace qirano
