// The Windows update start, host paths and URL opener against the real system (under Wine: with a recording
// xdg-open on the Linux side's PATH).
#include <gtest/gtest.h>

#include <algorithm>

#include "backend/self_update.h"
#include "platform/native.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_host_paths.h"
#include "platform/win32/win32_process_port.h"
#include "sys_test_support.h"

namespace qirano {
namespace {

using namespace win32_test;
namespace fs = std::filesystem;

// The real host paths, but the running executable is one the test chose.
class HostPathsWithExecutable : public Win32HostPaths {
 public:
  explicit HostPathsWithExecutable(std::string exe) : exe_(std::move(exe)) {}
  std::optional<std::string> executable_path() override { return exe_; }

 private:
  std::string exe_;
};

// Started without a console, as the shell itself runs: a console program given a hidden console of its own
// (CREATE_NO_WINDOW) gets a console host beside it, and under Wine a host whose program is terminated while it
// is still starting never ends, holding the test's output open.
KernelHandle start_process(const fs::path& program, const std::wstring& args) {
  std::wstring command = L"\"" + program.wstring() + L"\" " + args;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                      &startup, &info)) {
    return KernelHandle();
  }
  CloseHandle(info.hThread);
  return KernelHandle(info.hProcess);
}

bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST(WindowsUpdate, ReplacesTheRunningExecutableInAFolderNamedWithCommandSyntax) {
  // Spliced into the script's text, these would split the command (&) or be escaped (^, !). Wine's `start` fails
  // on any blank or %NAME% in the program's path and its `move /Y` never replaces an existing file, so under Wine
  // the folder holds neither and only the start is checked; Windows checks the move and the blank too.
  const bool wine = under_wine();
  ScratchFolder folder(wine ? L"a&b^x!y!caf\u00e9" : L" a&b %PATH% ^x !y! caf\u00e9");
  const fs::path exe = folder.path() / (wine ? L"Shell\u4e2d.exe" : L"Shell \u4e2d.exe");
  const fs::path pending = fs::path(exe.wstring() + L".pending");
  fs::copy_file(child_program(), exe);
  fs::copy_file(child_program(), pending);
  const std::string new_version_tag = "new version";
  std::ofstream(pending, std::ios::binary | std::ios::app) << new_version_tag;  // data past the image's end

  KernelHandle running = start_process(exe, L"sleep");
  ASSERT_TRUE(running);
  HostPathsWithExecutable host(to_utf8(exe.wstring()));
  Win32ProcessPort processes;
  ASSERT_TRUE(apply_binary_update(host, processes, HostKind::Windows));
  // As the shell does right after: it exits, and the script's pause outlasts that.
  TerminateProcess(running.get(), 0);
  WaitForSingleObject(running.get(), 20000);

  // The new version writes "<its path>.started" when it starts without arguments.
  const fs::path started = fs::path(exe.wstring() + L".started");
  std::optional<std::string> started_text;
  ASSERT_TRUE(wait_until([&] {
    started_text = read_file(started);
    return started_text && !started_text->empty();
  })) << "the new version never started";
  EXPECT_EQ(*started_text, to_utf8(exe.wstring()));
  if (wine) return;
  EXPECT_FALSE(fs::exists(pending));
  const auto content = read_file(exe);
  ASSERT_TRUE(content.has_value());
  EXPECT_TRUE(content->ends_with(new_version_tag)) << "the executable was not replaced";
}

TEST(Win32HostPaths, NonAsciiNamesListRenameAndRemove) {
  ScratchFolder folder(L" caf\u00e9");
  Win32HostPaths host;
  const std::string dir = folder.utf8();
  const std::vector<std::string> names = {"caf\xc3\xa9.txt", "\xe4\xb8\xad\xe6\x96\x87", "\xf0\x9f\x99\x82 smile",
                                          "plain"};
  for (const auto& name : names) write_file(fs::path(to_wide(dir + "\\" + name)), name);
  fs::create_directory(fs::path(to_wide(dir + "\\sub \xc3\xa9")));

  auto listed = host.list_directory(dir);
  ASSERT_TRUE(listed.has_value());
  std::sort(listed->begin(), listed->end());
  std::vector<std::string> expected = names;
  expected.push_back("sub \xc3\xa9");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(*listed, expected);
  EXPECT_EQ(host.list_directory(dir + "\\")->size(), expected.size());
  EXPECT_FALSE(host.list_directory(dir + "\\plain").has_value());
  EXPECT_FALSE(host.list_directory(dir + "\\missing").has_value());

  const std::string file = dir + "\\caf\xc3\xa9.txt";
  EXPECT_TRUE(host.is_regular_file(file));
  EXPECT_FALSE(host.is_directory(file));
  EXPECT_TRUE(host.is_directory(dir + "\\sub \xc3\xa9"));
  EXPECT_FALSE(host.is_regular_file(dir + "\\sub \xc3\xa9"));
  EXPECT_FALSE(host.is_regular_file(dir + "\\missing"));
  EXPECT_FALSE(host.is_regular_file(std::string("a\0b", 3)));

  // The rename replaces an existing target.
  const std::string target = dir + "\\\xe4\xb8\xad\xe6\x96\x87";
  ASSERT_TRUE(host.rename_file(file, target));
  EXPECT_EQ(read_file(fs::path(to_wide(target))), "caf\xc3\xa9.txt");
  EXPECT_FALSE(host.is_regular_file(file));
  EXPECT_FALSE(host.rename_file(file, target));

  EXPECT_EQ(host.permissions(target), 0777u);
  EXPECT_TRUE(host.set_permissions(target, 0600));
  EXPECT_FALSE(host.permissions(file).has_value());
  EXPECT_TRUE(host.remove_file(target));
  EXPECT_FALSE(host.remove_file(target));
}

TEST(Win32HostPaths, EnvironmentAndDirectories) {
  Win32HostPaths host;
  SetEnvironmentVariableW(L"QIRANO_TEST_VALUE", L"caf\u00e9 \U0001F642");
  EXPECT_EQ(host.environment("QIRANO_TEST_VALUE"), "caf\xc3\xa9 \xf0\x9f\x99\x82");
  SetEnvironmentVariableW(L"QIRANO_TEST_VALUE", std::wstring(L"a\xD800z").c_str());  // an unpaired surrogate
  EXPECT_EQ(host.environment("QIRANO_TEST_VALUE"), "a\xef\xbf\xbdz");
  const std::wstring long_value(5000, L'x');
  SetEnvironmentVariableW(L"QIRANO_TEST_VALUE", long_value.c_str());
  EXPECT_EQ(host.environment("QIRANO_TEST_VALUE"), std::string(5000, 'x'));
  SetEnvironmentVariableW(L"QIRANO_TEST_VALUE", L"");
  EXPECT_EQ(host.environment("QIRANO_TEST_VALUE"), "");
  SetEnvironmentVariableW(L"QIRANO_TEST_VALUE", nullptr);
  EXPECT_EQ(host.environment("QIRANO_TEST_VALUE"), std::nullopt);
  EXPECT_EQ(host.environment("A=B"), std::nullopt);

  ScratchFolder folder(L" \u00e9");
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  SetCurrentDirectoryW(folder.path().c_str());
  EXPECT_EQ(host.current_directory(), folder.utf8());
  SetCurrentDirectoryW(previous);
}

TEST(Win32HostPaths, ExecutablePathWithNonAsciiLetters) {
  ScratchFolder folder;
  fs::path dir = folder.path();
  // Programs cannot be started from a path longer than MAX_PATH, so the path stays just short of it.
  for (int i = 0; i < 2; ++i) dir /= std::wstring(80, static_cast<wchar_t>(L'a' + i)) + L" \u00e9\u4e2d";
  fs::create_directories(dir);
  const fs::path exe = dir / L"child \u00e9.exe";
  fs::copy_file(child_program(), exe);
  ASSERT_LT(exe.wstring().size(), static_cast<std::size_t>(MAX_PATH));
  const fs::path report = folder.path() / L"exe.txt";
  KernelHandle child = start_process(exe, L"host-exe \"" + report.wstring() + L"\"");
  ASSERT_TRUE(child);
  ASSERT_EQ(WaitForSingleObject(child.get(), 20000), WAIT_OBJECT_0);
  EXPECT_EQ(read_file(report), to_utf8(exe.wstring()));
}

// The recording xdg-open (tests/win32/xdg-open) appends one "call" block per start to this file.
std::optional<fs::path> xdg_record() {
  const auto unix_path = Win32HostPaths().environment("QIRANO_XDG_OPEN_RECORD");
  if (!unix_path) return std::nullopt;
  std::wstring path = L"Z:" + to_wide(*unix_path);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return fs::path(path);
}

TEST(ShellExecuteUrlOpener, HandsTheUrlOverExactlyOncePerRequest) {
  const auto record = xdg_record();
  if (!record) GTEST_SKIP() << "no recording xdg-open in this session";
  const auto opener = make_native_url_opener();
  // Wine's handler, not the port, mangles three forms: a blank and a "%" without two hex digits after it (it
  // prefixes "http://" again), and %NAME% (it expands it); it also escapes "^" and quotation marks. None is sent.
  const std::string first = "http://127.0.0.1:5115/a?x=1&y=50%25&w=!";
  const std::string second = "https://example.invalid/caf\xc3\xa9?q=%25PATH%25";
  ASSERT_TRUE(opener->open_url(first));
  ASSERT_TRUE(wait_until([&] { return read_file(*record).value_or("").find("end\n") != std::string::npos; }));
  ASSERT_TRUE(opener->open_url(second));
  std::string text;
  ASSERT_TRUE(wait_until([&] {
    text = read_file(*record).value_or("");
    return std::count(text.begin(), text.end(), '\n') >= 6;
  }));
  EXPECT_EQ(text, "call 1\narg " + first + "\nend\ncall 1\narg " + second + "\nend\n");
  EXPECT_FALSE(opener->open_url(""));
  EXPECT_FALSE(opener->open_url(std::string("http://a\0b", 10)));
}

TEST(NativeDebugLine, GoesToStandardErrorWhole) {
  // Standard error of a test program is a pipe or file, not a console someone watches.
  EXPECT_FALSE(native_debug_sink_is_terminal());
  write_native_debug_line("native debug line reaches standard error\n");
}

}  // namespace
}  // namespace qirano
