"""The runner's console: its outputs, whose reader may close them, and the
lines of the tests' outcomes."""
from __future__ import absolute_import, print_function

import errno
import sys

from testrun.endings import Signals
from testrun.door import FileDoor


# Where the outcome column starts when no test ID is longer.
ID_COLUMN = 22


def shown_length(text):
    """The characters of a text as a terminal shows them (Python 2 gives
    UTF-8 bytes)."""
    return len(text.decode("utf-8", "replace") if isinstance(text, bytes) else text)


def id_column(entries):
    """Where the outcome column starts: after the longest test ID, so that
    every outcome starts in one column."""
    return max([ID_COLUMN] + [shown_length(spec.getTestId()) for spec, _ in entries])


def print_outcome(spec, outcome, detail, width):
    test_id = spec.getTestId()
    print("%s%s %s%s" % (test_id, " " * (width - shown_length(test_id)), outcome,
                         " (" + FileDoor.shown_name(detail) + ")" if detail else ""))
    sys.stdout.flush()


def tell_ending(interrupted=False):
    """Once a signal (or, when interrupted is set, a KeyboardInterrupt in the
    tests) ends the run, says so at once, and that the reports of the tests
    that ran to their end are being written: that takes a while, which the
    run would otherwise spend without a word."""
    if Signals.told or not (interrupted or Signals.ending or Signals.pending is not None):
        return
    Signals.told = True
    print("interrupted: writing the reports of %d finished test%s" % (Signals.finished,
                                                                     "" if Signals.finished == 1 else "s"))
    sys.stdout.flush()


class Output(object):
    """Standard output or error output, whose reader may close it early (a
    "| head -n 2") or go away (a terminal that hangs up): from the first
    write that meets that on, what the runner writes there goes nowhere,
    and the run goes on to its end, its reports and its own status."""
    # What a write meets then.
    GONE = (errno.EPIPE, errno.EIO, errno.ECONNRESET)

    def __init__(self, stream):
        self.stream = stream
        self.gone = False

    def write(self, text):
        return self.guarded(self.stream.write, text)

    def flush(self):
        return self.guarded(self.stream.flush)

    def guarded(self, call, *args):
        if self.gone:
            return None
        try:
            return call(*args)
        except (IOError, OSError) as error:
            if error.errno not in Output.GONE:
                raise
        self.gone = True
        # Also what the stream still holds, and what the system writes
        # there itself.
        FileDoor.discard_output(self.stream)
        return None

    def __getattr__(self, name):
        return getattr(self.stream, name)
