#include "core/cevent.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>

#include "core/iexception.h"

namespace velm {

const char *const CEvent::NULL_NAME = "NULL";
const char *const CEvent::MSG_SET_FAILED = "Can not set event: ";
const char *const CEvent::MSG_RESET_FAILED = "Can not reset event: ";
const char *const CEvent::MSG_WAIT_FAILED = "Wait failed for event ";
const char *const CEvent::MSG_ALREADY_CLOSED = "Event already closed: ";

class CEvent::State {
public:
    State(bool isManualReset, bool isSignalled)
        : m_isManualReset(isManualReset), m_isSignalled(isSignalled)
    {
    }

    void set()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_isSignalled = true;
        if (m_isManualReset) {
            m_signal.notify_all();
        } else {
            m_signal.notify_one();
        }
    }

    void pulse()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_nWaiters > 0) {
            if (m_isManualReset) {
                ++m_qwPulseGeneration;
            } else if (m_nReleases < m_nWaiters) {
                ++m_nReleases;
            }
            m_signal.notify_all();
        }
        m_isSignalled = false;
    }

    void reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_isSignalled = false;
    }

    bool waitFor(DWORD timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const uint64_t generation = m_qwPulseGeneration;
        bool isReleasedByPulse = false;
        auto isReady = [&]() {
            if (m_isSignalled) {
                return true;
            }
            if (m_isManualReset ? m_qwPulseGeneration != generation : m_nReleases > 0) {
                isReleasedByPulse = true;
                return true;
            }
            return false;
        };
        ++m_nWaiters;
        bool isSignalled;
        if (timeoutMs == CEvent::INFINITE_WAIT) {
            m_signal.wait(lock, isReady);
            isSignalled = true;
        } else {
            isSignalled = m_signal.wait_for(lock, std::chrono::milliseconds(timeoutMs), isReady);
        }
        --m_nWaiters;
        if (isSignalled && !m_isManualReset) {
            if (isReleasedByPulse) {
                --m_nReleases;
            } else {
                m_isSignalled = false;
            }
        }
        if (m_nReleases > m_nWaiters) {
            m_nReleases = m_nWaiters;
        }
        return isSignalled;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    const bool m_isManualReset;
    bool m_isSignalled;
    int m_nWaiters = 0;
    // Waiters an auto-reset pulse may still release.
    int m_nReleases = 0;
    // Bumped by a manual-reset pulse, releasing everyone who waited before.
    uint64_t m_qwPulseGeneration = 0;
};

namespace {

// Named events of this process; an entry lives as long as an object holds
// the event.
class EventRegistry {
public:
    static EventRegistry &instance()
    {
        static EventRegistry registry;
        return registry;
    }

    std::shared_ptr<CEvent::State> open(const std::string &name, bool isManualReset,
                                        bool isSignalled, bool &isAlreadyExisting)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_events.begin(); it != m_events.end();) {
            it = it->second.expired() ? m_events.erase(it) : std::next(it);
        }
        std::shared_ptr<CEvent::State> state = m_events[name].lock();
        isAlreadyExisting = static_cast<bool>(state);
        if (!state) {
            state = std::make_shared<CEvent::State>(isManualReset, isSignalled);
            m_events[name] = state;
        }
        return state;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::weak_ptr<CEvent::State>> m_events;
};

}  // namespace

CEvent::CEvent(const void *, bool isManualReset, bool isInitiallySignalled, const char *name)
    : m_isAlreadyExists(false), m_strName(name != nullptr ? name : NULL_NAME)
{
    if (name == nullptr) {
        m_state = std::make_shared<State>(isManualReset, isInitiallySignalled);
    } else {
        m_state = EventRegistry::instance().open(name, isManualReset, isInitiallySignalled,
                                                 m_isAlreadyExists);
    }
}

CEvent::~CEvent()
{
    if (m_state) {
        try {
            close();
        } catch (const std::exception &e) {
            std::printf("Error in CEvent destructor: %s", e.what());
        }
    }
}

CEvent::State &CEvent::openState(const char *message) const
{
    if (!m_state) {
        throw VELM_EXC(SystemException, message + m_strName, static_cast<DWORD>(EBADF));
    }
    return *m_state;
}

void CEvent::set()
{
    openState(MSG_SET_FAILED).set();
}

void CEvent::pulse()
{
    openState(MSG_SET_FAILED).pulse();
}

void CEvent::reset()
{
    openState(MSG_RESET_FAILED).reset();
}

bool CEvent::waitFor(DWORD timeoutMs)
{
    // The waiter holds the state itself: another thread may close the event
    // meanwhile, and the state must outlive this wait.
    const std::shared_ptr<State> state = std::atomic_load(&m_state);
    if (!state) {
        openState(MSG_WAIT_FAILED);  // throws: the event is closed
        return false;
    }
    return state->waitFor(timeoutMs);
}

void CEvent::close()
{
    if (!m_state) {
        VELM_THROW(IllegalStateException, std::string(MSG_ALREADY_CLOSED), m_strName);
    }
    std::atomic_store(&m_state, std::shared_ptr<State>());
}

void *CEvent::getHandle() const
{
    return m_state.get();
}

}  // namespace velm
