// Lets a script's user end a long wait (Ctrl-C). The waits of the system poll
// with sleeps; between two polls they ask the check that the embedding
// program installed (the Python binding installs one that runs the
// interpreter's pending signal handlers). Without a check nothing is ever
// interrupted.
#pragma once

#include "platform/wintypes.h"

namespace velm {

class CInterruptCheck {
public:
    static const char *const MSG_INTERRUPTED;

    // True when the wait should end now. Called on the waiting thread.
    typedef bool (*Check)();

    // Installs the check for the whole process; null removes it.
    static void install(Check check);

    // Throws InterruptedException (MSG_INTERRUPTED) when the installed check
    // asks for it; returns at once without a check.
    static void throwIfInterrupted();

    // Sleeps for the given time in slices short enough for Ctrl-C to be
    // felt at once, checking before each slice.
    static void sleepMs(DWORD milliseconds);

    // How many installed checks run on this thread now. The check may run a
    // script's code (a signal handler) inside a wait: such code sees more
    // than the wait that called the check, so that an object can tell a
    // call from inside its own wait from its own nested calls.
    static int runningChecks();

    // Puts the system's SIGINT handler in place unless it is there or SIGINT
    // is ignored. It counts every SIGINT, whichever thread the kernel gives
    // it to, hands one that comes while a thread is on its way into a
    // library's wait (callThatWaits) to that thread, and passes every other
    // one on to the handler that it replaced (the program's own), so that
    // the program sees SIGINT as before. Costs one system call. A wait looks
    // for the handler itself after a CallScope began (the program's code
    // may have set SIGINT's disposition meanwhile), unless the program tells
    // when it sets it (tellSigintSettings); a program that sets it without
    // CallScopes calls this before its next wait.
    static void watchSigint();

    // The program's code may have set SIGINT's disposition: the next wait
    // looks for the system's handler (watchSigint) before it begins.
    static void sigintMayBeSet();

    // Whether the program calls sigintMayBeSet whenever its code may have
    // set SIGINT's disposition (the Python binding learns each call of the
    // interpreter's signal function): then a wait no longer pays a system
    // call for the look after every CallScope. Not at first.
    static void tellSigintSettings(bool isTold);

    // One call of the embedding program (a script's call of the binding),
    // outermost on its thread; nested scopes belong to the outermost one.
    // Off the process's first thread it puts the system's SIGINT handler in
    // place (watchSigint), as the program's own handlers act on the first
    // thread only.
    class CallScope {
    public:
        CallScope();
        ~CallScope();
        CallScope(const CallScope &) = delete;
        CallScope &operator=(const CallScope &) = delete;
    };

    // True on the process's first thread, where programs such as Python
    // run their signal handlers.
    static bool isOnTheFirstThread();

    // True, once per outermost CallScope of this thread, when the handler
    // above counted a SIGINT that the thread has not taken yet: one that
    // came during the call, or between its previous call and this one (from
    // its first call on). For a thread on which the program's own handler
    // never acts (Python runs its handlers on the main thread only), so that
    // Ctrl-C ends its call as well; SIGINTs that come while the interrupted
    // call cleans up are its own. False outside a CallScope.
    static bool takeSigintOfCall();

    // Makes call, a call of the connection library that may wait inside the
    // library, with checks before and after it. Such a wait takes Ctrl-C
    // (SIGINT) itself: it installs its own handler and only then lets
    // SIGINT through in the calling thread. A SIGINT that comes between the
    // check before the call and that handler, to this thread or any other,
    // reaches the system's handler (watchSigint), which holds it back in
    // this thread until the library lets it through, so that the wait ends
    // at once. Without a SIGINT nothing touches the thread's mask. On return
    // a SIGINT held meanwhile (the library raises the one it took once more)
    // reaches the program's handler, and the check after the call throws
    // for it.
    template <typename Call>
    static auto callThatWaits(Call call) -> decltype(call())
    {
        decltype(call()) result;
        {
            const OnTheWayToAWait onTheWay;
            throwIfInterrupted();
            result = call();
        }
        throwIfInterrupted();
        return result;
    }

private:
    // Marks the calling thread as on its way into a library's wait while it
    // lives; a SIGINT held back meanwhile reaches the program's handler when
    // it ends, or at a check made meanwhile (Python's handlers may make
    // calls that wait by polling), so that such a check still feels it.
    class OnTheWayToAWait {
    public:
        OnTheWayToAWait();
        ~OnTheWayToAWait();
        OnTheWayToAWait(const OnTheWayToAWait &) = delete;
        OnTheWayToAWait &operator=(const OnTheWayToAWait &) = delete;

    private:
        bool m_isWatched;
    };
};

}  // namespace velm
