/*
 * Checks the two event loops. The virtual one only moves its clock when advanced: it runs posts in
 * order and fires timers once the clock passes their time. The real-time one reports how long
 * until its next task. Timer handles are shared pointers that report invalid once fired, cancelled
 * or left behind by their loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/RealTimeEventLoop.h"
#include "platform/VirtualEventLoop.h"

namespace korvale {
namespace {

TEST(VirtualEventLoop, RunsPostsInOrderAndTimersWhenDue) {
  VirtualEventLoop loop;
  std::vector<std::string> ran;
  loop.postAfter(2, [&] { ran.push_back("after 2"); });
  loop.post([&] {
    ran.push_back("first");
    loop.post([&] { ran.push_back("posted by first"); });
  });
  loop.post([&] { ran.push_back("second"); });
  loop.startTimer(1, [&] { ran.push_back("timer 1"); });
  // Three tasks ran: the two posts and the one posted during the first, which runs in the same
  // pass after those already queued. Neither timer is due at time 0.
  EXPECT_EQ(loop.runDue(), 3u);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "posted by first"}));
  loop.advance(1.5);
  EXPECT_EQ(ran.back(), "timer 1");
  EXPECT_DOUBLE_EQ(loop.now(), 1.5);
  // At 1.5 the timer started for 2 is 0.5 away.
  EXPECT_EQ(loop.nextDueIn(), 0.5);
  loop.advance(0.5);
  EXPECT_EQ(ran.back(), "after 2");
  EXPECT_FALSE(loop.hasPending());
}

TEST(VirtualEventLoop, CancelledTimerNeverFires) {
  VirtualEventLoop loop;
  int fired = 0;
  auto timer = loop.startTimer(1, [&] { ++fired; });
  EXPECT_TRUE(timer->isValid());
  timer->cancel();
  EXPECT_FALSE(timer->isValid());
  loop.advance(5);
  EXPECT_EQ(fired, 0);
  auto done = loop.startTimer(1, [&] { ++fired; });
  loop.runUntilIdle();
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(done->isValid());
  done->cancel();  // harmless after firing
}

TEST(VirtualEventLoop, TimersMayOutliveTheLoop) {
  std::shared_ptr<Timer> timer;
  {
    VirtualEventLoop loop;
    timer = loop.startTimer(1, [] {});
  }
  EXPECT_FALSE(timer->isValid());
  timer->cancel();
}

}  // namespace
}  // namespace korvale

namespace korvale {
namespace {

TEST(RealTimeEventLoop, PostsRunAtOnceInOrderAndTimersWait) {
  RealTimeEventLoop loop;
  std::vector<std::string> ran;
  auto timer = loop.startTimer(60, [&] { ran.push_back("timer"); });
  loop.post([&] { ran.push_back("first"); });
  loop.post([&] { ran.push_back("second"); });
  // Queued posts make the next due time zero.
  EXPECT_EQ(loop.nextDueIn(), std::chrono::milliseconds(0));
  loop.runDue();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  ASSERT_TRUE(loop.nextDueIn());
  // Over 59 s remain, so startTimer takes its delay in seconds.
  EXPECT_GT(*loop.nextDueIn(), std::chrono::milliseconds(59000));
  timer->cancel();
  // With the only timer cancelled and the posts run, nextDueIn is empty.
  EXPECT_FALSE(loop.nextDueIn());
}

}  // namespace
}  // namespace korvale
