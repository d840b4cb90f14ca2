// A named or unnamed event with which threads of a script synchronise. Events
// are process-local: two objects created with the same name share one event,
// and the second learns that it existed already.
#pragma once

#include <memory>
#include <string>

#include "platform/wintypes.h"

namespace velm {

class CEvent {
public:
    // Waits without limit.
    static constexpr DWORD INFINITE_WAIT = 0xFFFFFFFF;

    static const char *const NULL_NAME;
    static const char *const MSG_SET_FAILED;
    static const char *const MSG_RESET_FAILED;
    static const char *const MSG_WAIT_FAILED;
    static const char *const MSG_ALREADY_CLOSED;

    // Security attributes have no meaning here and are ignored. An event that
    // exists already under the name keeps its own reset mode and state.
    CEvent(const void *securityAttributes, bool isManualReset, bool isInitiallySignalled,
           const char *name);
    ~CEvent();

    CEvent(const CEvent &) = delete;
    CEvent &operator=(const CEvent &) = delete;

    void set();
    // Releases the threads waiting now (one of them for an auto-reset event)
    // and leaves the event unsignalled.
    void pulse();
    void reset();
    // True when the event was signalled, false when the time-out passed.
    bool waitFor(DWORD timeoutMs = INFINITE_WAIT);
    void close();

    // An opaque handle, null once closed.
    void *getHandle() const;
    bool alreadyExists() const { return m_isAlreadyExists; }

    class State;

private:
    State &openState(const char *message) const;

    std::shared_ptr<State> m_state;
    bool m_isAlreadyExists;
    std::string m_strName;
};

}  // namespace velm
