"""While a call of the module polls the target or a condition, the script's
other threads get the interpreter: a thread that sleeps two seconds in short
naps, or in one piece (it wants nothing until it wakes, so that the wait
gives it no moment meanwhile), wakes within a few seconds, and a SIGINT that
a thread sends ends the wait. The waits that poll without pause (the begin stop condition's
real-time expression, a run that stops in a stub over and over, a wait with
a polling interval of 0) give the interpreter's lock up only for a moment;
Python 2.7's lock goes to whichever thread asks first, so that a thread
waiting for it may never get it unless the moment lets it in. Each row runs
in a child process with a time-out, so that a wait that never lets the other
thread in fails rather than holding the test run."""

import os
import shutil
import signal
import tempfile
import threading
import time
import unittest

from velmora import connect

from simsupport import SimulatorTestCase, run_python, tail

PROGRAM = """int stop;
int waitForStop(void)
{
    while (!stop) {
    }
    return 7;
}
int stubbed(int x)
{
    return x;
}
int stubUntilStop(void)
{
    int s = 0;
    while (!stop) {
        s = s + stubbed(1);
    }
    return 7;
}
int main(void)
{
    while (1) {
    }
    return 0;
}
"""

CHILD_VARIABLE = "VELM_THREADS_DURING_POLLS_CHILD"
# The other thread's sleep, taken in naps this short, so that each time it
# waits for the interpreter's lock counts.
SLEEP_S = 2.0
NAP_S = 0.001
# Many times what the sleep takes while the other threads get the lock
# within a nap (about 2.5 s): a wait that keeps it for a query's or a poll's
# length at a time (a simulated target advances inside each query) takes
# from 14 s to for ever.
SLEEP_BOUND_S = 10.0
# A SIGINT sent this long after the wait began ends it within the bound.
SIGINT_AFTER_S = 0.3
SIGINT_BOUND_S = 10.0
# A child still running after this long waits without end.
CHILD_SECONDS = 120

S = connect.CTestSpecification
Exec = connect.CExecutionController
Debug = connect.DuvalinkDebug


def nap_for(seconds):
    """Sleeps in short naps, taking the interpreter's lock after each: a
    nap whose end waits for the lock makes the sleep longer."""
    for _ in range(int(seconds / NAP_S)):
        time.sleep(NAP_S)


@unittest.skipUnless(os.environ.get(CHILD_VARIABLE), "runs in a child process of ThreadsDuringPollsTest")
class ThreadsDuringPollsChild(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-polls-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.saved_handler = signal.signal(signal.SIGINT, signal.default_int_handler)
        self.download_program(PROGRAM)
        self.facade = connect.CDebugFacade(self.cmgr)
        self.facade.modify(Debug.fRealTime, "stop", "0")

    def tearDown(self):
        signal.signal(signal.SIGINT, self.saved_handler)
        del self.facade
        SimulatorTestCase.tearDown(self)

    def end_by_the_variable(self):
        connect.CDataController(self.cmgr).modify(Debug.fRealTime, "stop", "1")

    def end_by_a_stop(self):
        connect.CDebugFacade(self.cmgr).stop()

    def run_test(self, text):
        runner = connect.CTestCase(self.cmgr)
        runner.runTest(S.parseTestSpec(text), connect.StrVector())
        return runner

    # Each polling wait: how it is made, and what ends it from the other
    # thread.
    def begin_expression(self):
        self.run_test("id: begin\ntestScope: systemTest\n"
                      "beginStopCondition: {stopType: rtExpression, rtExpression: stop == 1}\n"
                      "endStopCondition: {stopType: rtExpression, rtExpression: stop == 1}\n")

    def stub_over_and_over(self):
        self.run_test("func: [stubUntilStop, [], rv]\n"
                      "stubs:\n- stubbedFunc: stubbed\n  params: [x]\n  retValName: r\n")

    def unit_test_wait(self):
        self.run_test("func: [waitForStop, [], rv]\n")

    def polling_without_pause(self):
        self.facade.run()
        connect.CExecutionController(self.cmgr).waitUntilStopped(0, 0, False)

    def case_controller_polling_without_pause(self):
        controller = connect.CTestCaseController(self.cmgr, "waitForStop", "rv")
        self.assertTrue(controller.init())
        controller.run()
        controller.waitUntilStopped(0, 0)
        controller.destroy()

    WAITS = {
        "begin_expression": (begin_expression, end_by_the_variable),
        "stub_over_and_over": (stub_over_and_over, end_by_the_variable),
        "unit_test_wait": (unit_test_wait, end_by_the_variable),
        "polling_without_pause": (polling_without_pause, end_by_a_stop),
        "case_controller_polling_without_pause": (case_controller_polling_without_pause, end_by_the_variable),
    }

    def test_a_threads_sleep(self):
        self.sleep_then_end(nap_for)

    def test_a_threads_sleep_in_one_piece(self):
        self.sleep_then_end(time.sleep)

    def sleep_then_end(self, sleep):
        wait, end = self.WAITS[os.environ[CHILD_VARIABLE]]
        slept = []

        def sleep_then_end():
            try:
                began = time.time()
                sleep(SLEEP_S)
                slept.append(time.time() - began)
            finally:
                end(self)

        thread = threading.Thread(target=sleep_then_end)
        thread.start()
        wait(self)
        thread.join()
        print("slept %.2f s" % slept[0])
        self.assertLess(slept[0], SLEEP_BOUND_S)

    def test_a_sigint_from_a_thread(self):
        wait, end = self.WAITS[os.environ[CHILD_VARIABLE]]

        def interrupt():
            nap_for(SIGINT_AFTER_S)
            os.kill(os.getpid(), signal.SIGINT)

        thread = threading.Thread(target=interrupt)
        began = time.time()
        thread.start()
        try:
            self.assertRaises(KeyboardInterrupt, wait, self)
            interrupted = time.time() - began
        finally:
            thread.join()
            end(self)
        print("interrupted after %.2f s" % interrupted)
        self.assertLess(interrupted, SIGINT_AFTER_S + SIGINT_BOUND_S)


class ThreadsDuringPollsTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-py-polls-out-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_the_scripts_other_threads_run_while_a_call_polls(self):
        failures = []
        for wait in sorted(ThreadsDuringPollsChild.WAITS):
            for name in ("test_a_threads_sleep", "test_a_threads_sleep_in_one_piece", "test_a_sigint_from_a_thread"):
                environment = dict(os.environ)
                environment[CHILD_VARIABLE] = wait
                output = os.path.join(self.folder, wait + name + ".txt")
                status = run_python([os.path.abspath(__file__), "ThreadsDuringPollsChild." + name], CHILD_SECONDS,
                                    output, environment)
                with open(output) as text:
                    told = text.read()
                if status != 0 or "OK" not in told:
                    failures.append("%s, %s: %s\n%s" % (wait, name, "hung" if status is None else "ended",
                                                        tail(output)))
        self.assertEqual([], failures, "\n\n".join(failures))


if __name__ == "__main__":
    unittest.main()
