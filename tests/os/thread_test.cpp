/*
 * Checks the counting semaphore, the thread start and join calls, and the one semaphore the main
 * loop sleeps on. Timing is measured with a steady clock, and semaphore counts are read back by
 * taking them until a zero-timeout wait fails. The main-loop semaphore outlives a single test, so
 * its counts must be drained before use.
 */
#include "os/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

long elapsed_ms(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace

TEST(Semaphore, TimedWaitTimesOutThenSucceedsAfterRelease) {
    Semaphore* s = sem_create();
    ASSERT_NE(s, nullptr);
    auto t0 = Clock::now();
    EXPECT_FALSE(sem_wait(s, 30));
    // The bound is 5 ms under the timeout because elapsed_ms cuts to whole milliseconds and timers
    // may be coarse.
    EXPECT_GE(elapsed_ms(t0), 25);
    sem_release(s);
    sem_release(s);
    EXPECT_TRUE(sem_wait(s, 0));
    EXPECT_TRUE(sem_wait(s, 1000));
    EXPECT_FALSE(sem_wait(s, 0));  // counts are used up
    sem_destroy(s);
}

TEST(Semaphore, NullSemaphoreSleepsAndReleaseIsHarmless) {
    sem_release(nullptr);
    auto t0 = Clock::now();
    EXPECT_FALSE(sem_wait(nullptr, 30));
    EXPECT_GE(elapsed_ms(t0), 25);
}

TEST(Semaphore, CountStopsAtMaximum) {
    Semaphore* s = sem_create();
    // The count is capped, not wrapped: of 65546 releases the last ten are lost.
    for (int i = 0; i < 65536 + 10; ++i) sem_release(s);
    int taken = 0;
    while (sem_wait(s, 0)) ++taken;
    EXPECT_EQ(taken, 65536);
    sem_destroy(s);
}

TEST(Semaphore, ReleasedFromAnotherThreadWakesWaiter) {
    Semaphore* s = sem_create();
    ThreadId id = 0;
    // The thread uses s, so it must be joined before sem_destroy.
    ASSERT_EQ(thread_start([](void* arg) { sem_release(static_cast<Semaphore*>(arg)); }, s, &id), 0);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(sem_wait(s, 5000));
    thread_join(id);
    sem_destroy(s);
}

TEST(Thread, RunsFunctionWithArgumentAndJoins) {
    struct Work {
        std::atomic<int> value{0};
    } work;
    ThreadId id = 0;
    ASSERT_EQ(thread_start([](void* arg) { static_cast<Work*>(arg)->value.store(42); }, &work, &id), 0);
    thread_join(id);
    EXPECT_EQ(work.value.load(), 42);
}

TEST(Thread, NullFunctionFailsWithIdZero) {
    // A nonzero start value proves that the failed start writes 0.
    ThreadId id = 123;
    EXPECT_EQ(thread_start(nullptr, nullptr, &id), -1);
    EXPECT_EQ(id, 0u);
    thread_join(0);    // harmless
    thread_detach(0);  // harmless
}

TEST(MainLoopSemaphore, IsOneProcessWideSemaphore) {
    EXPECT_NE(sem_main_loop(), nullptr);
    EXPECT_EQ(sem_main_loop(), sem_main_loop());
    while (sem_main_loop_wait(0)) {
    }
    EXPECT_FALSE(sem_main_loop_wait(5));
    sem_main_loop_release();
    EXPECT_TRUE(sem_main_loop_wait(0));
}
