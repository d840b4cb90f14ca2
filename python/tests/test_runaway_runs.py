"""Runs that do not end by themselves, as a user meets them: a function that
calls a stubbed function, or passes a test point, without end. The target
stops at once after every hit, and its own time barely moves while the host
serves the hits. Ctrl-C ends such a run, the test's time-out ends it, and
what its result keeps stays small, in a script of the user's as in the
runner script examples/testrun_example.py. Every run happens in a process of
its own that is killed should it outlive its limit, so that a run that does
not end fails the test instead of hanging it. How soon a run ends after
Ctrl-C or its time-out is measured by bench/interrupt_bench.py and
bench_runaway_bench, not here: on a busy machine it is anyone's guess."""

import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from velmora import connect

import simsupport
from test_docs_examples import EXAMPLE_TARGET, guide_tests

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "examples", "testrun_example.py")

PROGRAM = simsupport.LOOP_PROGRAM
ENDLESS = simsupport.ENDLESS
STUB_LOOP = simsupport.STUB_LOOP
POINT_LOOP = simsupport.point_loop("runaway.c")
PASSING = "func: [callStubbed, [4], rv]\nassert:\n  expressions: [rv == 6]\n"

# The same program with its tests in a comment, for the runner script: the
# loop ends by its time-out, and the test after it runs as usual.
TIMED_OUT_TESTS = """
/*#
  - id: stub-loop-300
    func: [callStubbed, [%d], rv]
    testTimeout: 300
    stubs:
    - stubbedFunc: stubbed
      params: [x]
      retValName: r
  - id: after-the-loop
    func: [callStubbed, [4], rv]
    assert:
      expressions: [rv == 6]
 */
""" % ENDLESS
# A loop of a known number of hits, 1999 more than a stub keeps: the first
# 1000 and the last are kept.
COUNTED_TESTS = """
/*#
  - id: stub-loop-3000
    func: [callStubbed, [3000], rv]
    stubs:
    - stubbedFunc: stubbed
      params: [x]
      retValName: r
 */
"""
# A test that passes, then a loop without time-out (the example's bench sets
# none).
ENDLESS_TESTS = """
/*#
  - id: before-the-loop
    func: [callStubbed, [4], rv]
    assert:
      expressions: [rv == 6]
  - id: stub-loop-forever
    func: [callStubbed, [%d], rv]
    stubs:
    - stubbedFunc: stubbed
      params: [x]
      retValName: r
 */
""" % ENDLESS

# A user's script: runs one test, prints "running" first and then how the
# run ended (the time of KeyboardInterrupt, or the headline of what it
# raised), what the result and the target tell, and whether the next test
# passes; exit status 130 after KeyboardInterrupt, 1 after another failure.
USER_SCRIPT = r"""
import sys, time

folder, spec_text, timeout = sys.argv[1], sys.argv[2], int(sys.argv[3])
""" + simsupport.CONNECT_IN_FOLDER + r"""
loader = connect.CLoaderController(cmgr)
loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.join(folder, "runaway.c"), False, "")
loader.download()
runner = connect.CTestCase(cmgr)
spec = connect.CTestSpecification.parseTestSpec(spec_text)
print("running")
sys.stdout.flush()
status = 0
try:
    runner.runTest(spec, connect.StrVector(), timeout, False, None)
    print("ended")
except KeyboardInterrupt:
    print("interrupted at %r" % time.time())
    status = 130
except Exception as error:
    print("raised: " + str(error).split("  [")[0])
    status = 1
result = runner.getTestResults()
print("exception: " + result.getExceptionString().split("\n")[0])
print("kept hits: %d" % (result.getStubResults(True).size() + result.getTestPointResults(True).size()))
print("stopped: %s" % connect.CDebugFacade(cmgr).getCPUStatus().isStopped())
runner.queltCpp(sys.argv[4])
print("next: %s" % ("failed" if runner.getTestResults().isError() else "passed"))
sys.stdout.flush()
del runner, loader
cmgr.disconnect()
sys.exit(status)
"""

# A process still running this long after it started has hung: a run takes a
# few seconds on a quiet machine, and has taken 50 on a busy one.
PROCESS_LIMIT_S = 300
# The CPU time that a process spends after it announced a run before it gets
# SIGINT: far more than it takes to get into the loop, whatever else the
# machine does.
INTO_THE_LOOP_CPU_S = 0.5
# A run in the test's own process whose time-out is 300 ms and that is still
# running this long has not felt its time-out.
TIMED_OUT_RUN_S = 20
# How large what a run leaves may grow.
REPORT_LIMIT_BYTES = 5 * 1024 * 1024
# The peak resident memory of any process that the tests started, in kB; the
# sanitizers' own share of it is some 350 MB.
MEMORY_LIMIT_KB = 1536 * 1024


def child_environment():
    env = dict(os.environ)
    for name in simsupport.ENVIRONMENT[1:]:
        env.pop(name, None)
    env["DUVALINK_PATH"] = os.path.dirname(simsupport.simulator_path())
    env["PYTHONUNBUFFERED"] = "1"
    return env


def start(args):
    """Starts a Python process with the arguments, as from a terminal (SIGINT
    raises KeyboardInterrupt also when the tests run with it ignored); a
    timer kills it once it outlived its limit."""
    process = subprocess.Popen([sys.executable] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=child_environment(),
                               preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    timer = threading.Timer(PROCESS_LIMIT_S, process.kill)
    timer.start()
    return process, timer


def interrupt_after_line(process, timer, start):
    """Waits for the process to print a line that starts as given, lets it run
    into the loop and sends SIGINT; its exit status, the output lines after
    the awaited one and the error output."""
    try:
        first = process.stdout.readline().decode("utf-8").strip()
        if not first.startswith(start):
            raise AssertionError("expected a line starting %r, got %r" % (start, first))
        # Measured in the process's own work, so that a busy machine cannot
        # make the signal come before the loop.
        simsupport.wait_for_cpu_seconds(process.pid, INTO_THE_LOOP_CPU_S, PROCESS_LIMIT_S)
        process.send_signal(signal.SIGINT)
        out, err = process.communicate()
    finally:
        timer.cancel()
    return process.returncode, out.decode("utf-8").strip().split("\n"), err.decode("utf-8")


class RunawayTestCase(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-py-runaway-")
        self.program = os.path.join(self.folder, "program")
        os.mkdir(self.program)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def write_program(self, tests=""):
        path = os.path.join(self.program, "runaway.c")
        with open(path, "w") as source:
            source.write(PROGRAM + tests)
        return path


class CtrlCInAUsersScriptTest(RunawayTestCase):

    def test_ctrl_c_ends_a_loop_through_a_stub_or_a_test_point_at_once(self):
        # (name, test, time-out passed to runTest)
        cases = [
            ("a loop through a stub", STUB_LOOP, 0),
            ("a loop through a test point", POINT_LOOP, 0),
            ("a loop through a stub with a time-out of a minute", STUB_LOOP, 60000),
        ]
        self.write_program()
        for name, spec, timeout in cases:
            process, timer = start(["-c", USER_SCRIPT, self.program, spec, str(timeout), PASSING])
            status, lines, err = interrupt_after_line(process, timer, "running")
            self.assertEqual(130, status, name + ":\n" + "\n".join(lines) + err)
            self.assertTrue(lines[0].startswith("interrupted at "), name + ": " + lines[0])
            self.assertEqual(["exception: Interrupted by the user.", "stopped: True", "next: passed"],
                             [lines[1], lines[3], lines[4]], name)
            # Hits kept: some, as the loop ran, but no more than the bound.
            self.assertTrue(0 < int(lines[2].split(" ")[-1]) <= 1001, name + ": " + lines[2])


class TimeOutInAUsersScriptTest(RunawayTestCase):

    def test_a_negative_time_out_given_to_run_test_leaves_the_tests_own(self):
        self.write_program()
        process, timer = start(["-c", USER_SCRIPT, self.program, STUB_LOOP + "testTimeout: 300\n", "-1", PASSING])
        try:
            out, err = process.communicate()
        finally:
            timer.cancel()
        lines = out.decode("utf-8").strip().split("\n")
        self.assertEqual(1, process.returncode, "\n".join(lines) + err.decode("utf-8"))
        self.assertEqual(["running", "raised: Test didn't end within its test time-out!",
                          "exception: Test didn't end within its test time-out!"], lines[:3])
        self.assertEqual(["stopped: True", "next: passed"], lines[4:])


class RunnerScriptTest(RunawayTestCase):

    def run_script(self, tests):
        """Runs the runner script on the tests into the report folder; its
        exit status, its output and the text of the XML report."""
        report_dir = os.path.join(self.folder, "report")
        process, timer = start([SCRIPT, self.write_program(tests), "--report-dir", report_dir])
        try:
            out, err = process.communicate()
        finally:
            timer.cancel()
        out = out.decode("utf-8") + err.decode("utf-8")
        report = os.path.join(report_dir, "report.xml")
        self.assertLess(os.path.getsize(report), REPORT_LIMIT_BYTES)
        with open(report) as text:
            return process.returncode, out, text.read()

    def test_a_loop_with_a_time_out_of_300_ms_ends_by_it_and_stays_small(self):
        status, out, _ = self.run_script(TIMED_OUT_TESTS)
        lines = out.strip().split("\n")
        self.assertEqual(1, status, out)
        self.assertTrue(re.match(r"stub-loop-300 +error .*time-out", lines[0]), out)
        self.assertTrue(re.match(r"after-the-loop +passed", lines[1]), out)
        self.assertLess(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, MEMORY_LIMIT_KB)

    def test_the_report_tells_the_hits_that_were_not_kept(self):
        status, out, report = self.run_script(COUNTED_TESTS)
        self.assertEqual(0, status, out)
        self.assertIn("<resultComment>Hits whose results were not kept: stub &apos;stubbed&apos; 1999. ", report)

    def test_ctrl_c_in_a_loop_without_time_out_ends_the_script_with_status_130(self):
        tests = self.write_program(ENDLESS_TESTS)
        process, timer = start([SCRIPT, tests, "--report-dir", os.path.join(self.folder, "report")])
        status, lines, err = interrupt_after_line(process, timer, "before-the-loop ")
        self.assertEqual(130, status, "\n".join(lines) + err)
        self.assertEqual("testrun: interrupted in test stub-loop-forever", err.strip())


class GuideTimeoutExampleTest(simsupport.SimulatorTestCase):
    """The guide's loop through a stub, run on the example program."""

    FOLDER_PREFIX = "velm-py-runaway-guide-"

    def test_the_guides_loop_ends_by_its_time_out(self):
        tests = guide_tests()
        loader = connect.CLoaderController(self.cmgr)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.join(EXAMPLE_TARGET, "app.lst"),
                                 False, "")
        self.assertEqual(0, loader.download())
        runner = connect.CTestCase(self.cmgr)
        began = time.time()
        with self.assertRaises(Exception) as raised:
            runner.runTest(tests["perimeter-runaway"], connect.StrVector())
        took = time.time() - began
        self.assertIn("Test didn't end within its test time-out!", str(raised.exception))
        self.assertIn("stateStub", str(raised.exception))
        self.assertTrue(0.3 <= took < TIMED_OUT_RUN_S, took)
        result = runner.getTestResults()
        self.assertTrue(result.isException())
        self.assertLessEqual(result.getStubResults(True).size(), 1001)
        self.assertTrue(connect.CDebugFacade(self.cmgr).getCPUStatus().isStopped())
        runner.runTest(tests["perimeter-steps"], connect.StrVector())
        self.assertFalse(runner.getTestResults().isError())
        del runner, loader


if __name__ == "__main__":
    unittest.main()
