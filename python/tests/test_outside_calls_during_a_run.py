"""Nothing from outside a run reaches its verdict: a host variable that a
signal handler or another thread writes into the runner's table while
runTest runs the test is kept in the table for the next run, and the run
judges with the value it had as the run began; setTargetException from
there raises AttributeError "A test is running on this runner: ...", and
the test passes. A script that performs the steps itself does both between
them, and the run's next step works with it. The rows of
tests/fixtures/execution/outsidecalls/rows.txt, which the library's own test
runs as well.

The runs happen in one child interpreter that prints each outcome; an abort
(a sanitizer's report, a crash) fails the test with the row that caused
it."""
import os
import unittest

from simsupport import CONNECT_PRIVATE_COPY, ROOT, read_row_table, simulator_path
from test_enum_parameters import CallTableChildMixin, Raises, run_call_table

ROWS = os.path.join(ROOT, "tests", "fixtures", "execution", "outsidecalls", "rows.txt")
PROGRAM = os.path.join(ROOT, "tests", "fixtures", "execution", "runner.c")

# The rest of the child's world after CONNECT_PRIVATE_COPY: the runner's
# program on the target, and a handler that makes the row's call once the
# run waits for its test.
SETUP = r'''
import json, signal, sys, threading

loader = connect.CLoaderController(mgr)
loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, PROGRAM, False, "")
assert loader.download() == 0

TEST = "id: outside\nfunc: [sumTo, [300000], rv]\nassert: {expressions: ['rv == ${want}']}"
RUNNING = connect.DuvalinkTest.stateRunning


def outcome(action):
    try:
        return ["ok", repr(action())]
    except Exception as error:
        return [type(error).__name__, str(error)]


def in_second_thread(action):
    """action's outcome, run on a thread that the handler joins."""
    answer = []
    worker = threading.Thread(target=lambda: answer.append(outcome(action)))
    worker.start()
    worker.join()
    return answer[0]


def case(call, place):
    """[the call's outcome, the run's outcome, the result's isError,
    isException, isExpressionError, isTargetException, ${want} and ${_rv}
    in the table after the run, the next test's outcome]."""
    r = connect.CTestCase(mgr)
    r.getHostVars().setValue("${_rv}", "none")
    if call == "host variable":
        r.getHostVars().setValue("${want}", "12345")
        action = lambda: r.getHostVars().setValue("${want}", "rv")
    else:
        r.getHostVars().setValue("${want}", "rv")
        action = lambda: r.setTargetException(True)
    s = connect.CTestSpecification.parseTestSpec(TEST)
    made = []

    def run():
        if place != "between steps":
            r.runTest(s, connect.StrVector())
            return
        r.runTest_init_target(s, False, False)
        r.runTest_init_test(True, False, 0)
        r.runTest_exec_begin()
        again = False
        first = True
        while first or again:
            r.runTest_exec_loopStart(s, not first, again)
            first = False
            while not r.runTest_exec_waitForStop(s, 0):
                pass
            again = r.runTest_exec_langSpecific()
        made.append(outcome(action))
        r.runTest_exec_end()
        r.runTest_finalize(connect.StrVector(), False, connect.StrVector())

    def handler(signum, frame):
        if made:
            return
        controller = r.getTestController()
        if controller is None or controller.getStatus() != RUNNING:
            signal.setitimer(signal.ITIMER_REAL, 0.01)
            return
        made.append(in_second_thread(action) if place == "another thread" else outcome(action))

    if place != "between steps":
        signal.signal(signal.SIGALRM, handler)
        signal.setitimer(signal.ITIMER_REAL, 0.01)
    try:
        ran = outcome(run)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
    result = r.getTestResults()
    verdict = [result.isError(), result.isException(), result.isExpressionError(), result.isTargetException()]
    table = [r.getHostVars().getValue("${want}"), r.getHostVars().getValue("${_rv}")]

    def next_test():
        r.queltCpp("func: [addOne, [41], rv]\nassert: {expressions: [rv == 42]}", connect.StrVector(), False)
        return r.getTestResults().isError()

    return [made[0] if made else None, ran[:1], verdict, table, outcome(next_test)]

for name, call, place in CALLS:
    sys.stdout.write(name + "\t" + json.dumps(case(call, place)) + "\n")
    sys.stdout.flush()
del loader
mgr.disconnect()
'''

IN_PROGRESS = "A test is running on this runner: a call that starts, steps or ends a run must wait until the " \
              "running call returns!"
# sumTo(300000) in the target's int, which wraps.
RETURN_VALUE = "2050177040"


def rows():
    return [["rows.txt:%d: %s, %s" % (number, fields[0], fields[1])] + fields
            for number, fields in read_row_table(ROWS, 3)]


class OutsideCallsDuringARunTest(CallTableChildMixin, unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.rows = rows()
        calls = [row[:3] for row in cls.rows]
        script = "SIMULATOR = %r\nPROGRAM = %r\n%sCALLS = %r\n%s" % (
            simulator_path(), PROGRAM, CONNECT_PRIVATE_COPY, calls, SETUP)
        cls.results, cls.returncode, cls.stderr = run_call_table(script)
        cls.order = [row[0] for row in cls.rows]

    def test_the_table_has_every_kind_of_row(self):
        self.assertEqual(set(["start value", "refused", "taken"]), set(row[3] for row in self.rows))

    def test_a_call_from_outside_a_run_never_reaches_its_verdict(self):
        wrong = []
        for name, call, place, comes in self.rows:
            if name not in self.results:
                wrong.append("%s: not run" % name)
                continue
            made, ran, verdict, table, following = self.results[name]
            if made is None:
                wrong.append("%s: the test ended before the call was made" % name)
                continue
            if comes == "start value":
                expected = [["ok", "None"], ["ok"], [True, False, True, False], ["rv", RETURN_VALUE]]
                difference = None if [made, ran, verdict, table] == expected else \
                    "%r instead of %r" % ([made, ran, verdict, table], expected)
            elif comes == "refused":
                difference = Raises(AttributeError, IN_PROGRESS,
                                    runningCall="velm::CTestCase::runTest").differences(made)
                if difference is None and [ran, verdict] != [["ok"], [False, False, False, False]]:
                    difference = "the run: %r %r" % (ran, verdict)
            else:
                is_flag = call == "setTargetException"
                expected = [["ok", "None"], ["ok"], [is_flag, False, False, is_flag]]
                difference = None if [made, ran, verdict] == expected else \
                    "%r instead of %r" % ([made, ran, verdict], expected)
            if difference is None and following != ["ok", "False"]:
                difference = "the next test: %r" % following
            if difference is not None:
                wrong.append("%s: %s" % (name, difference))
        self.assertEqual([], wrong)


if __name__ == "__main__":
    unittest.main()
