#include "backend/tunnel_worker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "integration/backend/fake_backend_server.h"

namespace qirano {
namespace {

using testing::FakeBackendServer;

// Collects what the workers post, from whatever thread they run on.
class RecordingSink : public EventSink {
 public:
  explicit RecordingSink(bool open = true) : open_(open) {}
  bool post(UserEvent event) override {
    std::lock_guard lock(mutex_);
    ++attempts_;
    if (open_) events_.push_back(std::move(event));
    changed_.notify_all();
    return open_;
  }
  // The scripts of the first `count` events, once that many arrived within the limit.
  std::vector<std::string> scripts(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= count; });
    std::vector<std::string> scripts;
    for (const auto& event : events_) scripts.push_back(std::get<RunPageScript>(event).script);
    return scripts;
  }
  std::size_t attempts() {
    std::lock_guard lock(mutex_);
    return attempts_;
  }

 private:
  bool open_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<UserEvent> events_;
  std::size_t attempts_ = 0;
};

const std::string PREFIX = "window.__QIRANO_TUNNEL_UPDATED__ && window.__QIRANO_TUNNEL_UPDATED__(";

TEST(TunnelWorker, ReplyReachesThePagesInCanonicalForm) {
  FakeBackendServer server({"--tunnel-body", "{\"b\": [1, 2.50],\n \"a\": \"\\u00e9\\n\", \"b\": \"last\"}\n"});
  auto sink = std::make_shared<RecordingSink>();
  const auto in_progress = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(start_tunnel_worker(LoopProxy(sink), in_progress, server.base_url()));
  const std::string expected = PREFIX + "{\"a\":\"\xc3\xa9\\n\",\"b\":\"last\"});";
  EXPECT_EQ(sink->scripts(1), (std::vector<std::string>{expected}));
  EXPECT_EQ(server.reports().size(), 1u);
}

TEST(TunnelWorker, OneRequestAtATime) {
  FakeBackendServer server({"--tunnel-delay", "1", "--tunnel-body", "\"up\""});
  auto sink = std::make_shared<RecordingSink>();
  const auto in_progress = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(start_tunnel_worker(LoopProxy(sink), in_progress, server.base_url()));
  // Asked again while the first is under way: nothing starts, whatever the backend is doing meanwhile.
  EXPECT_FALSE(start_tunnel_worker(LoopProxy(sink), in_progress, server.base_url()));
  EXPECT_EQ(sink->scripts(1).size(), 1u);
  ASSERT_TRUE(testing::wait_until([&] { return !in_progress->load(); }));
  // Once it is over, the next one goes out.
  ASSERT_TRUE(start_tunnel_worker(LoopProxy(sink), in_progress, server.base_url()));
  EXPECT_EQ(sink->scripts(2).size(), 2u);
  EXPECT_EQ(server.reports().size(), 2u);
}

TEST(TunnelWorker, FailuresPostNothing) {
  const std::vector<std::vector<std::string>> failing = {
      {"--tunnel-status", "500", "--tunnel-body", "{\"error\":1}"},
      {"--tunnel-body", "not json"},
      {"--tunnel-nesting", "100000", "--tunnel-body", "0"},  // writing this back out would overflow the stack
  };
  for (const auto& options : failing) {
    FakeBackendServer server(options);
    auto sink = std::make_shared<RecordingSink>();
    tunnel_worker(LoopProxy(sink), server.base_url());  // the thread body, run here to know when it is done
    EXPECT_EQ(sink->attempts(), 0u) << ::testing::PrintToString(options);
  }
  auto sink = std::make_shared<RecordingSink>();
  tunnel_worker(LoopProxy(sink), "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()));
  EXPECT_EQ(sink->attempts(), 0u);
}

TEST(TunnelWorker, AClosedLoopDropsTheReplyQuietly) {
  FakeBackendServer server({"--tunnel-body", "\"up\""});
  auto sink = std::make_shared<RecordingSink>(/*open=*/false);
  tunnel_worker(LoopProxy(sink), server.base_url());
  EXPECT_EQ(sink->attempts(), 1u);
}

}  // namespace
}  // namespace qirano
