"""A test with coverage, profiler or trace waits after its function returned
until the IDE has loaded the recording. The test's time-out bounds the
function's run, not that upload: while the analyzer document stays busy (a
large recording still downloading) for longer than the time-out, the test
passes, whether the test file or the caller gives the time-out; a document
that never loads is waited for until Ctrl-C (here a signal handler that
raises KeyboardInterrupt), which ends the run with the CPU stopped and the
next test running as usual. The runs happen in a process of their own that is
killed should it outlive its limit, so that a run that never ends fails the
test instead of hanging it."""

import json
import os
import tempfile
import unittest

import simsupport
from test_docs_examples import EXAMPLE_TARGET

# For each analyzer and each way to give the time-out: the example's test of
# factorial(5) with only that analyzer active, run while the document stays
# busy for longer than the time-out; then run while it stays busy for good,
# until the alarm's handler raises; then the same test with the document
# idle. One line of JSON per analyzer and way.
SCRIPT = r"""
import json, signal, sys, time

folder, example = sys.argv[1], sys.argv[2]
""" + simsupport.CONNECT_IN_FOLDER + r"""
loader = connect.CLoaderController(cmgr)
loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.join(example, "app.lst"), False, "")
assert loader.download() == 0
runner = connect.CTestCase(cmgr)
TIMEOUT_MS = 300
# About 2 s at the runner's polling of 100 ms.
BUSY_QUERIES = 20
CTRL_C_AFTER_S = 1.5


def factorial_test(analyzer, given_by):
    tests = connect.CTestSpecification.load(os.path.join(example, "example_tests.yaml"))
    test = [tests.getDerivedTestSpec(i) for i in range(tests.getNoOfDerivedSpecs())
            if tests.getDerivedTestSpec(i).getTestId() == "factorial-5"][0]
    sections = test.getAnalyzer(False)
    sections.getCoverage(False).setActive(connect.E_TRUE if analyzer == "coverage" else connect.E_FALSE)
    sections.getProfiler(False).setActive(connect.E_TRUE if analyzer == "profiler" else connect.E_FALSE)
    sections.getTrace(False).setActive(connect.E_TRUE if analyzer == "trace" else connect.E_FALSE)
    if given_by == "test":
        test.setTestTimeout(TIMEOUT_MS)
    return test


def timed_run(test, given_by, ctrl_c_after_s=0):
    started = time.time()
    signal.setitimer(signal.ITIMER_REAL, ctrl_c_after_s)
    try:
        runner.runTest(test, connect.StrVector(), 0 if given_by == "test" else TIMEOUT_MS, False, None)
        raised = None
    except BaseException as error:
        raised = [type(error).__name__, str(error)]
    signal.setitimer(signal.ITIMER_REAL, 0)
    return raised, time.time() - started


def ctrl_c(signum, frame):
    raise KeyboardInterrupt()


signal.signal(signal.SIGALRM, ctrl_c)
for analyzer in ("coverage", "profiler", "trace"):
    for given_by in ("test", "caller"):
        outcome = {"analyzer": analyzer, "givenBy": given_by}
        lib.DuvalinkSim_SetDocumentBusy(pid, ctypes.c_uint32(BUSY_QUERIES))
        outcome["busyRaised"], outcome["busySeconds"] = timed_run(factorial_test(analyzer, given_by), given_by)
        outcome["busy"] = runner.getTestResults().toString() if runner.getTestResults().isError() else "passed"

        lib.DuvalinkSim_SetDocumentBusy(pid, ctypes.c_uint32(0xFFFFFFFF))
        outcome["raised"], outcome["seconds"] = timed_run(factorial_test(analyzer, given_by), given_by,
                                                          CTRL_C_AFTER_S)
        outcome["exception"] = runner.getTestResults().getExceptionString().split("\n")[0]
        outcome["stopped"] = connect.CDebugFacade(cmgr).getCPUStatus().isStopped()

        lib.DuvalinkSim_SetDocumentBusy(pid, ctypes.c_uint32(0))
        runner.runTest(factorial_test(analyzer, None), connect.StrVector())
        outcome["next"] = runner.getTestResults().toString() if runner.getTestResults().isError() else "passed"
        print(json.dumps(outcome))
        sys.stdout.flush()
del runner, loader
cmgr.disconnect()
"""

# A process still running this long after it started has hung: each of its
# eighteen runs takes a few seconds at most.
PROCESS_LIMIT_S = 300


class AnalyzerWaitTimeoutTest(unittest.TestCase):

    def test_the_wait_for_the_analyzer_data_ends_by_its_load_or_ctrl_c(self):
        folder = tempfile.mkdtemp(prefix="velm-py-analyzer-wait-")
        output = os.path.join(folder, "output.txt")
        environment = dict(os.environ)
        for name in simsupport.ENVIRONMENT[1:]:
            environment.pop(name, None)
        environment["DUVALINK_PATH"] = os.path.dirname(simsupport.simulator_path())
        status = simsupport.run_python(["-c", SCRIPT, folder, EXAMPLE_TARGET], PROCESS_LIMIT_S, output,
                                       environment)
        self.assertEqual(0, status, "ended with %r:\n%s" % (status, simsupport.tail(output)))
        with open(output) as lines:
            outcomes = [json.loads(line) for line in lines if line.startswith("{")]
        self.assertEqual([(analyzer, given_by) for analyzer in ("coverage", "profiler", "trace")
                          for given_by in ("test", "caller")],
                         [(outcome["analyzer"], outcome["givenBy"]) for outcome in outcomes])
        for outcome in outcomes:
            # The function under test had returned: the upload after it
            # outlasted the time-out, and the test passed.
            self.assertIsNone(outcome["busyRaised"], outcome)
            self.assertEqual("passed", outcome["busy"], outcome)
            self.assertGreaterEqual(outcome["busySeconds"], 0.3, outcome)
            kind, text = outcome["raised"] or (None, "")
            self.assertEqual("KeyboardInterrupt", kind, outcome)
            # Ended by Ctrl-C, far past the time-out of 0.3 s.
            self.assertGreaterEqual(outcome["seconds"], 1.0, outcome)
            self.assertEqual("Interrupted by the user.", outcome["exception"], outcome)
            self.assertTrue(outcome["stopped"], outcome)
            self.assertEqual("passed", outcome["next"], outcome)


if __name__ == "__main__":
    unittest.main()
