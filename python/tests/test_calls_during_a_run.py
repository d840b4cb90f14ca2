"""While runTest runs a test, nothing from outside the run changes its
target: a script's signal handler that runs inside the run's wait, or a
thread that it starts and joins, that downloads, resets or runs the target,
makes or drives a test case, or drives the running test case through its own
controller, is refused with IllegalStateException (AttributeError) "A test
is running on this connection: ..." naming the refused operation and the
running call. The run goes on untouched until Ctrl-C ends it as the error
"Interrupted by the user." (never as a pass), and the runner's next test
passes.

The table has a row for every operation that the connection's door refuses
(read from the client's sources), reached through a call of the module;
the few that no call of the module reaches on its own are named with the
reason. The runs happen in one child interpreter that prints each outcome;
an abort (a sanitizer's report, a crash) fails the test with the call that
caused it."""
import os
import re
import textwrap
import unittest

from simsupport import CONNECT_PRIVATE_COPY, simulator_path
from test_enum_parameters import CallTableChildMixin, Raises, run_call_table

SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "core")
DOOR = ("cduvalinkclient.cpp", "cduvalinkclientbeta.cpp")

# The rest of the child's world after CONNECT_PRIVATE_COPY: a program whose
# waitForStop never ends by itself, and a handler that makes the call once
# the run waits for its test, then ends the run with KeyboardInterrupt.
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

WAIT = "id: wait\nfunc: [waitForStop, [], rv]\n"
RUNNING = connect.DuvalinkTest.stateRunning


def outcome(action):
    try:
        return ["ok", repr(action())]
    except KeyboardInterrupt:
        return ["KeyboardInterrupt", ""]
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
    r = connect.CTestCase(mgr)
    s = connect.CTestSpecification.parseTestSpec(WAIT)
    made = []
    running = [True]

    def call():
        scope = {"connect": connect, "mgr": mgr, "r": r, "folder": folder, "os": os,
                 "Exec": connect.CExecutionController,
                 "ctrl": lambda: connect.CTestCaseController(mgr, r.getTestController().getTestCaseHandle())}
        exec(code, scope)
        return scope.get("result")

    def handler(signum, frame):
        if not running[0]:
            return
        if made:
            raise KeyboardInterrupt
        controller = r.getTestController()
        if controller is None or controller.getStatus() != RUNNING:
            signal.setitimer(signal.ITIMER_REAL, 0.02)
            return
        made.append(PLACES[place](call))
        signal.setitimer(signal.ITIMER_REAL, 0.05)

    signal.signal(signal.SIGALRM, handler)
    signal.setitimer(signal.ITIMER_REAL, 0.05)
    try:
        ran = outcome(lambda: r.runTest(s, connect.StrVector()))
    finally:
        running[0] = False
        signal.setitimer(signal.ITIMER_REAL, 0)
    result = r.getTestResults()
    verdict = [result.getTestSpecification().getTestId(), result.isError(), result.isException(),
               result.getExceptionString().split("\n")[0]]

    def next_test():
        # Bounded only against a target left broken for good.
        r.queltCpp("func: [twice, [21], rv]\ntestTimeout: 20000", connect.StrVector(), False)
        return [r.getTestResults().isError(), r.getHostVars().getValue("${_rv}")]

    return [made[0] if made else None, ran[:1], verdict, outcome(next_test)]

for name, place, code in CALLS:
    sys.stdout.write(name + "\t" + json.dumps(case(place, code)) + "\n")
    sys.stdout.flush()
del loader
mgr.disconnect()
'''

RC = "DuvalinkDebug::RunControl"
CONTROL = "DuvalinkTest::Control"
# Row -> (the call, with r the running runner, mgr its connection, Exec the
# execution controller's class and ctrl() a controller of the running test
# case by its handle, setting `result`; the operation refused).
CALLS = {
    "CDebugFacade.reset": ("result = r.getDebugFacade().reset()", RC + "(rReset)"),
    "CExecutionController.resetAndRun": ("result = Exec(mgr).resetAndRun()", RC + "(rResetAndRun)"),
    "CLoaderController.download": ("result = connect.CLoaderController(mgr).download()", RC + "(rDownload)"),
    "CDebugFacade.stop": ("result = r.getDebugFacade().stop()", RC + "(rStop)"),
    "CExecutionController.run": ("result = Exec(mgr).run()", RC + "(rRun)"),
    "CExecutionController.stepInst": ("result = Exec(mgr).stepInst()", RC + "(rStepInst)"),
    "CExecutionController.stepOverInst": ("result = Exec(mgr).stepOverInst()", RC + "(rStepOverInst)"),
    "CExecutionController.stepHigh": ("result = Exec(mgr).stepHigh()", RC + "(rStepHigh)"),
    "CExecutionController.stepOverHigh": ("result = Exec(mgr).stepOverHigh()", RC + "(rStepOverHigh)"),
    "CExecutionController.runUntilFunction": ("result = Exec(mgr).runUntilFunction('twice')", RC + "(rRunUntil)"),
    "CExecutionController.runUntilReturn": ("result = Exec(mgr).runUntilReturn()", RC + "(rRunUntilReturn)"),
    "CExecutionController.gotoFunction": ("result = Exec(mgr).gotoFunction('twice')", RC + "(rGoto)"),
    "CLoaderController.downloadWithoutCode": ("result = connect.CLoaderController(mgr).downloadWithoutCode()",
                                              RC + "(rDownloadNoCode)"),
    "CExecutionController.hotAttach": ("result = Exec(mgr).hotAttach()", RC + "(rAttach)"),
    "CExecutionController.hotDetach": ("result = Exec(mgr).hotDetach()", RC + "(rDetach)"),
    "CExecutionController.setSlowRun off": ("result = Exec(mgr).setSlowRun(False)", RC + "(rSlowRunOff)"),
    "CExecutionController.setSlowRun on": ("result = Exec(mgr).setSlowRun(True)", RC + "(rSlowRunOn)"),
    "CExecutionController.setKestrinTristateStatus": ("result = Exec(mgr).setKestrinTristateStatus(True)",
                                                       RC + "(rTristate)"),
    "CExecutionController.setKestrinTargetConnection": ("result = Exec(mgr).setKestrinTargetConnection(False)",
                                                         RC + "(rTargetHWConnect)"),
    "CLoaderController.targetDownload": (
        "result = connect.CLoaderController(mgr).targetDownload(connect.CDownloadConfiguration(), "
        "os.path.join(folder, 'prog.c'), '')", "DuvalinkDebug2::Download(daDownload)"),
    "CLoaderController.downloadFromList": (
        "result = connect.CLoaderController(mgr).downloadFromList(connect.CLoaderController.DLIST_PRIMARY, 0, False)",
        "DuvalinkDebug2::Download(daDLFromList)"),
    "a test case of another function": ("result = connect.CTestCaseController(mgr, 'twice', 'rv')",
                                        "DuvalinkTest::CreateTestCase"),
    # A call holds the connection as a run does: refused as it begins.
    "CExecutionController.call": ("result = Exec(mgr).call('twice', '2')", "velm::CExecutionController::call"),
    "destroy of the running test case": ("result = r.getTestController().destroy()", "DuvalinkTest::DestroyTestCase"),
    "clean of the running test case": ("result = r.getTestController().clean()", "DuvalinkTest::DestroyTestCase"),
    "CTestCaseController.createParameter": ("result = ctrl().createParameter(0, 'a', '1')",
                                            "DuvalinkTest::CreateParameter"),
    "a stub controller of a function": ("result = connect.CTestStubController(mgr, 'twice')",
                                        "DuvalinkTest::CreateStub"),
    "CTestStubController.createParameter": ("result = connect.CTestStubController(mgr).createParameter(0, 'a')",
                                            "DuvalinkTest::CreateStubParameter"),
    "CTestStubController.createReturnValue": ("result = connect.CTestStubController(mgr).createReturnValue('r')",
                                              "DuvalinkTest::CreateStubReturnValue"),
    "CTestCaseController.clearAllTests": ("result = connect.CTestCaseController.clearAllTests(mgr)",
                                          CONTROL + "(controlReset)"),
    "CTestCaseController.init": ("result = ctrl().init()", CONTROL + "(controlTestCaseInit)"),
    "CTestCaseController.run": ("result = ctrl().run()", CONTROL + "(controlTestCaseRun)"),
    "CTestCaseController.abort": ("result = ctrl().abort()", CONTROL + "(controlTestCaseAbort)"),
    "CTestCaseController.pause": ("result = ctrl().pause()", CONTROL + "(controlTestCasePause)"),
    "CTestCaseController.setDebugModeOn": ("result = ctrl().setDebugModeOn()",
                                           CONTROL + "(controlTestCaseSetDebugMode)"),
    "CTestCaseController.setTestBatch": ("result = connect.CTestCaseController.setTestBatch(mgr, True)",
                                         CONTROL + "(controlTestBatchBegin)"),
    "setTestBatchNS of the running test case": ("result = r.getTestController().setTestBatchNS(False)",
                                                CONTROL + "(controlTestBatchEnd)"),
    "CTestCaseController.initPersistentVars": ("result = ctrl().initPersistentVars()",
                                               CONTROL + "(controlPersistentVariablesInit)"),
    "CTestCaseController.cleanPersistentVars": ("result = ctrl().cleanPersistentVars()",
                                                CONTROL + "(controlPersistentVariablesClean)"),
    "CTestCaseController.commitDeletedVars": ("result = ctrl().commitDeletedVars()",
                                              CONTROL + "(controlPersistentVariablesApply)"),
    "CSystemTestController.init": ("result = connect.CSystemTestController(mgr).init()",
                                   CONTROL + "(controlSystemTestInit)"),
    "CSystemTestController.run": ("result = connect.CSystemTestController(mgr).run()",
                                  CONTROL + "(controlSystemTestRun)"),
    "CSystemTestController.stop": ("result = connect.CSystemTestController(mgr).stop()",
                                   CONTROL + "(controlSystemTestStop)"),
    "CTestCaseController.createUserStub": ("result = ctrl().createUserStub('twice', 'waitForStop')",
                                           "DuvalinkTest::CreateUserStub"),
    "CTestCaseController.createPersistentVariable": ("result = ctrl().createPersistentVariable('p', 'int')",
                                                     "DuvalinkTest::CreateVariableEx"),
    "CTestCaseController.deletePersistentVariable": ("result = ctrl().deletePersistentVariable('p')",
                                                     "DuvalinkTest::DeleteVariableEx"),
    "CTestCaseController.setTestTimeout": ("result = ctrl().setTestTimeout(100)", "DuvalinkTest::SetTestCaseTimeOut"),
    "CTestCaseController.createStub": ("result = ctrl().createStub(0, 'twice')", "DuvalinkTest::CreateStubEx"),
    # A second runner on the connection: refused as its run begins.
    "runTest of a second runner": (
        "result = connect.CTestCase(mgr).runTest(connect.CTestSpecification.parseTestSpec('func: [twice, [2], rv]'),"
        " connect.StrVector())", "velm::CTestCase::runTest"),
    "queltCpp of a second runner": ("result = connect.CTestCase(mgr).queltCpp('func: [twice, [2], rv]')",
                                    "velm::CTestCase::runTest"),
}

# The refused operations that no call of the module reaches on its own.
NOT_REACHED = {
    RC + "(rStep)": "no call sends it",
    RC + "(rStepOver)": "no call sends it",
    "DuvalinkDebug2::WriteRunWaitRead": "no call sends it",
    "DuvalinkTest::CreateVariable": "reached through the library's own interface only",
    "DuvalinkTest::DestroyVariable": "reached through the library's own interface only",
    "DuvalinkTest::DestroyStub": "reached through the library's own interface only",
    "DuvalinkTest::CreateRealtimeStub": "reached through the library's own interface only",
    "DuvalinkTest::CreateReturnValue": "sent only after CreateTestCase, which is refused first",
    CONTROL + "(controlTestCaseClean)": "no call sends it",
    CONTROL + "(controlSystemTest)": "no call sends it",
    CONTROL + "(controlSystemTestClean)": "no call sends it",
    CONTROL: "a code that the contract does not name",
}

MESSAGE = "A test is running on this connection: a call that downloads, resets or runs the target, or that makes, " \
          "drives or ends a test case, must wait until the test has ended!"


def door_operations():
    """The names of the operations that the client's forwarders refuse."""
    names = set()
    for name in DOOR:
        with open(os.path.join(SOURCES, name)) as source:
            names.update(re.findall(r'"(Duvalink\w*::\w+(?:\(\w+\))?)"', source.read()))
    return names


PLACES = (("here", ""), ("thread", " from a second thread"))


class CallsDuringARunTest(CallTableChildMixin, unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        calls = [(name + suffix, place, textwrap.dedent(CALLS[name][0])) for place, suffix in PLACES
                 for name in sorted(CALLS)]
        script = "SIMULATOR = %r\n%sCALLS = %r\n%s" % (simulator_path(), CONNECT_PRIVATE_COPY, calls, SETUP)
        cls.results, cls.returncode, cls.stderr = run_call_table(script)
        cls.order = [call[0] for call in calls]

    def test_every_refused_operation_has_a_row(self):
        door = door_operations()
        self.assertIn(RC + "(rReset)", door)
        rows = set(operation for _, operation in CALLS.values() if not operation.startswith("velm::"))
        self.assertEqual([], sorted(door - rows - set(NOT_REACHED)), "refused operations without a row")
        self.assertEqual([], sorted((rows | set(NOT_REACHED)) - door), "rows that name no refused operation")
        self.assertEqual([], sorted(rows & set(NOT_REACHED)), "rows of operations said not to be reached")

    def test_each_call_is_refused_and_the_run_ends_only_by_ctrl_c(self):
        wrong = []
        for place, suffix in PLACES:
            for name in sorted(CALLS):
                key = name + suffix
                if key not in self.results:
                    wrong.append("%s: not run" % key)
                    continue
                made, ran, verdict, following = self.results[key]
                expected = Raises(AttributeError, MESSAGE, operation=CALLS[name][1],
                                  runningCall="velm::CTestCase::runTest")
                difference = "no call made" if made is None else expected.differences(made)
                if difference is None and ran != ["KeyboardInterrupt"]:
                    difference = "the run ended with %r" % ran
                if difference is None and verdict != ["wait", True, True, "Interrupted by the user."]:
                    difference = "the run's result: %r" % verdict
                if difference is None and following != ["ok", repr([False, "42"])]:
                    difference = "the next test: %r" % following
                if difference is not None:
                    wrong.append("%s: %s" % (key, difference))
        self.assertEqual([], wrong)


if __name__ == "__main__":
    unittest.main()
