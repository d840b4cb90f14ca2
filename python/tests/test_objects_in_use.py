"""An object that a running call uses outlives a delete_ of it meanwhile: a
signal handler runs inside the runner's wait, and a script's clean-up on
Ctrl-C may delete the runner, its specification or its results list there.
The Python object is deleted at once; the native one goes when the call
returns, after the run's own clean-up has used it. Each case runs in a child
process, as a use of freed memory ends the process under the sanitizers."""

import gc
import os
import shutil
import signal
import tempfile
import unittest

from velmora import _connect
from velmora import connect

from simsupport import SimulatorTestCase, run_python, tail

PROGRAM = """int stop;
int waitForStop(void)
{
    while (!stop) {
    }
    return 7;
}
int twice(int x) { return x + x; }
int main(void) { return 0; }
"""

CHILD_VARIABLE = "VELM_OBJECTS_IN_USE_CHILD"
# The handler runs this long after the run began waiting for its test.
SIGNAL_AFTER_S = 0.3
# A child still running after this long waits without end.
CHILD_SECONDS = 300


def churn():
    """Reuses freed memory, so that a use of a freed object reads garbage
    where no sanitizer watches."""
    junk = [connect.StrVector(["x" * 64] * 8) for _ in range(50)]
    junk += [connect.CTestSpecification() for _ in range(20)]
    del junk
    gc.collect()


def delete_runner(runner, spec, results):
    _connect.delete_CTestCase(runner)


def delete_specification(runner, spec, results):
    _connect.delete_CTestSpecification(spec)


def delete_results(runner, spec, results):
    _connect.delete_StrVector(results)


def delete_all(runner, spec, results):
    delete_results(runner, spec, results)
    delete_specification(runner, spec, results)
    delete_runner(runner, spec, results)


@unittest.skipUnless(os.environ.get(CHILD_VARIABLE), "runs in a child process of ObjectsInUseTest")
class HandlerDeletesChild(SimulatorTestCase):
    """What a child process runs: a run of a test that waits until the
    target's variable stop is set, whose SIGALRM handler deletes objects and
    then either raises KeyboardInterrupt (a script's clean-up on Ctrl-C) or
    sets stop, so that the run goes on to its end."""

    FOLDER_PREFIX = "velm-py-in-use-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.download_program(PROGRAM)
        self.facade = connect.CDebugFacade(self.cmgr)
        self.saved_handler = signal.getsignal(signal.SIGALRM)

    def tearDown(self):
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, self.saved_handler)
        del self.facade
        SimulatorTestCase.tearDown(self)

    def run_with_handler(self, delete, interrupt):
        """Runs waitForStop with a handler that calls delete with the runner,
        the specification and the results list; the three, and whether the
        run raised KeyboardInterrupt."""
        runner = connect.CTestCase(self.cmgr)
        spec = connect.CTestSpecification.parseTestSpec("func: [waitForStop, [], rv]")
        results = connect.StrVector(["kept"])

        def handler(signum, frame):
            delete(runner, spec, results)
            churn()
            if interrupt:
                raise KeyboardInterrupt
            self.facade.modify(connect.DuvalinkDebug.fRealTime, "stop", "1")

        self.facade.modify(connect.DuvalinkDebug.fRealTime, "stop", "0")
        signal.signal(signal.SIGALRM, handler)
        signal.setitimer(signal.ITIMER_REAL, SIGNAL_AFTER_S)
        interrupted = False
        try:
            runner.runTest(spec, results)
        except KeyboardInterrupt:
            interrupted = True
        churn()
        self.assertEqual(interrupt, interrupted)
        return runner, spec, results

    def assert_next_run_is_clean(self):
        runner = connect.CTestCase(self.cmgr)
        results = connect.StrVector()
        runner.queltCpp("func: [twice, [21], rv]", results, False)
        self.assertFalse(runner.getTestResults().isError())
        self.assertEqual("42", runner.getHostVars().getValue("${_rv}"))

    def test_runner_on_ctrl_c(self):
        runner, spec, results = self.run_with_handler(delete_runner, True)
        self.assertRaises(ValueError, runner.getTestResults)
        self.assertRaises(ValueError, _connect.delete_CTestCase, runner)
        self.assertEqual("waitForStop", spec.getFunctionUnderTest(True).getName())
        self.assert_next_run_is_clean()

    def test_specification_on_ctrl_c(self):
        runner, spec, results = self.run_with_handler(delete_specification, True)
        self.assertRaises(ValueError, spec.getTestId)
        # The run recorded its failure on the specification it ran.
        self.assertTrue(runner.getTestResults().isException())
        self.assert_next_run_is_clean()

    def test_results_list_of_a_run_that_goes_on(self):
        runner, spec, results = self.run_with_handler(delete_results, False)
        self.assertRaises(ValueError, len, results)
        self.assertFalse(runner.getTestResults().isError())
        self.assertEqual("7", runner.getHostVars().getValue("${_rv}"))
        self.assert_next_run_is_clean()

    def test_all_three_of_a_run_that_goes_on(self):
        self.run_with_handler(delete_all, False)
        self.assert_next_run_is_clean()


class ObjectsInUseTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-py-in-use-out-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_a_handler_deletes_what_the_run_uses(self):
        environment = dict(os.environ)
        environment[CHILD_VARIABLE] = "1"
        for name in ("test_runner_on_ctrl_c", "test_specification_on_ctrl_c",
                     "test_results_list_of_a_run_that_goes_on", "test_all_three_of_a_run_that_goes_on"):
            output = os.path.join(self.folder, name + ".txt")
            status = run_python([os.path.abspath(__file__), "HandlerDeletesChild." + name], CHILD_SECONDS, output,
                                environment)
            self.assertEqual(0, status, "%s: %s\n%s" % (name, "hung" if status is None else "ended", tail(output)))
            with open(output) as text:
                self.assertIn("OK", text.read(), name)


if __name__ == "__main__":
    unittest.main()
