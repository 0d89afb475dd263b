// The Windows update start, host paths and URL opener against the real system (under Wine: with a recording
// xdg-open on the Linux side's PATH).
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "backend/self_update.h"
#include "platform/native.h"
#include "platform/win32/deferred_url_opener.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_host_paths.h"
#include "platform/win32/win32_port_owners.h"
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


TEST(WindowsUpdate, TheRunningExecutableStepsAsideAndTheNewOneStartsByItsFullPath) {
  // Characters a command interpreter would read as its syntax, and a blank: no interpreter takes part any more.
  ScratchFolder folder(L" a&b %PATH% ^x !y! caf\u00e9");
  const fs::path exe = folder.path() / L"Shell \u4e2d.exe";
  const fs::path pending = fs::path(exe.wstring() + L".pending");
  const fs::path previous = fs::path(exe.wstring() + L".old");
  fs::copy_file(child_program(), exe);
  fs::copy_file(child_program(), pending);
  const std::string new_version_tag = "new version";
  std::ofstream(pending, std::ios::binary | std::ios::app) << new_version_tag;  // data past the image's end

  KernelHandle running = start_process(exe, L"sleep");
  ASSERT_TRUE(running);
  HostPathsWithExecutable host(to_utf8(exe.wstring()));
  Win32ProcessPort processes;
  ASSERT_TRUE(apply_binary_update(host, processes, HostKind::Windows));
  // Applied in full while the old version still runs; it is the one that steps aside.
  EXPECT_EQ(WaitForSingleObject(running.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(fs::exists(pending));
  const auto content = read_file(exe);
  ASSERT_TRUE(content.has_value());
  EXPECT_TRUE(content->ends_with(new_version_tag)) << "the executable was not replaced";
  EXPECT_TRUE(fs::exists(previous));

  // The new version writes "<its path>.started" when it starts without arguments.
  const fs::path started = fs::path(exe.wstring() + L".started");
  std::optional<std::string> started_text;
  ASSERT_TRUE(wait_until([&] {
    started_text = read_file(started);
    return started_text && !started_text->empty();
  })) << "the new version never started";
  EXPECT_EQ(*started_text, to_utf8(exe.wstring()));
  TerminateProcess(running.get(), 0);
  WaitForSingleObject(running.get(), 20000);
}

TEST(WindowsUpdate, ARefusedPendingFileMovesNothing) {
  ScratchFolder folder(L"refused");
  const fs::path exe = folder.path() / L"Shell.exe";
  const fs::path pending = fs::path(exe.wstring() + L".pending");
  fs::copy_file(child_program(), exe);
  const auto image = read_file(child_program());
  ASSERT_TRUE(image.has_value());
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"the first 100 bytes", image->substr(0, 100)},
      {"cut short inside its sections", image->substr(0, image->size() / 2)},
      {"MZ and nothing else", "MZ"},
      {"an ELF file", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(200, '\0')},
  };
  HostPathsWithExecutable host(to_utf8(exe.wstring()));
  Win32ProcessPort processes;
  for (const auto& c : cases) {
    std::ofstream(pending, std::ios::binary | std::ios::trunc) << c.content;
    EXPECT_FALSE(apply_binary_update(host, processes, HostKind::Windows)) << c.name;
    EXPECT_EQ(read_file(exe), image) << c.name;
    EXPECT_EQ(read_file(pending), c.content) << c.name;
    EXPECT_FALSE(fs::exists(fs::path(exe.wstring() + L".old"))) << c.name;
  }
  fs::remove(pending);

  // A symbolic link to a good file is a reparse point: refused, not followed (where links can be made here).
  const fs::path target = folder.path() / L"target.exe";
  fs::copy_file(child_program(), target);
  if (CreateSymbolicLinkW(pending.c_str(), target.c_str(), 0)) {
    EXPECT_FALSE(apply_binary_update(host, processes, HostKind::Windows));
    EXPECT_EQ(read_file(exe), image);
    EXPECT_TRUE(fs::exists(target));
  }
}

TEST(Win32PortOwners, ThisProcesssListenerIsThisUsersAndAClosedOneNobodys) {
  WSADATA data{};
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  win32::Win32PortOwners owners;
  const struct {
    const char* name;
    int family;
  } cases[] = {{"127.0.0.1", AF_INET}, {"::", AF_INET6}};
  for (const auto& c : cases) {
    const SOCKET listener = socket(c.family, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET && c.family == AF_INET6) continue;  // no IPv6 here
    ASSERT_NE(listener, INVALID_SOCKET) << c.name;
    sockaddr_storage address{};
    int length = 0;
    if (c.family == AF_INET) {
      auto& v4 = reinterpret_cast<sockaddr_in&>(address);
      v4.sin_family = AF_INET;
      v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof v4;
    } else {
      auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
      v6.sin6_family = AF_INET6;
      v6.sin6_addr = in6addr_any;
      length = sizeof v6;
    }
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (bind(listener, generic, length) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, generic, &length) != 0) {
      closesocket(listener);
      if (c.family == AF_INET6) continue;
      FAIL() << c.name << ": no listener";
    }
    const auto port = ntohs(c.family == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                                : reinterpret_cast<sockaddr_in6&>(address).sin6_port);
    // Wine 8 leaves the owning process of every row at 0, and lists no IPv6 listeners: there the listener is
    // found but cannot be attributed, which counts as another user's.
    const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (wine && c.family == AF_INET6) {
      closesocket(listener);
      continue;
    }
    EXPECT_EQ(owners.loopback_listener(port), wine ? ListenerOwner::Other : ListenerOwner::ThisUser) << c.name;
    closesocket(listener);
    EXPECT_EQ(owners.loopback_listener(port), ListenerOwner::Nobody) << c.name << ", closed";
  }
  WSACleanup();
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

// A URL asked for inside a web view's event handler is opened only later, from the thread's message loop, in the
// order asked; one still waiting when the opener goes is dropped.
TEST(DeferredUrlOpener, OpensFromTheLoopInOrderNeverInsideTheCall) {
  struct Recording final : UrlOpener {
    std::vector<std::string>* opened;
    explicit Recording(std::vector<std::string>* into) : opened(into) {}
    bool launch(const std::string& url) override {
      opened->push_back(url);
      return true;
    }
  };
  std::vector<std::string> opened;
  {
    DeferredUrlOpener opener(std::make_unique<Recording>(&opened));
    ASSERT_TRUE(opener.open_url("https://example.org/one"));
    ASSERT_TRUE(opener.open_url("https://example.org/two"));
    EXPECT_TRUE(opened.empty()) << "opened inside the call";
    EXPECT_FALSE(opener.open_url(""));
    ASSERT_TRUE(wait_until([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/one", "https://example.org/two"}));
    ASSERT_TRUE(opener.open_url("https://example.org/never"));
  }
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_EQ(opened.size(), 2u);
}

TEST(NativeDebugLine, GoesToStandardErrorWhole) {
  // Standard error of a test program is a pipe or file, not a console someone watches.
  EXPECT_FALSE(native_debug_sink_is_terminal());
  write_native_debug_line("native debug line reaches standard error\n");
}

}  // namespace
}  // namespace qirano
