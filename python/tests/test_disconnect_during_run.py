"""A signal handler that disconnects the manager while the runner waits for
its test leaves a run that no one can resume or end. The IDE aborts it when
its client goes: the next client finds the CPU stopped, as its status says,
and its first test runs."""

import signal
import unittest

from velmora import connect

from simsupport import LOOP_PROGRAM, STUB_LOOP, SimulatorTestCase

# LOOP_PROGRAM with a function whose test runs until the variable stop is set.
PROGRAM = LOOP_PROGRAM + """
int stop;

int waitForStop(void)
{
    while (!stop) {
    }
    return 7;
}
"""

# The handler runs this long after the run began; it waits until the run is
# in its loop either way.
SIGNAL_AFTER_S = 0.2


class DisconnectDuringRunTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-disconnect-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.download_program(PROGRAM)
        self.saved_handler = signal.getsignal(signal.SIGALRM)

    def tearDown(self):
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, self.saved_handler)
        SimulatorTestCase.tearDown(self)

    def run_and_disconnect(self, text, interrupt):
        """Runs the test of text; a SIGALRM handler disconnects the manager
        once the test case runs or stands in a stub, then raises
        KeyboardInterrupt when interrupt is set. The kind of exception the run
        ended with."""
        runner = connect.CTestCase(self.cmgr)
        spec = connect.CTestSpecification.parseTestSpec(text)
        cmgr = self.cmgr

        def handler(signum, frame):
            controller = runner.getTestController()
            if controller is None or controller.getStatus() not in (connect.DuvalinkTest.stateRunning,
                                                                    connect.DuvalinkTest.stateStub):
                signal.setitimer(signal.ITIMER_REAL, 0.05)
                return
            cmgr.disconnect()
            if interrupt:
                raise KeyboardInterrupt

        signal.signal(signal.SIGALRM, handler)
        signal.setitimer(signal.ITIMER_REAL, SIGNAL_AFTER_S)
        try:
            runner.runTest(spec, connect.StrVector())
        except (KeyboardInterrupt, Exception) as error:
            return type(error)
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
        return None

    def test_the_next_client_finds_the_cpu_stopped_and_runs_its_test(self):
        # (name, the test, whether the handler raises KeyboardInterrupt, what
        # the run ends with: the handler's Ctrl-C, or the runner's failure to
        # reach the IDE)
        cases = [
            ("running, Ctrl-C", "func: [waitForStop, [], rv]", True, KeyboardInterrupt),
            ("running, handler returns", "func: [waitForStop, [], rv]", False, IOError),
            ("in a stub, Ctrl-C", STUB_LOOP, True, KeyboardInterrupt),
        ]
        for name, text, interrupt, ended in cases:
            before = connect.CDebugFacade(self.cmgr).getCPUStatus().getExecutionPoint()
            self.assertTrue(issubclass(self.run_and_disconnect(text, interrupt), ended), name)
            self.cmgr = connect.ConnectionMgr()
            self.cmgr.connect(self.pid)
            facade = connect.CDebugFacade(self.cmgr)
            status = facade.getCPUStatus()
            self.assertFalse(status.isRunning(), name)
            self.assertTrue(status.isStopped(), name)
            # The aborted run gave the CPU back as it stood before the run.
            self.assertEqual(before, status.getExecutionPoint(), name)
            runner = connect.CTestCase(self.cmgr)
            runner.queltCpp("func: [countPasses, [3], rv]", connect.StrVector(), False)
            self.assertFalse(runner.getTestResults().isError(), name)
            self.assertEqual("3", runner.getHostVars().getValue("${_rv}"), name)
            self.assertEqual(before, facade.getCPUStatus().getExecutionPoint(), name)
            facade.modify(connect.DuvalinkDebug.fRealTime, "passes", "0")
            del facade


if __name__ == "__main__":
    unittest.main()
