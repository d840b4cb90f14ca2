"""A run keeps what it learns of its target in the run, and works on the
test as it stood when the run began:

- one specification object run at once by two threads on two IDE instances,
  whose programs put the test point's line at different addresses, gives
  each run its own hit count and verdict; the result's specification tells
  where its run placed the test point, the script's object is unchanged;
- a thread that edits the running specification (assigns another test,
  clears an assertion) changes the object for the next run only: the
  result holds the test that ran and its verdict;
- what a run still writes is not handed out: while it runs, a thread or a
  signal handler that asks getTestResults() gets a result that says the
  run has not ended and names the running test, and an edit through its
  specification (the assertion replaced, the test point removed, another
  test assigned) reaches nothing: the test that must fail fails;
- a run that the script performs step by step gives its result once
  runTest_finalize has ended it, and a switch of a test point between its
  steps (before runTest_init_test, at a stop, from another thread) acts on
  the run under way;
- while CExecutionController.call runs its function, a runTest or another
  call on the same connection from another thread is refused
  (AttributeError "A test is running on this connection: ...") and the call
  returns its function's value.

The other thread acts once the target tells that the run (or the call) is
under way; every wait for that is bounded only against a run that never
gets there."""
import ctypes
import os
import signal
import time
import unittest

from velmora import connect

from simsupport import SimulatorTestCase, beside

S = connect.CTestSpecification
Exec = connect.CExecutionController
MONITOR = connect.DuvalinkDebug.fMonitor
RUNNING = connect.DuvalinkTest.stateRunning

# Far beyond the time any step here takes: only a run that never gets
# there runs into it.
NEVER_S = 120
NEVER_MS = NEVER_S * 1000

# The first target parks half way through the loop until `go` is set; the
# second never parks, and its extra function moves repeat's loop line (line
# 9 of repeat) to another line and address.
FIRST = """int parked;
int go;
int hits;
int repeat(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        if (i == n / 2) {
            parked = 1;
            while (!go) {
            }
        }
        hits = hits + 1;
    }
    return hits;
}
int main(void)
{
    return 0;
}
"""
FIRST_LINE = 13
SECOND = FIRST.replace("int go;\n", "int go = 1;\n").replace(
    "int repeat(int n)\n", "int pad(int x)\n{\n    int y;\n    y = x * 3;\n    return y + x;\n}\nint repeat(int n)\n")
SECOND_LINE = FIRST_LINE + 6

REPEATED = """id: repeated
func: [repeat, [200], rv]
testPoints:
- tpId: loop
  location: {resourceType: function, resourceName: repeat, line: 9}
  hitLimits: %s
assert: {expressions: [rv == 200]}
"""

WAITING = """int stop;
int entered;
int go;
int waitForStop(void)
{
    while (!stop) {
    }
    return 7;
}
int waitForGo(void)
{
    entered = 1;
    while (!go) {
    }
    return go + 41;
}
int twice(int x)
{
    return x + x;
}
int main(void)
{
    return 0;
}
"""

REFUSED = "A test is running on this connection"

NOT_ENDED = "The test's run has not ended: its result is given once the run has ended."

# Tests of FIRST's repeat that must fail, with an edit through the running
# result's specification that would make each pass: (case, the test, the
# edit; the assertions evaluated, the hit errors).
RUNNING_EDITS = [
    ("its assertion replaced", "id: asserted\nfunc: [repeat, [10], rv]\nassert: {expressions: [rv == 11]}\n",
     lambda spec: spec.getAssert(False).setExpressions(connect.StrVector(["rv == rv"])), ["rv == 11"], []),
    ("its test point removed", "id: limited\nfunc: [repeat, [10], rv]\ntestPoints:\n- tpId: loop\n"
     "  location: {resourceType: function, resourceName: repeat, line: 9}\n  hitLimits: {min: 0, max: 0}\n",
     lambda spec: spec.getTestPoints(False).remove(0), [], ["Hits expr.: 0 <= hits <= 0 -> hits = 10"]),
    ("another test assigned", "id: assigned\nfunc: [repeat, [10], rv]\nassert: {expressions: [rv == 11]}\n",
     lambda spec: spec.assign(S.parseTestSpec("id: other\nfunc: [repeat, [10], rv]\n"
                                              "assert: {expressions: [rv == 10]}\n")), ["rv == 11"], []),
]


def wait_until(condition, what):
    deadline = time.time() + NEVER_S
    while not condition():
        if time.time() > deadline:
            raise AssertionError("never came: " + what)
        time.sleep(0.01)


def global_of(cmgr, name):
    return connect.CDataController(cmgr).evaluate(MONITOR, name).getInt()


def hit_errors(result):
    errors = []
    hits = result.getTestPointResults(True)
    for index in range(hits.size()):
        expressions = connect.StrVector()
        texts = connect.StrVector()
        connect.CTestPointResult.cast(hits.get(index)).getExpressionErrors(expressions, texts)
        errors += ["%s -> %s" % pair for pair in zip(expressions, texts)]
    return errors


def assert_expressions(result):
    asserts = result.getAssertResults(True)
    return [connect.CTestExprResult.cast(asserts.get(index)).getExpression() for index in range(asserts.size())]


class RunStateIsTheRunsTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-runstate-"

    def second_connection(self):
        """A connection to another IDE instance that holds SECOND."""
        pid = ctypes.c_uint32(0)
        port = ctypes.c_uint16(0)
        self.lib.DuvalinkSim_CreateInstance(os.path.join(self.folder, "second.xjrf").encode("ascii"), b"second", None,
                                            ctypes.byref(pid), ctypes.byref(port))
        second = connect.ConnectionMgr()
        second.connect(pid.value)
        return second

    def test_one_specification_on_two_targets_at_once_gives_each_run_its_verdict(self):
        second = self.second_connection()
        # (hit limits, whether both runs fail, the hit errors of each)
        cases = [
            ("{min: 200, max: 200}", False, []),
            ("{min: 0, max: 190}", True, ["Hits expr.: 0 <= hits <= 190 -> hits = 200"]),
        ]
        first_path = self.download_program(FIRST, "a.c")
        second_path = self.download_program(SECOND, "b.c", second)
        for limits, failed, errors in cases:
            for cmgr, name, value in ((self.cmgr, "parked", "0"), (self.cmgr, "go", "0"), (self.cmgr, "hits", "0"),
                                      (second, "hits", "0")):
                connect.CDataController(cmgr).modify(MONITOR, name, value)
            spec = S.parseTestSpec(REPEATED % limits)
            first = connect.CTestCase(self.cmgr)

            def run_on_the_second_target():
                try:
                    wait_until(lambda: global_of(self.cmgr, "parked") == 1, "the first run half way")
                    runner = connect.CTestCase(second)
                    runner.runTest(spec, connect.StrVector(), NEVER_MS, False, None)
                    return runner
                finally:
                    connect.CDataController(self.cmgr).modify(MONITOR, "go", "1")

            thread, outcome = beside(run_on_the_second_target)
            first.runTest(spec, connect.StrVector(), NEVER_MS, False, None)
            thread.join()
            self.assertIsInstance(outcome[0], connect.CTestCase, outcome)
            runs = [("first", first, "a.c", FIRST_LINE, connect.CDebugFacade(self.cmgr), first_path),
                    ("second", outcome[0], "b.c", SECOND_LINE, connect.CDebugFacade(second), second_path)]
            addresses = []
            for name, runner, source, line, facade, path in runs:
                case = "%s, %s target" % (limits, name)
                result = runner.getTestResults()
                self.assertEqual(failed, result.isError(), case)
                self.assertEqual(errors, hit_errors(result), case)
                hits = result.getTestPointResults(True)
                self.assertEqual(200, hits.size(), case)
                last = connect.CTestPointResult.cast(hits.get(hits.size() - 1))
                self.assertEqual("repeat(), %s: %d" % (source, line), last.getLocation(), case)
                self.assertEqual(199, last.getHitNo(), case)
                # The result's test tells where its run placed the test point.
                placed = result.getTestSpecification().getTestPoint("loop")
                address = facade.getAddressOfSourceLine(path, line)[0]
                self.assertEqual(address, placed.getRuntimeAddress(), case)
                self.assertEqual("%s: %d" % (source, line), placed.getLocation(True).getRuntimeLocation(), case)
                addresses.append(address)
            self.assertNotEqual(addresses[0], addresses[1])
            # The script's object is as it was read.
            self.assertTrue(spec.equalsData(S.parseTestSpec(REPEATED % limits)), limits)
            self.assertEqual(0, spec.getTestPoint("loop").getRuntimeAddress(), limits)
            self.assertEqual("", spec.getTestPoint("loop").getLocation(True).getRuntimeLocation(), limits)
        second.disconnect()

    def test_an_edit_of_the_running_specification_reaches_the_next_run_only(self):
        self.download_program(WAITING)
        other = "id: second\nfunc: [waitForStop, [], rv]\nassert: {expressions: [rv == 8]}\n"

        def clear_assert(spec):
            spec.getAssert(False).setExpressions(connect.StrVector())

        def assert_of(spec):
            expressions = connect.StrVector()
            spec.getAssert(True).getExpressions(expressions)
            return list(expressions)

        # (case, the running test, the edit; whether the run failed, the
        # asserts it evaluated; then the id and asserts of the object, and
        # whether the next run fails)
        rows = [
            ("another test assigned", "id: first\nfunc: [waitForStop, [], rv]\nassert: {expressions: [rv == 7]}\n",
             lambda spec: spec.assign(S.parseTestSpec(other)), False, ["rv == 7"], "second", ["rv == 8"], True),
            ("its assertion cleared", "id: failing\nfunc: [waitForStop, [], rv]\nassert: {expressions: [rv == 8]}\n",
             clear_assert, True, ["rv == 8"], "failing", [], False),
        ]
        for case, yaml, edit, failed, evaluated, edited_id, edited_asserts, next_failed in rows:
            connect.CDataController(self.cmgr).modify(MONITOR, "stop", "0")
            spec = S.parseTestSpec(yaml)
            runner = connect.CTestCase(self.cmgr)

            def edit_while_it_runs():
                try:
                    wait_until(lambda: runner.getTestController() is not None and
                               runner.getTestController().getStatus() == RUNNING, "the running test")
                    edit(spec)
                finally:
                    connect.CDataController(self.cmgr).modify(MONITOR, "stop", "1")

            thread, outcome = beside(edit_while_it_runs)
            runner.runTest(spec, connect.StrVector(), NEVER_MS, False, None)
            thread.join()
            self.assertEqual([None], outcome, case)
            result = runner.getTestResults()
            self.assertEqual(failed, result.isError(), case)
            self.assertEqual(yaml.split("\n")[0][4:], result.getTestSpecification().getTestId(), case)
            self.assertEqual(evaluated, assert_expressions(result), case)
            self.assertEqual((edited_id, edited_asserts), (spec.getTestId(), assert_of(spec)), case)
            # The next run runs the edited test.
            runner.runTest(spec, connect.StrVector(), NEVER_MS, False, None)
            self.assertEqual(next_failed, runner.getTestResults().isError(), case)
            self.assertEqual(edited_asserts, assert_expressions(runner.getTestResults()), case)

    def test_the_running_result_is_not_handed_out(self):
        self.download_program(FIRST)
        data = connect.CDataController(self.cmgr)

        def parked():
            return global_of(self.cmgr, "parked") == 1

        def on_a_thread(act):
            def wait_and_act():
                wait_until(parked, "the run half way")
                return act()
            thread, outcome = beside(wait_and_act)
            return thread.join, outcome

        def in_a_handler(act):
            outcome = []

            def handler(signum, frame):
                if outcome:
                    return
                if not parked():
                    signal.setitimer(signal.ITIMER_REAL, 0.02)
                    return
                try:
                    outcome.append(act())
                except Exception as error:
                    outcome.append("%s: %s" % (type(error).__name__, error))

            signal.signal(signal.SIGALRM, handler)
            signal.setitimer(signal.ITIMER_REAL, 0.02)
            return lambda: signal.setitimer(signal.ITIMER_REAL, 0), outcome

        saved = signal.getsignal(signal.SIGALRM)
        self.addCleanup(signal.signal, signal.SIGALRM, saved)
        self.addCleanup(signal.setitimer, signal.ITIMER_REAL, 0)
        # A runner with a passed run before: neither that result nor the
        # running one is what a reader gets.
        runner = connect.CTestCase(self.cmgr)
        for place, start in (("a thread", on_a_thread), ("a signal handler", in_a_handler)):
            for case, yaml, edit, evaluated, errors in RUNNING_EDITS:
                name = "%s, from %s" % (case, place)
                for variable, value in (("parked", "0"), ("go", "1"), ("hits", "0")):
                    data.modify(MONITOR, variable, value)
                runner.runTest(S.parseTestSpec("id: before\nfunc: [repeat, [2], rv]\n"), connect.StrVector())
                self.assertFalse(runner.getTestResults().isError(), name)
                for variable in ("parked", "go", "hits"):
                    data.modify(MONITOR, variable, "0")
                spec = S.parseTestSpec(yaml)

                def read_and_edit():
                    try:
                        running = runner.getTestResults()
                        seen = [running.isError(), running.isException(), running.getExceptionString(),
                                running.getTestSpecification().getTestId(),
                                running.getTestSpecification().getFunctionUnderTest(True).getName()]
                        # The reader's test may lack what the edit changes
                        # (a test point to remove): the run is untouched
                        # either way.
                        try:
                            edit(running.getTestSpecification())
                        except Exception:
                            pass
                        return seen
                    finally:
                        data.modify(MONITOR, "go", "1")

                finish, outcome = start(read_and_edit)
                try:
                    runner.runTest(spec, connect.StrVector(), NEVER_MS, False, None)
                finally:
                    finish()
                self.assertEqual([[True, True, NOT_ENDED, yaml.split("\n")[0][4:], "repeat"]], outcome, name)
                result = runner.getTestResults()
                self.assertTrue(result.isError(), name)
                self.assertEqual(evaluated, assert_expressions(result), name)
                self.assertEqual(errors, hit_errors(result), name)
                self.assertTrue(result.getTestSpecification().equalsData(S.parseTestSpec(yaml)), name)
                self.assertTrue(spec.equalsData(S.parseTestSpec(yaml)), name)

    def test_a_scripts_steps_give_the_result_at_their_end_and_their_switches_act_on_the_run(self):
        self.download_program(FIRST)
        connect.CDataController(self.cmgr).modify(MONITOR, "go", "1")
        test = ("id: stepped\nfunc: [repeat, [4], rv]\ntestPoints:\n- tpId: loop\n"
                "  location: {resourceType: function, resourceName: repeat, line: 9}\n%s")
        custom = "  isCustomActivation: true\n"

        def here(action):
            action()

        def on_a_thread(action):
            thread, outcome = beside(action)
            thread.join()
            self.assertEqual([None], outcome)

        # (case, more of the test point, after which step the script
        # switches it, on or off, from where; the stops at it)
        rows = [
            ("off before runTest_init_test", "", "runTest_init_target", False, here, 0),
            ("off at its first stop", "", "stop 1", False, here, 1),
            ("a custom one on before runTest_init_test", custom, "runTest_init_target", True, here, 4),
            ("a custom one on from a thread between the steps", custom, "runTest_init_test", True, on_a_thread, 4),
            ("a custom one on, then off before runTest_init_test", custom, "runTest_init_target", None, here, 0),
        ]
        runner = connect.CTestCase(self.cmgr)
        for case, more, when, enable, place, stops in rows:
            runner.queltCpp("id: before\nfunc: [repeat, [1], rv]", connect.StrVector(), False)
            connect.CDataController(self.cmgr).modify(MONITOR, "hits", "0")
            spec = S.parseTestSpec(test % more)
            not_ended = []

            def step(name, action):
                answer = action()
                if name == when:
                    for on in ([True, False] if enable is None else [enable]):
                        place(lambda: runner.setEnableTestPoint(spec, "loop", on))
                if name != "runTest_finalize":
                    result = runner.getTestResults()
                    not_ended.append((result.getExceptionString(), result.getTestSpecification().getTestId()))
                return answer

            step("runTest_init_target", lambda: runner.runTest_init_target(spec, False, False))
            step("runTest_init_test", lambda: runner.runTest_init_test(False, False, 0))
            step("runTest_exec_begin", runner.runTest_exec_begin)
            seen, is_continue = 0, False
            while True:
                step("loop", lambda: runner.runTest_exec_loopStart(spec, seen > 0, is_continue))
                while not step("wait", lambda: runner.runTest_exec_waitForStop(spec, 0)):
                    pass
                is_continue = step("stop %d" % (seen + 1), runner.runTest_exec_langSpecific)
                if not is_continue:
                    break
                seen += 1
            step("runTest_exec_end", runner.runTest_exec_end)
            step("runTest_finalize", lambda: runner.runTest_finalize(connect.StrVector(), False, connect.StrVector()))
            self.assertEqual([(NOT_ENDED, "stepped")], sorted(set(not_ended)), case)
            self.assertEqual(stops, seen, case)
            result = runner.getTestResults()
            self.assertEqual(("stepped", False), (result.getTestSpecification().getTestId(), result.isError()), case)
            self.assertEqual(stops, result.getTestPointResults(True).size(), case)
            self.assertEqual("4", runner.getHostVars().getValue("${_rv}"), case)

    def test_a_run_or_a_call_during_a_call_on_its_connection_is_refused(self):
        self.download_program(WAITING)
        tried = []

        def refused(action):
            try:
                action()
            except AttributeError as error:
                return str(error).split(":")[0]
            return "not refused"

        def try_while_the_call_runs():
            try:
                wait_until(lambda: global_of(self.cmgr, "entered") == 1, "the called function")
                tried.append(refused(lambda: connect.CTestCase(self.cmgr).runTest(
                    S.parseTestSpec("func: [twice, [2], rv]"), connect.StrVector())))
                tried.append(refused(lambda: Exec(self.cmgr).call("twice", "2")))
            finally:
                connect.CDataController(self.cmgr).modify(MONITOR, "go", "1")

        thread, outcome = beside(try_while_the_call_runs)
        returned = Exec(self.cmgr).call("waitForGo", connect.StrVector(), NEVER_MS)
        thread.join()
        self.assertEqual([None], outcome)
        self.assertEqual("42", returned)
        self.assertEqual([REFUSED, REFUSED], tried)
        # Once the call returned, a run and a call on the connection pass.
        runner = connect.CTestCase(self.cmgr)
        runner.queltCpp("func: [twice, [21], rv]", connect.StrVector(), False)
        self.assertEqual((False, "42"), (runner.getTestResults().isError(), runner.getHostVars().getValue("${_rv}")))
        self.assertEqual("4", Exec(self.cmgr).call("twice", "2"))


if __name__ == "__main__":
    unittest.main()
