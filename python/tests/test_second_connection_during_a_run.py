"""A second ConnectionMgr connected to the same IDE is another client: its
calls are not the run's, and the run's connection does not refuse them. When
it resets the target, downloads a program or makes a test case of its own
while runTest runs a test (from a signal handler that runs inside the run's
wait, or from a thread that the handler starts and joins), or stops the
target and moves its PC onto the test's end, the run ends with
the IllegalStateException (AttributeError) that names what happened, its
result tells the same, and the runner's next test passes. A second client
that only writes memory leaves the test its own end.

The runs happen in one child interpreter that prints each outcome; an abort
(a sanitizer's report, a crash) fails the test with the call that caused
it."""
import textwrap
import unittest

from simsupport import CONNECT_PRIVATE_COPY, simulator_path
from test_enum_parameters import CallTableChildMixin, Raises, run_call_table

# The rest of the child's world after CONNECT_PRIVATE_COPY: a program whose
# waitForStop ends when `stop` is set and whose main returns at once, a
# second connection `other`, and a handler that makes the call once the run
# waits for its test.
SETUP = r'''
import json, signal, sys, threading

with open(os.path.join(folder, "prog.c"), "w") as out:
    out.write("int stop;\n"
              "int twice(int a) { return 2 * a; }\n"
              "int waitForStop(void)\n"
              "{\n"
              "    while (!stop) {\n"
              "    }\n"
              "    return 7;\n"
              "}\n"
              "int main(void) { return 0; }\n")
loader = connect.CLoaderController(mgr)
loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.join(folder, "prog.c"), False, "")
assert loader.download() == 0
other = connect.ConnectionMgr()
other.connect(pid.value)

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


PLACES = {"here": outcome, "thread": in_second_thread}


def case(place, code):
    """[the call's outcome, how the run ended, its result, the next test]."""
    connect.CDebugFacade(mgr).modify(connect.DuvalinkDebug.fMonitor, "stop", "0")
    r = connect.CTestCase(mgr)
    s = connect.CTestSpecification.parseTestSpec("id: wait\nfunc: [waitForStop, [], rv]\n")
    made = []

    def call():
        scope = {"connect": connect, "other": other}
        exec(code, scope)
        return scope.get("result")

    def handler(signum, frame):
        if made:
            return
        controller = r.getTestController()
        try:
            running = controller is not None and controller.getStatus() == RUNNING
        except Exception:
            running = False
        if not running:
            signal.setitimer(signal.ITIMER_REAL, 0.02)
            return
        made.append(PLACES[place](call))

    signal.signal(signal.SIGALRM, handler)
    signal.setitimer(signal.ITIMER_REAL, 0.05)
    try:
        # The time-out only guards against a run that never ends.
        ran = outcome(lambda: r.runTest(s, connect.StrVector(), 60000, False, None))
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
    result = r.getTestResults()
    verdict = [result.isError(), result.getExceptionString().split("\n")[0],
               r.getHostVars().getValue("${_rv}") if not result.isError() else None]

    def next_test():
        r.queltCpp("func: [twice, [21], rv]\ntestTimeout: 20000", connect.StrVector(), False)
        return [r.getTestResults().isError(), r.getHostVars().getValue("${_rv}")]

    return [made[0] if made else None, ran, verdict, outcome(next_test)]

for name, place, code in CALLS:
    sys.stdout.write(name + "\t" + json.dumps(case(place, code)) + "\n")
    sys.stdout.flush()
del loader
other.disconnect()
mgr.disconnect()
'''

RESTARTED = "The target was reset or a program was downloaded while the test ran: the test did not run to its own " \
            "end!"
REPLACED = "The IDE's test case is no longer the test's own: another client made or ran a test case while the " \
           "test ran!"
NOT_RETURNED = "The target came to the test's end other than by its function's return: the test did not run to " \
               "its own end!"
# Row -> (the second client's call, with `other` its connection; the run's
# exception, or None when the test passes with the return value 7).
CALLS = {
    "reset": ("result = connect.CExecutionController(other).reset()",
              Raises(AttributeError, RESTARTED, targetChange="reset")),
    # The program runs to the end of main, where the test's function would
    # have returned to.
    "reset and run": ("result = connect.CExecutionController(other).resetAndRun()",
                      Raises(AttributeError, RESTARTED, targetChange="reset")),
    "download": ("result = connect.CLoaderController(other).download()",
                 Raises(AttributeError, RESTARTED, targetChange="download")),
    "a test case of its own": ("""
        made = connect.CTestCaseController(other, "twice", "r")
        result = connect.CDebugFacade(other).modify(connect.DuvalinkDebug.fMonitor, "stop", "1")
        """, Raises(AttributeError, REPLACED)),
    "a write to memory only": (
        'result = connect.CDebugFacade(other).modify(connect.DuvalinkDebug.fMonitor, "stop", "1")', None),
    # What the function would return in r0, and the PC where it returns to:
    # the function never returned.
    "the PC moved onto the end": ('''
        facade = connect.CDebugFacade(other)
        facade.stop()
        facade.writeRegister(connect.DuvalinkDebug.fMonitor, "r0", connect.CValueType(32, 100))
        end = facade.getLabelAddress("_halt").getAddress()
        facade.writeRegister(connect.DuvalinkDebug.fMonitor, "pc", connect.CValueType(32, end))
        result = facade.run()
        ''', Raises(AttributeError, NOT_RETURNED,
                    runEnd="A client set the PC to the end address 0x00010008 (_halt).")),
}

PLACES = (("here", ""), ("thread", " from a second thread"))


class SecondConnectionDuringARunTest(CallTableChildMixin, unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        calls = [(name + suffix, place, textwrap.dedent(CALLS[name][0])) for place, suffix in PLACES
                 for name in sorted(CALLS)]
        script = "SIMULATOR = %r\n%sCALLS = %r\n%s" % (simulator_path(), CONNECT_PRIVATE_COPY, calls, SETUP)
        cls.results, cls.returncode, cls.stderr = run_call_table(script)
        cls.order = [call[0] for call in calls]

    def test_the_run_ends_as_its_target_tells(self):
        wrong = []
        for place, suffix in PLACES:
            for name in sorted(CALLS):
                key = name + suffix
                if key not in self.results:
                    wrong.append("%s: not run" % key)
                    continue
                made, ran, verdict, following = self.results[key]
                expected = CALLS[name][1]
                if made is None or made[0] != "ok":
                    difference = "the second client's call: %r" % made
                elif expected is None:
                    difference = None if ran[0] == "ok" and verdict == [False, "", "7"] else \
                        "the run: %r, its result: %r" % (ran, verdict)
                else:
                    difference = expected.differences(ran)
                    if difference is None and verdict[:2] != [True, expected.text]:
                        difference = "the run's result: %r" % verdict
                if difference is None and following != ["ok", repr([False, "42"])]:
                    difference = "the next test: %r" % following
                if difference is not None:
                    wrong.append("%s: %s" % (key, difference))
        self.assertEqual([], wrong)


if __name__ == "__main__":
    unittest.main()
