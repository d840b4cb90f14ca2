// Sends SIGINT to the test's own process from another thread while a call of
// the simulator runs, and ends the process when the call has not ended long
// after, so that a call that never feels the signal fails its test instead
// of hanging the test run.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace velm {
namespace test {

class InterruptSender {
public:
    // The signal goes a while after the sender was made; with the test's
    // own handler given, only once the simulator's handler stands in for it
    // (so that the signal comes inside the call whatever the machine's
    // speed), and never when that does not happen.
    InterruptSender(const std::string &what, std::chrono::milliseconds after, std::chrono::seconds stuckAfter,
                    void (*ownHandler)(int) = nullptr)
        : m_thread([this, what, after, stuckAfter, ownHandler] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (m_done.wait_for(lock, after, [this] { return m_isDone; })) {
                  return;
              }
              const auto stuck = std::chrono::steady_clock::now() + stuckAfter;
              while (ownHandler != nullptr && !m_isDone && handler() == ownHandler &&
                     std::chrono::steady_clock::now() < stuck) {
                  m_done.wait_for(lock, std::chrono::milliseconds(1));
              }
              if (m_isDone) {
                  return;
              }
              if (ownHandler == nullptr || handler() != ownHandler) {
                  m_sent = std::chrono::steady_clock::now();
                  m_isSent = true;
                  kill(getpid(), SIGINT);
              }
              if (!m_done.wait_until(lock, stuck, [this] { return m_isDone; })) {
                  std::fprintf(stderr, "%s did not end on SIGINT\n", what.c_str());
                  std::_Exit(EXIT_FAILURE);
              }
          })
    {
    }
    ~InterruptSender() { done(); }
    InterruptSender(const InterruptSender &) = delete;
    InterruptSender &operator=(const InterruptSender &) = delete;

    // Milliseconds from the signal to now; -1 when none was sent.
    long done()
    {
        const auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_isDone = true;
        }
        m_done.notify_one();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (!m_isSent) {
            return -1;
        }
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - m_sent).count());
    }

private:
    static void (*handler())(int)
    {
        struct sigaction now = {};
        sigaction(SIGINT, nullptr, &now);
        return now.sa_handler;
    }

    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_isDone = false;
    bool m_isSent = false;
    std::chrono::steady_clock::time_point m_sent;
    std::thread m_thread;
};

}  // namespace test
}  // namespace velm
