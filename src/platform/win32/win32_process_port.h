// Windows processes: hidden children each in a job object of their own that dies with the shell, stopped as a tree.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/win32/win32_handles.h"

namespace qirano {

// One argument as the Windows command-line rules (CommandLineToArgvW and the C runtime) read it back unchanged:
// bare when it holds no blank, tab, line break or quotation mark and is not empty, else in quotation marks, with
// the backslashes before a quotation mark, and before the closing one, doubled.
std::wstring quote_windows_argument(std::wstring_view argument);

// The program in quotation marks (a program name holds none), then each argument quoted as above. Empty when the
// program name holds a quotation mark or nothing.
std::wstring windows_command_line(std::wstring_view program, const std::vector<std::wstring>& args);

// This process's environment block with `variables` set (replacing any of the same name, case-insensitively):
// "NAME=value" entries, each ending in a NUL, the block in one more.
std::wstring environment_block_with(const std::vector<std::pair<std::wstring, std::wstring>>& variables);

class Win32ProcessPort : public ProcessPort {
 public:
  Win32ProcessPort() = default;
  // Closing the job handles ends every backend this port started and has not stopped.
  ~Win32ProcessPort() override = default;
  Win32ProcessPort(const Win32ProcessPort&) = delete;
  Win32ProcessPort& operator=(const Win32ProcessPort&) = delete;

  std::optional<ProcessId> spawn_hidden(const std::string& program, const std::vector<std::string>& args,
                                        const std::string& working_dir) override;
  void stop_tree(ProcessId pid) override;
  bool start_after_exit(const std::string& program, const std::vector<std::string>& args,
                        const std::string& previous) override;
  bool start_script(const std::string& script,
                    const std::vector<std::pair<std::string, std::string>>& variables) override;

 private:
  struct Child {
    KernelHandle process;
    KernelHandle job;  // empty when no job could be made: stopped with taskkill instead
  };
  std::mutex mutex_;
  std::map<ProcessId, Child> children_;
};

}  // namespace qirano
