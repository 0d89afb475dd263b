// Windows processes: CreateProcessW into a kill-on-close job object, TerminateJobObject for the tree, cmd scripts.
#include "platform/win32/win32_process_port.h"

#include <windows.h>

#include <array>
#include <cwchar>
#include <memory>

#include "diagnostics/debug_log.h"
#include "platform/win32/win32_text.h"

namespace qirano {
namespace {

// How long a stop waits for the ends it caused; a terminated process ends at once, so this only bounds a fault.
constexpr DWORD STOP_WAIT_MS = 10000;

bool same_name(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The system folder's cmd.exe, not one that happens to lie in the current directory.
std::wstring system_program(const wchar_t* name) {
  std::array<wchar_t, MAX_PATH> folder{};
  const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  if (length == 0 || length >= folder.size()) return name;
  return std::wstring(folder.data(), length) + L"\\" + name;
}

// Inheritable copies of this process's standard handles, for the child's STARTUPINFO; closed with this object.
class InheritedStdHandles {
 public:
  InheritedStdHandles() {
    const std::array<DWORD, 3> ids = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const HANDLE own = GetStdHandle(ids[i]);
      if (own == nullptr || own == INVALID_HANDLE_VALUE) continue;
      HANDLE copy = nullptr;
      if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        continue;
      }
      copies_[i].reset(copy);
    }
  }
  bool any() const { return copies_[0] || copies_[1] || copies_[2]; }
  HANDLE get(std::size_t i) const { return copies_[i].get(); }
  std::vector<HANDLE> list() const {
    std::vector<HANDLE> handles;
    for (const auto& copy : copies_) {
      if (copy) handles.push_back(copy.get());
    }
    return handles;
  }

 private:
  std::array<KernelHandle, 3> copies_;
};

// The attribute list that limits what a child inherits to exactly the given handles.
class HandleListAttribute {
 public:
  explicit HandleListAttribute(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_ = std::make_unique<char[]>(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    list_ = list;
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list_);
      list_ = nullptr;
    }
  }
  ~HandleListAttribute() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  HandleListAttribute(const HandleListAttribute&) = delete;
  HandleListAttribute& operator=(const HandleListAttribute&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::unique_ptr<char[]> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// A job whose processes all end when its last handle closes: when the shell ends, however it ends.
KernelHandle make_kill_on_close_job() {
  KernelHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) job.reset();
  return job;
}

// Handles on every process in the job, taken before it is terminated so that their ids cannot be reused while
// the stop waits for them.
std::vector<KernelHandle> job_members(HANDLE job) {
  constexpr std::size_t MAX_IDS = 256;
  struct IdList {
    JOBOBJECT_BASIC_PROCESS_ID_LIST list;
    std::array<ULONG_PTR, MAX_IDS> more;
  };
  auto ids = std::make_unique<IdList>();
  std::vector<KernelHandle> members;
  if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, ids.get(), sizeof(IdList), nullptr)) {
    return members;
  }
  const ULONG_PTR* first = ids->list.ProcessIdList;
  for (DWORD i = 0; i < ids->list.NumberOfProcessIdsInList && i <= MAX_IDS; ++i) {
    KernelHandle member(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(first[i])));
    if (member) members.push_back(std::move(member));
  }
  return members;
}

// `taskkill /F /T /PID pid`, waited for: the tree stop for a process that could not be put into a job.
void taskkill_tree(ProcessId pid) {
  std::wstring command = L"taskkill /F /T /PID " + std::to_wstring(pid);
  const std::wstring program = system_program(L"taskkill.exe");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &info)) {
    return;
  }
  const KernelHandle process(info.hProcess);
  const KernelHandle thread(info.hThread);
  WaitForSingleObject(process.get(), STOP_WAIT_MS);
}

bool blank_or_quote_or_empty(std::wstring_view argument) {
  return argument.empty() || argument.find_first_of(L" \t\n\v\"") != std::wstring_view::npos;
}

}  // namespace

std::wstring quote_windows_argument(std::wstring_view argument) {
  if (!blank_or_quote_or_empty(argument)) return std::wstring(argument);
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quotation mark: there each needs a partner, and the mark one of its own.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');  // before the closing mark
  quoted.push_back(L'"');
  return quoted;
}

std::wstring windows_command_line(std::wstring_view program, const std::vector<std::wstring>& args) {
  if (program.empty() || program.find_first_of(std::wstring_view(L"\"\0", 2)) != std::wstring_view::npos) return {};
  // The program name is read up to the next quotation mark, without backslash rules.
  std::wstring line = L"\"" + std::wstring(program) + L"\"";
  for (const auto& arg : args) {
    if (arg.find(L'\0') != std::wstring::npos) return {};
    line += L' ';
    line += quote_windows_argument(arg);
  }
  return line;
}

std::wstring environment_block_with(const std::vector<std::pair<std::wstring, std::wstring>>& variables) {
  std::wstring block;
  if (wchar_t* own = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = own; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      const std::wstring_view text(entry);
      // Entries such as "=C:=C:\dir" begin with '=': the name ends at the next one.
      const std::wstring_view name = text.substr(0, text.find(L'=', 1));
      bool replaced = false;
      for (const auto& variable : variables) replaced = replaced || same_name(name, variable.first);
      if (replaced) continue;
      block += text;
      block += L'\0';
    }
    FreeEnvironmentStringsW(own);
  }
  for (const auto& [name, value] : variables) {
    block += name + L"=" + value;
    block += L'\0';
  }
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

std::optional<ProcessId> Win32ProcessPort::spawn_hidden(const std::string& program,
                                                        const std::vector<std::string>& args,
                                                        const std::string& working_dir) {
  const std::wstring wide_program = to_wide(program);
  std::vector<std::wstring> wide_args;
  wide_args.reserve(args.size());
  for (const auto& arg : args) wide_args.push_back(to_wide(arg));
  std::wstring command = windows_command_line(wide_program, wide_args);
  const std::wstring directory = to_wide(working_dir);
  if (command.empty() || directory.find(L'\0') != std::wstring::npos) return std::nullopt;
  // A bare name is searched for by CreateProcessW itself (the shell's folder, the current folder, the system
  // folders, PATH), with ".exe" added when it has no extension: "pythonw" finds pythonw.exe.
  const bool bare_name = wide_program.find_first_of(L"\\/:") == std::wstring::npos;

  KernelHandle job = make_kill_on_close_job();
  const InheritedStdHandles std_handles;
  const HandleListAttribute inherited(std_handles.list());
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;
  BOOL inherit = FALSE;
  if (std_handles.any() && inherited.get() != nullptr) {
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = std_handles.get(0);
    startup.StartupInfo.hStdOutput = std_handles.get(1);
    startup.StartupInfo.hStdError = std_handles.get(2);
    startup.lpAttributeList = inherited.get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
    inherit = TRUE;
  }
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(bare_name ? nullptr : wide_program.c_str(), command.data(), nullptr, nullptr, inherit, flags,
                      nullptr, directory.c_str(), &startup.StartupInfo, &info)) {
    debug_log("process ", debug_quoted(program), " could not be started (error ", GetLastError(), ")");
    return std::nullopt;
  }
  KernelHandle process(info.hProcess);
  const KernelHandle thread(info.hThread);
  // In the job before its first instruction, so everything it starts is in the job too.
  if (job && !AssignProcessToJobObject(job.get(), process.get())) {
    debug_log("process ", info.dwProcessId, " is in no job (error ", GetLastError(), "); taskkill will stop it");
    job.reset();
  }
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    TerminateProcess(process.get(), 1);
    return std::nullopt;
  }
  const auto pid = static_cast<ProcessId>(info.dwProcessId);
  std::lock_guard lock(mutex_);
  children_[pid] = Child{std::move(process), std::move(job)};
  return pid;
}

void Win32ProcessPort::stop_tree(ProcessId pid) {
  Child child;
  {
    std::lock_guard lock(mutex_);
    const auto found = children_.find(pid);
    // Only a process this port started and still holds: its id cannot have been handed on while the handle lives.
    if (found == children_.end()) return;
    child = std::move(found->second);
    children_.erase(found);
  }
  const bool had_ended = WaitForSingleObject(child.process.get(), 0) == WAIT_OBJECT_0;
  if (child.job) {
    // The job reaches every process started inside it, also those whose parent has already exited.
    const auto members = job_members(child.job.get());
    TerminateJobObject(child.job.get(), 1);
    for (const auto& member : members) WaitForSingleObject(member.get(), STOP_WAIT_MS);
  } else {
    taskkill_tree(pid);
    TerminateProcess(child.process.get(), 1);
  }
  WaitForSingleObject(child.process.get(), STOP_WAIT_MS);
  debug_log("process ", pid, had_ended ? " had already ended; " : " and ",
            child.job ? "its job" : "its tree (taskkill)", " terminated");
}

bool Win32ProcessPort::start_after_exit(const std::string& program, const std::vector<std::string>& args,
                                        const std::string& /*previous*/) {
  // The program by its full path only (nothing is looked up, no command interpreter reads anything), each
  // argument quoted; an argument that quotation marks cannot carry unchanged is refused.
  if (program.empty() || program.find('\0') != std::string::npos) return false;
  std::wstring command = L"\"" + to_wide(program) + L"\"";
  for (const auto& arg : args) {
    if (arg.find('"') != std::string::npos || (!arg.empty() && arg.back() == '\\') ||
        arg.find('\0') != std::string::npos) {
      return false;
    }
    command += L" \"" + to_wide(arg) + L"\"";
  }
  const std::wstring path = to_wide(program);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // Out of any job the shell itself runs in, when that job allows it, so the new version outlives the shell.
  // It is started now and waits for this process itself, at the single-instance lock; a file the system cannot
  // run fails here, while this shell still runs.
  const DWORD flags = CREATE_NEW_PROCESS_GROUP;
  bool started = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE,
                                flags | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &startup, &info) != 0;
  if (!started) {
    started = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                             &info) != 0;
  }
  if (!started) {
    debug_log("the new version could not be started (error ", GetLastError(), ")");
    return false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

bool Win32ProcessPort::start_script(const std::string& script,
                                    const std::vector<std::pair<std::string, std::string>>& variables) {
  std::vector<std::pair<std::wstring, std::wstring>> wide_variables;
  for (const auto& [name, value] : variables) {
    if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string::npos ||
        value.find('\0') != std::string::npos) {
      return false;
    }
    wide_variables.emplace_back(to_wide(name), to_wide(value));
  }
  std::wstring environment = environment_block_with(wide_variables);
  // /D: no AutoRun commands from the registry; /V:OFF: no delayed expansion, so a '!' in a value stays itself.
  // The script follows /C as it is, its quotation marks neither escaped nor doubled.
  std::wstring command = L"cmd /D /V:OFF /C " + to_wide(script);
  if (script.empty() || command.find(L'\0') != std::wstring::npos) return false;
  const std::wstring program = system_program(L"cmd.exe");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // Out of any job the shell itself runs in, when that job allows it, so the script outlives the shell.
  const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP;
  bool started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE,
                                flags | CREATE_BREAKAWAY_FROM_JOB, environment.data(), nullptr, &startup, &info) != 0;
  if (!started) {
    started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, flags, environment.data(),
                             nullptr, &startup, &info) != 0;
  }
  if (!started) {
    debug_log("command interpreter could not be started (error ", GetLastError(), ")");
    return false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

}  // namespace qirano
