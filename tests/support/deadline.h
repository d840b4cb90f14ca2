// Ends the process when the work it guards has not ended long after it
// should have, so that work that never ends fails its test instead of
// hanging the test run. The limit only guards against "never ends": how
// fast the work is belongs in a benchmark.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace velm {
namespace testsupport {

class CDeadline {
public:
    CDeadline(const std::string &what, std::chrono::seconds limit)
        : m_thread([this, what, limit] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_isDone; })) {
                  std::fprintf(stderr, "%s did not end within %lld s\n", what.c_str(),
                               static_cast<long long>(limit.count()));
                  std::_Exit(EXIT_FAILURE);
              }
          })
    {
    }
    ~CDeadline()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_isDone = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    CDeadline(const CDeadline &) = delete;
    CDeadline &operator=(const CDeadline &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_isDone = false;
    std::thread m_thread;
};

}  // namespace testsupport
}  // namespace velm
