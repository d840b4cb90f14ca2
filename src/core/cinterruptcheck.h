// Lets a script's user end a long wait (Ctrl-C), and the script's other
// threads run while the system waits. The waits of the system poll with
// sleeps; between two polls they ask the check that the embedding program
// installed (the Python binding installs one that runs the interpreter's
// pending signal handlers), and while they wait they let go of what the
// program's hooks give up (CWaiting). Without a check nothing is ever
// interrupted; without hooks nothing is let go.
#pragma once

#include <functional>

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

    // What a wait lets go of while it waits (CWaiting).
    enum EWaitKind {
        // It touches nothing of the system while it waits (a sleep between
        // polls, an event's wait, a wait for a child process): the program's
        // other threads may run and call into the system meanwhile.
        E_WAIT_APART,
        // It waits inside a call of the connection library, which serves one
        // call at a time: the program's other threads may run, but their
        // calls into the system wait until it returned.
        E_WAIT_IN_THE_LIBRARY,
        // No wait at all, only a moment in which the program's other
        // threads may run and call into the system (giveWay): a program
        // that runs no other thread need not give up anything for it.
        E_WAIT_A_MOMENT
    };

    // The embedding program's part in the waits. letGo gives up, on the
    // waiting thread, what keeps the program's other threads from running
    // (the Python binding: the interpreter's lock and, for E_WAIT_APART, the
    // turn of calls into the system) and returns what takeBack needs to take
    // it back, or null when it gave up nothing. Waits nest (a check's
    // handlers may wait); each takes back what it gave up.
    struct SWaitHooks {
        void *(*letGo)(EWaitKind kind);
        void (*takeBack)(void *token);
    };

    // Installs the hooks for the whole process; null removes them.
    static void installWaitHooks(const SWaitHooks *hooks);

    // The one way the system waits: while it lives, the program's other
    // threads may run (installWaitHooks). Every wait of the system is made
    // inside one: sleepMs and giveWay, callThatWaits around the library's
    // wait, and the waits that block until something happens (an event's,
    // a child process's output or end). The checks made inside see the
    // program take back what it needs for them. A wait inside one must not
    // hold a lock of its own while it ends: the program's other threads may
    // wait for that lock holding what the wait's end takes back.
    class CWaiting {
    public:
        explicit CWaiting(EWaitKind kind);
        ~CWaiting();
        CWaiting(const CWaiting &) = delete;
        CWaiting &operator=(const CWaiting &) = delete;

    private:
        const SWaitHooks *m_hooks;
        void *m_token;
    };

    // Sleeps for the given time in slices short enough for Ctrl-C to be
    // felt at once, checking before each slice, and lets the program's
    // other threads run meanwhile (CWaiting).
    static void sleepMs(DWORD milliseconds);

    // The turn of a wait whose poll answers at once (a run that stops in a
    // stub over and over): lets the program's other threads run for a
    // moment (E_WAIT_A_MOMENT), then checks once.
    static void giveWay();

    // What a poll's ask may do (pollUntil).
    enum EAsk {
        // It queries the connection library or the system and runs none of
        // the program's code: the program's other threads run meanwhile,
        // as the query may take long (a simulated target advances inside
        // it), and their calls into the system wait for its end
        // (E_WAIT_IN_THE_LIBRARY).
        E_ASK_QUERIES,
        // It may run the program's code (a run's step that calls a script's
        // function): it keeps what the program holds.
        E_ASK_RUNS_THE_PROGRAM
    };

    // The one way the system polls the target or a condition: asks
    // isDone, and until it answers true pauses between two asks, sleeping
    // pollingMs (sleepMs) or, for 0, giving way for a moment (giveWay), so
    // that every poll feels Ctrl-C and lets the program's other threads run.
    // A pause that grows doubles after each ask up to maxPollingMs. With a
    // timeoutMs above 0 the wait answers false once that long has passed
    // after an ask that answered false; else it answers true.
    static bool pollUntil(const std::function<bool()> &isDone, int timeoutMs, DWORD pollingMs);
    static bool pollUntil(const std::function<bool()> &isDone, int timeoutMs, DWORD pollingMs, DWORD maxPollingMs,
                          EAsk ask);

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
    // It begins when the call is made, before the call waits for what lets
    // it into the system (the binding's turn), as a SIGINT from then on is
    // the call's (takeSigintOfCall). Once the call is in, begin puts the
    // system's SIGINT handler in place off the process's first thread
    // (watchSigint), as the program's own handlers act on the first thread
    // only; not before, as another thread may be inside a library's wait,
    // which has a handler of its own in place meanwhile.
    class CallScope {
    public:
        CallScope();
        ~CallScope();
        CallScope(const CallScope &) = delete;
        CallScope &operator=(const CallScope &) = delete;

        void begin() const;
    };

    // True on the process's first thread, where programs such as Python
    // run their signal handlers.
    static bool isOnTheFirstThread();

    // True, once per outermost CallScope of this thread, when the handler
    // above counted a SIGINT since the call was made: for a thread on which
    // the program's own handler never acts (Python runs its handlers on the
    // main thread only), so that Ctrl-C ends its call as well. A SIGINT
    // that came while the thread was between calls belongs to the waits
    // under way then and to the program's handler, never to the thread's
    // next call; SIGINTs that come while an interrupted call cleans up are
    // its own. False outside a CallScope.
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
    // for it. The program's other threads run while the library waits, but
    // their calls into the system wait for its end (E_WAIT_IN_THE_LIBRARY);
    // the checks give way to them (giveWay).
    template <typename Call>
    static auto callThatWaits(Call call) -> decltype(call())
    {
        decltype(call()) result;
        {
            const OnTheWayToAWait onTheWay;
            giveWay();
            const CWaiting waiting(E_WAIT_IN_THE_LIBRARY);
            result = call();
        }
        giveWay();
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
