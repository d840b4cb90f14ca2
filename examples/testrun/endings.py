"""Signals and endings: Ctrl-C, SIGTERM and SIGHUP end a run once, a
stretch may hold them, and the process ends with the run's status or by
the signal that came."""
from __future__ import absolute_import, print_function

import os
import signal
import sys

from testrun.console import flush_console, tell, warn


# A shell's status for a program that Ctrl-C ended.
INTERRUPTED = 130


INTERRUPTED_LINE = "testrun: interrupted"


# The signals that end a run as a hang-up or a kill ends a program: the
# run ends as after Ctrl-C, and then the runner by the signal.
ENDING_SIGNALS = (signal.SIGTERM, signal.SIGHUP)


class Terminated(KeyboardInterrupt):
    """SIGTERM or SIGHUP: the run ends as after Ctrl-C, the runner's own
    files removed."""


class Signals(object):
    """Ctrl-C (SIGINT), SIGTERM and SIGHUP end the run once. The first raises
    KeyboardInterrupt (Terminated for SIGTERM and SIGHUP) where the runner
    is, or, in a stretch that holds it (HeldSignals), when the stretch ends
    or lets it through (LiveSignals); each later one is only counted, so
    that what the run does on its way out (the test's clean-up, the reports,
    removing the runner's files, the last line) is never cut short and never
    ends in a traceback."""
    # Signals that came, from the first on.
    count = 0
    # The first raised: the run is ending.
    ending = False
    # How deep the holds are, and the first signal that came in one.
    held = 0
    pending = None
    # The first of SIGTERM and SIGHUP that came: the process then ends by
    # that signal.
    terminated = None
    # The tests that ran to their end, and whether the console was told that
    # the run ends with the reports of those.
    finished = 0
    told = False


def take_signal(signum, frame):
    Signals.count += 1
    if signum in ENDING_SIGNALS:
        Signals.terminated = Signals.terminated or signum
    if Signals.ending:
        return
    if Signals.held:
        Signals.pending = Signals.pending or signum
        return
    raise_signal(signum)


def raise_signal(signum):
    Signals.ending = True
    Signals.pending = None
    # Already in place, unless the signal came while the runner put its
    # handlers in place.
    sys.excepthook = uncaught
    raise Terminated() if signum in ENDING_SIGNALS else KeyboardInterrupt()


def take_held_signal():
    """Whether a signal came while held: the run then ends, the signal
    taken."""
    if Signals.pending is None:
        return False
    Signals.ending = True
    Signals.pending = None
    return True


class HeldSignals(object):
    """A stretch that Ctrl-C, SIGTERM and SIGHUP do not cut: the first that
    comes inside is raised when the outermost hold ends, unless the stretch
    took it itself (take_held_signal)."""

    def __enter__(self):
        Signals.held += 1
        return self

    def __exit__(self, kind, value, trace):
        Signals.held -= 1
        if not Signals.held and Signals.pending is not None:
            raise_signal(Signals.pending)
        return False


class LiveSignals(object):
    """Inside a hold, a call that must feel Ctrl-C itself (a test's run):
    the signal raises inside it, also one that came just before."""

    def __enter__(self):
        self.held, Signals.held = Signals.held, 0
        if Signals.pending is not None:
            Signals.held = self.held
            raise_signal(Signals.pending)
        return self

    def __exit__(self, kind, value, trace):
        Signals.held = self.held
        return False


def leave(status):
    """Ends the process with status, or by SIGTERM or SIGHUP when that came,
    as whoever sent it expects."""
    flush_console()
    if Signals.terminated:
        signal.signal(Signals.terminated, signal.SIG_DFL)
        os.kill(os.getpid(), Signals.terminated)
    os._exit(status)


def uncaught(kind, value, trace):
    """Ctrl-C before main handles it ends the run as it does later: one line
    and 130, not a traceback."""
    if issubclass(kind, KeyboardInterrupt):
        warn(INTERRUPTED_LINE)
        leave(INTERRUPTED)
    sys.__excepthook__(kind, value, trace)


def tell_ending(interrupted=False):
    """Once a signal (or, when interrupted is set, a KeyboardInterrupt in the
    tests) ends the run, says so at once, and that the reports of the tests
    that ran to their end are being written: that takes a while, which the
    run would otherwise spend without a word."""
    if Signals.told or not (interrupted or Signals.ending or Signals.pending is not None):
        return
    Signals.told = True
    tell("interrupted: writing the reports of %d finished test%s" % (Signals.finished,
                                                                    "" if Signals.finished == 1 else "s"))
    flush_console()


class CannotRun(Exception):
    """Nothing can run; the message says why, in one line."""
