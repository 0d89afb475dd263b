// Single-instance port on Windows: a named mutex per user and session, a named pipe for requests.
#include "platform/win32/win32_instance_lock.h"

#include <sddl.h>

#include <deque>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/debug_log.h"
#include "platform/native.h"
#include "platform/win32/win32_process_owner.h"
#include "platform/win32/win32_window_class.h"

namespace qirano::win32 {
namespace {

constexpr std::string_view REQUEST = "show";
constexpr std::string_view ANSWER = "shown";
constexpr wchar_t NAME_PREFIX[] = L"QIRANO-AI-OS-";
constexpr wchar_t WINDOW_CLASS[] = L"QiranoInstanceRequests";
constexpr UINT REQUEST_MESSAGE = WM_APP + 7;
constexpr UINT_PTR ANSWER_TIMER = 1;
// A request that does not arrive within this much after the connection is not one.
constexpr DWORD REQUEST_READ_LIMIT_MS = 2000;

std::wstring current_user_sid() {
  auto buffer = token_information(GetCurrentProcess(), TokenUser);
  if (buffer.empty()) return {};
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

// Waits for an overlapped operation on `handle` or for `stop`; false when stopped, timed out or failed (the
// operation is then cancelled and finished, so `overlapped` is free again).
bool finish_io(HANDLE handle, OVERLAPPED& overlapped, HANDLE stop, DWORD limit_ms, DWORD& transferred) {
  const HANDLE waits[] = {overlapped.hEvent, stop};
  const DWORD woken = WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, limit_ms);
  if (woken != WAIT_OBJECT_0) CancelIoEx(handle, &overlapped);
  const BOOL done = GetOverlappedResult(handle, &overlapped, &transferred, TRUE);
  return woken == WAIT_OBJECT_0 && done;
}

}  // namespace

// The holder's side: a worker thread accepts connections and reads requests; each request goes to the main
// thread, where `on_show` runs and the answer is written once the thread has nothing else queued. The pipes travel
// in queues, never in window messages: any process may post to the window, and what it posts carries nothing.
struct Win32InstanceLock::Server {
  std::wstring pipe_name;
  PSECURITY_DESCRIPTOR descriptor = nullptr;  // only the user may open the pipe; null: the default
  KernelHandle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  FileHandle listening;  // the instance a client can connect to now
  std::thread worker;
  HWND window = nullptr;  // message-only, on the main thread
  std::function<bool()> on_show;
  std::mutex arrived_mutex;
  std::deque<FileHandle> arrived;    // requests read by the worker, not yet taken by the main thread
  std::deque<FileHandle> awaiting;   // main thread: shown, the answer waits for the thread to be idle
  std::vector<FileHandle> answered;  // main thread: answer written; closed once their client has gone

  ~Server() {
    if (stop) SetEvent(stop.get());
    if (worker.joinable()) worker.join();
    if (window) DestroyWindow(window);
    if (descriptor) LocalFree(descriptor);
  }

  HANDLE new_instance(bool first) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    return CreateNamedPipeW(pipe_name.c_str(), open_mode,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                            PIPE_UNLIMITED_INSTANCES, 64, 64, 0, descriptor ? &attributes : nullptr);
  }

  // Worker thread: one connection at a time, each read within a bound; a request that is exactly "show" is
  // handed to the main thread together with its pipe.
  void accept_requests() {
    KernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return;
    FileHandle pipe(listening.release());
    while (pipe) {
      OVERLAPPED overlapped{};
      overlapped.hEvent = event.get();
      ResetEvent(event.get());
      DWORD transferred = 0;
      bool connected = ConnectNamedPipe(pipe.get(), &overlapped) != FALSE;
      const DWORD error = GetLastError();
      if (!connected && error == ERROR_PIPE_CONNECTED) connected = true;
      if (!connected && error == ERROR_IO_PENDING) {
        connected = finish_io(pipe.get(), overlapped, stop.get(), INFINITE, transferred);
      }
      if (WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0) return;
      // The next client finds an instance while this one is handled.
      FileHandle next(new_instance(false));
      if (connected) {
        char text[8];
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event.get();
        ResetEvent(event.get());
        transferred = 0;
        bool read = ReadFile(pipe.get(), text, sizeof text, nullptr, &overlapped) != FALSE;
        if (read || GetLastError() == ERROR_IO_PENDING) {
          read = finish_io(pipe.get(), overlapped, stop.get(), REQUEST_READ_LIMIT_MS, transferred);
        }
        if (read && std::string_view(text, transferred) == REQUEST) {
          {
            const std::lock_guard lock(arrived_mutex);
            arrived.push_back(std::move(pipe));
          }
          PostMessageW(window, REQUEST_MESSAGE, 0, 0);
        }
      }
      pipe = std::move(next);
    }
  }

  // Main thread: takes every request that has arrived (the message says only that one may have).
  void on_requests() {
    close_gone_clients();
    std::deque<FileHandle> taken;
    {
      const std::lock_guard lock(arrived_mutex);
      taken.swap(arrived);
    }
    for (auto& pipe : taken) {
      if (!on_show()) continue;  // the loop has ended: closed unanswered
      awaiting.push_back(std::move(pipe));
    }
    // A timer message comes only when nothing else is queued for this thread: everything posted before it, the
    // show requests included, has been handled by then. A shell that ended meanwhile never answers, and the later
    // start sees the pipe close unanswered.
    if (!awaiting.empty() && !SetTimer(window, ANSWER_TIMER, USER_TIMER_MINIMUM, nullptr)) awaiting.clear();
  }

  void answer_all() {
    KillTimer(window, ANSWER_TIMER);
    while (!awaiting.empty()) {
      FileHandle pipe = std::move(awaiting.front());
      awaiting.pop_front();
      OVERLAPPED overlapped{};
      KernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
      overlapped.hEvent = event.get();
      DWORD written = 0;
      const bool started =
          WriteFile(pipe.get(), ANSWER.data(), static_cast<DWORD>(ANSWER.size()), nullptr, &overlapped) != FALSE ||
          GetLastError() == ERROR_IO_PENDING;
      // The pipe's buffer takes the few bytes at once; a client that stopped reading is not waited for long.
      // Closing now could drop the answer before the client has read it: the pipe stays until the client is gone.
      if (event && started && finish_io(pipe.get(), overlapped, nullptr, 1000, written)) {
        answered.push_back(std::move(pipe));
      }
    }
  }

  void close_gone_clients() {
    std::erase_if(answered, [](const FileHandle& pipe) {
      return PeekNamedPipe(pipe.get(), nullptr, 0, nullptr, nullptr, nullptr) == FALSE;
    });
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* server = reinterpret_cast<Server*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (server && message == REQUEST_MESSAGE) {
      server->on_requests();
      return 0;
    }
    if (server && message == WM_TIMER && wparam == ANSWER_TIMER) {
      server->answer_all();
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
};

Win32InstanceLock::Win32InstanceLock(std::wstring key, ServerCheck trusted_server)
    : trusted_server_(std::move(trusted_server)) {
  if (key.empty()) return;
  mutex_name_ = L"Local\\" + std::wstring(NAME_PREFIX) + key;
  pipe_name_ = L"\\\\.\\pipe\\" + std::wstring(NAME_PREFIX) + key;
}

Win32InstanceLock::~Win32InstanceLock() {
  close_request();
  // The pipe goes while the lock is still held: after it, the name may already be a new holder's.
  server_.reset();
}

std::wstring Win32InstanceLock::user_session_key() {
  const std::wstring sid = current_user_sid();
  DWORD session = 0;
  if (sid.empty() || !ProcessIdToSessionId(GetCurrentProcessId(), &session)) return {};
  return sid + L"-" + std::to_wstring(session);
}

bool Win32InstanceLock::try_lock() {
  // Without names there is no lock to be had, and with a request pipe served by a stranger no private place for
  // one: the shell runs on its own.
  if (mutex_ || mutex_name_.empty() || on_its_own_) return true;
  KernelHandle mutex(CreateMutexW(nullptr, FALSE, mutex_name_.c_str()));
  if (!mutex) return true;
  if (GetLastError() == ERROR_ALREADY_EXISTS) return false;
  mutex_ = std::move(mutex);

  // Accepting from now on, so a later start finds this shell even while it is still starting; its request waits
  // in the pipe until serve().
  auto server = std::make_unique<Server>();
  server->pipe_name = pipe_name_;
  const std::wstring sid = current_user_sid();
  const std::wstring sddl = L"D:P(A;;GA;;;" + sid + L")";
  if (sid.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                           &server->descriptor, nullptr)) {
    server->descriptor = nullptr;
  }
  server->listening.reset(server->new_instance(true));
  if (server->stop && server->listening) {
    server_ = std::move(server);
  } else {
    debug_log("single instance: the request pipe could not be created (error ", GetLastError(),
              "); later starts will not find this shell");
  }
  return true;
}

void Win32InstanceLock::close_request() {
  if (read_pending_) {
    DWORD ignored = 0;
    CancelIoEx(request_.get(), &read_);
    GetOverlappedResult(request_.get(), &read_, &ignored, TRUE);
    read_pending_ = false;
  }
  request_.reset();
}

bool Win32InstanceLock::send_show_request() {
  close_request();
  if (pipe_name_.empty()) return false;
  // No waiting for a busy pipe: a holder that stopped accepting fails the request at once. Identification level
  // only: whoever serves the pipe can learn who connects, never act as this user.
  request_.reset(CreateFileW(pipe_name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  if (!request_) return false;
  // The name is machine-wide: another user's program may have made it first. Only a server of this user in this
  // session is a shell that could take the request; with any other, this start runs on its own.
  ULONG server = 0;
  const bool got_server = GetNamedPipeServerProcessId(request_.get(), &server) != FALSE;
  const bool trusted =
      got_server && (trusted_server_ ? trusted_server_(server) : process_runs_as_this_user(server, true));
  if (!trusted) {
    debug_log("single instance: the request pipe is served by process ", server,
              ", not a program of this user in this session; this start runs on its own");
    request_.reset();
    on_its_own_ = true;
    return false;
  }
  if (!read_done_) read_done_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!read_done_) {
    request_.reset();
    return false;
  }
  OVERLAPPED write{};
  KernelHandle write_done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  write.hEvent = write_done.get();
  DWORD written = 0;
  const bool started =
      write_done && (WriteFile(request_.get(), REQUEST.data(), static_cast<DWORD>(REQUEST.size()), nullptr, &write) ||
                     GetLastError() == ERROR_IO_PENDING);
  if (!started || !finish_io(request_.get(), write, nullptr, 1000, written) || written != REQUEST.size()) {
    request_.reset();
    return false;
  }
  read_ = OVERLAPPED{};
  read_.hEvent = read_done_.get();
  ResetEvent(read_done_.get());
  if (!ReadFile(request_.get(), answer_, sizeof answer_, nullptr, &read_) && GetLastError() != ERROR_IO_PENDING) {
    request_.reset();
    return false;
  }
  read_pending_ = true;
  return true;
}

ShowReply Win32InstanceLock::wait_for_reply(std::chrono::milliseconds limit) {
  if (!read_pending_) return ShowReply::Gone;
  if (WaitForSingleObject(read_done_.get(), static_cast<DWORD>(limit.count())) == WAIT_TIMEOUT) {
    return ShowReply::Pending;
  }
  DWORD got = 0;
  const bool read = GetOverlappedResult(request_.get(), &read_, &got, TRUE) != FALSE;
  read_pending_ = false;
  const bool shown = read && std::string_view(answer_, got) == ANSWER;
  close_request();
  return shown ? ShowReply::Shown : ShowReply::Gone;
}

void Win32InstanceLock::serve(std::function<bool()> on_show) {
  if (!server_ || server_->worker.joinable()) return;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!register_window_class(WINDOW_CLASS, &Server::procedure)) return;
  server_->window = CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (!server_->window) return;
  server_->on_show = std::move(on_show);
  SetWindowLongPtrW(server_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(server_.get()));
  server_->worker = std::thread([server = server_.get()] { server->accept_requests(); });
}

}  // namespace qirano::win32

namespace qirano {

std::unique_ptr<InstanceLock> make_native_instance_lock() {
  return std::make_unique<win32::Win32InstanceLock>(win32::Win32InstanceLock::user_session_key());
}

}  // namespace qirano
