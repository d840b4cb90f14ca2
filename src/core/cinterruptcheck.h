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
};

}  // namespace velm
