"""Ctrl-C at any moment of a run of the runner script
examples/testrun_example.py, from its first instant to the test that waits
for good, once or twice in a row, ends the run with 130 and "testrun:
interrupted", no traceback, and none of the runner's own files left; at
each of a table of moments of its start it does so, or the interpreter
ends by the signal before the runner's first line, never with a traceback
of the runner. SIGTERM and SIGHUP at any moment end the run the same way
(the reports of the tests that ended written), then the runner by the
signal. The moments are seeded random points of a run as long as this
machine makes it now."""
import os
import random
import re
import shutil
import signal
import threading
import time
import unittest

from test_testrun_own_files import OwnFilesTestCase
from test_testrun_script import EXAMPLES, RING, SCRIPT, ScriptTestCase, finish, run, start, write_launcher

SEED = 3817
TRIES = 40
# SIGTERM and SIGHUP in turn.
TRIES_ENDING = 16
# Ctrl-C this long after the start, in seconds: the interpreter's own start,
# the runner's script and module loading, the velmora module.
START_MOMENTS = (0.0, 0.01, 0.02, 0.03, 0.05, 0.07, 0.09, 0.11, 0.13, 0.15, 0.18, 0.21, 0.24, 0.27, 0.3)
# Twice in a row: the second Ctrl-C this long after the first.
TRIES_TWICE = 16
SECOND_AFTER_S = 0.2
# The moments reach this far past the start of the test that waits for good,
# measured on the run before the tries.
BEYOND_THE_LAST_TEST = 1.25
# A run still going this long after its Ctrl-C did not feel it: far beyond
# the seconds that ending a run takes on any machine.
ENDED_WITHIN_S = 120
# A test of each outcome, each part of a test run once (an analyzer, the
# checks of a failing test and the values that explain them, a function
# that is not there), then a test that waits for good: nothing fills the
# empty ring buffer and no time-out is set.
TESTS = """tests:
- id: push-one
  init: {rb_head: 0, rb_count: 0}
  func: [rb_push, [5], rv]
  assert: {expressions: [rv == 1, rb_count == 1]}
  analyzer:
    runMode: start
    document: push-one.trd
    isSaveAfterTest: true
    coverage: {isActive: true}
- id: push-counts-two
  init: {rb_head: 0, rb_count: 0}
  func: [rb_push, [7], rv]
  assert: {expressions: [rv == 1, rb_count == 2]}
- id: push-misspelt
  func: [rb_pusj, [3], rv]
- id: pop-forever
  init: {rb_count: 0}
  func: [rb_pop_wait, [], rv]
"""
# What the run prints before the test that waits for good.
BEFORE_THE_LAST_TEST = "push-misspelt"
ENDED_LINE = re.compile(r"^testrun: interrupted( in test [\w-]+)?$")
# A line of the runner in a traceback: of its script or of a module of its
# package.
RUNNER = os.path.join(EXAMPLES, "testrun")
RUNNER_FRAME = re.compile(r'(%s|%s/\w+\.py)", line (\d+)' % (re.escape(os.path.basename(SCRIPT)),
                                                            re.escape(os.path.basename(RUNNER))))
# A test's line in the output, which names the test.
TEST_LINE = re.compile(r"^([\w-]+) +(?:passed|failed|error)\b", re.MULTILINE)
# Python 3.11 tells so of a Ctrl-C that came while it looked at the script's
# path before running it, prints its traceback and goes on.
INTERPRETER_TOOK = "Failed checking if argv[0] is an import path entry"


# Run by the interpreter at its start (as sitecustomize, first on the path),
# once its signal handling is in place: writes when that was, so that the test
# knows whether a Ctrl-C came while the interpreter was still starting. In that
# stretch the interpreter may drop it without a word (CPython, seen under the
# sanitizers' slower start), before anything of the runner ran.
STARTED_MARKER = """import os, sys, time
_name = os.path.join(os.path.dirname(os.path.abspath(__file__)), "started-%d" % os.getpid())
with open(_name + ".part", "w") as _marker:
    _marker.write(repr(time.time()))
os.rename(_name + ".part", _name)
"""


def started_at(folder, pid):
    """When the interpreter of process pid had started, or None while it
    has not."""
    try:
        with open(os.path.join(folder, "started-%d" % pid)) as marker:
            return float(marker.read())
    except (IOError, OSError):
        return None


def runner_ran(traceback):
    """Whether a traceback names a line of the runner: of its module, or of
    its script from the script's first statement on. A Ctrl-C that the
    interpreter raises as the script starts, before its first line ran,
    names a line before it (Python 3 the line 0)."""
    with open(SCRIPT) as text:
        first = [number for number, line in enumerate(text, 1) if line.strip() and not line.startswith("#")][0]
    return any(name != os.path.basename(SCRIPT) or int(line) >= first for name, line in RUNNER_FRAME.findall(traceback))


# How the interpreter's telling of a Ctrl-C it took ends: its traceback's
# last line, or, when a second Ctrl-C cut the traceback short, the note that
# it could not print it. A second Ctrl-C in the hook that prints it is told
# first, followed by the first one's traceback.
INTERPRETER_TOLD_END = re.compile(r"\nKeyboardInterrupt\n|\nlost sys\.stderr\n")
INTERPRETER_TOLD_MORE = "\nOriginal exception was:\n"


def without_the_interpreters_own(errors):
    """The error output without what the interpreter told of a Ctrl-C it
    took for its own (up to its traceback's last line)."""
    start = errors.find(INTERPRETER_TOOK)
    if start < 0:
        return errors
    end = start
    while True:
        found = INTERPRETER_TOLD_END.search(errors, end)
        if found is None:
            return errors[:start]
        end = found.end()
        if not errors.startswith(INTERPRETER_TOLD_MORE, end):
            return errors[:start] + errors[end:]


def read_all(stream, into, then=None):
    """Reads the stream to its end, line by line, into the list; calls
    then(line) for each line."""
    for line in iter(stream.readline, b""):
        into.append(line.decode("utf-8", "replace"))
        if then is not None:
            then(into[-1])


class InterruptingTestCase(OwnFilesTestCase):
    """Runs the runner on TESTS and signals it at given moments."""

    def setUp(self):
        OwnFilesTestCase.setUp(self)
        tests = os.path.join(self.folder, "tests.yaml")
        with open(tests, "w") as text:
            text.write(TESTS)
        # --include makes the runner give the IDE a list of its own.
        self.args = [tests, "--program", RING, "--include", RING, "--report-dir"]
        self.startup = os.path.join(self.folder, "startup")
        os.mkdir(self.startup)
        with open(os.path.join(self.startup, "sitecustomize.py"), "w") as text:
            text.write(STARTED_MARKER)

    def start(self, report_dir):
        path = os.pathsep.join([self.startup] + [os.environ[name] for name in ("PYTHONPATH",) if name in os.environ])
        return start(SCRIPT, self.args + [report_dir], python_path=path, as_from_a_terminal=True)

    def seconds_to_the_endless_test(self):
        process = self.start(self.report_dir)
        started = time.time()
        try:
            line = ""
            while not line.startswith(BEFORE_THE_LAST_TEST):
                line = process.stdout.readline().decode("utf-8")
                self.assertTrue(line, "the run ended before its last test")
            seconds = time.time() - started
        finally:
            process.send_signal(signal.SIGINT)
            finish(process, ENDED_WITHIN_S)
        return seconds

    def interrupt(self, report_dir, moments, signum=signal.SIGINT):
        """Starts a run and sends it the signal (SIGINT by default) at each
        moment (seconds after its start), and once more if the interpreter
        took one for its own; the run's exit status, output and error
        output. A run still going ENDED_WITHIN_S after the last is
        killed."""
        process = self.start(report_dir)
        started = time.time()
        out, err = [], []

        def resend(line):
            if INTERPRETER_TOOK in line:
                process.send_signal(signal.SIGINT)

        readers = [threading.Thread(target=read_all, args=(process.stdout, out)),
                   threading.Thread(target=read_all, args=(process.stderr, err, resend))]
        for reader in readers:
            reader.start()
        first_sent = None
        for moment in moments:
            time.sleep(max(0, started + moment - time.time()))
            process.send_signal(signum)
            first_sent = first_sent or time.time()
        timer = threading.Timer(ENDED_WITHIN_S, process.kill)
        timer.start()
        # A Ctrl-C that came before the interpreter had started may have been
        # dropped by it: once it has, the user presses again.
        while process.poll() is None and started_at(self.startup, process.pid) is None:
            time.sleep(0.01)
        interpreter_started = started_at(self.startup, process.pid)
        if process.poll() is None and interpreter_started is not None and interpreter_started > first_sent - 0.001:
            process.send_signal(signum)
        try:
            for reader in readers:
                reader.join()
            process.wait()
        finally:
            process.stdout.close()
            process.stderr.close()
            timer.cancel()
            timer.join()
        return process.returncode, "".join(out), "".join(err)

    def left_behind(self, report_dir):
        """The runner's files left in the temporary folder and in the report
        folder (which are removed, so that one leftover does not fail every
        later try)."""
        left = os.listdir(self.temporary)
        own = [name for name in (os.listdir(report_dir) if os.path.isdir(report_dir) else [])
               if name.endswith((".lst", ".xjrf", "~"))]
        for name in left:
            path = os.path.join(self.temporary, name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
            else:
                os.remove(path)
        return left + own


class AnyMomentTest(InterruptingTestCase):

    def check_moments(self, tries, moments_of):
        """Runs tries runs, each interrupted at the moments that moments_of
        gives for a random start in the run, and tells every run that did
        not end as it should."""
        choose = random.Random(SEED)
        latest = self.seconds_to_the_endless_test() * BEYOND_THE_LAST_TEST
        failed = []
        for number in range(tries):
            moments = moments_of(choose.uniform(0, latest))
            report_dir = "%s-%d" % (self.report_dir, number)
            status, out, err = self.interrupt(report_dir, moments)
            left = self.left_behind(report_dir)
            told = without_the_interpreters_own(err)
            lines = told.strip().split("\n")
            ended_right = (status == 130 and ENDED_LINE.match(lines[-1]) is not None and "Traceback" not in told
                           and not left)
            # While the interpreter starts, before the runner's first line,
            # only the interpreter can answer: its traceback or SIGINT's own
            # end, without a word of the runner's.
            before_the_runner = status in (-signal.SIGINT, 1) and out == "" and not left and not runner_ran(err)
            if not (ended_right or before_the_runner):
                failed.append("after %s s: status %s, left %s, output %r, errors %r" % (
                    ", ".join("%.3f" % moment for moment in moments), status, left, out[-300:], err[-600:]))
        self.assertEqual([], failed, "seed %d, moments up to %.3f s:\n%s" % (SEED, latest, "\n".join(failed)))

    def test_ctrl_c_at_any_moment_ends_the_run_with_130_and_the_one_line(self):
        self.check_moments(TRIES, lambda moment: [moment])

    def test_ctrl_c_twice_in_a_row_at_any_moment_ends_the_run_as_once(self):
        self.check_moments(TRIES_TWICE, lambda moment: [moment, moment + SECOND_AFTER_S])

    def test_sigterm_and_sighup_at_any_moment_end_the_run_then_the_runner_by_the_signal(self):
        print("seed %d" % SEED)
        choose = random.Random(SEED)
        latest = self.seconds_to_the_endless_test() * BEYOND_THE_LAST_TEST
        failed = []
        for number in range(TRIES_ENDING):
            signum = (signal.SIGHUP, signal.SIGTERM)[number % 2]
            moment = choose.uniform(0, latest)
            report_dir = "%s-%d" % (self.report_dir, number)
            status, out, err = self.interrupt(report_dir, [moment], signum)
            left = self.left_behind(report_dir)
            # The runner's one line, or nothing at all where the signal came
            # before the runner's first line and ended the interpreter.
            lines = err.strip().split("\n")
            told = ENDED_LINE.match(lines[-1]) is not None or (err == "" and out == "")
            # The report of the tests that the output tells of is there.
            told_tests = TEST_LINE.findall(out)
            report = b""
            if os.path.isfile(os.path.join(report_dir, "report.xml")):
                with open(os.path.join(report_dir, "report.xml"), "rb") as text:
                    report = text.read()
            reported = all(test_id.encode("ascii") in report for test_id in told_tests)
            if not (status == -signum and told and "Traceback" not in err and not left and reported):
                failed.append("%s after %.3f s: status %s, left %s, reports %s, output %r, errors %r" % (
                    "SIGHUP" if signum == signal.SIGHUP else "SIGTERM", moment, status, left, reported, out[-300:],
                    err[-600:]))
        self.assertEqual([], failed, "seed %d, moments up to %.3f s:\n%s" % (SEED, latest, "\n".join(failed)))


class StartTest(InterruptingTestCase):
    """Ctrl-C at each of a table of moments of the runner's start: from its
    first line on the run ends with 130 and its one line alone; before it
    the interpreter ends by the signal, or with a traceback that names no
    line of the runner; never a traceback of the runner and 1, the status
    of a failed test."""

    def test_ctrl_c_at_each_moment_of_the_start_ends_the_run_with_130_and_the_line_alone(self):
        failed = []
        for number, moment in enumerate(START_MOMENTS):
            report_dir = "%s-%d" % (self.report_dir, number)
            status, out, err = self.interrupt(report_dir, [moment])
            left = self.left_behind(report_dir)
            told = without_the_interpreters_own(err).strip()
            # Before the tests the line comes alone; a machine quick enough
            # to be in them by then ends the run as at any later moment.
            ended_right = status == 130 and not left and (told == "testrun: interrupted" if out == "" else (
                ENDED_LINE.match(told.split("\n")[-1]) is not None and "Traceback" not in told))
            before_the_runner = status in (-signal.SIGINT, 1) and out == "" and not left and not runner_ran(err)
            if not (ended_right or before_the_runner):
                failed.append("after %.3f s: status %s, left %s, output %r, errors %r" % (
                    moment, status, left, out[-300:], err[-600:]))
        self.assertEqual([], failed, "\n".join(failed))


# Sends SIGINT to the runner whenever it writes its last line; with
# FIRST_WHILE_IMPORTING also while it imports argparse, its first import
# after its handler is in place.
SECOND_WHILE_LEAVING = """import os, signal, sys
class Stderr(object):
    def __init__(self, stream):
        self.stream = stream
    def write(self, text):
        if "testrun: interrupted" in text:
            os.kill(os.getpid(), signal.SIGINT)
        self.stream.write(text)
    def __getattr__(self, name):
        return getattr(self.stream, name)
sys.stderr = Stderr(sys.stderr)
"""
FIRST_WHILE_IMPORTING = """class Interrupting(object):
    def find_module(self, name, path=None, target=None):
        if name == "argparse":
            sys.meta_path.remove(self)
            os.kill(os.getpid(), signal.SIGINT)
    find_spec = find_module
sys.modules.pop("argparse", None)
sys.meta_path.insert(0, Interrupting())
"""


class SecondCtrlCTest(ScriptTestCase):
    """A second Ctrl-C while the runner leaves after the first is not felt:
    one line, 130 and no traceback."""

    def test_a_second_ctrl_c_while_the_last_line_is_written_changes_nothing(self):
        tests = os.path.join(self.folder, "tests.yaml")
        with open(tests, "w") as text:
            text.write(TESTS)
        # (case, what the launcher does, the line after which a test waits
        # for good, when the first Ctrl-C comes there)
        cases = [
            ("the first while the modules load", SECOND_WHILE_LEAVING + FIRST_WHILE_IMPORTING, None),
            ("the first in the tests", SECOND_WHILE_LEAVING, BEFORE_THE_LAST_TEST),
        ]
        for case, source, before_the_endless_test in cases:
            launcher = write_launcher(self.folder, source)
            process = start(launcher, [tests, "--program", RING, "--report-dir", self.report_dir],
                            as_from_a_terminal=True)

            def interrupt():
                while not process.stdout.readline().decode("utf-8").startswith(before_the_endless_test):
                    pass
                process.send_signal(signal.SIGINT)

            status, out, err = finish(process, ENDED_WITHIN_S, interrupt if before_the_endless_test else None)
            self.assertEqual(130, status, (case, out, err))
            self.assertTrue(ENDED_LINE.match(err.strip()), (case, out, err))
            self.assertEqual(bool(before_the_endless_test), "4 tests: " in out, (case, out))


# Sends SIGINT to the runner while the interpreter looks at the script's path
# before it runs it (from a hook of the import path, where Python 3 takes
# the KeyboardInterrupt for its own, prints it and runs the script all the
# same), and again while the interpreter prints that KeyboardInterrupt (from
# the hook that prints it), which the printing drops.
TWICE_WHILE_THE_INTERPRETER_STARTS = """import os, signal, sys
def _path_hook(path):
    if path.endswith("testrun_example.py"):
        sys.path_hooks.remove(_path_hook)
        os.kill(os.getpid(), signal.SIGINT)
    raise ImportError(path)
sys.path_hooks.insert(0, _path_hook)
sys.path_importer_cache.clear()
_print = sys.excepthook
def _print_interrupted(*args):
    sys.excepthook = _print
    os.kill(os.getpid(), signal.SIGINT)
    _print(*args)
sys.excepthook = _print_interrupted
"""


class InterpreterStartTest(OwnFilesTestCase):

    def test_two_ctrl_cs_that_the_interpreter_takes_while_it_starts_end_the_run(self):
        startup = os.path.join(self.folder, "startup")
        os.mkdir(startup)
        with open(os.path.join(startup, "sitecustomize.py"), "w") as text:
            text.write(TWICE_WHILE_THE_INTERPRETER_STARTS)
        tests = os.path.join(self.folder, "tests.yaml")
        with open(tests, "w") as text:
            text.write(TESTS)
        path = os.pathsep.join([startup] + [os.environ[name] for name in ("PYTHONPATH",) if name in os.environ])
        status, out, err = finish(start(SCRIPT, [tests, "--program", RING, "--report-dir", self.report_dir],
                                        python_path=path, as_from_a_terminal=True), ENDED_WITHIN_S)
        # The runner's own end, or, where the interpreter ends at once
        # (Python 2), the interpreter's, before anything of the runner ran.
        told = without_the_interpreters_own(err).strip().split("\n")
        ended_right = status == 130 and ENDED_LINE.match(told[-1]) is not None
        before_the_runner = status in (-signal.SIGINT, 1) and not runner_ran(err)
        self.assertTrue(ended_right or before_the_runner, (status, out, err))
        self.assertEqual("", out)
        self.assertEqual([], os.listdir(self.temporary))
        self.assertFalse(os.path.exists(self.report_dir))


# Writes a marker when the interpreter looks at the script's path, the moment
# before it reads and compiles the script (both interpreters ask the path
# hooks whether the script is an archive first).
MARK_BEFORE_THE_COMPILE = """import os, sys
def _path_hook(path):
    if path.endswith("testrun_example.py") and not os.path.exists(path + ".compiling"):
        with open(path + ".compiling", "w"):
            pass
    raise ImportError(path)
# Last, after the archive's hook has looked at the path.
sys.path_hooks.append(_path_hook)
sys.path_importer_cache.clear()
"""

# Lines that make the copy of the script take the interpreter a while to
# compile; they never run.
PADDING_LINES = 100000


class WhileTheScriptCompilesTest(OwnFilesTestCase):

    def test_a_ctrl_c_while_the_interpreter_compiles_the_script_is_not_a_failed_test(self):
        """Python 2 raises a Ctrl-C that came while it compiled the script at
        the script's first instruction: the run ends with 130 and its line
        alone; Python 3 ends by the signal before the first line. Never the
        runner's traceback and 1."""
        copy = os.path.join(self.folder, "examples")
        os.mkdir(copy)
        shutil.copytree(RUNNER, os.path.join(copy, os.path.basename(RUNNER)))
        script = os.path.join(copy, os.path.basename(SCRIPT))
        with open(SCRIPT) as text:
            source = text.read()
        with open(script, "w") as text:
            text.write(source + "\nif False:\n" + "".join("    _p%d = %d\n" % (n, n) for n in range(PADDING_LINES)))
        startup = os.path.join(self.folder, "startup")
        os.mkdir(startup)
        with open(os.path.join(startup, "sitecustomize.py"), "w") as text:
            text.write(MARK_BEFORE_THE_COMPILE)
        path = os.pathsep.join([startup] + [os.environ[name] for name in ("PYTHONPATH",) if name in os.environ])
        process = start(script, ["--report-dir", self.report_dir], python_path=path, as_from_a_terminal=True)

        def interrupt():
            while not os.path.exists(script + ".compiling") and process.poll() is None:
                time.sleep(0.001)
            process.send_signal(signal.SIGINT)

        status, out, err = finish(process, ENDED_WITHIN_S, interrupt)
        # Python 3 may take it for its own while it looks at the script's
        # path, print it and run the script all the same.
        ended_right = (status, without_the_interpreters_own(err).strip()) == (130, "testrun: interrupted")
        before_the_runner = status in (-signal.SIGINT, 1) and not runner_ran(err)
        self.assertTrue(ended_right or before_the_runner, (status, out, err))
        self.assertEqual("", out)
        self.assertEqual([], os.listdir(self.temporary))
        self.assertFalse(os.path.exists(self.report_dir))


# Sends SIGINT to the runner just before the interpreter removes the file with
# which it probes the temporary folder, the first time a script asks for it.
WHILE_THE_TEMPORARY_FOLDER_IS_PROBED = """import os, signal
_unlink = os.unlink
def unlink(path, *args, **kwargs):
    if os.path.dirname(path) == os.environ["TMPDIR"]:
        os.unlink = _unlink
        os.kill(os.getpid(), signal.SIGINT)
    return _unlink(path, *args, **kwargs)
os.unlink = unlink
"""


class ProbedTemporaryFolderTest(OwnFilesTestCase):

    def test_a_ctrl_c_while_the_temporary_folder_is_probed_leaves_no_file_there(self):
        launcher = write_launcher(self.folder, WHILE_THE_TEMPORARY_FOLDER_IS_PROBED)
        status, out, err = finish(start(launcher, ["--report-dir", self.report_dir], as_from_a_terminal=True),
                                  ENDED_WITHIN_S)
        self.assertEqual((130, "testrun: interrupted"), (status, err.strip()), out)
        self.assertEqual([], os.listdir(self.temporary))


if __name__ == "__main__":
    unittest.main()
