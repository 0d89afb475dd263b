// The single-instance lock against real named mutexes and pipes: one holder, and a show request answered only
// once the holder's thread has handled it.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <string>

#include "platform/win32/win32_instance_lock.h"

namespace qirano::win32 {
namespace {

using namespace std::chrono_literals;

std::wstring test_key(const wchar_t* name) {
  return std::wstring(L"test-") + name + L"-" + std::to_wstring(GetCurrentProcessId());
}

// Runs this thread's messages until `done` is ready (or a generous deadline passes).
template <class T>
T pump_until(std::future<T>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (done.wait_for(0s) != std::future_status::ready && std::chrono::steady_clock::now() < deadline) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  return done.get();
}

ShowReply request_and_wait(const std::wstring& key) {
  Win32InstanceLock later(key);
  if (!later.send_show_request()) return ShowReply::Gone;
  ShowReply reply = ShowReply::Pending;
  for (int i = 0; i < 200 && reply == ShowReply::Pending; ++i) reply = later.wait_for_reply(100ms);
  return reply;
}

TEST(InstanceLock, OneHolderPerKeyUntilItEnds) {
  const auto key = test_key(L"holder");
  auto first = std::make_unique<Win32InstanceLock>(key);
  ASSERT_TRUE(first->try_lock());
  EXPECT_TRUE(first->try_lock());  // holding it already
  Win32InstanceLock second(key);
  EXPECT_FALSE(second.try_lock());
  Win32InstanceLock other(test_key(L"other"));
  EXPECT_TRUE(other.try_lock());
  first.reset();
  EXPECT_TRUE(second.try_lock());
}

TEST(InstanceLock, ShowRequestIsAnsweredAfterTheHolderHandledIt) {
  const auto key = test_key(L"show");
  Win32InstanceLock holder(key);
  ASSERT_TRUE(holder.try_lock());
  // Sent before serve(): it waits, unanswered, in the pipe.
  std::atomic<int> shows{0};
  auto reply = std::async(std::launch::async, [&] { return request_and_wait(key); });
  holder.serve([&] {
    ++shows;
    return true;
  });
  EXPECT_EQ(pump_until(reply), ShowReply::Shown);
  EXPECT_EQ(shows.load(), 1);

  // Again: the holder keeps serving.
  auto again = std::async(std::launch::async, [&] { return request_and_wait(key); });
  EXPECT_EQ(pump_until(again), ShowReply::Shown);
  EXPECT_EQ(shows.load(), 2);
}

TEST(InstanceLock, AnEndedHolderLeavesTheRequestUnanswered) {
  const auto key = test_key(L"ended");
  Win32InstanceLock holder(key);
  ASSERT_TRUE(holder.try_lock());
  holder.serve([] { return false; });  // the loop has ended
  auto reply = std::async(std::launch::async, [&] { return request_and_wait(key); });
  EXPECT_EQ(pump_until(reply), ShowReply::Gone);
}

TEST(InstanceLock, AnythingButShowIsDropped) {
  const auto key = test_key(L"garbage");
  Win32InstanceLock holder(key);
  ASSERT_TRUE(holder.try_lock());
  std::atomic<int> shows{0};
  holder.serve([&] {
    ++shows;
    return true;
  });
  auto sent = std::async(std::launch::async, [&] {
    const std::wstring pipe = L"\\\\.\\pipe\\QIRANO-AI-OS-" + key;
    HANDLE client = CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (client == INVALID_HANDLE_VALUE) return std::string("no pipe");
    DWORD written = 0;
    WriteFile(client, "hide", 4, &written, nullptr);
    char answer[8];
    DWORD got = 0;
    const BOOL read = ReadFile(client, answer, sizeof answer, &got, nullptr);
    CloseHandle(client);
    return read ? std::string(answer, got) : std::string("closed");
  });
  EXPECT_EQ(pump_until(sent), "closed");
  // A real request afterwards still works, and only it counts.
  auto reply = std::async(std::launch::async, [&] { return request_and_wait(key); });
  EXPECT_EQ(pump_until(reply), ShowReply::Shown);
  EXPECT_EQ(shows.load(), 1);
}

TEST(InstanceLock, WindowMessagesCarryNoHandles) {
  const auto key = test_key(L"forged");
  Win32InstanceLock holder(key);
  ASSERT_TRUE(holder.try_lock());
  std::atomic<int> shows{0};
  holder.serve([&] {
    ++shows;
    return true;
  });
  // Any process may post to the holder's window; a handle value in the request message used to be taken, shown for
  // and closed. An event of this process stands in for a handle it must never touch.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"QiranoInstanceRequests", nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(PostMessageW(window, WM_APP + 7, 0, reinterpret_cast<LPARAM>(event)));
  ASSERT_TRUE(PostMessageW(window, WM_TIMER, reinterpret_cast<WPARAM>(event), 0));
  // A real request afterwards: once it is answered, the forged messages before it have been handled.
  auto reply = std::async(std::launch::async, [&] { return request_and_wait(key); });
  EXPECT_EQ(pump_until(reply), ShowReply::Shown);
  EXPECT_EQ(shows.load(), 1) << "the forged message showed nothing";
  DWORD flags = 0;
  EXPECT_TRUE(GetHandleInformation(event, &flags)) << "the handle named in the message was closed";
  CloseHandle(event);
}

// Waits a bounded time for an overlapped operation, or for `stop`; a late one is cancelled and finished.
bool finish(HANDLE handle, OVERLAPPED& overlapped, HANDLE stop, DWORD limit_ms, DWORD& transferred) {
  const HANDLE waits[] = {overlapped.hEvent, stop};
  const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, limit_ms);
  if (woken != WAIT_OBJECT_0) CancelIoEx(handle, &overlapped);
  const BOOL done = GetOverlappedResult(handle, &overlapped, &transferred, TRUE);
  return woken == WAIT_OBJECT_0 && done;
}

// A pipe of the lock's name made first by someone else: it records what reaches it, answers "shown" to anything,
// and notes the impersonation level the client allowed it.
class Squatter {
 public:
  explicit Squatter(const std::wstring& key) {
    const std::wstring name = L"\\\\.\\pipe\\QIRANO-AI-OS-" + key;
    pipe_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                             PIPE_TYPE_BYTE | PIPE_WAIT, 1, 64, 64, 0, nullptr);
    if (pipe_ == INVALID_HANDLE_VALUE || !stop_ || !event_) return;
    worker_ = std::thread([this] { serve(); });
  }
  ~Squatter() {
    if (stop_) SetEvent(stop_);
    if (worker_.joinable()) worker_.join();
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
    if (stop_) CloseHandle(stop_);
    if (event_) CloseHandle(event_);
  }
  bool made() const { return worker_.joinable(); }
  std::string received() {
    const std::lock_guard lock(mutex_);
    return received_;
  }
  std::optional<SECURITY_IMPERSONATION_LEVEL> level() {
    const std::lock_guard lock(mutex_);
    return level_;
  }

 private:
  void serve() {
    while (WaitForSingleObject(stop_, 0) == WAIT_TIMEOUT) {
      OVERLAPPED overlapped{};
      overlapped.hEvent = event_;
      ResetEvent(event_);
      DWORD transferred = 0;
      bool connected = ConnectNamedPipe(pipe_, &overlapped) != FALSE || GetLastError() == ERROR_PIPE_CONNECTED;
      if (!connected && GetLastError() == ERROR_IO_PENDING) {
        connected = finish(pipe_, overlapped, stop_, INFINITE, transferred);
      }
      if (!connected) continue;
      char text[16];
      overlapped = OVERLAPPED{};
      overlapped.hEvent = event_;
      ResetEvent(event_);
      bool read = ReadFile(pipe_, text, sizeof text, nullptr, &overlapped) != FALSE;
      if (read || GetLastError() == ERROR_IO_PENDING) read = finish(pipe_, overlapped, stop_, 2000, transferred);
      if (read && transferred > 0) {
        note(std::string(text, transferred));
        DWORD written = 0;
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event_;
        ResetEvent(event_);
        if (WriteFile(pipe_, "shown", 5, nullptr, &overlapped) || GetLastError() == ERROR_IO_PENDING) {
          finish(pipe_, overlapped, stop_, 2000, written);
        }
        // Until the client has read the answer and gone.
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event_;
        ResetEvent(event_);
        if (ReadFile(pipe_, text, sizeof text, nullptr, &overlapped) || GetLastError() == ERROR_IO_PENDING) {
          finish(pipe_, overlapped, stop_, 2000, transferred);
        }
      }
      DisconnectNamedPipe(pipe_);
    }
  }

  void note(std::string text) {
    std::optional<SECURITY_IMPERSONATION_LEVEL> level;
    if (ImpersonateNamedPipeClient(pipe_)) {
      HANDLE token = nullptr;
      if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        SECURITY_IMPERSONATION_LEVEL value{};
        DWORD size = 0;
        if (GetTokenInformation(token, TokenImpersonationLevel, &value, sizeof value, &size)) level = value;
        CloseHandle(token);
      }
      RevertToSelf();
    }
    const std::lock_guard lock(mutex_);
    received_ += text;
    level_ = level;
  }

  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::mutex mutex_;
  std::string received_;
  std::optional<SECURITY_IMPERSONATION_LEVEL> level_;
  std::thread worker_;
};

bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST(InstanceLock, AStrangerServingThePipeIsSentNothingAndTheStartRunsOnItsOwn) {
  const auto key = test_key(L"squatted");
  Squatter squatter(key);
  ASSERT_TRUE(squatter.made());
  Win32InstanceLock holder(key);
  ASSERT_TRUE(holder.try_lock()) << "the lock itself is the session's own; only the pipe was taken";

  // A check that finds the server is not this user's (under Wine every process is): nothing is sent, and the
  // start goes on on its own.
  Win32InstanceLock later(key, [](DWORD) { return false; });
  EXPECT_FALSE(later.try_lock());
  EXPECT_FALSE(later.send_show_request());
  EXPECT_TRUE(later.try_lock()) << "runs on its own, without waiting for a holder";
  EXPECT_EQ(squatter.received(), "");
}

TEST(InstanceLock, TheRealCheckAcceptsAServerOfThisUserAtIdentificationLevelOnly) {
  const auto key = test_key(L"identify");
  Squatter server(key);
  ASSERT_TRUE(server.made());
  Win32InstanceLock later(key);
  ASSERT_TRUE(later.send_show_request()) << "this process is this user's, in this session";
  ShowReply reply = ShowReply::Pending;
  for (int i = 0; i < 100 && reply == ShowReply::Pending; ++i) reply = later.wait_for_reply(100ms);
  EXPECT_EQ(reply, ShowReply::Shown);
  EXPECT_EQ(server.received(), "show");
  // Wine 8 ignores the client's quality-of-service flags on pipes and reports SecurityImpersonation whatever
  // was asked: the level is checked on Windows only (docs/windows-checklist.md).
  if (const auto level = server.level(); level && !under_wine()) {
    EXPECT_EQ(*level, SecurityIdentification);
  }
}

TEST(InstanceLock, NoHolderMeansNoRequest) {
  Win32InstanceLock later(test_key(L"nobody"));
  EXPECT_FALSE(later.send_show_request());
  EXPECT_EQ(later.wait_for_reply(10ms), ShowReply::Gone);
}

}  // namespace
}  // namespace qirano::win32
