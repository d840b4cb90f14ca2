"""The runner's console fails without losing anything: every write of the
runner to standard output or error output goes through one door (Console in
examples/testrun/console.py), which a scan of the runner's sources keeps so;
a write that fails there (no space left, an I/O error, a closed pipe) ends
neither the run nor a report. Rows: /dev/full and a full small file system
(mounted where the tests may mount one) on standard output, on error output
and on both: the run ends with its own status and no traceback, every report
written, and an output that failed for want of space is told on the other."""
import ast
import errno
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from test_testrun_script import FIXTURES, RING, SCRIPT, ScriptTestCase, finish, start

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
# The door's file, below examples/, whose writes are the door's own.
DOOR_FILE = os.path.join("testrun", "console.py")
# (file below examples/, what is found, why it may)
ALLOWED = [
    ("testrun_example.py", "sys.stderr",
     "a Ctrl-C before the runner loaded: the door is not there yet, and the line is all the script writes"),
]
STREAMS = ("stdout", "stderr", "__stdout__", "__stderr__")


def console_writes(source):
    """(line, what) for each way the Python source reaches the console: print,
    an output of sys (under any name sys is imported as, or taken from it,
    also by getattr with a name it computes), os.write to descriptor 1 or
    2."""
    tree = ast.parse(source)
    modules = {}
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            for alias in node.names:
                modules[alias.asname or alias.name] = alias.name
    found = []
    for node in ast.walk(tree):
        if isinstance(node, ast.Name) and node.id == "print" and isinstance(node.ctx, ast.Load) or \
                type(node).__name__ == "Print":
            found.append((node.lineno, "print"))
        elif isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name):
            module = modules.get(node.value.id)
            if module == "sys" and node.attr in STREAMS:
                found.append((node.lineno, "sys." + node.attr))
        elif isinstance(node, ast.ImportFrom) and node.module == "sys":
            found += [(node.lineno, "from sys import " + alias.name) for alias in node.names
                      if alias.name in STREAMS + ("*",)]
        elif isinstance(node, ast.Call) and isinstance(node.func, ast.Name) and node.func.id == "getattr" and \
                len(node.args) > 1 and isinstance(node.args[0], ast.Name) and modules.get(node.args[0].id) == "sys" \
                and text(node.args[1]) in STREAMS + (None,):
            found.append((node.lineno, "getattr(sys, ...)"))
        elif isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) and \
                isinstance(node.func.value, ast.Name) and modules.get(node.func.value.id) == "os" and \
                node.func.attr == "write" and node.args and literal(node.args[0]) in (1, 2):
            found.append((node.lineno, "os.write"))
    return sorted(set(found))


def text(node):
    """The text of a string literal node; None for any other node."""
    value = getattr(node, "value", getattr(node, "s", None))
    return value if isinstance(value, str) else None


def literal(node):
    """The value of a number literal node; None for any other node."""
    value = getattr(node, "value", getattr(node, "n", None))
    return value if isinstance(value, int) and not isinstance(value, bool) else None


def runner_sources(root=EXAMPLES):
    """The runner's sources below root: the launcher and its package."""
    yield "testrun_example.py"
    for folder, _, names in os.walk(os.path.join(root, "testrun")):
        for name in sorted(names):
            if name.endswith(".py"):
                yield os.path.relpath(os.path.join(folder, name), root)


def scan(root=EXAMPLES):
    """The console writes outside the door that ALLOWED does not name
    ("file:line: what"), and those it names that were met."""
    outside, seen = [], set()
    allowed = dict(((name, what), why) for name, what, why in ALLOWED)
    for name in runner_sources(root):
        if name == DOOR_FILE:
            continue
        with open(os.path.join(root, name)) as text:
            found = console_writes(text.read())
        for line, what in found:
            if (name, what) in allowed:
                seen.add((name, what))
            else:
                outside.append("%s:%d: %s" % (name, line, what))
    return outside, seen


# Each way to the console, as a probe finds it.
PROBES = [
    ("print('x')\n", "print"),
    ("from __future__ import print_function\nimport sys\nprint('x', file=sys.stderr)\n", "print"),
    ("import sys\nsys.stdout.write('x')\n", "sys.stdout"),
    ("import sys as system\nsystem.stderr.flush()\n", "sys.stderr"),
    ("import sys\nsys.__stdout__.write('x')\n", "sys.__stdout__"),
    ("from sys import stderr\nstderr.write('x')\n", "from sys import stderr"),
    ("import sys\ngetattr(sys, 'std' + 'out').write('x')\n", "getattr(sys, ...)"),
    ("import os\nos.write(1, b'x')\n", "os.write"),
]


class ScanTest(unittest.TestCase):

    def test_the_runner_writes_to_its_console_only_through_the_door(self):
        outside, seen = scan()
        self.assertEqual([], outside, "console writes outside %s" % DOOR_FILE)
        self.assertEqual(set((name, what) for name, what, _ in ALLOWED), seen)

    def test_a_probe_among_the_runners_sources_is_found_and_the_doors_exemption_holds_at_its_path_only(self):
        for source, what in PROBES:
            self.assertIn(what, [found for _, found in console_writes(source)], source)
        self.assertEqual([], console_writes("import os\nos.write(fd, b'x')\nlog.print_tree()\n"))
        clone = tempfile.mkdtemp(prefix="velm-console-scan-")
        try:
            root = os.path.join(clone, "examples")
            shutil.copytree(EXAMPLES, root)
            probes = [os.path.join("testrun", "probe_%d.py" % number) for number in range(len(PROBES))]
            probes.append(os.path.join("testrun", "inner", "console.py"))
            os.mkdir(os.path.join(root, "testrun", "inner"))
            for name, (source, _) in zip(probes, PROBES + [PROBES[2]]):
                with open(os.path.join(root, name), "w") as probe:
                    probe.write(source)
            outside, _ = scan(root)
            self.assertEqual(sorted(probes), sorted(set(line.split(":")[0] for line in outside)))
            for name, (_, what) in zip(probes, PROBES + [PROBES[2]]):
                self.assertIn(what, [line.split(": ", 1)[1] for line in outside if line.startswith(name + ":")])
        finally:
            shutil.rmtree(clone, ignore_errors=True)


# Every form of the report that the run writes.
REPORTS = ("report.xml", "report-embedded.xml", "report.yaml", "report.csv")
# A run that passes, with a warning on error output: a repeated test ID.
TESTS = os.path.join(FIXTURES, "notrun.yaml")
SUMMARY = "4 tests: 2 passed, 0 failed, 0 errors, 2 not run"
WARNING = "test ID 'push-one' is used by two tests"
TOLD = "testrun: the %s could not be written (%s): the lines from then on are lost"


class FullConsoleTest(ScriptTestCase):

    def run_into(self, full, outputs):
        """Runs the tests with each of the outputs (names of "stdout" and
        "stderr") written into the full file; its status and the other
        outputs' text."""
        files = {}
        try:
            for name in outputs:
                files[name] = os.open(full, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
            process = start(SCRIPT, [TESTS, "--program", RING, "--report-dir", self.report_dir], **files)
            return finish(process)
        finally:
            for descriptor in files.values():
                os.close(descriptor)

    def check_rows(self, full, reason):
        """Each row on the full file: standard output, error output, both."""
        for outputs in (("stdout",), ("stderr",), ("stdout", "stderr")):
            shutil.rmtree(self.report_dir, ignore_errors=True)
            status, out, err = self.run_into(full, outputs)
            row = (full, outputs, out, err)
            self.assertEqual(0, status, row)
            self.assertNotIn("Traceback", out + err, row)
            for report in REPORTS:
                with open(os.path.join(self.report_dir, report), "rb") as text:
                    self.assertIn(b"push-one", text.read(), (report,) + row)
            if outputs == ("stdout",):
                self.assertIn(WARNING, err, row)
                self.assertIn(TOLD % ("standard output", reason), err, row)
            if outputs == ("stderr",):
                self.assertIn(SUMMARY, out, row)
                self.assertIn("report: ", out, row)
                self.assertIn(TOLD % ("error output", reason), out, row)

    def test_a_console_on_dev_full_loses_no_report(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        self.check_rows("/dev/full", os.strerror(errno.ENOSPC))

    def test_a_console_on_a_full_file_system_loses_no_report(self):
        mount = os.path.join(self.folder, "small")
        os.mkdir(mount)
        with open(os.devnull, "wb") as nothing:
            if os.geteuid() != 0 or subprocess.call(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", mount],
                                                    stdout=nothing, stderr=nothing) != 0:
                self.skipTest("no small file system may be mounted here")
        try:
            filler = os.open(os.path.join(mount, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
            try:
                while True:
                    os.write(filler, b"\0" * 4096)
            except OSError as error:
                self.assertEqual(errno.ENOSPC, error.errno)
            finally:
                os.close(filler)
            self.check_rows(os.path.join(mount, "ci.log"), os.strerror(errno.ENOSPC))
        finally:
            subprocess.call(["umount", mount])


def small_file_system(test, folder, room):
    """Mounts a small file system at folder (made), full but for room bytes;
    skips the test where none may be mounted. The caller unmounts it."""
    os.mkdir(folder)
    with open(os.devnull, "wb") as nothing:
        if os.geteuid() != 0 or subprocess.call(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                                                stdout=nothing, stderr=nothing) != 0:
            test.skipTest("no small file system may be mounted here")
    filler = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        try:
            while True:
                os.write(filler, b"\0" * 4096)
        except OSError as error:
            test.assertEqual(errno.ENOSPC, error.errno)
        os.ftruncate(filler, os.fstat(filler).st_size - room)
    finally:
        os.close(filler)


class FullReportFolderTest(ScriptTestCase):

    def test_a_report_that_can_not_be_written_is_named_with_the_reason_and_ends_the_run_with_status_3(self):
        # Room for the IDE's workspace, none for the reports: every report
        # that could not be written is told with its file and the system's
        # reason, on the output and again on error output, whatever the
        # tests did.
        mount = os.path.join(self.folder, "small")
        small_file_system(self, mount, 4096)
        try:
            report_dir = os.path.join(mount, "report")
            status, out, err = finish(start(SCRIPT, [TESTS, "--program", RING, "--report-dir", report_dir]))
            row = (out, err)
            self.assertEqual(3, status, row)
            self.assertIn(SUMMARY, out, row)
            self.assertNotIn("Traceback", out + err, row)
            reason = os.strerror(errno.ENOSPC)
            for name in ("report.xml", "report.yaml"):
                line = "no %s: %s: %s" % (name, os.path.join(report_dir, name), reason)
                self.assertIn(line, out.split("\n"), row)
                self.assertIn("testrun: " + line, err.split("\n"), row)
            self.assertIn("no report.csv: %s: %s" % (os.path.join(report_dir, "report-config.csv"), reason),
                          out.split("\n"), row)
        finally:
            subprocess.call(["umount", mount])


class UnencodableNameTest(ScriptTestCase):

    def test_a_name_that_the_consoles_encoding_lacks_is_escaped_on_every_line(self):
        # An ASCII console, a report folder "pr\u00fcf" and a test file beside it
        # that repeats a test ID (a warning that names it, on error output).
        python3 = sys.version_info[0] >= 3
        folder = os.path.join(self.folder, u"pr\u00fcf" if python3 else u"pr\u00fcf".encode("utf-8"))
        os.mkdir(folder)
        tests = os.path.join(folder, "tests.yaml")
        shutil.copy(TESTS, tests)
        process = start(SCRIPT, [tests, "--program", RING, "--report-dir", os.path.join(folder, "report")],
                        env_changes={"PYTHONIOENCODING": "ascii"})
        status, out, err = finish(process)
        row = (out, err)
        self.assertEqual(0, status, row)
        self.assertNotIn("Traceback", out + err, row)
        for report in REPORTS + ("report.html",):
            self.assertTrue(os.path.isfile(os.path.join(folder, "report", report)), (report,) + row)
        # Python 3 escapes the name; Python 2 writes its bytes as they are
        # (finish decodes them).
        shown = os.path.join(self.folder, "pr\\xfcf") if python3 else folder.decode("utf-8")
        self.assertIn("report: " + os.path.join(shown, "report", "report.html"), out.split("\n"), row)
        self.assertIn(os.path.join(shown, "tests.yaml"), err, row)


class OutputErrorTest(unittest.TestCase):
    """An I/O error on an output is the hang-up of a terminal, told nowhere,
    but on a file (a disk that fails) told on the other output."""

    def setUp(self):
        sys.path.insert(0, EXAMPLES)
        try:
            import testrun
        finally:
            del sys.path[0]
        self.console = testrun.console
        self.saved = (sys.stdout, sys.stderr, dict(self.console.Console.failed), set(self.console.Console.gone),
                      [os.dup(1), os.dup(2)])

    def tearDown(self):
        sys.stdout, sys.stderr = self.saved[:2]
        self.console.Console.failed, self.console.Console.gone = self.saved[2:4]
        for descriptor, copy in enumerate(self.saved[4], 1):
            os.dup2(copy, descriptor)
            os.close(copy)

    def test_an_io_error_is_told_on_a_file_and_not_on_a_terminal(self):
        import pty

        class Failing(object):
            """An output whose writes fail with an I/O error."""
            encoding = "utf-8"

            def __init__(self, descriptor):
                self.descriptor = descriptor

            def write(self, text):
                raise IOError(errno.EIO, os.strerror(errno.EIO))

            def flush(self):
                pass

            def fileno(self):
                return self.descriptor

        class Kept(object):
            encoding = "utf-8"

            def __init__(self):
                self.lines = []

            def write(self, text):
                self.lines.append(text)

            def flush(self):
                pass

        told = "testrun: the standard output could not be written (%s): the lines from then on are lost\n" % (
            os.strerror(errno.EIO))
        with tempfile.TemporaryFile() as log:
            master, terminal = pty.openpty()
            try:
                for what, descriptor, expected in (("a file", log.fileno(), [told]), ("a terminal", terminal, [])):
                    self.console.Console.failed, self.console.Console.gone = {}, set()
                    os.dup2(descriptor, 1)
                    sys.stdout, sys.stderr = self.console.Output(Failing(1), "stdout"), Kept()
                    self.console.tell("a line")
                    self.console.tell_failed_output()
                    self.assertEqual(expected, sys.stderr.lines, what)
            finally:
                sys.stdout, sys.stderr = self.saved[:2]
                os.close(master)
                os.close(terminal)


if __name__ == "__main__":
    unittest.main()
