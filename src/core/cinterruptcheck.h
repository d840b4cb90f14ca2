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

    // Makes call, a call of the connection library that may wait inside the
    // library, with checks before and after it. Such a wait takes Ctrl-C
    // (SIGINT) itself: it installs its own handler and only then lets
    // SIGINT through in the calling thread. A SIGINT that came between the
    // check before the call and that handler would reach the program's
    // handler, which nobody asks during the wait, and an endless wait would
    // never end; so this thread holds SIGINT back from before that check
    // until the library lets it through. On return the thread's mask comes
    // back, a SIGINT held meanwhile (the library raises the one it took once
    // more) reaches the program's handler, and the check after the call
    // throws for it.
    template <typename Call>
    static auto callThatWaits(Call call) -> decltype(call())
    {
        decltype(call()) result;
        {
            const SigintHeld held;
            throwIfInterrupted();
            result = call();
        }
        throwIfInterrupted();
        return result;
    }

private:
    // Holds SIGINT back in the calling thread while it lives; checks made
    // meanwhile let a held SIGINT through first, so that a check inside
    // (Python's handlers may make calls that wait by polling) still feels
    // it.
    class SigintHeld {
    public:
        SigintHeld();
        ~SigintHeld();
        SigintHeld(const SigintHeld &) = delete;
        SigintHeld &operator=(const SigintHeld &) = delete;

    private:
        bool m_wasBlocked;
    };
};

}  // namespace velm
