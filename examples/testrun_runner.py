"""Runs a file of tests on the simulated target and reports them.

    python3 examples/testrun_example.py [TESTS] [--program FOLDER]
        [--download FILE ...] [--include DIR ...] [--define NAME[=VALUE] ...]
        [--bench BENCH] [--report-dir FOLDER]

TESTS is a test file (YAML: test specifications only, or a whole test file)
or a C source that keeps its tests in "/*#" comments; only its tests are
used. FOLDER holds the program under test (by default the test file's
folder); the IDE downloads the files that --download names relative to
FOLDER (by default the folder's list files, *.lst, each a partition, or else
its C sources together as one program) from there, so that every report,
message and export names the program's own files. BENCH is a test file whose
env section prepares the target (initBeforeRun: true with an initSequence: a
download, reset and run to main in the example's), whose reportConfig writes
the report and whose groups sort the tests. Without --bench the test file is
its own bench when it has such settings (a whole test file with an env,
reportConfig or groups section, a C source with a "/*~" comment), else
examples/target/example_bench.yaml serves (for a user's test file without
its groups, which sort the example's functions, and with a description that
names the test file). The env section's test time-out holds for tests
without their own; an env without an initSequence gets the example's (the
IDE starts with nothing loaded), unless it says initBeforeRun: false. Every
step of the initSequence is performed in its order, each on its core; one
that the runner can not perform (callScriptFunction, a core not connected)
is refused with its line before the target is touched, and a
callTargetFunction step waits for its function at most the env's test
time-out (TIMEOUT_MS without one). Before each test the target is prepared
again as the env's testCaseTargetInit asks.

A quoted header is looked for beside the including file, then in the
folders that a list file names on its "-I" lines, then in the download
file's folder (FOLDER when the runner lists the C sources itself), then in
each DIR that --include names, in order (relative to the current folder, as
a C compiler's -I): a tree of src/ and include/ runs with --program src
--include include. Each --define is a macro that every source starts with,
as a C compiler's -D defines it (NAME alone is 1): the IDE's project gets
it among the defines of its build target, which its downloads apply, so
that a header that picks its code by the compiler (__GNUC__, __ICCARM__)
runs unchanged with --define __GNUC__=4.

Prints a warning for each test ID that the file repeats and one when the
bench's reportConfig names a fileName other than report.xml, or an outFormat
other than xml (the reports keep the names below), then one line per test,
the outcomes in one column after the longest ID: passed, failed with each
failing part and its details (the target exception first, values in decimal
and hexadecimal as the reports show them), error with the innermost cause (a
search pattern that does not compile with the pattern and the reason), or
not run with the reason (run: false, no function); then the summary, one line
per group and the page to open. The reports go to the report folder (by
default velmora-example-report in the system's temporary folder; one that
another user owns or may write into without the sticky bit is refused, and
so is one with such a folder on its way; one made for a run where nothing
ran goes again):
report.html made from the XML with xsltproc (the one to open in a browser),
from private copies of the XML and of its stylesheet, which may declare no
DOCTYPE or entity (xsltproc would load a file one names) and may write no
file, the XML
pointing to its stylesheets and with them embedded (the shipped ones of
examples/report when the bench names none or names them "<built-in>", else
the bench's by their path or beside the bench; a file of the user's by a
stylesheet's name stays, told), YAML and CSV (fields separated by the
bench's csvSeparator, "," when it names none). Every form
there is this run's: one that can not be written is told and the previous
run's form removed. The IDE works in the report folder, so the analyzer
documents the tests save and the coverage exports the groups make land there
too.

Exit status: 0 when no test failed or erred and no group result is in error
(tests that did not run are no failures); 1 when a test failed or erred, or a
group result is in error (its expected coverage not met, or an error of its
own: "(group in error)"); 2 when nothing could run (no test, a file that does
not load, no target, no module velmora); 130 when Ctrl-C ended the run: the
test it interrupted was cleaned up and is reported as an error, a line says
at once that the reports of the tests that ran to their end are being
written, the tests left are listed as not run, the reports are written and
the target restored; one after the
last test lets the reports be written and the summary printed. Once the run
ends, a further Ctrl-C is not felt, but one while report.html is made ends
xsltproc, without the page. SIGTERM and SIGHUP end the run the same way, and
then the runner by that signal. An output that its reader closes (a "| head")
ends nothing: the run goes on to its end and its own status, the rest of its
lines written nowhere.

Without arguments it runs the example program's tests
(examples/target/example_tests.yaml): factorial-5 records coverage and
profiler while it runs, divide-by-zero fails on purpose. DUVALINK_PATH names
the library's folder (the simulator's)."""
from __future__ import print_function

import os
import signal
import sys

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
    sys.stdout.flush()
    sys.stderr.flush()
    if Signals.terminated:
        signal.signal(Signals.terminated, signal.SIG_DFL)
        os.kill(os.getpid(), Signals.terminated)
    os._exit(status)


def uncaught(kind, value, trace):
    """Ctrl-C before main handles it ends the run as it does later: one line
    and 130, not a traceback."""
    if issubclass(kind, KeyboardInterrupt):
        print(INTERRUPTED_LINE, file=sys.stderr)
        leave(INTERRUPTED)
    sys.__excepthook__(kind, value, trace)


import argparse
import ctypes
import errno
import glob
import grp
import io
import pwd
import random
import re
import shutil
import stat
import struct
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(HERE, "target")
TESTS = os.path.join(TARGET, "example_tests.yaml")
BENCH = os.path.join(TARGET, "example_bench.yaml")
STYLESHEETS = os.path.join(HERE, "report")
# What a report uses when its bench names no stylesheet.
DEFAULT_XSLT = "velmoraTestReport.xslt"
DEFAULT_CSS = "blue.css"
# ... and the field separator of its CSV files when it names none.
CSV_SEPARATOR = ","
# A folder's POSIX access ACL: the extended attribute that holds it, and its
# form there, a little-endian version word, then entries of a tag (16 bits),
# the permissions (16 bits) and a user or group id (32 bits).
ACCESS_ACL = "system.posix_acl_access"
ACL_VERSION = 2
ACL_HEADER_SIZE = 4
ACL_ENTRY_SIZE = 8
ACL_USER, ACL_GROUP, ACL_MASK = 0x02, 0x08, 0x10
ACL_WRITE = 0x02
# The first call probes the folder with a file of its own and removes it: a
# Ctrl-C in between would leave that file behind, so it waits until after.
with HeldSignals():
    DEFAULT_REPORT_DIR = os.path.join(tempfile.gettempdir(), "velmora-example-report")
C_SOURCE_EXTENSIONS = (".c", ".h", ".cpp", ".cc", ".cxx", ".hpp")
CORE_ID = "main"
INSTANCE_ID = "testrun"
WORKSPACE_NAME = "testrun.xjrf"
# The runner's read-back copies of each test's analyzer exports.
# unlinkat's flag for a folder, as Linux numbers it (Python 2 does not name it).
AT_REMOVEDIR = 0x200
TEMPORARY_EXPORTS = ("coverageTemporaryExport.xml~", "profilerTemporaryExport.xml~")
TIMEOUT_MS = 10000
# The env's section that prepares the target before each test.
TEST_CASE_INIT = "testCaseTargetInit"
INTERRUPTED_TEXT = "Interrupted by the user."
# The error of a run that left no result.
NO_RESULT_TEXT = "the run left no result"
HTML_REPORT = "report.html"
NOT_RUN = "not run"
# A list file's line that names an include folder, not a source.
LIST_INCLUDE_LINE = b"-I"
# The build target of a new IDE's project, whose defines its downloads apply.
BUILD_TARGET = "Debug"
# A compiler's diagnostic, and what separates the parts of a failed call's
# text.
DIAGNOSTIC = re.compile(r"^\S.*?:\d+:\d+: \S")
CODE_SEPARATOR = " / "
UNDEFINED_REFERENCE = "undefined reference to '"
SEVERAL_FOLDERS = ("a program whose sources lie in several folders is downloaded through a list file (*.lst) that "
                   "names each source, one per line, relative to the list's folder: put it in the program folder "
                   "or name it with --download")
# ... and of one that came through its list files.
LIST_LACKS_SOURCE = ("%s %s no source that defines it: add that source to the list, one line with its path "
                     "relative to the list's folder")
# Where the outcome column starts when no test ID is longer.
ID_COLUMN = 22
# The reports the runner writes into the report folder, whatever file the
# bench's reportConfig names.
REPORT_NAMES = "report.xml, report-embedded.xml, report.yaml and report.csv"

# The module, imported once the arguments are read: --help needs none, and
# loading it takes a while.
connect = B = R = S = None


def import_module():
    global connect, B, R, S
    signals = Signals.count
    try:
        from velmora import connect as module
    except Exception:
        # The import machinery may take a Ctrl-C inside it for a module that
        # is not there.
        if Signals.count != signals:
            raise Terminated() if Signals.terminated else KeyboardInterrupt()
        raise
    # ... or drop it.
    if Signals.count != signals:
        raise Terminated() if Signals.terminated else KeyboardInterrupt()
    connect = module
    B, R, S = connect.CTestBench, connect.CTestReportConfig, connect.CTestSpecification


class CannotRun(Exception):
    """Nothing can run; the message says why, in one line."""


class FileRefused(Exception):
    """A file that the runner may not read or write as asked; the message
    names it and says why, in one line."""

    def __init__(self, message, code=None, reason=None):
        Exception.__init__(self, message)
        # The system's error number, when the system refused.
        self.code = code
        # Why, without the file's name.
        self.reason = reason if reason is not None else message


def size_text(size):
    """"64 MB", or "100 bytes" for a size of no whole megabytes."""
    return "%d MB" % (size >> 20) if size and not size % (1 << 20) else "%d bytes" % size


def retried(call, *args):
    """call(*args), made again when a signal interrupted it before it did
    anything (Python 2 leaves that to the caller)."""
    while True:
        try:
            return call(*args)
        except OSError as error:
            if error.errno != errno.EINTR:
                raise


class FileDoor(object):
    """The runner's one way to files: each open, copy, replacement and
    removal of the runner goes through here. A name is resolved part by
    part from the root (or the current folder), each part opened once from
    the folder before without following a link, and what it is, a link's
    owner and its text read from that opening; a link met on the
    way is followed by hand, and only as the kernel's rule for a sticky
    folder that everyone may write allows (the link is the user's or the
    folder owner's), whatever the system's setting, also in a sticky folder
    that others may write through its ACL; a name that is written
    (or a folder made) follows only links of the user's own or root's, in
    any folder, as another user's link would take the write wherever that
    user chose; each call then acts on the last folder's descriptor, and a
    folder held for the run (hold) is reached through the descriptor it was
    resolved to. Reading refuses, without blocking on it,
    what is not a regular file (a FIFO, a device, a folder), bounds what it
    holds and feels Ctrl-C between its blocks. Writing makes new files only
    (exclusively: never through a link, never into what somebody else
    made), checks each write and the close, and puts a file in its place by
    renaming a complete copy over it."""

    BLOCK = 1 << 16
    # Far beyond any stylesheet, list file or line of a test file.
    LIMIT = 64 << 20
    # The kernel's bound on the links of one name.
    MAX_LINKS = 40
    # Linux's values, which Python 2 does not name: a descriptor that only
    # names a place (no read permission needed, as in the kernel's own walk),
    # and one that a started program does not inherit.
    O_PATH = getattr(os, "O_PATH", 0o10000000)
    O_CLOEXEC = getattr(os, "O_CLOEXEC", 0o2000000)
    FOLDER_FLAGS = O_PATH | os.O_DIRECTORY | os.O_NOFOLLOW | O_CLOEXEC
    # One part of a name as it is, whatever it is: a link is not followed.
    ENTRY_FLAGS = O_PATH | os.O_NOFOLLOW | O_CLOEXEC
    READ_FLAGS = os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY | os.O_NOFOLLOW | O_CLOEXEC
    CREATE_FLAGS = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_NOCTTY | O_CLOEXEC
    # The mode of a folder that the runner makes: nobody else writes into it,
    # whatever the umask.
    FOLDER_MODE = 0o755
    # The folders held for the run (hold), by their paths.
    HELD = {}
    # The paths of those that system_name spelled through their descriptors,
    # by those spellings, which the system's messages then hold.
    SPELLED = {}
    # The process's own descriptors, each a link to what it holds.
    OWN_DESCRIPTORS = "/proc/self/fd"
    # Python 3's calls relative to a folder's descriptor; Python 2 has none
    # and calls the C library's, once loaded.
    NATIVE = all(call in getattr(os, "supports_dir_fd", ()) for call in (os.open, os.mkdir, os.rename, os.unlink,
                                                                          os.stat))
    LIBC = None

    @staticmethod
    def refused(path, why, code=None):
        return FileRefused("%s: %s" % (path, why), code, why)

    @staticmethod
    def failed(path, error):
        return FileDoor.refused(path, error.strerror, error.errno)

    @staticmethod
    def check_name(path):
        if (b"\0" if isinstance(path, bytes) else u"\0") in path:
            raise FileRefused("%r: a file name holds no NUL character" % (path,))

    @staticmethod
    def check_kind(path, info):
        if stat.S_ISDIR(info.st_mode):
            raise FileDoor.refused(path, "it is a folder", errno.EISDIR)
        if not stat.S_ISREG(info.st_mode):
            raise FileDoor.refused(path, "it is not a regular file", errno.EINVAL)

    @staticmethod
    def libc():
        if FileDoor.LIBC is None:
            libc = ctypes.CDLL(None, use_errno=True)
            text, number = ctypes.c_char_p, ctypes.c_int
            for name, arguments in (("openat", [number, text, number, ctypes.c_uint]),
                                    ("mkdirat", [number, text, ctypes.c_uint]),
                                    ("renameat", [number, text, number, text]),
                                    ("unlinkat", [number, text, number]),
                                    ("readlinkat", [number, text, ctypes.c_char_p, ctypes.c_size_t]),
                                    ("getxattr", [text, text, ctypes.c_char_p, ctypes.c_size_t])):
                call = getattr(libc, name)
                call.argtypes = arguments
                call.restype = ctypes.c_ssize_t if name in ("readlinkat", "getxattr") else number
            FileDoor.LIBC = libc
        return FileDoor.LIBC

    @staticmethod
    def checked(result):
        if result < 0:
            code = ctypes.get_errno()
            raise OSError(code, os.strerror(code))
        return result

    @staticmethod
    def c_name(name):
        return name.encode(sys.getfilesystemencoding() or "utf-8") if not isinstance(name, bytes) else name

    @staticmethod
    def open_at(folder, name, flags, mode=0o600):
        if FileDoor.NATIVE:
            return os.open(name, flags, mode, dir_fd=folder)
        return FileDoor.checked(FileDoor.libc().openat(folder, FileDoor.c_name(name), flags, mode))

    @staticmethod
    def make_at(folder, name, mode):
        if FileDoor.NATIVE:
            return os.mkdir(name, mode, dir_fd=folder)
        FileDoor.checked(FileDoor.libc().mkdirat(folder, FileDoor.c_name(name), mode))

    @staticmethod
    def rename_at(folder, name, target_folder, target_name):
        if FileDoor.NATIVE:
            return os.rename(name, target_name, src_dir_fd=folder, dst_dir_fd=target_folder)
        FileDoor.checked(FileDoor.libc().renameat(folder, FileDoor.c_name(name), target_folder,
                                                  FileDoor.c_name(target_name)))

    @staticmethod
    def unlink_at(folder, name):
        if FileDoor.NATIVE:
            return os.unlink(name, dir_fd=folder)
        FileDoor.checked(FileDoor.libc().unlinkat(folder, FileDoor.c_name(name), 0))

    @staticmethod
    def remove_folder_at(folder, name):
        """Removes the folder name of the folder if it is empty: the system
        refuses a folder that holds anything, whenever that came in."""
        if FileDoor.NATIVE:
            return os.rmdir(name, dir_fd=folder)
        FileDoor.checked(FileDoor.libc().unlinkat(folder, FileDoor.c_name(name), AT_REMOVEDIR))

    @staticmethod
    def link_text(link, like=""):
        """The text of the link that the descriptor (opened with O_PATH and
        O_NOFOLLOW) holds, read from that very link (readlinkat with an
        empty name, which Python names no way to), as text when like is."""
        size = 256
        while True:
            buffer = ctypes.create_string_buffer(size)
            length = FileDoor.checked(FileDoor.libc().readlinkat(link, b"", buffer, size))
            if length < size:
                text = buffer.raw[:length]
                break
            size *= 2
        if isinstance(like, bytes):
            return text
        return os.fsdecode(text) if hasattr(os, "fsdecode") else text.decode(sys.getfilesystemencoding() or "utf-8")

    @staticmethod
    def entry_at(folder, name):
        """What is in the folder under name, a link not followed."""
        if FileDoor.NATIVE:
            return os.stat(name, dir_fd=folder, follow_symlinks=False)
        descriptor = FileDoor.open_at(folder, name, FileDoor.O_PATH | os.O_NOFOLLOW | FileDoor.O_CLOEXEC)
        try:
            return os.fstat(descriptor)
        finally:
            os.close(descriptor)

    @staticmethod
    def may_follow(folder, folder_info, link_info):
        """The kernel's rule: a link in a sticky folder that everyone may
        write (the system's temporary folder) is followed only when it
        belongs to the follower or to the folder's owner, as anyone may have
        put it under a name that the user's run then goes through; the
        same in a sticky folder that others may write through its ACL
        (other_writer)."""
        if not folder_info.st_mode & stat.S_ISVTX or link_info.st_uid in (os.geteuid(), folder_info.st_uid):
            return True
        return other_writer(folder, folder_info) is None

    @staticmethod
    def walk(path, follow_last=False, make=False, write=False, check=None):
        """Resolves path part by part: (a descriptor of the folder that holds
        its last part, that part, the folder's path with every link
        resolved). The last part is None when path names a folder itself
        ("/", "a/.."). Each part is opened once, a link not followed, and
        what it is, a link's owner and text are taken from that descriptor,
        so that nobody can put another thing under its name in between. A
        link is followed by hand, under the kernel's rule; the last part
        only when follow_last is set (a name where nothing is then is the
        last part as well). With make, a missing folder is made, the last
        part too. With write (the name is written or made), a link is
        followed only when it is the user's or root's. check, when given,
        is called with each folder on the way (its path with every link
        resolved, its status, its descriptor) before anything in it is
        looked at or made: a
        folder that a part of the name, or of a link, is resolved in; it
        refuses the folder by raising. The caller closes the descriptor."""
        FileDoor.check_name(path)
        pending = path.split("/")
        absolute = path.startswith("/")
        shown = "/" if absolute else os.getcwd()
        held = FileDoor.held_part(path)
        try:
            if held is None:
                folder = retried(os.open, "/" if absolute else ".", FileDoor.FOLDER_FLAGS)
            else:
                shown, pending = held[0], list(held[1:])
                folder = retried(FileDoor.open_at, FileDoor.HELD[shown], ".", FileDoor.FOLDER_FLAGS)
        except OSError as error:
            raise FileDoor.failed(path, error)
        entry = -1
        links = 0
        try:
            while pending:
                part = pending.pop(0)
                if part in ("", "."):
                    continue
                last = all(rest in ("", ".") for rest in pending)
                if last and not follow_last and not make and part != "..":
                    return folder, part, shown
                if check is not None:
                    check(shown, os.fstat(folder), folder)
                try:
                    entry = retried(FileDoor.open_at, folder, part, FileDoor.ENTRY_FLAGS)
                except OSError as error:
                    if part == ".." or error.errno != errno.ENOENT or not (make or last):
                        raise FileDoor.failed(path, error)
                    if not make:
                        return folder, part, shown
                    try:
                        retried(FileDoor.make_at, folder, part, FileDoor.FOLDER_MODE)
                    except OSError as refusal:
                        if refusal.errno != errno.EEXIST:
                            raise FileDoor.failed(path, refusal)
                    pending.insert(0, part)
                    continue
                info = os.fstat(entry)
                if stat.S_ISLNK(info.st_mode):
                    links += 1
                    if links > FileDoor.MAX_LINKS:
                        raise FileDoor.refused(path, os.strerror(errno.ELOOP), errno.ELOOP)
                    if not FileDoor.may_follow(folder, os.fstat(folder), info):
                        raise FileDoor.refused(path, "%s is another user's link in a folder that %s may write: "
                                                     "not followed" % (os.path.join(shown, part),
                                                                       "everyone" if os.fstat(folder).st_mode &
                                                                       stat.S_IWOTH else "others"),
                                               errno.EACCES)
                    if write and info.st_uid not in (os.geteuid(), 0):
                        raise FileDoor.refused(path, "%s is a link of %s: a write follows only the user's own "
                                                     "links and root's" % (os.path.join(shown, part),
                                                                           user_name(info.st_uid)),
                                               errno.EACCES)
                    try:
                        target = FileDoor.link_text(entry, path)
                    except OSError as error:
                        raise FileDoor.failed(path, error)
                    os.close(entry)
                    entry = -1
                    if target.startswith("/"):
                        os.close(folder)
                        folder, shown = -1, "/"
                        folder = retried(os.open, "/", FileDoor.FOLDER_FLAGS)
                    pending[:0] = target.split("/")
                    continue
                if last and not stat.S_ISDIR(info.st_mode) and part != "..":
                    os.close(entry)
                    entry = -1
                    return folder, part, shown
                if not stat.S_ISDIR(info.st_mode):
                    raise FileDoor.refused(path, os.strerror(errno.ENOTDIR), errno.ENOTDIR)
                os.close(folder)
                folder, entry = entry, -1
                shown = os.path.dirname(shown) if part == ".." else os.path.join(shown, part)
            return folder, None, shown
        except BaseException:
            for descriptor in (entry, folder):
                if descriptor >= 0:
                    os.close(descriptor)
            raise

    @staticmethod
    def held_part(path):
        """(the held folder, the name in it) for a name in a folder held for
        the run, (the held folder,) for the held folder itself; else
        None."""
        if path in FileDoor.HELD:
            return (path,)
        folder, name = os.path.split(path)
        if folder in FileDoor.HELD and name not in ("", ".", ".."):
            return folder, name
        return None

    @staticmethod
    def hold(path, make=False, check=None):
        """Resolves the folder at path once (with make, made with those
        missing before it; check as walk calls it) and holds it until
        release: every later call on it, or on a name in it, named by its
        path with every link resolved, acts on this folder through its
        descriptor, whatever then has its name. Its path with every link
        resolved and its status."""
        folder, shown, info = FileDoor.folder(path, make, check)
        FileDoor.release(shown)
        FileDoor.HELD[shown] = folder
        return shown, info

    @staticmethod
    def release(path):
        """Lets the folder held under its path go."""
        folder = FileDoor.HELD.pop(path, None)
        if folder is not None:
            os.close(folder)

    @staticmethod
    def place(path):
        """(a descriptor of the folder that holds the file at path, the
        file's name) to be written there, the name's link not followed; the
        caller closes the descriptor."""
        folder, name, _ = FileDoor.walk(path, write=True)
        if name is None:
            os.close(folder)
            raise FileDoor.refused(path, "it is a folder", errno.EISDIR)
        return folder, name

    @staticmethod
    def exists_at(folder, name):
        try:
            retried(FileDoor.entry_at, folder, name)
            return True
        except OSError:
            return False

    @staticmethod
    def folder(path, make=False, check=None):
        """The folder at path, to be written into: a descriptor of it (the
        caller closes it), its path with every link resolved and its status.
        With make, the folders missing on the way are made; check as walk
        calls it."""
        folder, name, shown = FileDoor.walk(path, True, make, write=True, check=check)
        try:
            if name is not None:
                if check is not None:
                    check(shown, os.fstat(folder), folder)
                try:
                    inner = retried(FileDoor.open_at, folder, name, FileDoor.FOLDER_FLAGS)
                except OSError as error:
                    raise FileDoor.failed(path, error)
                os.close(folder)
                folder, shown = inner, os.path.join(shown, name)
            return folder, shown, os.fstat(folder)
        except BaseException:
            os.close(folder)
            raise

    @staticmethod
    def make_folders(path):
        """Makes the folder at path and those missing before it (links on the
        way followed as walk does); its path with every link resolved and its
        status."""
        folder, shown, info = FileDoor.folder(path, make=True)
        os.close(folder)
        return shown, info

    @staticmethod
    def make_folder(path, mode):
        """Makes the folder at path, unless something has its name; the
        status of what is there, a link not followed."""
        folder, name = FileDoor.place(path)
        try:
            try:
                retried(FileDoor.make_at, folder, name, mode)
            except OSError as error:
                if error.errno != errno.EEXIST:
                    raise FileDoor.failed(path, error)
            try:
                return retried(FileDoor.entry_at, folder, name)
            except OSError as error:
                raise FileDoor.failed(path, error)
        finally:
            os.close(folder)

    @staticmethod
    def open_to_read(path):
        """A descriptor of the regular file at path, opened without waiting
        for a writer or a device."""
        folder, name, _ = FileDoor.walk(path, follow_last=True)
        try:
            if name is None:
                raise FileDoor.refused(path, "it is a folder", errno.EISDIR)
            try:
                FileDoor.check_kind(path, retried(FileDoor.entry_at, folder, name))
                descriptor = retried(FileDoor.open_at, folder, name, FileDoor.READ_FLAGS)
            except OSError as error:
                raise FileDoor.failed(path, error)
        finally:
            os.close(folder)
        try:
            # It may have been replaced since.
            FileDoor.check_kind(path, os.fstat(descriptor))
        except BaseException:
            os.close(descriptor)
            raise
        return descriptor

    @staticmethod
    def blocks(path, limit=LIMIT):
        """The bytes of the file at path, a block at a time; refused once
        more than limit bytes came."""
        descriptor = FileDoor.open_to_read(path)
        try:
            size = 0
            while True:
                try:
                    block = retried(os.read, descriptor, FileDoor.BLOCK)
                except OSError as error:
                    raise FileDoor.failed(path, error)
                if not block:
                    return
                size += len(block)
                if size > limit:
                    raise FileDoor.refused(path, "it is larger than " + size_text(limit))
                yield block
        finally:
            os.close(descriptor)

    @staticmethod
    def read(path, limit=LIMIT):
        """The bytes of the regular file at path, at most limit of them."""
        return b"".join(FileDoor.blocks(path, limit))

    @staticmethod
    def lines(path, limit=LIMIT):
        """The lines of the regular file at path, one at a time (bytes, each
        with its line break): only a line is held, at most limit bytes."""
        pieces, held = [], 0
        for block in FileDoor.blocks(path, float("inf")):
            start = 0
            end = block.find(b"\n")
            while end >= 0:
                if held + end - start > limit:
                    break
                pieces.append(block[start:end + 1])
                yield b"".join(pieces)
                pieces, held = [], 0
                start = end + 1
                end = block.find(b"\n", start)
            held += (len(block) if end < 0 else end) - start
            if held > limit:
                raise FileDoor.refused(path, "it has a line longer than " + size_text(limit))
            pieces.append(block[start:])
        if pieces:
            yield b"".join(pieces)

    @staticmethod
    def open_new(path, mode=0o666):
        """A descriptor of a new file at path, open for writing; the caller
        closes it."""
        folder, name = FileDoor.place(path)
        try:
            return retried(FileDoor.open_at, folder, name, FileDoor.CREATE_FLAGS, mode)
        except OSError as error:
            raise FileDoor.failed(path, error)
        finally:
            os.close(folder)

    @staticmethod
    def write_new_at(folder, name, path, chunks, mode=0o666):
        """Writes the chunks into a new file name of the folder (path names
        it in messages), synced and closed, each step checked; nothing is
        left under name when a step fails."""
        try:
            descriptor = retried(FileDoor.open_at, folder, name, FileDoor.CREATE_FLAGS, mode)
        except OSError as error:
            raise FileDoor.failed(path, error)
        try:
            try:
                for chunk in chunks:
                    view = memoryview(chunk)
                    while view:
                        view = view[retried(os.write, descriptor, view):]
                retried(os.fsync, descriptor)
            finally:
                os.close(descriptor)
        except BaseException as error:
            FileDoor.remove_at(folder, name, path)
            if isinstance(error, OSError):
                raise FileDoor.failed(path, error)
            raise

    @staticmethod
    def write_new(path, chunks, mode=0o666):
        """Writes the chunks into a new file at path, as write_new_at."""
        folder, name = FileDoor.place(path)
        try:
            FileDoor.write_new_at(folder, name, path, chunks, mode)
        finally:
            os.close(folder)

    @staticmethod
    def create(folder, name, data=b"", mode=0o600):
        """Writes data into a new file of the runner's own in folder, under
        name or, when something has that name, numbered ("testrun-2.xjrf");
        its path."""
        FileDoor.check_name(name)
        if "/" in name:
            raise FileDoor.refused(name, "it is not a file name")
        base, extension = os.path.splitext(name)
        descriptor = FileDoor.folder(folder)[0]
        try:
            number = 1
            while True:
                candidate = name if number == 1 else "%s-%d%s" % (base, number, extension)
                path = os.path.join(folder, candidate)
                try:
                    FileDoor.write_new_at(descriptor, candidate, path, [data], mode)
                    return path
                except FileRefused:
                    if not FileDoor.exists_at(descriptor, candidate):
                        raise
                number += 1
        finally:
            os.close(descriptor)

    @staticmethod
    def copy_new(source, path):
        """Copies the regular file source into a new file at path."""
        FileDoor.write_new(path, FileDoor.blocks(source))

    @staticmethod
    def copy_unless_taken(source, target):
        """Copies the regular file source to target when nothing has
        target's name; True when target then holds source's bytes (also when
        it held them already), False when something else has the name (a
        file or link of the user's), which stays as it is."""
        data = FileDoor.read(source)
        folder, name = FileDoor.place(target)
        try:
            try:
                FileDoor.write_new_at(folder, name, target, [data])
                return True
            except FileRefused as error:
                if error.code != errno.EEXIST:
                    raise
            info = FileDoor.entry_at(folder, name)
            if not stat.S_ISREG(info.st_mode) or info.st_size != len(data):
                return False
            descriptor = retried(FileDoor.open_at, folder, name, FileDoor.READ_FLAGS)
            try:
                held, size = [], 0
                while True:
                    block = retried(os.read, descriptor, FileDoor.BLOCK)
                    if not block:
                        break
                    held.append(block)
                    size += len(block)
                    if size > len(data):
                        return False
            finally:
                os.close(descriptor)
            return b"".join(held) == data
        except OSError as error:
            raise FileDoor.failed(target, error)
        finally:
            os.close(folder)

    @staticmethod
    def put(source, target):
        """Replaces target with a copy of the regular file source, at once:
        the copy is made beside target and renamed over it."""
        folder, name = FileDoor.place(target)
        try:
            while True:
                copy = ".%s.%08x~" % (name, random.getrandbits(32))
                if FileDoor.exists_at(folder, copy):
                    continue
                try:
                    FileDoor.write_new_at(folder, copy, os.path.join(os.path.dirname(target), copy),
                                          FileDoor.blocks(source))
                    break
                except FileRefused:
                    if not FileDoor.exists_at(folder, copy):
                        raise
            try:
                retried(FileDoor.rename_at, folder, copy, folder, name)
            except BaseException as error:
                FileDoor.remove_at(folder, copy, copy)
                if isinstance(error, OSError):
                    raise FileDoor.failed(target, error)
                raise
        finally:
            os.close(folder)

    @staticmethod
    def move(path, target):
        """Puts the runner's file at path in target's place, at once; by a
        copy when the two lie on different file systems."""
        try:
            FileDoor.rename(path, target)
        except FileRefused as error:
            if error.code != errno.EXDEV:
                raise
            FileDoor.put(path, target)
            FileDoor.remove(path)

    @staticmethod
    def rename(path, target):
        folder, name = FileDoor.place(path)
        try:
            target_folder, target_name = FileDoor.place(target)
            try:
                retried(FileDoor.rename_at, folder, name, target_folder, target_name)
            except OSError as error:
                raise FileDoor.failed(target, error)
            finally:
                os.close(target_folder)
        finally:
            os.close(folder)

    @staticmethod
    def remove_at(folder, name, path):
        """Removes the file (or link) name of the folder when there is
        one."""
        try:
            retried(FileDoor.unlink_at, folder, name)
        except OSError as error:
            if error.errno != errno.ENOENT:
                raise FileDoor.failed(path, error)

    @staticmethod
    def remove(path):
        """Removes the file (or link) at path when there is one."""
        try:
            folder, name = FileDoor.place(path)
        except FileRefused as error:
            if error.code == errno.ENOENT:
                return
            raise
        try:
            FileDoor.remove_at(folder, name, path)
        finally:
            os.close(folder)

    @staticmethod
    def private_folder(temporary=None):
        """A new folder that only the user may enter, in the folder temporary
        (by default the system's temporary folder)."""
        temporary = temporary or tempfile.gettempdir()
        folder, shown, _ = FileDoor.folder(temporary)
        try:
            while True:
                name = "velm-testrun-" + "".join(random.choice("abcdefghijklmnopqrstuvwxyz0123456789_")
                                                 for _ in range(8))
                try:
                    retried(FileDoor.make_at, folder, name, 0o700)
                    return os.path.join(shown, name)
                except OSError as error:
                    if error.errno != errno.EEXIST:
                        raise FileDoor.failed(os.path.join(temporary, name), error)
        finally:
            os.close(folder)

    @staticmethod
    def remove_empty_folder(path):
        """Removes the folder at path when it is an empty folder, not a link:
        whether it did."""
        path = path.rstrip(os.sep) or path
        try:
            folder, _, _ = FileDoor.folder(os.path.dirname(path) or os.curdir)
        except FileRefused:
            return False
        try:
            retried(FileDoor.remove_folder_at, folder, os.path.basename(path))
            return True
        except OSError:
            return False
        finally:
            os.close(folder)

    @staticmethod
    def remove_folder(folder):
        """Removes a folder of the runner's own with all it holds."""
        shutil.rmtree(folder, ignore_errors=True)

    @staticmethod
    def null_input():
        """An input that ends at once, for a program that should read
        nothing."""
        return io.open(os.devnull, "rb")

    @staticmethod
    def discard_output(stream):
        """Makes what is written to the stream's descriptor go nowhere (its
        reader is gone), what it holds too."""
        nowhere = os.open(os.devnull, os.O_WRONLY | FileDoor.O_CLOEXEC)
        try:
            os.dup2(nowhere, stream.fileno())
        finally:
            os.close(nowhere)
        try:
            stream.flush()
        except (IOError, OSError):
            pass

    @staticmethod
    def resolve(path):
        """path as the system takes it (as cat does): its folder part with
        every link followed, each ".." taken from where the link before it
        led; the last part as named, or, for a name that ends in a folder's
        own name (".."), that folder. Refused (FileRefused) when a folder on
        the way is missing or no folder, or a link there is refused."""
        folder, name, shown = FileDoor.walk(path)
        os.close(folder)
        return shown if name is None else os.path.join(shown, name)

    @staticmethod
    def system_name(path):
        """A name for the system's own calls (the reports, the IDE's
        workspace) that reaches the file at path, when it lies in a folder
        held for the run, through that folder's descriptor: whatever has the
        folder's name by then, or whatever a folder above does, the system
        writes into the folder held. Other names stay as they are."""
        held = FileDoor.held_part(path)
        if held is None:
            return path
        spelled = "%s/%d" % (FileDoor.OWN_DESCRIPTORS, FileDoor.HELD[held[0]])
        FileDoor.SPELLED[spelled] = held[0]
        return spelled if len(held) == 1 else spelled + "/" + held[1]

    @staticmethod
    def shown_name(text):
        """The text with each name that system_name gave named as the user
        named it."""
        for spelled, path in FileDoor.SPELLED.items():
            text = re.sub(re.escape(spelled) + r"(?![0-9])", lambda found: path, text)
        return text

    @staticmethod
    def access_acl(folder):
        """The POSIX access ACL of the folder held by descriptor (its
        extended attribute's bytes; the descriptor, opened with O_PATH, reads
        none itself): (its bytes, 0), (None, 0) when it has none or its file
        system keeps none, (None, errno) when it can not be read."""
        path = "%s/%d" % (FileDoor.OWN_DESCRIPTORS, folder)
        if hasattr(os, "getxattr"):
            try:
                return os.getxattr(path, ACCESS_ACL), 0
            except OSError as error:
                code = error.errno
        else:
            size = 256
            while True:
                buffer = ctypes.create_string_buffer(size)
                length = FileDoor.libc().getxattr(FileDoor.c_name(path), FileDoor.c_name(ACCESS_ACL), buffer, size)
                if length >= 0:
                    return buffer.raw[:length], 0
                code = ctypes.get_errno()
                if code != errno.ERANGE or size > 1 << 20:
                    break
                size *= 2
        if code in (errno.ENODATA, errno.ENOTSUP, errno.EOPNOTSUPP):
            return None, 0
        return None, code


def as_bytes(text):
    """Text as UTF-8 bytes; Python 2's paths are bytes already."""
    return text if isinstance(text, bytes) else text.encode("utf-8")


def create_instance(workspace):
    """Makes the simulated IDE instance with its workspace."""
    lib = ctypes.CDLL(os.path.join(os.environ["DUVALINK_PATH"], "Duvalink.dll"))
    pid = ctypes.c_uint32(0)
    port = ctypes.c_uint16(0)
    lib.DuvalinkSim_CreateInstance(as_bytes(workspace), INSTANCE_ID.encode("ascii"), None,
                                   ctypes.byref(pid), ctypes.byref(port))


def first_line(text):
    """The first line of a message, without the place it was raised at."""
    return text.strip().split("\n")[0].split("  [")[0]


def innermost_cause(text):
    """What a failure's text says went wrong at its root: the deepest cause
    (each cause follows its wrapper as a "__desc__:" line), and there the
    IDE's own reason when it gave one (the column it names dropped), or the
    state a test ended in."""
    innermost = re.split(r"^\s*__desc__: ", text, flags=re.MULTILINE)[-1]
    reason = re.search(r"^\s*__duvalinkError__: (.*)$", innermost, re.MULTILINE)
    if reason:
        return re.sub(r"^Column \d+: ", "", reason.group(1).strip())
    state = re.search(r"^\s*__testStatus__: (\S+)", innermost, re.MULTILINE)
    # A code's text ends in its separator when the IDE added nothing.
    headline = re.sub(r"\s*/\s*$", "", first_line(innermost))
    return headline + (" (" + state.group(1) + ")" if state else "")


def load_problem(name, error):
    """One line that names the file that did not load, the line where the
    parser found the mistake and what it found. In a C source the parser
    counts the lines of one test comment, from the comment's first."""
    text = str(error)
    line = re.search(r"\[Line: (\d+)\s+Col: \d+\]", text)
    comment = re.search(r"__\w*CommentStart__: (\d+)", text)
    found = re.search(r"^\s*Error: (.*)$", text, re.MULTILINE)
    if line:
        number = int(line.group(1)) + (int(comment.group(1)) - 1 if comment else 0)
    else:
        line = re.search(r"__lineNo__: (\d+)", text)
        number = int(line.group(1)) if line else 0
    where = "%s:%d" % (name, number) if number else name
    problem = first_line(found.group(1)) if found else innermost_cause(text)
    if is_root_list(name):
        problem += " (a file of tests is one test specification: list them under 'tests:')"
    else:
        problem += expected_form(text, problem)
    return "%s: %s" % (where, problem)


def expected_form(text, problem):
    """" ('stubs' takes a sequence of mappings, ...)" when the loader named the
    form that the section or key takes (its data items "section" and
    "expected"); else nothing."""
    expected = re.search(r"^\s*__expected__: (.*)$", text, re.MULTILINE)
    if not expected:
        return ""
    section = re.search(r"^\s*__section__: (.*)$", text, re.MULTILINE)
    named = re.search(r"section: (\S+)$", problem)
    key = section.group(1).strip() if section else named.group(1) if named else ""
    return " (%s takes %s)" % ("'%s'" % key if key else "it", expected.group(1).strip())


def file_lines(name):
    """The lines of a text file, decoded, one at a time; they end where the
    file can not be read (the loader tells why)."""
    try:
        for line in FileDoor.lines(name):
            yield line.decode("utf-8", "replace")
    except FileRefused:
        return


def is_root_list(name):
    """Whether the YAML file starts with a list: the tests written one after
    the other, without the specification that holds them."""
    if is_c_source(name):
        return False
    for line in file_lines(name):
        text = line.strip()
        if text and not text.startswith(("#", "---", "%")):
            return text == "-" or text.startswith("- ")
    return False


def is_c_source(name):
    return name.lower().endswith(C_SOURCE_EXTENSIONS)


def is_whole_test_file(name):
    """Whether the YAML file is a whole test file (a bench with its tests
    under testCases) rather than test specifications only."""
    keys = ("env:", "testCases:", "reportConfig:", "groups:", "testFilters:")
    return any(line.startswith(keys) for line in file_lines(name))


def has_bench_settings(bench):
    """Whether a whole test file says how to prepare the target, write the
    report or group the tests: then it is its own bench."""
    sections = (B.E_SECTION_ENV_CONFIG, B.E_SECTION_REPORT_CONFIG, B.E_SECTION_GROUPS)
    return any(not bench.isSectionEmpty(section) for section in sections)


def has_bench_comment(name):
    """Whether the C source keeps bench settings in a "/*~" comment (an
    opener that starts its line after blanks)."""
    return any(line.strip().startswith("/*~") for line in file_lines(name))


def load_source(name):
    """The bench that the C source's comments make: its tests, and its
    settings when it has a "/*~" comment."""
    source = connect.CSourceCodeFile()
    try:
        return source.load(name)
    finally:
        source.close()


def load_tests(name):
    """The root test specification of the test file, and the file's bench
    when it has settings of its own (a C source's "/*~" comment, a whole test
    file's env, reportConfig or groups), else None."""
    try:
        if is_c_source(name):
            bench = load_source(name)
            return bench.getTestSpecification(True), bench if has_bench_comment(name) else None
        if is_whole_test_file(name):
            bench = B.load(name)
            return bench.getTestSpecification(True), bench if has_bench_settings(bench) else None
        return S.load(name), None
    except Exception as error:
        if getattr(error, "strerror", None):  # the file itself could not be read
            raise CannotRun("%s: %s" % (name, error.strerror))
        raise CannotRun(load_problem(name, error))


def load_bench(name):
    try:
        return load_source(name) if is_c_source(name) else B.load(name)
    except Exception as error:
        if getattr(error, "strerror", None):
            raise CannotRun("%s: %s" % (name, error.strerror))
        raise CannotRun(load_problem(name, error))


def not_run_reason(spec):
    """Why runTest would not run the merged specification (run: false), or
    could not (a unit test names no function); None when it runs."""
    if spec.getRunFlag() == connect.E_FALSE:
        return "run: false"
    if spec.getTestScope() != S.E_SYSTEM_TEST and not spec.getFunctionUnderTest(True).getName():
        return "no function"
    return None


def test_entries(spec, entries):
    """Appends (test, reason it does not run or None) for every test below
    spec, in the file's order, each before the tests derived from it. A
    specification that holds nothing but derived tests is no test itself."""
    for index in range(spec.getNoOfDerivedSpecs()):
        test = spec.getDerivedTestSpec(index)
        if not test.isEmptyExceptDerived():
            entries.append((test, not_run_reason(test.merge())))
        test_entries(test, entries)
    return entries


def id_lines(name, test_id):
    """The numbers of the lines of the test file that set a test's ID to
    test_id; in a whole test file only those below testCases."""
    pattern = re.compile(r"(^|[\s{,-])id:\s*(['\"]?)" + re.escape(test_id) + r"\2\s*($|[,}#])")
    found = []
    whole_file = not is_c_source(name)
    for number, line in enumerate(file_lines(name), 1):
        if whole_file and line.startswith("testCases:"):
            found = []
        if pattern.search(line):
            found.append(number)
    return found


def repeated_ids(name, entries):
    """One warning for each test ID that a later test uses again, naming the
    lines of both."""
    warnings = []
    seen = {}
    for test, _ in entries:
        test_id = test.getTestId()
        if not test_id:
            continue
        seen[test_id] = seen.get(test_id, 0) + 1
        if seen[test_id] == 2:
            lines = id_lines(name, test_id)
            where = " (lines %d and %d)" % (lines[0], lines[1]) if len(lines) >= 2 else ""
            warnings.append("%s: test ID '%s' is used by two tests%s: their results are told apart only "
                            "by their order" % (name, test_id, where))
    return warnings


def expression_text(expression):
    """"rb_count == 2 (rb_count: 1 (0x1))": the expression with the values of
    its sub-expressions as the reports show them (an integer in decimal and
    hexadecimal)."""
    values = expression.getSubexpressions(True)
    keys = connect.StrVector()
    values.getKeys(keys)
    shown = ["%s: %s" % (key, values.getValue(key)) for key in keys]
    return expression.getExpression() + (" (" + ", ".join(shown) + ")" if shown else "")


def failing_expressions(section):
    texts = []
    for index in range(section.size()):
        expression = connect.CTestExprResult.cast(section.get(index))
        if expression.isError():
            texts.append(expression_text(expression))
    return texts


def failing_points(kind, section):
    """"stub f: expression (error)" for each failing check of each stub (or
    test point) result."""
    texts = []
    for index in range(section.size()):
        point = connect.CTestPointResult.cast(section.get(index))
        expressions, errors = connect.StrVector(), connect.StrVector()
        point.getExpressionErrors(expressions, errors)
        for expression, error in zip(expressions, errors):
            texts.append("%s %s: %s (%s)" % (kind, point.getId(), expression, error))
        if point.isScriptError():
            texts.append("%s %s: script: %s" % (kind, point.getId(), first_line(point.getScriptRetVal())))
    return texts


# Label, error predicate, measured percentage and expected text of each
# coverage criterion.
COVERAGE_CRITERIA = (
    ("code", "isBytesExecutedError", "getBytesExecuted", "getBytesExecutedText"),
    ("lines", "isSourceLinesExecutedError", "getSourceLinesExecuted", "getSourceLinesExecutedText"),
    ("branches", "isBranchesExecutedError", "getBranchExecuted", "getBranchExecutedText"),
    ("taken", "isBranchesTakenError", "getBranchTaken", "getBranchTakenText"),
    ("not taken", "isBranchesNotTakenError", "getBranchNotTaken", "getBranchNotTakenText"),
    ("both", "isBranchesBothError", "getBranchBoth", "getBranchBothText"))


def coverage_texts(result):
    """"coverage of f: code 60% (expected 100%)" for each function whose
    coverage is below the expected."""
    texts = []
    failing = connect.StrCoverageTestResultsMap()
    result.getCoverageResultsWithError(failing)
    for function in sorted(failing.keys()):
        coverage = failing[function]
        measured, expected = coverage.getMeasuredCoverage(True), coverage.getExpectedCoverage(True)
        shown = ["%s %g%% (expected %s%%)" % (label, round(getattr(measured, percentage)(), 1),
                                              getattr(expected, wanted)())
                 for label, is_error, percentage, wanted in COVERAGE_CRITERIA if getattr(coverage, is_error)()]
        texts.append("coverage of %s: %s" % (function, ", ".join(shown) or "below the expected"))
    return texts


def profiler_texts(kind, areas):
    texts = []
    for name in sorted(areas.keys()):
        area = areas[name]
        if not area.isError():
            continue
        problems = []
        if area.validateHits() != connect.CProfilerTestResult.ERR_NONE:
            expected = area.getExpectedResult()
            limits = [expected.getHits(0), expected.getHits(1)]
            problems.append("hits %s (expected %s)" % (area.getMeasuredHits(), "..".join(limit or "any"
                                                                                      for limit in limits)))
        if area.validateAllTimes(connect.CProfilerTestResult.ERR_NONE) != connect.CProfilerTestResult.ERR_NONE:
            problems.append("times outside the limits")
        texts.append("profiler %s %s: %s" % (kind, name.split(",,")[0],
                                              " and ".join(problems) or "outside the limits"))
    return texts


def failure_text(result):
    """Each failing part of a failed result with its details, the target
    exception first: it explains the values that the checks found."""
    texts = []
    if result.isTargetExceptionError():
        if result.isTargetException():
            text = re.sub(r"^Target exception:\s*", "", first_line(result.getTargetExceptionStr()))
            texts.append("target exception: " + (text.rstrip(".") or "unexpected"))
        else:
            texts.append("no target exception, but one was expected")
    texts += failing_expressions(result.getPreConditionResults(True))
    texts += failing_expressions(result.getAssertResults(True))
    texts += failing_points("stub", result.getStubResults(True))
    texts += failing_points("test point", result.getTestPointResults(True))
    if result.isCodeCoverageError():
        texts += coverage_texts(result) or ["coverage below the expected"]
    if result.isProfilerCodeError():
        areas = connect.StrProfilerTestResultsMap()
        result.getProfilerCodeResults(areas)
        texts += profiler_texts("code", areas) or ["profiler code outside the limits"]
    if result.isProfilerDataError():
        areas = connect.StrProfilerTestResultsMap()
        result.getProfilerDataResults(areas)
        texts += profiler_texts("data", areas) or ["profiler data outside the limits"]
    if result.isStackUsageError():
        usage = result.getStackUsageResult(True)
        texts.append("stack usage %d bytes (expected at most %d)" % (usage.getApplicationUsage(),
                                                                      usage.getMaxExpectedSize()))
    if result.isScriptError():
        texts.append("script error")
    return "; ".join(texts) if texts else first_line(result.toUIString())


def test_timeout(merged, env):
    """The time-out to pass to runTest, in milliseconds: the test's own
    (0 for none), the environment's for a test without one (-1)."""
    own = merged.getTestTimeout()
    if own >= 0:
        return own
    return max(env.getTestTimeout(), 0)


def own_result(runner, spec):
    """The runner's result when it is the result of spec's run (the runner
    keeps the previous result when a run never started)."""
    result = runner.getTestResults()
    if result is not None and result.getTestSpecification() is not None and \
            result.getTestSpecification().getTestId() == spec.getTestId():
        return result
    return None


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


def expression_places(text):
    """Where the expressions that a failure's text names stand in the test
    (" (in assert, expression 2, line 9: 'q == 1')"), or nothing; before it
    what the runner adds on the value's form and a near name of a function
    that does not exist."""
    hint = re.search(r"^\s*__hint__: (.*)$", text, re.MULTILINE)
    near = re.search(r"^\s*__nearName__: (.*)$", text, re.MULTILINE)
    places = re.findall(r"^\s*__testSection__: (.*)\n\s*__expression__: (.*)$", text, re.MULTILINE)
    return ((": " + hint.group(1) if hint else "") + ("; near name: '%s'" % near.group(1) if near else "") +
            "".join(" (in %s: '%s')" % place for place in places))


def item_list(lines, index):
    """The data items (name: value) of the list that holds the item on
    lines[index]: the lines around it of its indentation that name one."""
    indent = re.match(r"\s*", lines[index]).group(0)
    item = re.compile(r"^%s__(\w+)__: (.*)$" % re.escape(indent))
    start = index
    while start > 0 and item.match(lines[start - 1]):
        start -= 1
    items = {}
    for line in lines[start:]:
        found = item.match(line)
        if not found:
            break
        items.setdefault(found.group(1), found.group(2))
    return items


def pattern_problem(text):
    """": 'crc ^= (b': Mismatched '(' and ')' in regular expression" when a
    failure's text names a regular expression (its data item "regEx"): the
    pattern, and the reason the regular expression engine gave when the same
    exception carries it (its item "exception"); else nothing."""
    lines = text.split("\n")
    for index, line in enumerate(lines):
        if re.match(r"^\s*__regEx__: ", line):
            items = item_list(lines, index)
            reason = items.get("exception", "").strip()
            return ": '%s'%s" % (items["regEx"], ": " + reason if reason else "")
    return ""


def cause_text(cause):
    """A failure as its test's line shows it: the innermost cause, without
    its final full stop when more follows, then the pattern a regular
    expression's failure names and what expression_places adds."""
    places = pattern_problem(cause) + expression_places(cause)
    innermost = innermost_cause(cause)
    if places.startswith((":", ";")):
        innermost = innermost.rstrip(".!")
    return innermost + places


def run_test(runner, container, spec, env, width, prepare=None):
    """Runs the test (merged with its bases) and puts its result into the
    container under spec: its outcome, the detail to show and whether Ctrl-C
    ended it. prepare, when given, prepares the target for the test first
    (the env's testCaseTargetInit); its failure is the test's error. The
    outcome is the one of the result put, so that the console and every
    report form tell the same, whatever the run left."""
    merged = spec.merge()
    raised = None
    interrupted = False
    step = None
    try:
        with LiveSignals():
            if prepare is not None:
                step = TEST_CASE_INIT
                prepare()
            step = None
            runner.runTest(merged, connect.StrVector(), test_timeout(merged, env), False, None)
    except KeyboardInterrupt:
        interrupted = True
    except Exception as error:  # told below, with the result
        raised = (step + ": " if step else "") + str(error)
    result = own_result(runner, spec)
    if interrupted:
        if result is None or not is_interrupted(result):
            result = connect.CTestResult(merged, INTERRUPTED_TEXT)
    elif raised is not None:
        if result is None or not result.isException():
            result = connect.CTestResult(merged, raised)
    elif result is None:
        result = connect.CTestResult(merged, NO_RESULT_TEXT)
    container.putTestResult(spec, result)
    outcome, detail = verdict(result, raised)
    return outcome, detail, interrupted


def is_interrupted(result):
    """Whether the result is the exception result of a run that Ctrl-C
    ended."""
    return result.isException() and innermost_cause(result.getExceptionString()) == INTERRUPTED_TEXT


def verdict(result, raised):
    """The outcome that a test's result tells, and the detail to show; raised
    is the text of what the run raised, which tells more of an error's cause
    than the result."""
    if result.isException():
        cause = raised if raised is not None else result.getExceptionString()
        return "error", cause_text(cause)
    if result.isError():
        return "failed", failure_text(result)
    return "passed", ""


def run_tests(runner, container, entries, env, outcomes, prepare=None):
    """Runs each test that can run (after prepare, when given, has prepared
    the target for it) and lists each that cannot; appends each outcome to
    outcomes. Ctrl-C is felt while a test runs: the run ends
    there, the tests left listed as not run after the line that tells of the
    reports; one that came meanwhile ends it before the next test, and one
    before the first test at once. The ID of
    the test that it ended, "" when it came between two tests, None when it
    did not come."""
    width = id_column(entries)
    ran = False
    for index, (spec, reason) in enumerate(entries):
        if Signals.pending is not None:
            if not ran:
                raise_signal(Signals.pending)
            take_held_signal()
            tell_ending(True)
            list_not_run(entries[index:], outcomes, width)
            return ""
        if reason is not None:
            outcome, detail, interrupted = NOT_RUN, reason, False
        else:
            ran = True
            outcome, detail, interrupted = run_test(runner, container, spec, env, width, prepare)
        outcomes.append(outcome)
        print_outcome(spec, outcome, detail, width)
        if interrupted:
            tell_ending(True)
            list_not_run(entries[index + 1:], outcomes, width)
            return spec.getTestId()
        if reason is None:
            Signals.finished += 1
    return None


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


def list_not_run(entries, outcomes, width):
    for spec, _ in entries:
        outcomes.append(NOT_RUN)
        print_outcome(spec, NOT_RUN, "the run was interrupted", width)


def stylesheet_name(name):
    """The file a stylesheet setting names: the built-in prefix dropped."""
    prefix = connect.cvar.BUILT_IN_XSLT_PREFIX
    return name[len(prefix):].strip() if name.startswith(prefix) else name


def stylesheet_source(name, bench_folder):
    """Where the stylesheet that a setting names is: a built-in one among
    the shipped ones only; another by its own path, or beside the bench, or
    among the shipped ones, as the system takes its name (FileDoor.resolve).
    None when it is nowhere."""
    plain = stylesheet_name(name)
    if not plain or "\0" in plain:
        return None
    if name.startswith(connect.cvar.BUILT_IN_XSLT_PREFIX):
        if os.path.basename(plain) != plain:
            return None
        folders = (STYLESHEETS,)
    else:
        folders = (bench_folder, STYLESHEETS)
    for folder in folders:
        try:
            path = FileDoor.resolve(os.path.join(folder, plain))
        except FileRefused:
            continue
        if os.path.isfile(path):
            return path
    return None


def fill_report_config(config):
    """Fills in what the report configuration leaves out: the shipped
    stylesheets, so that every report form has its stylesheet, and the CSV
    reports' field separator."""
    choose_stylesheets(config)
    if not config.getCSVSeparator():
        config.setCsvSeparator(CSV_SEPARATOR)


def choose_stylesheets(config):
    """Names the shipped stylesheets where the report configuration names
    none."""
    prefix = connect.cvar.BUILT_IN_XSLT_PREFIX
    if not stylesheet_name(config.getSelectedXsltFileName()).strip():
        if config.getReportContents() == R.RCONFIG_ERRORS_ONLY:
            config.setXsltForErrors(prefix + " " + DEFAULT_XSLT)
        else:
            config.setXsltForFullReport(prefix + " " + DEFAULT_XSLT)
    if not stylesheet_name(config.getCssFile()).strip():
        config.setTagValue(R.E_SECTION_CSS_FILE, prefix + " " + DEFAULT_CSS)


class Stylesheet(object):
    """A stylesheet that the report names: its copy in the runner's private
    folder, which report.html and the embedding report are made from, so
    that nobody else's file takes its place there (None, with the reason,
    when there is none); and its copy beside report.xml, which names it,
    made unless a file of the user's has its name (then told in kept). An
    XSLT stylesheet that would have xsltproc load something it names (a
    DOCTYPE, an entity) is none."""

    def __init__(self, setting, report_dir, bench_folder, work_folder, is_xslt=False):
        self.name = stylesheet_name(setting)
        self.private = None
        self.kept = None
        source = stylesheet_source(setting, bench_folder)
        if source is None:
            self.problem = "no stylesheet " + self.name
            return
        try:
            data = FileDoor.read(source)
            if is_xslt:
                check_loads_nothing(source, data)
            self.private = FileDoor.create(work_folder, os.path.basename(self.name), data)
            self.problem = None
        except FileRefused as error:
            self.problem = str(error)
            return
        target = os.path.join(report_dir, os.path.basename(self.name))
        if os.path.realpath(source) == os.path.realpath(target):
            return
        try:
            if not FileDoor.copy_unless_taken(self.private, target):
                self.kept = "kept your %s: report.xml shows with it; the copy of %s is left out" % (target, source)
        except FileRefused as error:
            self.kept = "no copy of %s beside report.xml: %s" % (source, error)


def embedding_copies(stylesheets, report_dir, copies):
    """Makes the copies that an embedding report reads, each stylesheet's
    name with ".tmp~" beside the report, as new files (appended to copies)
    from the runner's private copies; refused when a stylesheet is missing
    or a file has a copy's name."""
    for stylesheet in stylesheets:
        if stylesheet.private is None:
            raise FileRefused(stylesheet.problem)
        if os.path.basename(stylesheet.name) != stylesheet.name:
            raise FileRefused("the stylesheet name %s is not a file name" % stylesheet.name)
        copy = os.path.join(report_dir, stylesheet.name + connect.cvar.TMP_XSLT_CSS_EXTENSION)
        FileDoor.copy_new(stylesheet.private, copy)
        copies.append(copy)


def discard(path):
    """Removes a file that the run leaves behind when it can."""
    try:
        FileDoor.remove(path)
    except FileRefused:
        pass


def write_reports(bench, report_dir, work_folder, bench_folder):
    """Writes the report of the bench's container in every form it can, each
    in place of the previous run's form; a form that can not be written is
    told, and the previous run's form removed, so that every form in the
    report folder tells of this run. The paths written, the main one first,
    and report.html's or None."""
    container = bench.getTestReportContainer()
    config = bench.getTestReportConfig(False)
    fill_report_config(config)
    xslt = Stylesheet(config.getSelectedXsltFileName(), report_dir, bench_folder, work_folder, is_xslt=True)
    css = Stylesheet(config.getCssFile(), report_dir, bench_folder, work_folder)
    for stylesheet in (xslt, css):
        if stylesheet.kept:
            print(stylesheet.kept)
    embedded = R.E_SECTION_IS_EMBED_XML_XSLT_CSS
    # Each form with the files written with it.
    forms = [("report.xml", R.FMT_XML, "false", ()), ("report-embedded.xml", R.FMT_XML, "true", ()),
             ("report.yaml", R.FMT_YAML, "false", ()),
             ("report.csv", R.FMT_CSV, "false", ("report-config.csv", "report-statistics.csv"))]
    written = []
    for name, report_format, is_embedded, companions in forms:
        tell_ending()
        copies = []
        try:
            if is_embedded == "true":
                embedding_copies((xslt, css), report_dir, copies)
            # The system writes through the folder held, whatever then has its
            # name.
            config.setFileName(FileDoor.system_name(os.path.join(report_dir, name)))
            config.setOutputFormat(report_format)
            config.setTagValue(embedded, is_embedded)
            B.saveTestResults(container, config)
            written.append(os.path.join(report_dir, name))
            continue
        except FileRefused as error:
            problem = str(error)
        except Exception as error:
            problem = FileDoor.shown_name(innermost_cause(str(error)))
        finally:
            # The copies served the embedding report only.
            for copy in copies:
                discard(copy)
        print("no %s: %s" % (name, problem))
        for stale in (name,) + companions:
            discard(os.path.join(report_dir, stale))
    html = None
    tell_ending()
    # The embedding form declares a DOCTYPE, which the page's XML may not.
    xml = [path for path in written if os.path.basename(path) == "report.xml"]
    if not xml:
        print("no %s: no report.xml" % HTML_REPORT)
    elif xslt.private is None:
        print("no %s: %s" % (HTML_REPORT, xslt.problem))
    else:
        html = write_html(xml[0], xslt.private, work_folder)
    if html is None:
        discard(os.path.join(report_dir, HTML_REPORT))
    return written, html


# xsltproc runs in a process group of its own: the terminal's Ctrl-C, which
# the runner holds while it writes the reports, does not end it.
OWN_PROCESS_GROUP = {"start_new_session": True} if sys.version_info[0] >= 3 else {"preexec_fn": os.setpgrp}
# A UTF-8 file may start with its byte order mark; blanks may stand between
# the parts of an XML file's prolog.
UTF8_MARK = b"\xef\xbb\xbf"
XML_BLANKS = (b" ", b"\t", b"\r", b"\n")
# The encodings of an XML file that write ASCII as ASCII does, and "<!" no
# other way.
ASCII_ENCODINGS = re.compile(br"(?i)(utf-?8|(us-)?ascii|iso-?8859-\d+|latin-?1|windows-125\d)$")
# How often the runner looks whether xsltproc has ended, in seconds.
POLL_S = 0.02


def write_html(report, stylesheet, work_folder):
    """Transforms the XML report into report.html beside it, which a browser
    opens from disk (some no longer apply a stylesheet that the XML names),
    made in work_folder and put in place once complete; its path, or None
    after saying why it could not be made. The stylesheet is the runner's
    private copy, and may write no file and fetch nothing from the network.
    A Ctrl-C meanwhile lets it be made; a further one ends the
    transformation."""
    html = os.path.join(os.path.dirname(report), HTML_REPORT)
    made = os.path.join(work_folder, HTML_REPORT)
    signals = Signals.count
    try:
        # xsltproc loads what an entity declared in either file names, a
        # local file too: it reads the runner's own copies, neither of which
        # declares any (Stylesheet checked the stylesheet's).
        xml = os.path.join(work_folder, os.path.basename(report))
        FileDoor.write_new(xml, checked_xml(report))
        output = FileDoor.open_new(made)
    except FileRefused as error:
        print("no %s: %s" % (HTML_REPORT, error))
        return None
    try:
        # The page comes on xsltproc's output: with --nowrite it may write
        # no file of its own.
        with FileDoor.null_input() as nothing:
            process = subprocess.Popen(["xsltproc", "--nowrite", "--nonet", stylesheet, xml], stdin=nothing,
                                       stdout=output, **OWN_PROCESS_GROUP)
    except OSError:
        print("no %s: xsltproc is not installed" % HTML_REPORT)
        return None
    finally:
        os.close(output)
    while process.poll() is None:
        tell_ending()
        if Signals.count > signals and Signals.count > 1:
            process.kill()
            process.wait()
            print("no %s: interrupted" % HTML_REPORT)
            return None
        time.sleep(POLL_S)
    if process.returncode != 0:
        print("no %s: xsltproc failed with status %d" % (HTML_REPORT, process.returncode))
        return None
    try:
        FileDoor.move(made, html)
    except FileRefused as error:
        print("no %s: %s" % (HTML_REPORT, error))
        return None
    return html


def check_loads_nothing(path, head, is_whole=True):
    """Whether xsltproc would load nothing that the XML file at path names,
    from head, its first bytes (all of them when is_whole): True once its
    prolog (all that may stand before its first element) shows that it
    declares no DOCTYPE, and so no entity, in an encoding that writes such a
    declaration one way only; None while head ends within the prolog.
    Refused (FileRefused) when it declares one, or may."""
    if not is_whole and len(head) < len(UTF8_MARK) + len(b"<!--"):
        return None
    text = head[len(UTF8_MARK):] if head.startswith(UTF8_MARK) else head
    if text[1:2] == b"\0" or text[:1] not in (b"", b"<") + XML_BLANKS:
        raise FileDoor.refused(path, "it is no XML file in UTF-8")
    at = 0
    while True:
        while text[at:at + 1] in XML_BLANKS:
            at += 1
        if not is_whole and len(text) - at < len(b"<!--"):
            return None
        if text.startswith(b"<?", at):
            end = text.find(b"?>", at)
            if end < 0:
                return None if not is_whole else True
            declaration = re.match(br"<\?xml\s[^?]*?\bencoding\s*=\s*[\"']([^\"']*)[\"']", text[at:end])
            if at == 0 and declaration and not ASCII_ENCODINGS.match(declaration.group(1)):
                raise FileDoor.refused(path, "its encoding %s is none where the runner can tell what it declares"
                                       % declaration.group(1).decode("ascii", "replace"))
            at = end + 2
        elif text.startswith(b"<!--", at):
            end = text.find(b"-->", at + 4)
            if end < 0:
                return None if not is_whole else True
            at = end + 3
        elif text.startswith(b"<!", at):
            raise FileDoor.refused(path, "it declares a DOCTYPE, whose entities xsltproc would load")
        else:
            return True


def checked_xml(path):
    """The bytes of the XML file at path, a block at a time, refused as soon
    as its prolog shows that xsltproc would load something it names
    (check_loads_nothing)."""
    head, is_checked = b"", False
    for block in FileDoor.blocks(path, float("inf")):
        if not is_checked:
            head += block
            is_checked = check_loads_nothing(path, head, is_whole=False) is not None
        yield block
    if not is_checked:
        check_loads_nothing(path, head)


def group_lines(bench):
    """One line per group result of the bench's container, and whether any
    group result is in error (its expected coverage not met, or an
    exception)."""
    container = bench.getTestReportContainer()
    G = connect.CTestGroupResult
    container.resetGroupResultIterator()
    lines = []
    in_error = False
    while container.hasNextGroupResult():
        result = container.nextGroupResult()
        group = connect.CTestGroup.cast(result.getParent())
        in_error = in_error or result.isError()
        lines.append("group %-12s %d passed, %d failed, %d errors%s" % (
            group.getId(), result.getIntValue(G.E_PASSED_TCS), result.getIntValue(G.E_FAILED_TCS),
            result.getIntValue(G.E_ERROR_TCS), " (group in error)" if result.isError() else ""))
    return lines, in_error


def download_files(program, names, work_folder, includes=(), is_program_named=True):
    """The download files, and the files made for them in work_folder, each
    with the program's file it stands for (None for a list of the program's
    sources): the files named, else the program folder's list files, else
    its C sources as one program. Several sources go into a list file made
    in work_folder that names each by its path, so that they are one
    partition (not one each) and every message still names the program's own
    files. Headers are looked for beside the including file, then where the
    download file's folder would be (the program folder for that list), then
    in the include folders; with include folders a C source is given as such
    a list too, and a list file as a copy that names its sources and folders
    by their paths, line for line."""
    if names:
        # Only what is not there at all: the IDE says why a file that is
        # there can not be downloaded.
        missing = [name for name in names if not os.path.exists(os.path.join(program, name))]
        if missing:
            raise CannotRun("no download file %s in %s" % (", ".join(missing), program))
        # As the system takes them, as the program folder is.
        chosen = [FileDoor.resolve(os.path.join(program, name)) for name in names]
    else:
        chosen = sorted(glob.glob(os.path.join(program, "*.lst")))
    made = {}
    if not chosen:
        sources = sorted(glob.glob(os.path.join(program, "*.c")))
        if not sources:
            # The program folder defaults to the test file's, which need not
            # hold the program.
            raise CannotRun("no list file (*.lst) or C source in %s: %s" % (
                program, "name the download files with --download" if is_program_named else
                "name the program's folder with --program (by default the test file's folder)"))
        if len(sources) == 1 and not includes:
            return sources, made
        text = include_lines([program] + list(includes)) + b"".join(as_bytes(source) + b"\n" for source in sources)
        return [write_list(work_folder, (os.path.basename(program) or "program") + ".lst", text, made, None)], made
    if not includes:
        return chosen, made
    downloads = []
    for path in chosen:
        folder = os.path.dirname(path)
        if is_c_download(path):
            name = os.path.splitext(os.path.basename(path))[0] + ".lst"
            text = include_lines([folder] + list(includes)) + as_bytes(path) + b"\n"
        else:
            name = os.path.basename(path)
            text = absolute_list(path) + include_lines([folder] + list(includes))
        downloads.append(write_list(work_folder, name, text, made, path))
    return downloads, made


def is_c_download(path):
    """Whether the IDE reads a download file as a C source, not a list."""
    return path.endswith(".c") or path.endswith(".C")


def include_lines(folders):
    """The lines of a list file that name include folders."""
    return b"".join(LIST_INCLUDE_LINE + b" " + as_bytes(folder) + b"\n" for folder in folders)


def absolute_list(path):
    """A list file's text with each source and include folder named by its
    path, on the line it stands on; ends with a line break."""
    folder = as_bytes(os.path.dirname(path))
    lines = FileDoor.read(path).split(b"\n")
    for index, line in enumerate(lines):
        name = line.strip(b" \t\r")
        prefix = b""
        if name.startswith(LIST_INCLUDE_LINE):
            prefix, name = LIST_INCLUDE_LINE + b" ", name[len(LIST_INCLUDE_LINE):].strip(b" \t\r")
        name = name.replace(b"\\", b"/")
        if name and not name.startswith(b"/"):
            name = folder + b"/" + name
        lines[index] = prefix + name if prefix or name else line
    text = b"\n".join(lines)
    return text if text.endswith(b"\n") or not text else text + b"\n"


def write_list(work_folder, name, text, made, original):
    """Writes a list file into work_folder as a new file; its path, kept in
    made with the file it stands for."""
    path = FileDoor.create(work_folder, name, text)
    made[path] = original
    return path


def own_names(message, made, program, work_folder):
    """The message with each list copy named as the program's own list,
    whose lines its lines are, and a list of the program's sources as the
    program folder: the runner's files are gone once it ends. The runner's
    folder, which holds no header, is not told among those where a header
    was looked for."""
    for path, original in made.items():
        if original is None:
            message = message.replace(path, program)
        elif not is_c_download(original):
            message = message.replace(path, original)
    return re.sub(r" and '%s[^']*'" % re.escape(os.path.join(work_folder, "")), "", message)


def main(args):
    try:
        return run_script(args)
    except KeyboardInterrupt:
        # Before a test ran or after the reports: the target was restored on
        # the way out.
        print(INTERRUPTED_LINE, file=sys.stderr)
        return INTERRUPTED


def run_script(args):
    paragraphs = __doc__.split("\n\n")
    parser = argparse.ArgumentParser(description=paragraphs[0],
                                     epilog=[text for text in paragraphs if text.startswith("Exit status")][0])
    parser.add_argument("tests", nargs="?", default=TESTS,
                        help="the test file: YAML or a C source with tests in comments")
    parser.add_argument("--program", help="the program's folder (by default the test file's)")
    parser.add_argument("--download", action="append", default=[],
                        help="a download file, relative to the program's folder (repeatable; by default the "
                             "folder's *.lst files, else its C sources as one program)")
    parser.add_argument("--include", action="append", default=[], metavar="DIR",
                        help="a folder where quoted headers are looked for, relative to the current folder "
                             "(repeatable: searched in order, after the including file's folder and the "
                             "program's)")
    parser.add_argument("--define", action="append", default=[], metavar="NAME[=VALUE]",
                        help="a macro every source starts with, as a C compiler's -D (repeatable)")
    parser.add_argument("--bench", help="the test file whose env, reportConfig and groups are used (by default "
                                        "the test file itself when it has any of them, else the example's)")
    parser.add_argument("--report-dir", default=DEFAULT_REPORT_DIR, help="where the reports go")
    options = parser.parse_args(args)
    try:
        import_module()
    except ImportError as error:
        print("testrun: the module velmora does not load (%s): build it and put its folder on PYTHONPATH"
              % error, file=sys.stderr)
        return 2
    try:
        # Each name once, as the system takes it: "hop/../t.yaml" with hop a
        # link to y/sub is y/t.yaml, as cat takes it.
        tests_file = resolved(options.tests, "no test file")
        program = resolved(options.program, "no program folder") if options.program else \
            os.path.dirname(tests_file)
        if not os.path.isfile(tests_file):
            raise CannotRun("no test file " + tests_file)
        if not os.path.isdir(program):
            raise CannotRun("no program folder " + program)
        includes = [resolved(folder, "no include folder") for folder in options.include]
        for folder in includes:
            if not os.path.isdir(folder):
                raise CannotRun("no include folder " + folder)
        private_folder(make=False)
        tests, own_bench = load_tests(tests_file)
        entries = test_entries(tests, [])
        if all(reason is not None for _, reason in entries):
            raise CannotRun("no test to run in " + tests_file)
        if options.bench is not None:
            bench_file = resolved(options.bench, "no bench")
            bench = load_bench(bench_file)
        elif own_bench is not None:
            bench_file, bench = tests_file, own_bench
        else:
            bench_file = BENCH
            bench = load_bench(bench_file)
            if os.path.realpath(tests_file) != os.path.realpath(TESTS):
                describe_users_run(bench, tests_file)
        bench.setTestSpecification(tests)
        # Relative to the current folder as the system takes it: a ".." after
        # a link leads out of the folder the link leads to.
        report_dir = os.path.join(os.getcwd(), options.report_dir)
        # Those that the run makes for the report folder go again when it
        # ends with the folder empty (nothing ran).
        made_folders = missing_folders(report_dir)
        work_folders = []
        try:
            if options.report_dir == DEFAULT_REPORT_DIR:
                report_dir = own_default_folder(report_dir)
            else:
                report_dir = own_report_folder(report_dir)
            # The lists made for the IDE (never beside the user's files, whose
            # folder the IDE would search for headers too) and the page
            # before it goes into the report folder. Made and its removal
            # armed in one stretch, which Ctrl-C does not cut.
            with HeldSignals():
                work_folders.append(private_folder())
            work_folder = work_folders[0]
            try:
                downloads, made = download_files(program, options.download, work_folder, includes,
                                                 options.program is not None)
            except FileRefused as error:
                raise CannotRun(str(error))
            for warning in repeated_ids(tests_file, entries) + unused_report_names(bench, bench_file):
                print("testrun: warning: " + warning, file=sys.stderr)
            try:
                return run_all(bench, bench_file, entries, program, downloads, tests_file,
                               report_dir, work_folder, own_names(downloads[0], made, program, work_folder),
                               options.define, own_lists(downloads, made))
            except CannotRun as error:
                raise CannotRun(own_names(str(error), made, program, work_folder))
        finally:
            with HeldSignals():
                FileDoor.release(report_dir)
                for folder in work_folders:
                    FileDoor.remove_folder(folder)
                remove_empty_folders(made_folders)
    except CannotRun as error:
        print("testrun: %s" % FileDoor.shown_name(str(error)), file=sys.stderr)
        return 2


def resolved(name, missing):
    """The name given as the system takes it (FileDoor.resolve), relative to
    the current folder; refused with missing and the reason."""
    try:
        return FileDoor.resolve(name)
    except FileRefused as error:
        raise CannotRun("%s %s" % (missing, error))


def describe_users_run(bench, tests_file):
    """The example's bench serving a user's test file: its groups sort the
    example program's functions and its description tells of the example's
    tests, so the user's report gets neither; it names the user's file."""
    bench.removeValue(B.E_SECTION_GROUPS)
    bench.getTestReportConfig(False).addUserInfo(
        "description", "The tests of %s on the simulated target." % os.path.basename(tests_file))


def unused_report_names(bench, bench_file):
    """A warning when the bench's reportConfig names a report file or a format
    of its own: the runner writes every form under its own names into the
    report folder (the example's bench names the main one, report.xml)."""
    config = bench.getTestReportConfig(True)
    unused = []
    if config.getFileName() not in ("", "report.xml"):
        unused.append("fileName '%s'" % config.getFileName())
    out_format = config.getTagValue(R.E_SECTION_OUTPUT_FORMAT)
    if out_format and out_format != "xml":
        unused.append("outFormat '%s'" % out_format)
    if not unused:
        return []
    return ["%s: reportConfig %s: not used, the reports are %s in the report folder" % (
        bench_file, " and ".join(unused), REPORT_NAMES)]


def complete_init_sequence(env):
    """Gives an env without an initSequence the example's: the IDE starts
    empty, so without a download no test could run. An env that says
    initBeforeRun: false keeps it."""
    E = connect.CTestEnvironmentConfig
    if env.isSectionEmpty(E.E_SECTION_INIT_SEQUENCE) and \
            env.getBoolTagValue(E.E_SECTION_ALWAYS_RUN_INIT_SEQ) != connect.E_FALSE:
        env.setAlwaysRunInitSeqBeforeRun(connect.E_TRUE)
        env.setDownloadOnInit(connect.E_TRUE)
        env.setResetOnInit(connect.E_TRUE)
        env.setStopFunction("main")


def init_steps(env, bench_file):
    """The steps of the env's initSequence, in their order, each with its
    place (the bench file's line where it starts, when bench_file is a YAML
    file that holds the sequence; None: the runner gave the env its
    sequence); none unless initBeforeRun is set (a warning tells of a
    sequence left off without initBeforeRun: false). Refused before anything
    happens on the target: a step that calls a script function (the runner
    has no script to call), and a step on a core that is not connected by
    then (the env's primary core, or one that a connectToCore step of
    coreIds connected before it)."""
    E, A = connect.CTestEnvironmentConfig, connect.CInitSequenceAction
    actions = env.getTestBaseList(E.E_SECTION_INIT_SEQUENCE, True)
    if not env.isAlwaysRunInitSeqBeforeRun():
        if actions.size() and env.getBoolTagValue(E.E_SECTION_ALWAYS_RUN_INIT_SEQ) != connect.E_FALSE:
            print("testrun: warning: %s: the initSequence is not performed: the env does not say initBeforeRun: "
                  "true" % bench_file, file=sys.stderr)
        return []
    lines = init_step_lines(bench_file, actions.size()) if bench_file else None
    core_ids = connect.StrVector()
    env.getCoreIds(core_ids)
    core_ids = list(core_ids)
    connected = set(["", env.getPrimaryCoreId() or CORE_ID])
    steps = []
    for index in range(actions.size()):
        action = A.cast(actions.get(index))
        place = "%s, step %d (%s)" % ("initSequence" if bench_file else "the runner's initSequence", index + 1,
                                      action.getActionName())
        if bench_file:
            place = "%s%s: %s" % (bench_file, ":%d" % lines[index] if lines else "", place)
        core = action.getCoreId()
        if action.getAction() == A.EIACallScriptFunction:
            raise CannotRun("%s: the runner calls no script function: call it from a script of your own that runs "
                            "the tests, or leave the step out" % place)
        if action.getAction() == A.EIAConnectToCore:
            if core not in core_ids:
                raise CannotRun("%s: core '%s' is not among the env's coreIds (%s)" % (
                    place, core, ", ".join(core_ids) or "none"))
            connected.add(core)
        elif core not in connected:
            raise CannotRun("%s: core '%s' is not connected: %s" % (
                place, core, "the env names no coreIds (the cores, the primary first)" if not core_ids else
                "it is not among the env's coreIds (%s)" % ", ".join(core_ids) if core not in core_ids else
                "no connectToCore step before it connects it"))
        steps.append((action, place))
    return steps


def preparation_before_each_test(env, mcc, core_id):
    """What prepares the target before each test as the env's
    testCaseTargetInit asks (a download, a reset, a run to its
    stopFunctionOnTCInit or until the target stops, in that order, on the
    primary core; the run waits TIMEOUT_MS at most), or None when it asks for
    nothing."""
    config = env.getTestCaseTargetInitConfig(True)
    if not (config.isDownloadOnTCInit() or config.isResetOnTCInit() or config.isRunOnTCInit()):
        return None
    cmgr, debug = mcc.getConnectionMgr(core_id), mcc.getCDebugFacade(core_id)
    return lambda: B.execTestCaseInitSequence(config, cmgr, debug, TIMEOUT_MS, False)


def warn_unused_test_case_init(env, bench_file):
    """A warning when the env's testCaseTargetInit names a stop function but
    does not run the target before each test, so that the function would
    not be used."""
    config = env.getTestCaseTargetInitConfig(True)
    if config.getStopFunctionOnTCInit() and not config.isRunOnTCInit():
        print("testrun: warning: %s: %s: stopFunctionOnTCInit '%s' is not used: the env does not say "
              "runOnTCInit: true" % (bench_file, TEST_CASE_INIT, config.getStopFunctionOnTCInit()), file=sys.stderr)


def init_step_lines(name, count):
    """The line where each of the count steps of the initSequence in the
    YAML file starts (its "-"), or None when the file does not show them so
    (a C source's comment, a sequence in flow form that is not on one line):
    then a step is named by its section only."""
    if is_c_source(name):
        return None
    lines = [line.rstrip("\r\n") for line in file_lines(name)]
    for number, line in enumerate(lines):
        key = re.match(r"^\s*initSequence\s*:\s*(.*?)\s*$", line)
        if not key:
            continue
        if key.group(1) and not key.group(1).startswith("#"):
            return [number + 1] * count if key.group(1).startswith("[") and key.group(1).endswith("]") else None
        found, indent = [], None
        for later, text in enumerate(lines[number + 1:], number + 2):
            if not text.strip() or text.strip().startswith("#"):
                continue
            depth = len(text) - len(text.lstrip(" "))
            if indent is None:
                indent = depth
            if depth < indent or (depth == indent and not text.lstrip(" ").startswith("-")):
                break
            if depth == indent:
                found.append(later)
        return found if len(found) == count else None
    return None


def prepare_target(workspace, work_folder, downloads, env, steps, defines=(), lists=()):
    """Starts the IDE with the workspace given, fills its download list,
    gives its project the defines and prepares the target as env says,
    performing each of the steps of its initSequence (init_steps) in turn;
    the connection manager and the core. lists: the downloads that are the
    program's own list files (own_lists). The IDE works in the workspace's
    folder, held for the run, through its descriptor (FileDoor.system_name):
    the documents and exports, the IDE's and the system's, go into that
    folder whatever then has its name. It starts with a workspace of its own
    in work_folder, which the connection checks by its path, a path that
    nobody else changes."""
    try:
        starting = FileDoor.create(work_folder, WORKSPACE_NAME)
        create_instance(starting)
        mcc = connect.CMulticoreConnectionMgr()
        core_id = env.getPrimaryCoreId() or CORE_ID
        mcc.connectPrimaryCore([], starting, True, INSTANCE_ID, core_id)
    except Exception as error:
        raise CannotRun("no connection to the IDE: " + innermost_cause(str(error)))
    place = None
    try:
        connect.CWorkspaceController(mcc.getConnectionMgr(core_id)).saveAs(FileDoor.system_name(workspace))
        loader = mcc.getCLoaderController(core_id)
        primary = connect.CLoaderController.DLIST_PRIMARY
        loader.clearDownloadList(primary)
        for name in downloads:
            loader.addToDownloadList(primary, name, False, "")
        if defines:
            build_options = connect.CProjectController(mcc.getConnectionMgr(core_id)).options()
            for entry in defines:
                build_options.add(BUILD_TARGET, "Defines", entry)
        B.configureBreakpointsMode(mcc.getCIDEController(core_id), env.getBreakpointType(), 0, True)
        for index, (action, place) in enumerate(steps):
            B.executeInitAction(env, mcc, action, index, True, TIMEOUT_MS)
            if action.getAction() == connect.CInitSequenceAction.EIADownload:
                print_compiler_warnings(mcc.getConnectionMgr(action.getCoreId() or core_id))
            if action.getAction() == connect.CInitSequenceAction.EIARun and \
                    not mcc.getCDebugFacade(action.getCoreId()).getCPUStatus(False).isStopped():
                raise CannotRun("the target did not stop within %d ms of the run: the program never reaches "
                                "where the run stops" % TIMEOUT_MS)
        place = None
        # The rest of the preparation (interrupts, the tests' breakpoints,
        # the evaluator's settings), the steps done.
        B.initTargetForTest(without_init_sequence(env), mcc.getCDebugFacade(core_id), mcc.getCIDEController(core_id),
                            TIMEOUT_MS)
    except Exception as error:
        mcc.disconnectAll()
        diagnostics = compiler_diagnostics(str(error), lists)
        if diagnostics:
            raise CannotRun("\ntestrun: ".join(diagnostics))
        cause = str(error) if isinstance(error, CannotRun) else step_problem(str(error))
        listed = [part.strip() for part in cause.split(CODE_SEPARATOR) if LISTED_FILE.search(part)]
        if listed:
            # The IDE's own sentence names the list's line: the step that
            # downloaded the list is no place to mend.
            place, cause = None, listed[0]
        raise CannotRun("the target could not be prepared: %s%s" % (place + ": " if place else "", cause))
    return mcc, core_id


def step_problem(text):
    """What a failed step of the initSequence did, from its text: of a target
    function that did not return in time, the function, the time-out and
    where the target stood when it was stopped; of one that ended in a
    target exception, the function and the target's reason; else the
    innermost cause."""
    items = dict(re.findall(r"^\s*__(function|timeout|stoppedAt|targetException)__: (.*)$", text, re.MULTILINE))
    if "stoppedAt" in items:
        return "%s did not return within %s: stopped at %s" % (items.get("function"), items.get("timeout"),
                                                                items["stoppedAt"])
    if "targetException" in items:
        reason = re.sub(r"^Target exception:\s*", "", items["targetException"].strip()).rstrip(".")
        return "%s: target exception: %s" % (items.get("function"), reason)
    return innermost_cause(text)


def print_compiler_warnings(cmgr):
    """A download leaves the compiler's warnings as the IDE's message."""
    for line in compiler_diagnostics(cmgr.getLastErrorMsg()):
        if ": warning: " in line:
            print("testrun: " + line, file=sys.stderr)


def without_init_sequence(env):
    """A copy of env that says initBeforeRun: false, for initTargetForTest
    once the runner performed the steps itself."""
    E = connect.CTestEnvironmentConfig
    copy = E.cast(env.createInstance(None))
    copy.assign(env)
    copy.setAlwaysRunInitSeqBeforeRun(connect.E_FALSE)
    return copy


def compiler_diagnostics(text, lists=()):
    """The diagnostics of a program that did not compile, each as the
    compiler wrote it (file:line:column: text), from the text of the failed
    download, where they stand between the code's text and the call's; after
    an undefined reference, that the program's list files (lists, as the
    IDE got them) name no source that defines it, or, for a program that
    came without one, how a program of several folders is downloaded.
    Empty when the text holds no diagnostic."""
    diagnostics = []
    for line in text.split("\n"):
        diagnostics += [part.strip() for part in line.split(CODE_SEPARATOR) if DIAGNOSTIC.match(part.strip())]
    if any(UNDEFINED_REFERENCE in diagnostic for diagnostic in diagnostics):
        diagnostics.append(LIST_LACKS_SOURCE % (" and ".join(lists), "name" if len(lists) > 1 else "names")
                           if lists else SEVERAL_FOLDERS)
    return diagnostics


def own_lists(downloads, made):
    """The download files that are the program's own list files, or the
    runner's copies of them (made): not a list that the runner wrote of the
    program's C sources."""
    return [name for name in downloads
            if (made.get(name) or name).endswith(".lst") and (name not in made or made[name] is not None)]


# Where the IDE's message names the line of a list file that names a file it
# can not read: that line is the place to mend, whatever step downloaded it.
LISTED_FILE = re.compile(r"named in '.*' at line \d+")


def missing_folders(path):
    """The folders of path that are not there (the deepest first): those
    that making it makes."""
    missing = []
    while not os.path.lexists(path) and os.path.dirname(path) != path:
        missing.append(path)
        path = os.path.dirname(path)
    return missing


def remove_empty_folders(folders):
    """Removes each of the folders, the deepest first, while it is an empty
    folder (not a link)."""
    for path in folders:
        if not FileDoor.remove_empty_folder(path):
            return


def own_default_folder(path):
    """The default report folder lies in the temporary folder that every user
    may write to, under a name anyone can know: made the user's own (mode
    700) when missing, and refused when it is a link, not the user's, or open
    to others' writing, since whoever made it would choose where the reports
    go. Held for the run (FileDoor.hold) as own_report_folder holds it; its
    path with every link resolved."""
    refusal = CannotRun("the default report folder %s is not a folder of the user's own: name one with "
                        "--report-dir" % path)
    try:
        info = FileDoor.make_folder(path, 0o700)
    except FileRefused:
        info = None
    if info is None or not stat.S_ISDIR(info.st_mode) or info.st_uid != os.geteuid():
        raise refusal
    try:
        return own_report_folder(path)
    except CannotRun:
        raise refusal


def own_report_folder(path):
    """The report folder named on the command line, made when missing (with
    the folders before it) and held for the run: its path with every link
    resolved (a link of the user's leads there). Refused, with the reason,
    when another user owns it or may write into it without the sticky bit,
    since that user could put a stylesheet or a link of their own where the
    run writes and reads; and, before anything is made there, when another
    user may change a folder on its way (owns it, or may write into it
    without the sticky bit): that user could put a folder of their own in
    its place while the tests run, and the reports, which the system writes
    by their names, would go there."""
    def on_the_way(folder, info, descriptor):
        reason = others_folder(info, descriptor, root_too=True)
        if reason is not None:
            raise CannotRun("the report folder %s is not a folder of the user's own: %s on its way: %s: name one "
                            "of yours with --report-dir" % (path, folder, reason))
    try:
        real, info = FileDoor.hold(path, make=True, check=on_the_way)
    except FileRefused as error:
        raise CannotRun("no report folder %s: %s" % (path, error.reason))
    reason = others_folder(info, FileDoor.HELD[real])
    if reason is not None:
        FileDoor.release(real)
        raise CannotRun("the report folder %s is not a folder of the user's own: %s: name one of yours with "
                        "--report-dir" % (path, reason))
    return real


def private_folder(make=True):
    """A new folder that only the user may enter, in the system's temporary
    folder, for the files that the runner alone reads (the lists, the
    stylesheets and the XML that xsltproc reads, the page before it goes
    into the report folder); refused when another user may change the
    temporary folder or a folder on its way (owns it, or may write into it
    without the sticky bit), who could then put files of their own in the
    private folder's place. Without make, only that refusal, before the
    system puts anything there (its copy of a C source that the tests are
    loaded from)."""
    temporary = tempfile.gettempdir()

    def on_the_way(folder, info, descriptor):
        reason = others_folder(info, descriptor, root_too=True)
        if reason is not None:
            raise CannotRun("no private folder in the temporary folder %s: %s: %s: name one of yours with TMPDIR"
                            % (temporary, folder, reason))
    try:
        held, info = FileDoor.hold(temporary, check=on_the_way)
    except FileRefused as error:
        raise CannotRun("no private folder: %s" % error)
    try:
        on_the_way(held, info, FileDoor.HELD[held])
        return FileDoor.private_folder(held) if make else None
    except FileRefused as error:
        raise CannotRun("no private folder: %s" % error)
    finally:
        FileDoor.release(held)


def others_folder(info, folder, root_too=False):
    """Why the folder held by descriptor (of status info) is not the user's
    own (another user owns it, or may write into it and the sticky bit does
    not keep their hands off the user's files), or None when it is; with
    root_too, root's own folder is as good as the user's."""
    if info.st_uid != os.geteuid() and not (root_too and info.st_uid == 0):
        return "it belongs to %s" % user_name(info.st_uid)
    if info.st_mode & stat.S_ISVTX:
        return None
    mode = stat.S_IMODE(info.st_mode)
    writer = other_writer(folder, info)
    if writer is not None:
        kind, number = writer
        if kind == "everyone":
            return "everyone may write into it (mode %04o)" % mode
        if kind == "user":
            return "its ACL lets %s write into it (mode %04o)" % (user_name(number), mode)
        if kind == "group":
            return "its ACL lets the users of group %s write into it (mode %04o)" % (group_name(number), mode)
        if kind == "mask":
            return "its ACL's mask lets users other than its owner write into it (mode %04o)" % mode
        return "its ACL can not be read (%s)" % os.strerror(number)
    # Without an ACL the group bits are the group's own.
    if info.st_mode & stat.S_IWGRP and group_of_others(info.st_gid):
        return "the users of its group %s may write into it (mode %04o)" % (group_name(info.st_gid), mode)
    return None


def other_writer(folder, info):
    """Who other than its owner may write into the folder held by descriptor
    (of status info), the one rule the runner counts it by: ("everyone",
    None) when its mode lets everyone; else whom its POSIX access ACL lets,
    which shows in the mode only as the group bits (its mask): ("user",
    uid) for a named user other than the owner with write permission and
    ("group", gid) for a named group with it, while the mask lets write
    through, and ("mask", None) for a mask with write whatever it caps;
    ("unreadable", errno) for an ACL that can not be read or is none. None
    when nobody else may (a file system without ACLs has the mode
    alone)."""
    if info.st_mode & stat.S_IWOTH:
        return "everyone", None
    acl, error = FileDoor.access_acl(folder)
    if error:
        return "unreadable", error
    if acl is None:
        return None
    if len(acl) < ACL_HEADER_SIZE or (len(acl) - ACL_HEADER_SIZE) % ACL_ENTRY_SIZE or \
            struct.unpack("<I", acl[:ACL_HEADER_SIZE])[0] != ACL_VERSION:
        return "unreadable", errno.EINVAL
    masked = mask_writes = False
    user = group = None
    for at in range(ACL_HEADER_SIZE, len(acl), ACL_ENTRY_SIZE):
        tag, permissions, number = struct.unpack("<HHI", acl[at:at + ACL_ENTRY_SIZE])
        writes = bool(permissions & ACL_WRITE)
        if tag == ACL_MASK:
            masked, mask_writes = True, writes
        elif tag == ACL_USER and writes and number != info.st_uid and user is None:
            user = ("user", number)
        elif tag == ACL_GROUP and writes and group is None:
            group = ("group", number)
    # Without a mask the kernel takes no named entry: such an ACL is counted
    # by its entries.
    if masked and not mask_writes:
        return None
    return user or group or (("mask", None) if mask_writes else None)


def user_name(uid):
    try:
        return "user %s (uid %d)" % (pwd.getpwuid(uid).pw_name, uid)
    except KeyError:
        return "uid %d" % uid


def group_name(gid):
    try:
        return grp.getgrgid(gid).gr_name
    except KeyError:
        return str(gid)


def group_of_others(gid):
    """Whether users other than the user belong to the group (as its members
    or by their own group); a group that the system does not know is
    counted as one of others."""
    try:
        members = set(grp.getgrgid(gid).gr_mem)
    except KeyError:
        return True
    members.update(user.pw_name for user in pwd.getpwall() if user.pw_gid == gid)
    try:
        members.discard(pwd.getpwuid(os.geteuid()).pw_name)
    except KeyError:
        pass
    return bool(members)


def remove_work_files(paths):
    """Removes the workspace and the exports that the run made in the report
    folder."""
    for path in paths:
        discard(path)


def run_all(bench, bench_file, entries, program, downloads, tests_file, report_dir, work_folder, download_name,
            defines=(), lists=()):
    """Prepares the target of an IDE that works in the report folder, runs
    the tests and writes the reports into report_dir; the exit status."""
    env = bench.getTestEnvironmentConfig(False)
    own_sequence = not env.isSectionEmpty(connect.CTestEnvironmentConfig.E_SECTION_INIT_SEQUENCE)
    complete_init_sequence(env)
    steps = init_steps(env, bench_file if own_sequence else None)
    warn_unused_test_case_init(env, bench_file)
    if not os.environ.get("DUVALINK_PATH"):
        raise CannotRun("no connection to the IDE: DUVALINK_PATH names no folder")
    work_files = [os.path.join(report_dir, name) for name in TEMPORARY_EXPORTS
                  if not os.path.lexists(os.path.join(report_dir, name))]
    try:
        # Made and its removal armed in one stretch, which Ctrl-C does not
        # cut.
        with HeldSignals():
            try:
                workspace = FileDoor.create(report_dir, WORKSPACE_NAME)
            except FileRefused as error:
                raise CannotRun("no workspace for the IDE: %s" % error)
            work_files.append(workspace)
        return run_on_target(bench, os.path.dirname(bench_file), entries, program, downloads, tests_file,
                             report_dir, work_folder, workspace, download_name, steps, defines, lists)
    finally:
        with HeldSignals():
            remove_work_files(work_files)


def run_on_target(bench, bench_folder, entries, program, downloads, tests_file, report_dir, work_folder, workspace,
                  download_name, steps, defines=(), lists=()):
    """run_all with the IDE's workspace made; the report names download_name
    as the download file. From here on Ctrl-C is felt while the tests run
    only; the run's end (the reports, restoring the target, the summary)
    is not cut short."""
    env = bench.getTestEnvironmentConfig(False)
    mcc, core_id = prepare_target(workspace, work_folder, downloads, env, steps, defines, lists)
    with HeldSignals():
        try:
            with LiveSignals():
                # Placing the tests in their groups first gives each test the
                # function, module and partition that its group result counts.
                bench.refreshSymbolsAndGroupsIfEmpty(mcc, env)
                runner = connect.CTestCase(mcc.getConnectionMgr(core_id))
                container = bench.getTestReportContainer()
                container.clearResults()
            outcomes = []
            interrupted = run_tests(runner, container, entries, env, outcomes,
                                    preparation_before_each_test(env, mcc, core_id))
            del runner
            tell_ending(interrupted is not None)
            bench.calculateGroupResults(mcc, env)
            B.addUserInfoToReportConfig(bench.getTestReportConfig(False), tests_file, program, workspace,
                                        download_name)
            written, html = write_reports(bench, report_dir, work_folder, bench_folder)
            groups, group_error = group_lines(bench)
        finally:
            B.restoreTargetAfterTest(env, mcc.getCDebugFacade(core_id), mcc.getCIDEController(core_id), TIMEOUT_MS)
            mcc.disconnectAll()
        passed, failed, not_run = outcomes.count("passed"), outcomes.count("failed"), outcomes.count(NOT_RUN)
        errors = len(outcomes) - passed - failed - not_run
        print("%d tests: %d passed, %d failed, %d errors%s" % (len(outcomes), passed, failed, errors,
                                                              ", %d not run" % not_run if not_run else ""))
        for line in groups:
            print(line)
        # The page to open; the XML stays for tools.
        embedded = [path for path in written if path.endswith("report-embedded.xml")]
        shown = html or (embedded[0] if embedded else written[0] if written else None)
        if shown:
            print("report: " + shown)
        sys.stdout.flush()
        if take_held_signal() and interrupted is None:
            interrupted = ""
        if interrupted is not None:
            print("testrun: interrupted%s" % (" in test " + interrupted if interrupted else ""), file=sys.stderr)
            return INTERRUPTED
        return 0 if failed == 0 and errors == 0 and not group_error else 1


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


def run_as_script(noted=()):
    """Runs the runner as a script (testrun_example.py starts it): its
    handling of Ctrl-C, SIGTERM and SIGHUP takes the place of the notes
    that the script made while the runner loaded (of those it took: an
    ignored Ctrl-C or SIGHUP stays ignored), and one noted then ends the
    run at once; a closed output ends nothing (Output). Ends the process."""
    for signum in (signal.SIGINT,) + ENDING_SIGNALS:
        if signum == signal.SIGTERM or signal.getsignal(signum) is not signal.SIG_IGN:
            signal.signal(signum, take_signal)
    sys.stdout, sys.stderr = Output(sys.stdout), Output(sys.stderr)
    sys.excepthook = uncaught
    # A Ctrl-C that came while the interpreter started (Python 3 looks at the
    # script's path, prints the KeyboardInterrupt and runs the script all the
    # same; one more while it prints is lost) left its KeyboardInterrupt as
    # the last error printed: the run ends as on a Ctrl-C now.
    if isinstance(getattr(sys, "last_value", None), KeyboardInterrupt):
        noted = [signal.SIGINT] + list(noted)
    if noted:
        Signals.count, Signals.ending = len(noted), True
        Signals.terminated = ([signum for signum in noted if signum in ENDING_SIGNALS] + [None])[0]
        print(INTERRUPTED_LINE, file=sys.stderr)
        leave(INTERRUPTED)
    exit_status = main(sys.argv[1:])
    # The run is over: a Ctrl-C has nothing left to end, also while the
    # interpreter shuts down, which gives a handled signal back its default
    # action.
    if signal.getsignal(signal.SIGINT) is take_signal:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
    if Signals.terminated:
        leave(exit_status)
    sys.stdout.flush()
    sys.stderr.flush()
    sys.exit(exit_status)


if __name__ == "__main__":
    run_as_script()
