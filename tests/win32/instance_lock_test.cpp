// The single-instance lock against real named mutexes and pipes: one holder, and a show request answered only
// once the holder's thread has handled it.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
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

TEST(InstanceLock, NoHolderMeansNoRequest) {
  Win32InstanceLock later(test_key(L"nobody"));
  EXPECT_FALSE(later.send_show_request());
  EXPECT_EQ(later.wait_for_reply(10ms), ShowReply::Gone);
}

}  // namespace
}  // namespace qirano::win32
