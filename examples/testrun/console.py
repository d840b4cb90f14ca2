"""The runner's console: its one door (tell, warn, flush_console and the
outputs that run_as_script puts in place), through which a write that fails
ends nothing, and the lines of the tests' outcomes."""
from __future__ import absolute_import, print_function

import errno
import os
import stat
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
                        " (" + detail + ")" if detail else ""))
    flush_console()


class Console(object):
    """The runner's one way to its console, standard output and error output:
    a write that fails there (its reader closed it early, a "| head -n 2",
    or went away, a terminal that hangs up; no space left, an I/O error, a
    stream closed; an output closed before the runner started, ">&-") ends
    nothing. From then on what is written to that output goes nowhere, what
    it still holds and what the system writes there itself too, and the
    run goes on to its end, its reports and its own status; a failure that
    is not the reader's going tells itself on the other output at the end
    (tell_failed_output). Every line passes escaped: each name as the user
    named it, and a character that the output's encoding lacks as Python
    escapes it on error output."""
    NAMES = ("stdout", "stderr")
    # What a write meets when the reader went away: nothing to tell. An I/O
    # error is a terminal's hang-up only on a terminal (is_terminal).
    GONE = (errno.EPIPE, errno.ECONNRESET)
    SHOWN = {"stdout": "standard output", "stderr": "error output"}
    # The standard descriptors, by the outputs' names.
    DESCRIPTORS = {"stdin": 0, "stdout": 1, "stderr": 2}
    # The outputs that failed, by their names: the error number, or None
    # for a stream that was closed.
    failed = {}
    # Those whose reader went away, or that were closed before the run: what
    # they lose is told nowhere.
    gone = set()

    @staticmethod
    def guarded(name, stream, method, *args):
        """The stream's method called with args, a write to the output name;
        None once it failed."""
        if name in Console.failed:
            return None
        try:
            return getattr(stream, method)(*args)
        except UnicodeError:
            # A text that the door escaped encodes: the write's own fault.
            raise
        except (IOError, OSError, ValueError) as error:
            code = getattr(error, "errno", None)
            Console.failed[name] = code
            if code in Console.GONE or code == errno.EIO and Console.is_terminal(name):
                Console.gone.add(name)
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
        return Console.guarded(name, stream, "write", Console.escaped(stream, text))

    @staticmethod
    def flush(name):
        return Console.guarded(name, getattr(sys, name), "flush")

    @staticmethod
    def escaped(stream, text):
        """The text as the stream takes it: each name as the user named it
        (FileDoor.shown_name), and a character that the stream's encoding
        lacks (a name in UTF-8 on an ASCII console, a file name's byte that
        is no UTF-8) escaped as Python escapes it on error output ("\\xfc")."""
        text = FileDoor.shown_name(text)
        if isinstance(text, bytes):
            # Python 2's lines and names: bytes, which its files take as they
            # are.
            return text
        python2 = sys.version_info[0] < 3
        encoding = getattr(Console.innermost(stream), "encoding", None) or ("utf-8" if python2 else None)
        if encoding is None:
            return text
        errors = "strict" if python2 else getattr(Console.innermost(stream), "errors", None) or "strict"
        try:
            encoded = text.encode(encoding, errors)
        except (UnicodeError, LookupError):
            try:
                encoded = text.encode(encoding, "backslashreplace")
            except LookupError:
                return text
            if not python2:
                return encoded.decode(encoding)
        # Python 2 writes a unicode text with the ASCII codec: its bytes
        # instead.
        return encoded if python2 else text

    @staticmethod
    def is_terminal(name):
        """Whether the output name is a terminal, also one that hung up: a
        character device other than the memory devices (/dev/full,
        /dev/null)."""
        try:
            info = os.fstat(Console.DESCRIPTORS[name])
        except OSError:
            return False
        return stat.S_ISCHR(info.st_mode) and os.major(info.st_rdev) != MEMORY_DEVICES

    @staticmethod
    def open_closed_descriptors():
        """A standard descriptor closed before the runner started (">&-",
        "2>&-": how cron, daemons and some launchers start programs) is
        opened on /dev/null, so that no file that the run opens gets its
        number and what is written there (the system's lines, a started
        program's) lands in that file; an output so closed is gone from the
        start."""
        reopened = FileDoor.reopen_closed([Console.DESCRIPTORS[name] for name in ("stdin",) + Console.NAMES])
        for name in Console.NAMES:
            if Console.DESCRIPTORS[name] in reopened:
                Console.failed[name] = errno.EBADF
                Console.gone.add(name)

    @staticmethod
    def innermost(stream):
        while isinstance(stream, Output):
            stream = stream.stream
        return stream


# The major number of the memory devices, /dev/null and /dev/full among them.
MEMORY_DEVICES = 1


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
        if name in Console.failed and name not in Console.gone and other not in Console.failed:
            code = Console.failed[name]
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
        return Console.guarded(self.name, self.stream, "write", Console.escaped(self.stream, text))

    def flush(self):
        return Console.guarded(self.name, self.stream, "flush")

    def __getattr__(self, name):
        return getattr(self.stream, name)

    @staticmethod
    def install():
        """Puts the outputs in place of standard output and error output."""
        sys.stdout, sys.stderr = Output(sys.stdout, "stdout"), Output(sys.stderr, "stderr")
