"""A test with coverage, profiler or trace waits after its function returned
until the IDE has loaded the recording. While the analyzer document stays
busy (a large recording still downloading), the test's time-out ends that
wait as it ends any run: with the time-out's error, the CPU stopped, and the
next test running as usual; it does so whether the test file or the caller
gives the time-out. The runs happen in a process of their own that is killed
should it outlive its limit, so that a run that never ends fails the test
instead of hanging it."""

import json
import os
import tempfile
import unittest

import simsupport
from test_docs_examples import EXAMPLE_TARGET

# For each analyzer and each way to give the time-out: the example's test of
# factorial(5) with only that analyzer active, run while the document stays
# busy for good; then the same test with the document idle. One line of JSON
# per run.
SCRIPT = r"""
import json, sys, time

folder, example = sys.argv[1], sys.argv[2]
""" + simsupport.CONNECT_IN_FOLDER + r"""
loader = connect.CLoaderController(cmgr)
loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.join(example, "app.lst"), False, "")
assert loader.download() == 0
runner = connect.CTestCase(cmgr)


def factorial_test(analyzer):
    tests = connect.CTestSpecification.load(os.path.join(example, "example_tests.yaml"))
    test = [tests.getDerivedTestSpec(i) for i in range(tests.getNoOfDerivedSpecs())
            if tests.getDerivedTestSpec(i).getTestId() == "factorial-5"][0]
    sections = test.getAnalyzer(False)
    sections.getCoverage(False).setActive(connect.E_TRUE if analyzer == "coverage" else connect.E_FALSE)
    sections.getProfiler(False).setActive(connect.E_TRUE if analyzer == "profiler" else connect.E_FALSE)
    sections.getTrace(False).setActive(connect.E_TRUE if analyzer == "trace" else connect.E_FALSE)
    return test


for analyzer in ("coverage", "profiler", "trace"):
    for given_by in ("test", "caller"):
        test = factorial_test(analyzer)
        if given_by == "test":
            test.setTestTimeout(500)
        lib.DuvalinkSim_SetDocumentBusy(pid, ctypes.c_uint32(0xFFFFFFFF))
        outcome = {"analyzer": analyzer, "givenBy": given_by}
        started = time.time()
        try:
            runner.runTest(test, connect.StrVector(), 0 if given_by == "test" else 500, False, None)
            outcome["raised"] = None
        except Exception as error:
            outcome["raised"] = [type(error).__name__, str(error)]
        outcome["seconds"] = time.time() - started
        outcome["exception"] = runner.getTestResults().getExceptionString().split("\n")[0]
        outcome["stopped"] = connect.CDebugFacade(cmgr).getCPUStatus().isStopped()
        lib.DuvalinkSim_SetDocumentBusy(pid, ctypes.c_uint32(0))
        runner.runTest(factorial_test(analyzer), connect.StrVector())
        outcome["next"] = runner.getTestResults().toString() if runner.getTestResults().isError() else "passed"
        print(json.dumps(outcome))
        sys.stdout.flush()
del runner, loader
cmgr.disconnect()
"""

# A process still running this long after it started has hung: each of its
# twelve runs takes well below a second.
PROCESS_LIMIT_S = 180


class AnalyzerWaitTimeoutTest(unittest.TestCase):

    def test_the_time_out_ends_the_wait_for_the_analyzer_data(self):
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
            kind, text = outcome["raised"] or (None, "")
            self.assertEqual("Exception", kind, outcome)
            self.assertTrue(text.startswith("Test didn't end within its test time-out!  ["), outcome)
            self.assertIn("__testTimeout__: 500 ms\n", text)
            # The function under test had returned; the wait came after.
            self.assertIn("__testStatus__: stateEnded\n", text)
            self.assertGreaterEqual(outcome["seconds"], 0.5)
            self.assertEqual("Test didn't end within its test time-out!", outcome["exception"])
            self.assertTrue(outcome["stopped"], outcome)
            self.assertEqual("passed", outcome["next"], outcome)


if __name__ == "__main__":
    unittest.main()
