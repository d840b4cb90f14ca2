/*
 * Checks Stopwatch against real sleeps. A sleep may overrun but does not end early, so its length
 * serves as a firm lower bound, while upper bounds are either generous or taken from a clock read
 * around the measurement.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/iexception.h"
#include "core/stopwatch.h"

using velm::Stopwatch;

TEST(Stopwatch, ZeroBeforeStart)
{
    Stopwatch watch;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(0, watch.getElapsedMs());
}

TEST(Stopwatch, MeasuresElapsedMilliseconds)
{
    Stopwatch watch;
    watch.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    int64_t elapsed = watch.getElapsedMs();
    EXPECT_GE(elapsed, 30);
    EXPECT_LT(elapsed, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Holds even when readings are cut to whole milliseconds: 30.9 read as 30 becomes at least
    // 40.9, read as 40.
    EXPECT_GE(watch.getElapsedMs(), elapsed + 10);
}

TEST(Stopwatch, CountsInMillisecondsOfTheMonotonicClock)
{
    using std::chrono::steady_clock;
    const steady_clock::time_point before = steady_clock::now();
    Stopwatch watch;
    watch.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int64_t elapsed = watch.getElapsedMs();
    // Read after elapsed, as before was read ahead of start(), so this span encloses the measured
    // one.
    const int64_t outer =
        std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - before).count();
    // Between the sleep and the time measured around it, so that a scale off
    // by ten either way fails however loaded the machine is.
    EXPECT_GE(elapsed, 200);
    EXPECT_LE(elapsed, outer);
}

TEST(Stopwatch, StartingTwiceThrowsAndKeepsMeasuring)
{
    Stopwatch watch;
    watch.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    try {
        watch.start();
        // FAIL() returns from the test, so the elapsed check below runs only after a throw.
        FAIL() << "no exception";
    } catch (const velm::IllegalStateException &e) {
        EXPECT_EQ("Time measurement already started.", e.getDescription());
    }
    EXPECT_GE(watch.getElapsedMs(), 20);
}

TEST(Stopwatch, ResetKeepsARunningMeasurement)
{
    Stopwatch watch;
    watch.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    watch.reset();
    // A restart or a stop at zero would read close to 0 here.
    EXPECT_GE(watch.getElapsedMs(), 15);
}
