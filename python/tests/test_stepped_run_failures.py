"""A script that performs a run's steps itself and meets a step that raises
calls handleException as it cleans up: the run's result then holds that
step's failure, as runTest's result holds it for the same test
(isError() and isException() true, the failure's headline first), never a
pass; and when no step raised (the script's own code failed between them)
the result is an error all the same. The rows of
tests/fixtures/execution/steppedfailures/rows.txt, which the library's own
test runs as well."""
import os
import time
import unittest

from velmora import connect

from simsupport import ROOT, SimulatorTestCase, read_row_table

ROWS = os.path.join(ROOT, "tests", "fixtures", "execution", "steppedfailures", "rows.txt")
PROGRAM = os.path.join(ROOT, "tests", "fixtures", "execution", "runner.c")
UNKNOWN = "The test run failed for an unknown reason!"


def rows():
    found = []
    for number, fields in read_row_table(ROWS, 4):
        if fields[1] not in ("none", "past the time-out"):
            raise ValueError("%s:%d: a pause the table does not name" % (ROWS, number))
        found.append((number, fields[0], fields[1] != "none", fields[2].replace("\\n", "\n"), fields[3]))
    return found


def run_by_steps(r, s, step_that_pauses=None):
    """Performs the run's steps as the rows' script does until one raises,
    then calls handleException; the name of the step that raised (None when
    none did)."""
    current = [None]

    def step(name, action):
        current[0] = name
        if name == step_that_pauses:
            time.sleep(2 * s.getTestTimeout() / 1000.0)
        return action()

    try:
        step("runTest_init_target", lambda: r.runTest_init_target(s, False, False))
        step("runUntilStopPoint", lambda: r.runUntilStopPoint(s.getBeginStopCondition(True), s.getTestId()))
        step("runTest_init_test", lambda: r.runTest_init_test(True, False, s.getTestTimeout()))
        step("runTest_exec_begin", r.runTest_exec_begin)
        again = False
        first = True
        while first or again:
            step("runTest_exec_loopStart", lambda: r.runTest_exec_loopStart(s, not first, again))
            first = False
            while not step("runTest_exec_waitForStop", lambda: r.runTest_exec_waitForStop(s, 0)):
                pass
            again = step("runTest_exec_langSpecific", r.runTest_exec_langSpecific)
        step("runTest_exec_end", r.runTest_exec_end)
        step("runTest_finalize", lambda: r.runTest_finalize(connect.StrVector(), False, connect.StrVector()))
    except Exception:
        r.handleException()
        return current[0]
    return None


def verdict(result):
    return [result.getTestSpecification().getTestId(), result.isError(), result.isException(),
            result.getExceptionString().split("\n")[0]]


def without_handle(text):
    """The text without the data item that numbers the IDE's test case,
    which each run makes anew."""
    return [line for line in text.split("\n") if "__handle__:" not in line]


class SteppedRunFailuresTest(SimulatorTestCase):

    def setUp(self):
        SimulatorTestCase.setUp(self)
        with open(PROGRAM) as source:
            self.download_program(source.read(), "runner.c")
        self.runner = connect.CTestCase(self.cmgr)

    def tearDown(self):
        del self.runner
        SimulatorTestCase.tearDown(self)

    def next_test_passes(self, r):
        r.queltCpp("func: [addOne, [41], rv]\nassert: {expressions: [rv == 42]}", connect.StrVector(), False)
        self.assertFalse(r.getTestResults().isError())

    def test_handle_exception_after_a_raising_step_gives_the_steps_failure(self):
        r = self.runner
        for line, name, is_pause, yaml, first_line in rows():
            s = connect.CTestSpecification.parseTestSpec(yaml)
            raised = run_by_steps(r, s, name if is_pause else None)
            self.assertEqual([name, [s.getTestId(), True, True, first_line]],
                             [raised, verdict(r.getTestResults())], "rows.txt:%d" % line)
            self.next_test_passes(r)

    def test_the_result_tells_what_run_test_tells_of_the_same_test(self):
        r = self.runner
        for yaml in ("id: endless\nfunc: [spin]\ntestTimeout: 200", "id: target\nfunc: [spin]\ntestTimeout: 1",
                     "id: assert\nfunc: [helper, [1], rv]\nassert: {expressions: [nosuchVariable == 1]}"):
            s = connect.CTestSpecification.parseTestSpec(yaml)
            with self.assertRaises(Exception):
                r.runTest(s, connect.StrVector())
            whole = r.getTestResults().getExceptionString()
            self.assertNotEqual(None, run_by_steps(r, s), yaml)
            self.assertEqual(without_handle(whole), without_handle(r.getTestResults().getExceptionString()), yaml)

    def test_handle_exception_without_a_failed_step_is_no_pass(self):
        r = self.runner
        s = connect.CTestSpecification.parseTestSpec("id: own\nfunc: [helper, [4], rv]")
        r.runTest_init_target(s, False, False)
        r.runTest_init_test(True, False, 0)
        try:
            raise ValueError("the script's own function failed")
        except ValueError:
            r.handleException()
        self.assertEqual(["own", True, True, UNKNOWN], verdict(r.getTestResults()))
        # After a run's end, a failing call and handleException leave its
        # result as it was.
        r.queltCpp("id: passed\nfunc: [addOne, [41], rv]\nassert: {expressions: [rv == 42]}")
        passed = r.getTestResults()
        with self.assertRaises(Exception):
            r.runTest_exec_waitForStop(None, 0)
        r.handleException()
        self.assertEqual(["passed", False, False, ""], verdict(r.getTestResults()))
        self.assertEqual(["passed", False, False, ""], verdict(passed))


if __name__ == "__main__":
    unittest.main()
