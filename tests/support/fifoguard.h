// Keeps a test from waiting for ever on a FIFO: when the call under test has
// not ended long after the guard was made, the guard opens the FIFO's other
// end now and then, reads away what was written and closes it again, so that
// a call that waits to open, read or write the FIFO goes on; done() then
// tells that the call waited. A call that never waits on the FIFO ends long
// before, so the wall-clock bound only catches one that would never end.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace velm {
namespace testsupport {

class FifoGuard {
public:
    explicit FifoGuard(const std::string &fifo, std::chrono::seconds after = std::chrono::seconds(30))
        : m_thread([this, fifo, after] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (m_done.wait_for(lock, after, [this] { return m_isDone; })) {
                  return;
              }
              m_hasOpened = true;
              while (!m_isDone) {
                  // Read and write at once: neither end's open waits.
                  const int end = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
                  char drained[4096];
                  while (end >= 0 && ::read(end, drained, sizeof(drained)) > 0) {
                  }
                  m_done.wait_for(lock, std::chrono::milliseconds(50));
                  while (end >= 0 && ::read(end, drained, sizeof(drained)) > 0) {
                  }
                  // Closing gives a waiting reader its end of file.
                  if (end >= 0) {
                      ::close(end);
                  }
              }
          })
    {
        // A writer whose reader went away gets EPIPE instead of ending the test.
        m_previousPipe = ::signal(SIGPIPE, SIG_IGN);
    }
    ~FifoGuard() { done(); }
    FifoGuard(const FifoGuard &) = delete;
    FifoGuard &operator=(const FifoGuard &) = delete;

    // Ends the guard; true when the call had to be let go on.
    bool done()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_isDone = true;
        }
        m_done.notify_one();
        if (m_thread.joinable()) {
            m_thread.join();
            ::signal(SIGPIPE, m_previousPipe);
        }
        return m_hasOpened;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_isDone = false;
    bool m_hasOpened = false;
    sighandler_t m_previousPipe = SIG_DFL;
    std::thread m_thread;
};

}  // namespace testsupport
}  // namespace velm
