"""The runner script examples/testrun_example.py run as a user runs it, in a
process of its own, on a program and test files that are not the example's
(fixtures/testrun: a ring buffer in ring/ringbuf.c)."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import simsupport

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
SCRIPT = os.path.join(EXAMPLES, "testrun_example.py")
FIXTURES = os.path.join(HERE, "fixtures", "testrun")
RING = os.path.join(FIXTURES, "ring")
# A run that still waits after this long has hung (a run takes seconds, but
# a busy machine stretches that many times over).
RUN_LIMIT_S = 300
# A temporary folder of the runner's own (the tests' folders go on with
# "script-").
WORK_COPY = re.compile(r"velm-testrun-(?!script-)")


def start(script, args, simulator_folder=None, python_path=None, cwd=None, as_from_a_terminal=False, into=None,
          stdout=None, stderr=None, closed=(), env_changes=None):
    """Starts the script with the Python of the tests (in the folder cwd when
    given), its output and error output piped, or both written into the
    file object into, or each into the descriptor stdout or stderr that is
    given; the standard descriptors in closed (1, 2) closed, as ">&-"
    leaves them. The simulator is the one beside the package unless
    simulator_folder names another; python_path replaces PYTHONPATH, and
    env_changes sets variables of the environment (None removes one).
    as_from_a_terminal: output unbuffered and Ctrl-C heeded, also when the
    tests were started with SIGINT ignored."""
    env = dict(os.environ)
    for name in simsupport.ENVIRONMENT[1:]:
        env.pop(name, None)
    env["DUVALINK_PATH"] = simulator_folder or os.path.dirname(simsupport.simulator_path())
    if python_path is not None:
        env["PYTHONPATH"] = python_path
    if as_from_a_terminal:
        env["PYTHONUNBUFFERED"] = "1"
    elif into is not None:
        # Buffered, as Python writes into a file by default.
        env.pop("PYTHONUNBUFFERED", None)
    for name, value in (env_changes or {}).items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value

    def prepare():
        if as_from_a_terminal:
            heed_ctrl_c()
        for descriptor in closed:
            os.close(descriptor)
    return subprocess.Popen([sys.executable, script] + args, stdout=stdout or into or subprocess.PIPE,
                            stderr=stderr or (subprocess.STDOUT if into else subprocess.PIPE),
                            env=env, cwd=cwd, preexec_fn=prepare if as_from_a_terminal or closed else None)


def heed_ctrl_c():
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def finish(process, limit_s=RUN_LIMIT_S, then=None):
    """Calls then() (when given) and waits for the process to end; its exit
    status, output and error output as text (empty when they went into a
    file). The process is killed when it
    has not ended limit_s seconds after the start of the call."""
    timer = threading.Timer(limit_s, process.kill)
    timer.start()
    try:
        if then is not None:
            then()
        out, err = process.communicate()
    finally:
        timer.cancel()
        # Gone before the next start: a thread that allocates while Python 2
        # forks leaves the child waiting for good on the allocator's lock.
        timer.join()
    return process.returncode, (out or b"").decode("utf-8", "replace"), (err or b"").decode("utf-8", "replace")


def write_launcher(folder, source):
    """A script in folder that runs the Python source given, then the runner
    script as Python runs it; its path."""
    path = os.path.join(folder, "launcher.py")
    with open(path, "w") as text:
        text.write("import runpy, sys\n%s\nsys.argv[0] = %r\nrunpy.run_path(sys.argv[0], run_name='__main__')\n"
                   % (source, SCRIPT))
    return path


def run(script, args, simulator_folder=None, python_path=None, cwd=None):
    """Runs the script as start() starts it; its exit status, output and
    error output."""
    return finish(start(script, args, simulator_folder, python_path, cwd))


class ScriptTestCase(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-testrun-script-")
        self.report_dir = os.path.join(self.folder, "report")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def write(self, files):
        """Writes each file of files (a name below the folder: its bytes)."""
        for name, text in files.items():
            path = os.path.join(self.folder, name)
            if not os.path.isdir(os.path.dirname(path)):
                os.makedirs(os.path.dirname(path))
            with open(path, "wb") as out:
                out.write(text)

    def signal_the_endless_test(self, process, first_line, signum):
        """Sends the signal once the run is in its second test, which waits
        for good, after the first printed first_line."""
        self.assertEqual(first_line, process.stdout.readline().decode("utf-8").strip())
        # Into the endless test: counted in the run's own work, which a busy
        # machine draws out but does not shorten.
        simsupport.wait_for_cpu_seconds(process.pid, 0.5, RUN_LIMIT_S)
        process.send_signal(signum)


class MixedOutcomesTest(ScriptTestCase):
    """One test passes, one fails, one names a function that does not exist
    and one waits until the bench's time-out ends it."""

    def test_each_test_gets_its_outcome_and_the_run_its_summary_and_reports(self):
        status, out, err = run(SCRIPT, [os.path.join(FIXTURES, "mixed.yaml"), "--program", RING,
                                        "--bench", os.path.join(FIXTURES, "bench.yaml"),
                                        "--report-dir", self.report_dir])
        lines = out.strip().split("\n")
        self.assertEqual(1, status, out + err)
        self.assertEqual([
            "push-one               passed",
            "push-counts-two        failed (rb_count == 2 (rb_count: 1 (0x1)))",
            "push-misspelt          error (Function 'rb_pusj' not found; near name: 'rb_push' (in func, line 21: "
            "'rb_pusj'))",
            "push-profiled-misspelt error (DUVALINK_E_ERROR: Error occurred while performing the requested "
            "operation. / The profiler's code area names nothing of the downloaded program: 'rb_pushh'.)",
        ], lines[:4], out)
        self.assertTrue(re.match(r"pop-from-empty         error \(.*time.?out", lines[4], re.IGNORECASE), out)
        self.assertIn("5 tests: 1 passed, 1 failed, 3 errors", lines)
        self.assertEqual("report: " + os.path.join(self.report_dir, "report.html"), lines[-1])

        with open(os.path.join(self.report_dir, "report.html")) as html:
            page = html.read()
        self.assertIn("<html", page)
        for test_id in ("push-one", "push-counts-two", "push-misspelt", "pop-from-empty"):
            self.assertIn(test_id, page)
        # The stylesheet copies the embedding report read are not left behind.
        self.assertEqual([], [name for name in os.listdir(self.report_dir) if name.endswith(".tmp~")])

        # The group's coverage export names the program's own folder, not the
        # copy the run worked in, and so does its Cobertura form.
        export = os.path.join(self.report_dir, "ring-coverage.xml")
        converted = os.path.join(self.folder, "ring-cobertura.xml")
        status, out, err = run(os.path.join(EXAMPLES, "cobertura_example.py"), [export, converted])
        self.assertEqual(0, status, out + err)
        with open(converted) as cobertura:
            sources = re.findall(r"<source>(.*)</source>", cobertura.read())
        self.assertEqual([os.path.realpath(RING)], [os.path.realpath(source) for source in sources])


class RunsTest(ScriptTestCase):

    def test_tests_kept_in_a_c_source_that_all_pass_end_with_status_0(self):
        # The example's bench: its arithmetic group gets no test here, so
        # its coverage export is never made.
        status, out, err = run(SCRIPT, [os.path.join(RING, "ringbuf.c"), "--report-dir", self.report_dir])
        lines = out.strip().split("\n")
        self.assertEqual(0, status, out + err)
        self.assertEqual(["push-into-empty        passed", "pop-the-oldest         passed",
                          "2 tests: 2 passed, 0 failed, 0 errors"], lines[:3], out)
        self.assertNotIn("Traceback", err)
        self.assertIn("report.html", os.listdir(self.report_dir))
        self.assertNotIn("arithmetic-coverage.xml", os.listdir(self.report_dir))
        # The report tells of this file's run: none of the example's groups,
        # a description that names the file.
        self.assertEqual([], [line for line in lines if line.startswith("group ")], out)
        with open(os.path.join(self.report_dir, "report.yaml")) as report:
            text = report.read()
        self.assertIn("description: The tests of ringbuf.c on the simulated target.\n", text)
        self.assertNotIn("example program", text)
        self.assertNotIn("groupResult:", text)

    def file_of_one_test(self, section):
        """A file of one test whose fourth line is the section given."""
        path = os.path.join(self.folder, "wrong-form-%d.yaml" % len(os.listdir(self.folder)))
        with open(path, "w") as out:
            out.write("tests:\n  - id: wrong-form\n    func: [rb_count, [], rv]\n    %s\n" % section)
        return path

    def test_nothing_that_can_run_ends_with_status_2_and_says_why_in_one_line(self):
        empty_folder = os.path.join(self.folder, "nothing")
        os.mkdir(empty_folder)
        broken = os.path.join(FIXTURES, "broken.yaml")
        cases = [
            # a YAML mistake: the file and the line where the parser found it
            ([broken, "--program", RING], None, broken + ":6: "),
            # the tests written as a list, without the specification holding them
            ([os.path.join(FIXTURES, "listonly.yaml"), "--program", RING], None,
             os.path.join(FIXTURES, "listonly.yaml") + ":3: Sequence not allowed in section:  (a file of tests is "
             "one test specification: list them under 'tests:')"),
            # a list where a section takes a mapping, a mapping where it takes
            # a list: the section, its line and the form it takes
            ([self.file_of_one_test("assert: [rv == 1]"), "--program", RING], None,
             ":4: Sequence not allowed in section: assert ('assert' takes a mapping with the keys "),
            ([self.file_of_one_test("stubs: {stubbedFunc: f}"), "--program", RING], None,
             ":4: Mapping end not allowed CTestBase list! ('stubs' takes a sequence of mappings, one per "
             "element)"),
            ([os.path.join(FIXTURES, "notests.yaml"), "--program", RING], None,
             "no test to run in " + os.path.join(FIXTURES, "notests.yaml")),
            # no simulator where DUVALINK_PATH points: no IDE to connect to
            ([os.path.join(FIXTURES, "mixed.yaml"), "--program", RING], empty_folder, "no connection"),
        ]
        for args, simulator, expected in cases:
            status, out, err = run(SCRIPT, args + ["--report-dir", self.report_dir], simulator)
            self.assertEqual(2, status, (args, out, err))
            self.assertEqual(1, len(err.strip().split("\n")), err)
            self.assertIn(expected, err)


class InterruptTest(ScriptTestCase):
    """Ctrl-C while a test waits for good (the example's bench sets no
    time-out)."""

    def test_ctrl_c_ends_the_run_with_status_130_and_the_reports_of_the_tests_run(self):
        process = start(SCRIPT, [os.path.join(FIXTURES, "forever.yaml"), "--program", RING, "--report-dir",
                                 self.report_dir], as_from_a_terminal=True)
        status, out, err = finish(process, then=lambda: self.signal_the_endless_test(
            process, "push-one               passed", signal.SIGINT))
        self.assertEqual(130, status, out + err)
        self.assertEqual("testrun: interrupted in test pop-forever", err.strip())
        lines = out.strip().split("\n")
        self.assertEqual(["pop-forever            error (Interrupted by the user.)",
                          "interrupted: writing the reports of 1 finished test",
                          "2 tests: 1 passed, 0 failed, 1 errors"], lines[:3], out)
        self.assertEqual("report: " + os.path.join(self.report_dir, "report.html"), lines[-1])
        with open(os.path.join(self.report_dir, "report.yaml")) as report:
            text = report.read()
        self.assertIn("noOfTests: 2\n", text)
        self.assertIn("exceptionErrors: 1\n", text)
        self.assertIn("Interrupted by the user.", text)


class ReportFormsTest(ScriptTestCase):

    def test_a_bench_that_names_no_stylesheet_gets_every_report_form(self):
        own = os.path.join(FIXTURES, "ownbench.yaml")
        status, out, err = run(SCRIPT, [own, "--program", RING, "--bench", own, "--report-dir", self.report_dir])
        self.assertEqual(0, status, out + err)
        self.assertNotIn("Traceback", err)
        written = sorted(os.listdir(self.report_dir))
        for name in ("report.xml", "report-embedded.xml", "report.yaml", "report.csv", "report.html"):
            self.assertIn(name, written)
        self.assertEqual([], [name for name in written if name.endswith("~")])
        with open(os.path.join(self.report_dir, "report-embedded.xml")) as embedded:
            self.assertIn("velmoraTestReportXslt", embedded.read())
        self.assertEqual("report: " + os.path.join(self.report_dir, "report.html"), out.strip().split("\n")[-1])


class ProgramFolderTest(ScriptTestCase):
    """Nothing that the run leaves names a folder that is gone after it."""

    def test_reports_name_the_program_folder_and_keep_the_saved_documents(self):
        status, out, err = run(SCRIPT, [os.path.join(FIXTURES, "mixed.yaml"), "--program", RING,
                                        "--bench", os.path.join(FIXTURES, "bench.yaml"),
                                        "--report-dir", self.report_dir])
        self.assertEqual(1, status, out + err)
        self.assertIsNone(WORK_COPY.search(out + err), out + err)
        with open(os.path.join(self.report_dir, "report.yaml")) as report:
            text = report.read()
        self.assertIsNone(WORK_COPY.search(text))
        per_module = re.search(r"testCasesPerModule:\n((?:\s+.*: \d+\n)+)", text).group(1)
        self.assertIn(os.path.join(RING, "ringbuf.c"), per_module)
        # push-one saves its analyzer document; the group's merged one is
        # saved too.
        for name in ("push-one.trd", "ring.trd", "ring-coverage.xml"):
            self.assertIn(name, os.listdir(self.report_dir))

    def test_a_compiler_error_names_the_program_file(self):
        program = os.path.join(self.folder, "broken")
        os.mkdir(program)
        shutil.copy(os.path.join(RING, "ringbuf.c"), program)
        with open(os.path.join(program, "ringbuf.c"), "a") as source:
            source.write("int oops(void) { return ; + }\n")
        status, out, err = run(SCRIPT, [os.path.join(program, "ringbuf.c"), "--report-dir", self.report_dir])
        self.assertEqual(2, status, out + err)
        self.assertIn(os.path.join(program, "ringbuf.c") + ":52:18: 'return' with no value", err)
        self.assertIsNone(WORK_COPY.search(err), err)


class DownloadFileTest(ScriptTestCase):
    """Download files that are there but are not files: the IDE's own message
    names each and says why, and the run ends at once."""

    def test_a_download_file_that_is_not_a_regular_file_is_refused_naming_it(self):
        program = os.path.join(self.folder, "program")
        os.mkdir(program)
        shutil.copy(os.path.join(RING, "ringbuf.c"), program)
        os.mkdir(os.path.join(program, "sub.c"))
        os.symlink("/dev/zero", os.path.join(program, "zero.c"))
        listing = os.path.join(program, "app.lst")
        with open(listing, "w") as text:
            text.write("ringbuf.c\nsub.c\n")
        cannot = "Can not read the download file '%s'"
        cases = [
            # the program folder's list names a folder
            ([], cannot % os.path.join(program, "sub.c") + " named in '%s' at line 2: it is a folder." % listing),
            # a download named on the command line stands for /dev/zero
            (["--download", "zero.c"], cannot % os.path.join(program, "zero.c") + ": it is not a regular file."),
        ]
        for extra, expected in cases:
            status, out, err = run(SCRIPT, [os.path.join(FIXTURES, "mixed.yaml"), "--program", program,
                                            "--report-dir", self.report_dir] + extra)
            self.assertEqual(2, status, (extra, out, err))
            self.assertIn(expected, err)
            self.assertNotIn("Traceback", err)


class NotRunTest(ScriptTestCase):

    def test_tests_that_do_not_run_are_listed_and_counted_and_a_repeated_id_is_told(self):
        tests = os.path.join(FIXTURES, "notrun.yaml")
        status, out, err = run(SCRIPT, [tests, "--program", RING, "--report-dir", self.report_dir])
        self.assertEqual(0, status, out + err)
        self.assertEqual([
            "push-one               passed",
            "switched-off           not run (run: false)",
            "not-written-yet        not run (no function)",
            "push-one               passed",
            "4 tests: 2 passed, 0 failed, 0 errors, 2 not run",
        ], out.strip().split("\n")[:5], out)
        self.assertEqual("testrun: warning: %s: test ID 'push-one' is used by two tests (lines 3 and 13): their "
                         "results are told apart only by their order" % tests, err.strip())


class OwnBenchTest(ScriptTestCase):
    """A C source whose "/*~" comment holds its bench settings: a group of
    its own, which the example's bench does not have."""

    def test_a_c_source_with_bench_settings_is_its_own_bench(self):
        source = os.path.join(FIXTURES, "ctrl", "ctrl.c")
        for args in ([], ["--bench", source]):
            status, out, err = run(SCRIPT, [source, "--report-dir", self.report_dir] + args)
            self.assertEqual(0, status, (args, out, err))
            lines = out.strip().split("\n")
            self.assertEqual("control-triples        passed", lines[0], out)
            self.assertIn("group control-loop 1 passed, 0 failed, 0 errors", lines, out)


class FailingPartsTest(ScriptTestCase):
    """Tests that fail in several parts each, or err on what the test file
    says (a test point's file, its search pattern), on the program of
    parts/sensor.c."""

    def test_each_failing_part_is_shown_with_its_details_the_target_exception_first(self):
        status, out, err = run(SCRIPT, [os.path.join(FIXTURES, "parts", "parts.yaml"),
                                        "--report-dir", self.report_dir])
        self.assertEqual(1, status, out + err)
        self.assertEqual([
            "stub-and-point         failed (stub sensor_read: Hits expr.: 3 <= hits <= 2147483647 (hits = 2); "
            "test point second: first == 8 (first = 7 (0x7)))",
            "coverage-and-profiler  failed (coverage of scaled: code 73.3% (expected 100%); "
            "profiler code scaled: hits 1 (expected 2..2))",
            "poke                   failed (target exception: write to read-only memory at 0x00010000, at "
            "0x00010168 in poke (sensor.c:28); rv == 1 (rv: 0 (0x0)))",
            "not-in-program         error (Test point is set to a file that is not part of the program: sensors.c; "
            "the nearest modules: %s (in testPoints, line 46: 'elsewhere'))"
            % os.path.join(FIXTURES, "parts", "sensor.c"),
            "unclosed-group         error (Invalid regular expression in test point location: 'value > (10': "
            "Mismatched '(' and ')' in regular expression (in testPoints, line 51: 'group'))",
            "unclosed-set           error (Invalid regular expression in test point location: 'return [a-': "
            "Invalid end of '[x-x]' range in regular expression (in testPoints, line 57: 'set'))",
        ], out.strip().split("\n")[:6], out)



class DefaultReportFolderTest(ScriptTestCase):
    """Without --report-dir the reports go into velmora-example-report in the
    temporary folder (TMPDIR, here the test's own), which anyone may have
    made first."""

    def test_the_default_report_folder_is_made_private_and_refused_when_not_the_users_own(self):
        default = os.path.join(self.folder, "velmora-example-report")
        elsewhere = os.path.join(self.folder, "elsewhere")
        os.mkdir(elsewhere)
        # (name, what lies at the default path before the run, the run's exit status)
        cases = [
            ("missing", lambda: None, 0),
            ("a link to another folder", lambda: os.symlink(elsewhere, default), 2),
            ("a folder open to everyone", lambda: (os.mkdir(default), os.chmod(default, 0o777)), 2),
        ]
        saved = os.environ.get("TMPDIR")
        os.environ["TMPDIR"] = self.folder
        try:
            for name, make, expected in cases:
                if os.path.islink(default):
                    os.remove(default)
                shutil.rmtree(default, ignore_errors=True)
                make()
                status, out, err = run(SCRIPT, [os.path.join(RING, "ringbuf.c")])
                self.assertEqual(expected, status, name + ": " + out + err)
                if expected == 0:
                    self.assertEqual(0o700, os.stat(default).st_mode & 0o777, name)
                    self.assertIn("report.html", os.listdir(default), name)
                else:
                    self.assertEqual("testrun: the default report folder %s is not a folder of the user's own: "
                                     "name one with --report-dir" % default, err.strip(), name)
                self.assertEqual([], os.listdir(elsewhere), name)
            # The Cobertura example reads its export there and writes beside it.
            shutil.rmtree(default)
            os.symlink(elsewhere, default)
            with open(os.path.join(elsewhere, "arithmetic-coverage.xml"), "w") as export:
                export.write("<coverage/>\n")
            status, out, err = run(os.path.join(EXAMPLES, "cobertura_example.py"), [])
            self.assertEqual(1, status, out + err)
            self.assertIn("is not a folder of the user's own", err)
            self.assertEqual(["arithmetic-coverage.xml"], os.listdir(elsewhere))
        finally:
            if saved is None:
                os.environ.pop("TMPDIR", None)
            else:
                os.environ["TMPDIR"] = saved

class ConsoleTest(ScriptTestCase):

    def test_outcomes_start_in_one_column_after_the_longest_test_id(self):
        tests = os.path.join(self.folder, "long-ids.yaml")
        with open(tests, "w") as text:
            text.write("tests:\n"
                       "- id: push\n"
                       "  init: {rb_head: 0, rb_count: 0}\n"
                       "  func: [rb_push, [5], rv]\n"
                       "  assert: {expressions: [rv == 2]}\n"
                       "- id: push-id-of-23-letters\n"
                       "  func: [rb_push, [6], rv]\n"
                       "- id: push-with-a-test-id-of-31-chars\n"
                       "  run: false\n")
        status, out, err = run(SCRIPT, [tests, "--program", RING, "--report-dir", self.report_dir])
        self.assertEqual(1, status, out + err)
        self.assertEqual([
            "push                            failed (rv == 2 (rv: 1 (0x1)))",
            "push-id-of-23-letters           passed",
            "push-with-a-test-id-of-31-chars not run (run: false)",
        ], out.strip().split("\n")[:3], out)

    def test_report_names_of_the_bench_that_the_runner_does_not_use_are_told(self):
        bench = os.path.join(self.folder, "named.yaml")
        with open(bench, "w") as text:
            text.write("reportConfig:\n"
                       "  outFormat: yaml\n"
                       "  fileName: results/ring.yaml\n")
        status, out, err = run(SCRIPT, [os.path.join(RING, "ringbuf.c"), "--bench", bench,
                                        "--report-dir", self.report_dir])
        self.assertEqual(0, status, out + err)
        self.assertEqual("testrun: warning: %s: reportConfig fileName 'results/ring.yaml' and outFormat 'yaml': "
                         "not used, the reports are report.xml, report-embedded.xml, report.yaml and report.csv "
                         "in the report folder" % bench, err.strip())
        self.assertTrue(set(["report.xml", "report-embedded.xml", "report.yaml", "report.csv"]) <=
                        set(os.listdir(self.report_dir)))
        self.assertEqual(["named.yaml", "report"], sorted(os.listdir(self.folder)))


class ModuleTest(ScriptTestCase):
    """What the runner does before the module velmora is there: a package of
    that name made for each case stands in for it."""

    def package(self, connect_source):
        """A folder holding a package velmora whose module connect runs the
        source given (none when it is None); the folder."""
        folder = os.path.join(self.folder, "path")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(os.path.join(folder, "velmora"))
        open(os.path.join(folder, "velmora", "__init__.py"), "w").close()
        if connect_source is not None:
            with open(os.path.join(folder, "velmora", "connect.py"), "w") as module:
                module.write(connect_source)
        return folder

    def test_help_needs_no_module_and_a_missing_one_is_told_in_one_line(self):
        imported = os.path.join(self.folder, "imported")
        path = self.package("open(%r, 'w').close()\n" % imported)
        status, out, err = run(SCRIPT, ["--help"], python_path=path)
        self.assertEqual(0, status, out + err)
        self.assertIn("Runs a file of tests on the simulated target", out)
        self.assertIn("--report-dir", out)
        self.assertFalse(os.path.exists(imported))

        status, out, err = run(SCRIPT, [os.path.join(RING, "ringbuf.c"), "--report-dir", self.report_dir],
                               python_path=self.package(None))
        self.assertEqual(2, status, out + err)
        self.assertEqual(1, len(err.strip().split("\n")), err)
        self.assertTrue(err.startswith("testrun: the module velmora does not load ("), err)

    def test_ctrl_c_while_the_module_loads_ends_with_the_one_line_message(self):
        loading = os.path.join(self.folder, "loading")
        path = self.package("import time\nopen(%r, 'w').close()\ntime.sleep(%d)\n" % (loading, RUN_LIMIT_S))
        env = dict(os.environ)
        env["PYTHONPATH"] = path
        process = subprocess.Popen([sys.executable, SCRIPT, os.path.join(RING, "ringbuf.c"), "--report-dir",
                                    self.report_dir], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                   preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        timer = threading.Timer(RUN_LIMIT_S, process.kill)
        timer.start()
        try:
            while not os.path.exists(loading) and process.poll() is None:
                time.sleep(0.05)
            process.send_signal(signal.SIGINT)
            out, err = process.communicate()
        finally:
            timer.cancel()
            timer.join()
        self.assertEqual(130, process.returncode, out + err)
        self.assertEqual(b"testrun: interrupted", err.strip())
        self.assertEqual(b"", out)

    def test_a_ctrl_c_that_the_import_machinery_takes_for_its_own_ends_the_run_as_ctrl_c(self):
        # Ctrl-C inside the import, which the import machinery takes for a
        # module that is not there, or drops.
        interrupted = ("import os, signal\n"
                       "try:\n"
                       "    os.kill(os.getpid(), signal.SIGINT)\n"
                       "    for _ in range(100000):\n"
                       "        pass\n"
                       "except KeyboardInterrupt:\n"
                       "    pass\n")
        for case, source in (("taken for a missing module", interrupted + "raise ImportError('No module named x')\n"),
                             ("dropped", interrupted)):
            status, out, err = run(SCRIPT, [os.path.join(RING, "ringbuf.c"), "--report-dir", self.report_dir],
                                   python_path=self.package(source))
            self.assertEqual((130, "testrun: interrupted"), (status, err.strip()), (case, out))
            self.assertEqual("", out, case)


if __name__ == "__main__":
    unittest.main()
