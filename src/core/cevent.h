// A named or unnamed event with which a script synchronises with its own
// threads and with other processes of the same user. A named event lives in
// shared memory private to the user: every object of that name, in this
// process or another, shares one event, and all but the first learn that it
// existed already. It goes with the last process that holds it, also when
// the processes that held it ended without closing it (killed): the next
// one to open the name then finds it free. An unnamed event belongs to its
// object alone.
#pragma once

#include <atomic>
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
    static const char *const MSG_CLOSED_DURING_WAIT;

    // Security attributes have no meaning here and are ignored: a named
    // event is always private to the user. An event that exists already
    // under the name keeps its own reset mode and state. A shared object of
    // the name that belongs to another user, or that others may open, is
    // refused (SystemException, EACCES).
    CEvent(const void *securityAttributes, bool isManualReset, bool isInitiallySignalled,
           const char *name);
    ~CEvent();

    CEvent(const CEvent &) = delete;
    CEvent &operator=(const CEvent &) = delete;

    void set();
    // Releases the threads waiting now, in any process (one of them for an
    // auto-reset event), and leaves the event unsignalled. A thread whose
    // process was killed in its wait no longer waits.
    void pulse();
    void reset();
    // True when the event was signalled, false when the time-out passed.
    // Feels the installed interrupt check (Ctrl-C) while it waits, with or
    // without a limit. Closing or destroying this object meanwhile (from
    // another thread, or from code that the check runs) ends the wait at
    // once with IllegalStateException (MSG_CLOSED_DURING_WAIT and the
    // name); the wait touches nothing of the object once it began.
    bool waitFor(DWORD timeoutMs = INFINITE_WAIT);
    void close();

    // An opaque handle, null once closed.
    void *getHandle() const;
    bool alreadyExists() const { return m_isAlreadyExists; }

    class State;

private:
    State &openState(const char *message) const;

    std::shared_ptr<State> m_state;
    // Set when this object is closed; its waits hold it, as the object may
    // go before they end.
    const std::shared_ptr<std::atomic<bool>> m_isClosed;
    bool m_isAlreadyExists;
    std::string m_strName;
};

}  // namespace velm
