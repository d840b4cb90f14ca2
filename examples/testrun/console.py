"""The runner's console: its one door (tell, warn, flush_console and the
outputs that run_as_script puts in place), through which a write that fails
ends nothing, and the lines of the tests' outcomes."""
from __future__ import absolute_import, print_function

import errno
import os
import sys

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
    tell("%s%s %s%s" % (test_id, " " * (width - shown_length(test_id)), outcome,
                        " (" + FileDoor.shown_name(detail) + ")" if detail else ""))
    flush_console()


class Console(object):
    """The runner's one way to its console, standard output and error output:
    a write that fails there (its reader closed it early, a "| head -n 2",
    or went away, a terminal that hangs up; no space left, an I/O error, a
    stream closed) ends nothing. From then on what is written to that
    output goes nowhere, what it still holds and what the system writes
    there itself too, and the run goes on to its end, its reports and its
    own status; a failure that is not the reader's going tells itself on
    the other output at the end (tell_failed_output)."""
    NAMES = ("stdout", "stderr")
    # What a write meets when the reader went away: nothing to tell.
    GONE = (errno.EPIPE, errno.EIO, errno.ECONNRESET)
    SHOWN = {"stdout": "standard output", "stderr": "error output"}
    # The outputs that failed, by their names: the error number, or None
    # for a stream that was closed.
    failed = {}

    @staticmethod
    def guarded(name, call, *args):
        """call(*args), a write to the output name; None once it failed."""
        if name in Console.failed:
            return None
        try:
            return call(*args)
        except UnicodeError:
            # A text the stream can not encode: the write's own fault.
            raise
        except (IOError, OSError, ValueError) as error:
            Console.failed[name] = getattr(error, "errno", None)
        try:
            # Also what the stream still holds, and what the system writes
            # there itself.
            FileDoor.discard_output(Console.innermost(getattr(sys, name)))
        except (IOError, OSError, ValueError, AttributeError):
            pass
        return None

    @staticmethod
    def write(name, text):
        stream = getattr(sys, name)
        return Console.guarded(name, stream.write, text)

    @staticmethod
    def flush(name):
        stream = getattr(sys, name)
        return Console.guarded(name, stream.flush)

    @staticmethod
    def innermost(stream):
        while isinstance(stream, Output):
            stream = stream.stream
        return stream


def tell(text=""):
    """A line on standard output."""
    Console.write("stdout", "%s\n" % (text,))


def warn(text):
    """A line on error output."""
    Console.write("stderr", "%s\n" % (text,))


def flush_console():
    """What the outputs hold, written."""
    for name in Console.NAMES:
        Console.flush(name)


def tell_failed_output():
    """Says on error output, once the run ended, that standard output failed,
    and the other way round, unless the reader went away (a closed pipe)."""
    for name, other in zip(Console.NAMES, reversed(Console.NAMES)):
        code = Console.failed.get(name, errno.EPIPE)
        if code not in Console.GONE and other not in Console.failed:
            Console.write(other, "testrun: the %s could not be written (%s): the lines from then on are lost\n"
                          % (Console.SHOWN[name], os.strerror(code) if code else "it was closed"))
            Console.flush(other)


class Output(object):
    """Standard output or error output, which the runner's script puts in
    place of the stream: every write and flush there, the system's own
    (argparse, a traceback) as well as the runner's, goes through the
    console's door (Console)."""

    def __init__(self, stream, name):
        self.stream = stream
        self.name = name

    def write(self, text):
        return Console.guarded(self.name, self.stream.write, text)

    def flush(self):
        return Console.guarded(self.name, self.stream.flush)

    def __getattr__(self, name):
        return getattr(self.stream, name)

    @staticmethod
    def install():
        """Puts the outputs in place of standard output and error output."""
        sys.stdout, sys.stderr = Output(sys.stdout, "stdout"), Output(sys.stderr, "stderr")
