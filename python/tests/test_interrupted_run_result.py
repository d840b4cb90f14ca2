"""Ctrl-C at any moment of runTest: the simulator raises SIGINT at the start
of each of the library calls that one run makes, in turn, as the user's
Ctrl-C coming at that moment. Whenever it came before the run's end, the
call raises (KeyboardInterrupt on the main thread, EnvironmentError
"Interrupted by the user." on another thread) and getTestResults() is that
run's exception result "Interrupted by the user.": never a complete, passing
result, also when only the evaluation or the clean-up was left. A SIGINT
after the run's end leaves the run as it ended and reaches the script after
it."""

import ctypes
import signal
import threading
import time
import unittest

from velmora import connect

from simsupport import SimulatorTestCase

PROGRAM = """int total;
int scale = 10;
int helper(int x)
{
    return x * scale;
}
int useHelper(int a, int b)
{
    return helper(a) + b;
}
int main(void)
{
    return 0;
}
"""
# A stub, logs before and after, and assertions: the run has steps before
# the target runs, while it is stopped in the stub, and after it ended.
SPEC = """id: sweep
func: [useHelper, [2, 3], rv]
stubs:
- stubbedFunc: helper
  retValName: h
  assignSteps:
  - assign: {h: 7}
log: {before: [total], after: [total, scale]}
assert:
  expressions: [rv == 10]
"""
INTERRUPTED = "Interrupted by the user."
# Far beyond the time any machine takes for the main thread's handler to
# see a SIGINT that came: only against waiting for ever.
SEEN_WITHIN_S = 60


class InterruptedRunResultTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-interrupted-run-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.saved_handler = signal.getsignal(signal.SIGINT)
        self.lib.DuvalinkSim_Journal.restype = ctypes.c_char_p
        self.download_program(PROGRAM)
        self.runner = connect.CTestCase(self.cmgr)

    def tearDown(self):
        self.lib.DuvalinkSim_InterruptAtCall(ctypes.c_uint32(0))
        signal.signal(signal.SIGINT, self.saved_handler)
        del self.runner
        SimulatorTestCase.tearDown(self)

    def run_test(self):
        self.runner.runTest(connect.CTestSpecification.parseTestSpec(SPEC), connect.StrVector())

    def calls_of_a_run(self):
        """The number of library calls one run makes; the run passes."""
        self.lib.DuvalinkSim_ClearJournal()
        self.run_test()
        result = self.runner.getTestResults()
        self.assertFalse(result.isError(), result.toString())
        return len(self.lib.DuvalinkSim_Journal().decode("utf-8").splitlines())

    def interrupt_at(self, call):
        self.lib.DuvalinkSim_ClearJournal()
        self.lib.DuvalinkSim_InterruptAtCall(ctypes.c_uint32(call))

    def verdict(self):
        """What getTestResults() tells: "interrupted" for this run's
        exception result of the interruption, "passed" for a complete
        passing one, else its text."""
        result = self.runner.getTestResults()
        if result.getTestSpecification().getTestId() != "sweep":
            return "another run's result"
        if result.isException() and result.isError() and result.getExceptionString().startswith(INTERRUPTED):
            return "interrupted"
        if not result.isError():
            return "passed"
        return result.toString()

    def test_a_sigint_at_any_call_of_the_run_on_the_main_thread(self):
        signal.signal(signal.SIGINT, signal.default_int_handler)
        calls = self.calls_of_a_run()
        self.assertGreater(calls, 20)
        wrong = []
        for call in range(1, calls + 2):
            self.interrupt_at(call)
            try:
                self.run_test()
                ended = "returned"
            except KeyboardInterrupt:
                ended = "KeyboardInterrupt"
            # The plan of a SIGINT after the run's end is not used up.
            self.lib.DuvalinkSim_InterruptAtCall(ctypes.c_uint32(0))
            outcome = (ended, self.verdict())
            expected = ("KeyboardInterrupt", "interrupted") if call <= calls else ("returned", "passed")
            if outcome != expected:
                wrong.append("SIGINT at call %d of %d: %r" % (call, calls, outcome))
        self.assertEqual([], wrong)
        # The runner cleaned up after each: the next test passes.
        self.run_test()
        self.assertEqual("passed", self.verdict())

    def test_a_sigint_at_any_call_of_a_run_on_another_thread(self):
        """Python raises KeyboardInterrupt on the main thread only: the call
        on the other thread ends with the system's interruption, and the main
        thread's handler still sees the SIGINT."""
        seen = []
        signal.signal(signal.SIGINT, lambda signum, frame: seen.append(signum))
        answer = []

        def call_on_a_thread():
            def run():
                try:
                    self.run_test()
                    answer.append("returned")
                except EnvironmentError as error:
                    answer.append("interrupted" if INTERRUPTED in str(error) else repr(error))
                except Exception as error:
                    answer.append(repr(error))
            worker = threading.Thread(target=run)
            worker.start()
            worker.join()
            return answer.pop()

        # Without a SIGINT the call on a thread runs to its end.
        self.assertEqual("returned", call_on_a_thread())
        calls = self.calls_of_a_run()
        wrong = []
        for call in range(1, calls + 1):
            self.interrupt_at(call)
            seen_before = len(seen)
            outcome = (call_on_a_thread(), self.verdict())
            deadline = time.time() + SEEN_WITHIN_S
            while len(seen) == seen_before and time.time() < deadline:
                time.sleep(0.001)
            if outcome != ("interrupted", "interrupted") or len(seen) == seen_before:
                wrong.append("SIGINT at call %d of %d: %r, %d seen by the main thread"
                             % (call, calls, outcome, len(seen) - seen_before))
        self.assertEqual([], wrong)
        self.lib.DuvalinkSim_InterruptAtCall(ctypes.c_uint32(0))
        self.assertEqual("returned", call_on_a_thread())
        self.assertEqual("passed", self.verdict())


if __name__ == "__main__":
    unittest.main()
