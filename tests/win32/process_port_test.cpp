// The Windows process port against real processes: quoting, search, job-object tree stops, the stale-id guard.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_process_port.h"
#include "sys_test_support.h"

namespace qirano {
namespace {

using namespace win32_test;

// Splits a line with CommandLineToArgvW, the system's own parser, so the tests compare against how
// a started program sees its arguments. The array it returns is freed with LocalFree.
std::vector<std::wstring> split_by_the_system(const std::wstring& command_line) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(command_line.c_str(), &count);
  std::vector<std::wstring> words;
  for (int i = 0; i < count; ++i) words.emplace_back(argv[i]);
  LocalFree(argv);
  return words;
}

// Each pair is an argument and its expected quoted form. Quotes are added only for empty text or
// text with a blank, tab, newline or quote mark, and backslashes change only before a mark. In
// a\"b c, one backslash precedes a mark, so it becomes three backslashes and then the escaped
// mark, which is 2n+1 with n = 1.
TEST(WindowsCommandLine, QuotesOnlyWhatNeedsItAndKeepsBackslashes) {
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"plain", L"plain"},
      {L"", L"\"\""},
      {L"two words", L"\"two words\""},
      {L"tab\there", L"\"tab\there\""},
      {L"line\nbreak", L"\"line\nbreak\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"\"", L"\"\\\"\""},
      {L"C:\\dir\\", L"C:\\dir\\"},                    // no blank: backslashes stay as they are
      {L"C:\\my dir\\", L"\"C:\\my dir\\\\\""},        // before the closing mark: doubled
      {L"C:\\my dir\\\\", L"\"C:\\my dir\\\\\\\\\""},  // two become four
      {L"a\\\"b c", L"\"a\\\\\\\"b c\""},              // backslash then a mark: 2n+1
      {L"a\\b c", L"\"a\\b c\""},                      // not before a mark: single
      {L"\\\\server\\share x", L"\"\\\\server\\share x\""},
      {L"50% & ^ ! <>|", L"\"50% & ^ ! <>|\""},
      {L"caf\u00e9 \u4e2d", L"\"caf\u00e9 \u4e2d\""},
  };
  // The raw arguments are kept so one whole command line can be rebuilt from all cases at once.
  std::vector<std::wstring> args;
  for (const auto& [argument, quoted] : cases) {
    EXPECT_EQ(quote_windows_argument(argument), quoted) << to_utf8(argument);
    args.push_back(argument);
  }
  // The system's own reader gets every argument back.
  const std::wstring line = windows_command_line(L"C:\\Program Files\\App\\app.exe", args);
  // The program path contains a blank, so it must be quoted too for the split to return it as the
  // first word.
  std::vector<std::wstring> expected{L"C:\\Program Files\\App\\app.exe"};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(split_by_the_system(line), expected);

  // An empty result marks a line that cannot be built: no program, a program name containing a
  // quote, or an argument holding a NUL character.
  EXPECT_EQ(windows_command_line(L"", {}), L"");
  EXPECT_EQ(windows_command_line(L"a\"b", {}), L"");
  EXPECT_EQ(windows_command_line(L"app", {std::wstring(L"a\0b", 3)}), L"");
}

TEST(WindowsEnvironmentBlock, AddsAndReplacesVariablesKeepingTheRest) {
  SetEnvironmentVariableW(L"QIRANO_TEST_KEPT", L"kept");
  SetEnvironmentVariableW(L"QIRANO_TEST_REPLACED", L"old");
  // The replacement name is given in lower case to check that names match regardless of case.
  const std::wstring block =
      environment_block_with({{L"qirano_test_replaced", L"new"}, {L"QIRANO_TEST_ADDED", L"50% & \u00e9"}});
  std::map<std::wstring, std::wstring> entries;
  int replaced_count = 0;
  // The block is a run of NUL-terminated "name=value" entries ended by one more NUL, so the walk
  // stops at an empty entry or at the end.
  for (std::size_t at = 0; at < block.size() && block[at] != L'\0';) {
    const std::wstring entry(block.c_str() + at);
    // The search for '=' starts at index 1 because some hidden entries have names that begin with
    // '='.
    const auto equals = entry.find(L'=', 1);
    entries[entry.substr(0, equals)] = entry.substr(equals + 1);
    // Counting case-insensitively proves the old entry was replaced rather than left beside the
    // new one.
    if (_wcsicmp(entry.substr(0, equals).c_str(), L"QIRANO_TEST_REPLACED") == 0) ++replaced_count;
    at += entry.size() + 1;
  }
  ASSERT_GE(block.size(), 2u);
  // The last entry's terminator plus the block's own terminator make the two final NULs.
  EXPECT_EQ(block.substr(block.size() - 2), std::wstring(L"\0\0", 2));
  EXPECT_EQ(entries[L"QIRANO_TEST_KEPT"], L"kept");
  // The replaced variable keeps the spelling given by the caller.
  EXPECT_EQ(entries[L"qirano_test_replaced"], L"new");
  EXPECT_EQ(replaced_count, 1);
  EXPECT_EQ(entries[L"QIRANO_TEST_ADDED"], L"50% & \u00e9");
}

nlohmann::json wait_for_report(const std::filesystem::path& file) {
  std::optional<std::string> text;
  // Waits for the child to write a non-empty report. A report that never comes or fails to parse
  // gives a value that is not an object.
  EXPECT_TRUE(wait_until([&] {
    text = read_file(file);
    return text && !text->empty();
  })) << "no report";
  return text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
}

TEST(Win32ProcessPort, ArgumentsAndWorkingDirectoryArriveExactly) {
  // A folder name with a leading blank, an accented letter, '&' and '%' tests the quoting of the
  // working directory.
  ScratchFolder folder(L" caf\u00e9 & 100%");
  const auto report = folder.path() / L"report.json";
  // The child reports its working directory and two argument lists, and both lists must equal
  // `args` exactly. The two words before them tell it what to do and where to write the report.
  const std::vector<std::string> args = {"",         "two words",     "C:\\trailing dir\\",      "say \"hi\"",
                                         "a\\\"b c", "50% & ^ ! <>|", "caf\xc3\xa9 \xe4\xb8\xad"};
  std::vector<std::string> full{"report", to_utf8(report.wstring())};
  full.insert(full.end(), args.begin(), args.end());
  Win32ProcessPort port;
  const auto pid = port.spawn_hidden(to_utf8(child_program()), full, folder.utf8());
  ASSERT_TRUE(pid.has_value());
  const auto json = wait_for_report(report);
  ASSERT_TRUE(json.is_object());
  EXPECT_EQ(json["cwd"], folder.utf8());
  EXPECT_EQ(json["shell_argv"], nlohmann::json(args));
  EXPECT_EQ(json["crt_argv"], nlohmann::json(args));
  // Stops the child so it does not outlive the test.
  port.stop_tree(*pid);
}

TEST(Win32ProcessPort, ABareNameIsSearchedForWithExeAdded) {
  ScratchFolder folder;
  const auto report = folder.path() / L"report.json";
  Win32ProcessPort port;
  // Found in the folder of the program that starts it, as "pythonw" is found on PATH.
  const auto pid = port.spawn_hidden("win32_test_child", {"report", to_utf8(report.wstring()), "x"}, folder.utf8());
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(wait_for_report(report)["shell_argv"], nlohmann::json({"x"}));
  // An unknown name and a missing working directory both make spawn_hidden return no id.
  EXPECT_FALSE(port.spawn_hidden("qirano-no-such-program", {}, folder.utf8()).has_value());
  EXPECT_FALSE(port.spawn_hidden(to_utf8(child_program()), {"sleep"}, folder.utf8() + "\\missing").has_value());
}

// The ids a tree of helpers wrote, each opened for waiting.
std::map<std::wstring, KernelHandle> wait_for_tree(const std::filesystem::path& dir,
                                                   const std::vector<std::wstring>& roles) {
  // Each role writes its process id to "<role>.pid". Opening a handle right away holds the process
  // object, so has_ended later checks the same process even after it exits.
  std::map<std::wstring, KernelHandle> processes;
  for (const auto& role : roles) {
    const auto file = dir / (role + L".pid");
    std::optional<std::string> text;
    EXPECT_TRUE(wait_until([&] {
      text = read_file(file);
      return text && !text->empty();
    })) << to_utf8(role)
        << " never started";
    // A role that never wrote its id is left out, so callers check the map's size.
    if (!text || text->empty()) continue;
    processes[role] = KernelHandle(open_for_wait(static_cast<DWORD>(std::stoul(*text))));
    EXPECT_TRUE(processes[role]) << to_utf8(role);
  }
  return processes;
}

TEST(Win32ProcessPort, StoppingTheTreeEndsChildAndGrandchild) {
  ScratchFolder folder;
  Win32ProcessPort port;
  const auto pid = port.spawn_hidden(to_utf8(child_program()), {"tree", folder.utf8()}, folder.utf8());
  ASSERT_TRUE(pid.has_value());
  auto tree = wait_for_tree(folder.path(), {L"backend", L"child", L"grandchild"});
  ASSERT_EQ(tree.size(), 3u);
  // Every process must be running first, or the check after stop_tree would prove nothing.
  for (const auto& [role, process] : tree) ASSERT_FALSE(has_ended(process.get())) << to_utf8(role);
  port.stop_tree(*pid);
  // stop_tree has waited: everything has ended by the time it returns.
  for (const auto& [role, process] : tree) EXPECT_TRUE(has_ended(process.get())) << to_utf8(role);
}

TEST(Win32ProcessPort, StoppingReachesAGrandchildWhoseParentHadExited) {
  ScratchFolder folder;
  Win32ProcessPort port;
  const auto pid = port.spawn_hidden(to_utf8(child_program()), {"orphan", folder.utf8()}, folder.utf8());
  ASSERT_TRUE(pid.has_value());
  auto tree = wait_for_tree(folder.path(), {L"backend", L"grandchild"});
  ASSERT_EQ(tree.size(), 2u);
  // The backend exits on its own within 20 s, leaving the grandchild without its parent; stop_tree
  // must still reach it.
  ASSERT_TRUE(has_ended(tree[L"backend"].get(), 20000));
  ASSERT_FALSE(has_ended(tree[L"grandchild"].get()));
  port.stop_tree(*pid);
  EXPECT_TRUE(has_ended(tree[L"grandchild"].get()));
}

TEST(Win32ProcessPort, TheTreeEndsWhenThePortsJobHandlesClose) {
  ScratchFolder folder;
  auto port = std::make_unique<Win32ProcessPort>();
  ASSERT_TRUE(port->spawn_hidden(to_utf8(child_program()), {"tree", folder.utf8()}, folder.utf8()).has_value());
  auto tree = wait_for_tree(folder.path(), {L"backend", L"child", L"grandchild"});
  ASSERT_EQ(tree.size(), 3u);
  // Destroying the port closes its handles. Every process of the tree must then end within 20 s
  // without stop_tree being called.
  port.reset();  // as when the shell ends, however it ends: its handles close
  for (const auto& [role, process] : tree) EXPECT_TRUE(has_ended(process.get(), 20000)) << to_utf8(role);
}

TEST(Win32ProcessPort, OnlyItsOwnUnstoppedProcessesAreStopped) {
  ScratchFolder folder;
  std::wstring command = L"\"" + child_program() + L"\" sleep";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // Without a console: terminated below, a program with a console host of its own could leave the host running
  // under Wine (see system_ports_test.cpp).
  ASSERT_TRUE(CreateProcessW(child_program().c_str(), command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                             nullptr, nullptr, &startup, &info));
  const KernelHandle stranger(info.hProcess);
  const KernelHandle stranger_thread(info.hThread);

  Win32ProcessPort port;
  // Asking to stop a process the port did not start must do nothing. Still running after 200 ms is
  // the check.
  port.stop_tree(static_cast<ProcessId>(info.dwProcessId));
  EXPECT_FALSE(has_ended(stranger.get(), 200)) << "a process the port did not start was stopped";

  const auto pid = port.spawn_hidden(to_utf8(child_program()), {"sleep"}, folder.utf8());
  ASSERT_TRUE(pid.has_value());
  const KernelHandle own(open_for_wait(*pid));
  port.stop_tree(*pid);
  EXPECT_TRUE(has_ended(own.get()));
  // A second stop of an id already stopped must also have no effect.
  port.stop_tree(*pid);  // already stopped: nothing happens

  // The stranger is ended and waited for here, so no process is left behind.
  TerminateProcess(stranger.get(), 0);
  WaitForSingleObject(stranger.get(), 20000);
}

}  // namespace
}  // namespace qirano
