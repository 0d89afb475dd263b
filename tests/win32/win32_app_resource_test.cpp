// The executable's resources as Windows reads them: icon group 32512 with its seven sizes, the manifest (DPI
// awareness, common controls 6) taking effect at process start, the version resource, and the GUI subsystem. Checked on
// a program built from the same resource script and flags as QIRANO-AI-OS.exe.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <set>
#include <string>

#include "platform/win32/win32_handles.h"

namespace qirano {
namespace {

// Builds the full path of win32_app_resource_stand_in.exe in the same directory as the running
// test executable. If the module path has no separator, find_last_of gives npos, npos + 1 wraps to
// 0, and the result is just the bare file name.
std::wstring stand_in_path() {
  wchar_t module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring path(module);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"win32_app_resource_stand_in.exe";
}

void free_library(HMODULE module) { FreeLibrary(module); }
using LibraryHandle = Handle<HMODULE, free_library>;

// Maps the file for resource lookups only, so none of its code runs. The handle is null on
// failure, and each caller asserts on it before use.
LibraryHandle load_as_data(const std::wstring& path) {
  return LibraryHandle(
      LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

// Copies one resource into a string. An empty result means the resource was not found or could not
// be locked, and callers treat it as absent.
std::string resource_bytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const auto* data = static_cast<const char*>(LockResource(loaded));
  return data ? std::string(data, SizeofResource(module, found)) : std::string();
}

#pragma pack(push, 2)
// One entry of a group-icon directory, packed to 2 so that it is 14 bytes (4 + 2 + 2 + 4 + 2), as
// in the resource. The directory starts with a 6-byte header of three WORDs.
struct GroupIconEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bit_count;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST(Win32AppResources, IconGroup32512HoldsTheSevenSizesAndLoads) {
  LibraryHandle module = load_as_data(stand_in_path());
  ASSERT_TRUE(module) << GetLastError();
  const std::string group =
      resource_bytes(module.get(), MAKEINTRESOURCEW(32512), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_GE(group.size(), 6u);
  WORD count = 0;
  // The entry count is the third WORD of the header, at offset 4. It is copied with memcpy because
  // the string's bytes may not be aligned for a WORD.
  std::memcpy(&count, group.data() + 4, sizeof(count));
  ASSERT_EQ(count, 7);
  // With seven entries the group must be exactly 6 + 7 * 14 = 104 bytes, so no bytes are left over
  // or missing.
  ASSERT_EQ(group.size(), 6 + count * sizeof(GroupIconEntry));
  std::set<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    GroupIconEntry entry{};
    std::memcpy(&entry, group.data() + 6 + i * sizeof(GroupIconEntry), sizeof(entry));
    // The width field is one byte, so a 256-pixel image stores 0.
    sizes.insert(entry.width == 0 ? 256 : entry.width);
    EXPECT_EQ(entry.bit_count, 32);
    // Each image is there (RT_ICON) with the size the group announces, PNG-compressed.
    const std::string image = resource_bytes(module.get(), MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3));
    EXPECT_EQ(image.size(), entry.bytes);
    EXPECT_EQ(image.substr(0, 4), "\x89PNG");
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));

  // Windows picks and decodes the 32-pixel image from the group.
  const int id = LookupIconIdFromDirectoryEx(reinterpret_cast<BYTE*>(const_cast<char*>(group.data())), TRUE, 32, 32,
                                             LR_DEFAULTCOLOR);
  // The returned id names an RT_ICON resource, the same kind of id as the entries read above.
  std::string image = resource_bytes(module.get(), MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
  ASSERT_FALSE(image.empty());
  // 0x00030000 is the format version that CreateIconFromResourceEx expects for icon images.
  IconHandle icon(CreateIconFromResourceEx(reinterpret_cast<BYTE*>(image.data()), static_cast<DWORD>(image.size()),
                                           TRUE, 0x00030000, 32, 32, LR_DEFAULTCOLOR));
  ASSERT_TRUE(icon);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon.get(), &info));
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
  EXPECT_EQ(bitmap.bmWidth, 32);
  // GetIconInfo hands back new bitmaps that the caller owns, so both must be deleted whether or
  // not the width check passed.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
}

// The name and version that Explorer's properties and the Task Manager show, from the project's version.
TEST(Win32AppResources, VersionResourceNamesTheProgramAndTheProjectVersion) {
  const std::wstring path = stand_in_path();
  DWORD ignored = 0;
  // The second argument is only set to zero by the call, so its value is not used.
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u) << GetLastError();
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
  const auto text = [&](const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    // Only the string table under this language and code page key is read. A table under any other
    // key makes every value come back empty.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    // A missing or zero-length value yields an empty string, so the comparisons below fail with a
    // readable message rather than crashing.
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0) return std::wstring();
    return std::wstring(static_cast<const wchar_t*>(value));
  };
  EXPECT_EQ(text(L"FileDescription"), L"QIRANO AI OS");
  EXPECT_EQ(text(L"ProductName"), L"QIRANO AI OS");
  EXPECT_EQ(text(L"OriginalFilename"), L"QIRANO-AI-OS.exe");
  EXPECT_EQ(text(L"ProductVersion"), QIRANO_PROJECT_VERSION_W);
  EXPECT_EQ(text(L"FileVersion"), QIRANO_PROJECT_VERSION_W);

  void* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &fixed, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_APP));
  wchar_t numbers[64];
  std::swprintf(numbers, 64, L"%u.%u.%u", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                HIWORD(info->dwFileVersionLS));
  EXPECT_EQ(std::wstring(numbers), QIRANO_PROJECT_VERSION_W);
}

TEST(Win32AppResources, ManifestAsksForPerMonitorDpiAndCommonControls6) {
  LibraryHandle module = load_as_data(stand_in_path());
  ASSERT_TRUE(module) << GetLastError();
  const std::string manifest = resource_bytes(module.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_FALSE(manifest.empty());
  // These are plain substring searches, so any change to the manifest's spacing or attribute order
  // fails them.
  EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
  EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos);
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
}

TEST(Win32AppResources, ManifestTakesEffectInAGuiProcess) {
  const std::wstring path = stand_in_path();
  // The GUI subsystem: Windows opens no console window for the program.
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file);
  // The DOS and NT headers are expected to sit within the first 4096 bytes. The bound check below
  // keeps the copy inside the buffer.
  std::string headers(4096, '\0');
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(file.get(), headers.data(), static_cast<DWORD>(headers.size()), &read, nullptr));
  IMAGE_DOS_HEADER dos{};
  std::memcpy(&dos, headers.data(), sizeof(dos));
  // The headers are read in the 64-bit layout.
  IMAGE_NT_HEADERS64 nt{};
  ASSERT_LT(static_cast<std::size_t>(dos.e_lfanew) + sizeof(nt), headers.size());
  std::memcpy(&nt, headers.data() + dos.e_lfanew, sizeof(nt));
  EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

  // The path is quoted so that a directory containing spaces still parses as a single first
  // argument. The command line must be a writable buffer, because CreateProcessW may modify it.
  std::wstring command = L"\"" + path + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(
      CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  // The handles are wrapped at once so they are closed even when a later assertion returns early.
  KernelHandle process(info.hProcess);
  KernelHandle thread(info.hThread);
  ASSERT_EQ(WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(process.get(), &code));
  // The exit code packs awareness * 100 + the common-controls major version. For example, 306
  // splits into awareness 3 and version 6.
  const DWORD awareness = code / 100;
  std::printf("stand-in: DPI awareness %lu (3: per-monitor v2), comctl32.dll redirected to version %lu\n", awareness,
              code % 100);
  // Per-monitor version 2 where Windows has it (Windows 10 1703 and later), the older per-monitor form elsewhere.
  EXPECT_TRUE(awareness == 2 || awareness == 3) << code;
  EXPECT_EQ(code % 100, 6u);
}

}  // namespace
}  // namespace qirano
