"""A script's code that runs inside a runner's wait (a signal handler) may
call that runner again, itself or from a second thread that it starts and
joins. A run in progress belongs to the runner, not to a thread: a call that
starts, steps, re-initialises or ends a run is refused from either, as it
would replace or free what the waiting run goes on to use.
A call that reads the run's state answers, and stopTest stops the test. The
run then goes on until Ctrl-C ends it, and the runner's next test passes. The
runner's methods are found in the module's wrapper, so that a new one without
an entry here fails the test.

The runs happen in one child interpreter that prints each outcome; an abort
(a sanitizer's report of freed memory in use, a crash) fails the test with
the call that caused it."""
import textwrap
import unittest

from simsupport import CONNECT_PRIVATE_COPY, simulator_path
from test_enum_parameters import CallTableChildMixin, Raises, Returns, run_call_table
from test_execution_null_arguments import wrapped_parameters

# The rest of the child's world after CONNECT_PRIVATE_COPY: a program whose
# waitForStop runs until its variable stop is set, the outer runs, and a
# handler that makes the nested call once the run waits for its test.
SETUP = r'''
import json, signal, sys, threading
from velmora import _connect

with open(os.path.join(folder, "prog.c"), "w") as out:
    out.write("int stop;\n"
              "int sensor(int id) { return id; }\n"
              "int reads(int id)\n"
              "{\n"
              "    return sensor(id) + 1;\n"
              "}\n"
              "int waitForStop(void)\n"
              "{\n"
              "    while (!stop) {\n"
              "    }\n"
              "    return 7;\n"
              "}\n"
              "int twice(int a) { return 2 * a; }\n"
              "int main(void) { return 0; }\n")
loader = connect.CLoaderController(mgr)
loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.join(folder, "prog.c"), False, "")
assert loader.download() == 0

WAIT = "id: wait\nfunc: [waitForStop, [], rv]\n"
OTHER = "id: other\nfunc: [twice, [4], rv]\n"
UNIT = ("id: unit\nfunc: [reads, [3], rv]\nstubs:\n- stubbedFunc: sensor\n  retValName: r\n"
        "testPoints:\n- tpId: tp\n  location: {resourceType: file, resourceName: prog.c, line: 4}\n")
SYSTEM = "id: system\ntestScope: systemTest\nendStopCondition: {stopType: rtExpression, rtExpression: stop == 1}\n"
STOP_IN_MAIN = ("id: stop\ntestScope: systemTest\nendStopCondition: {stopType: breakpoint, "
                "bpLocation: {resourceType: file, resourceName: prog.c, line: 13}}\n")
RUNNING = connect.DuvalinkTest.stateRunning


def spec(text=OTHER):
    return connect.CTestSpecification.parseTestSpec(text)


def stop_condition():
    return spec(STOP_IN_MAIN).getEndStopCondition(False)


def point_result():
    return connect.CTestPointResult()


def run_test(r, s):
    r.runTest(s, connect.StrVector())


def steps(r, s):
    """The runner's steps as a script performs them, with its clean-up."""
    try:
        r.runTest_init_target(s, False, False)
        r.runTest_init_test(False, False, 0)
        r.runTest_exec_begin()
        r.runTest_exec_loopStart(s, False, False)
        while not r.runTest_exec_waitForStop(s, 0):
            pass
    except BaseException:
        r.handleException()
        raise


OUTERS = {"runTest": run_test, "steps": steps}


def outcome(action):
    try:
        return ["ok", action()]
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


def case(function, outer, place, code, ends_itself):
    """[the nested call's outcome and what it left, the run's outcome, the
    next test's outcome]; the nested call made in the handler itself or from
    a second thread."""
    r, s = connect.CTestCase(mgr), spec(WAIT)
    nested = []
    running = [True]

    def nested_call():
        scope = {"connect": connect, "F": getattr(_connect, function), "mgr": mgr, "r": r, "s": s, "spec": spec,
                 "stop_condition": stop_condition, "point_result": point_result, "OTHER": OTHER, "UNIT": UNIT,
                 "SYSTEM": SYSTEM}
        exec(code, scope)
        return [scope.get("result"), scope.get("then")]

    def handler(signum, frame):
        if not running[0]:
            return
        if nested:
            raise KeyboardInterrupt
        controller = r.getTestController()
        if controller is None or controller.getStatus() != RUNNING:
            signal.setitimer(signal.ITIMER_REAL, 0.05)
            return
        answer = PLACES[place](nested_call)
        nested.append(answer[:1] + answer[1] if answer[0] == "ok" else answer)
        # The run goes on with what it uses; the next signal ends it. A run
        # that the nested call ends gets the signal only if it never ends,
        # so that none comes as it ends by itself.
        signal.setitimer(signal.ITIMER_REAL, 60 if ends_itself else 0.1)

    signal.signal(signal.SIGALRM, handler)
    signal.setitimer(signal.ITIMER_REAL, 0.2)
    try:
        ran = outcome(lambda: OUTERS[outer](r, s))
    finally:
        running[0] = False
        signal.setitimer(signal.ITIMER_REAL, 0)

    def next_test():
        r.queltCpp("func: [twice, [21], rv]", connect.StrVector(), False)
        return [r.getTestResults().isError(), r.getHostVars().getValue("${_rv}")]

    return [nested[0] if nested else None, ran[:1], outcome(next_test)]

for name, function, outer, place, code, ends_itself in CALLS:
    outcome_of_case = case(function, outer, place, code, ends_itself)
    sys.stdout.write(name + "\t" + json.dumps(outcome_of_case, default=repr) + "\n")
    sys.stdout.flush()
del loader
mgr.disconnect()
'''

IN_PROGRESS = "A test is running on this runner: a call that starts, steps or ends a run must wait until the " \
              "running call returns!"


def refused():
    return Raises(AttributeError, IN_PROGRESS)


# Runner method -> (the nested call, with F the module's function, r the
# running runner and s its specification, setting `result` and optionally
# `then`; its answer; what `then` must be; how the run ends). The run waits
# for a test that does not end by itself.
CALLS = {
    "CTestCase_callStubs": ("""
        result = F(r, True, connect.StrVector(), point_result())
        """, refused()),
    "CTestCase_checkStopConditionExpr": ("""
        result = F(r, stop_condition())
        """, refused()),
    "CTestCase_checkStopConditionStop": ("""
        result = F(r, stop_condition())
        """, refused()),
    "CTestCase_clearTest": ("""
        result = F(r)
        """, refused()),
    "CTestCase_configureTraceCvrgProf": ("""
        result = F(r, spec("analyzer: {runMode: start, coverage: {isActive: true}}"), True)
        """, refused()),
    "CTestCase_deletePersistentVars": ("""
        result = F(r, spec("persistVars: {isDeleteAll: true}").getPersistentVars(False))
        """, refused()),
    "CTestCase_deleteStopConditionBP": ("""
        result = F(r, stop_condition(), "stop")
        """, refused()),
    "CTestCase_execTestPointEvalAssign": ("""
        result = F(r, r.getTestController(), connect.StrVector(), point_result())
        """, refused()),
    "CTestCase_getDebugFacade": ("""
        result = F(r).getCPUStatus().isRunning()
        """, Returns(True)),
    "CTestCase_getHostVars": ("""
        result = F(r).replaceHostVars("${_testId}")
        """, Returns("wait")),
    "CTestCase_getTestController": ("""
        result = connect.CTestCaseController.testState2str(F(r).getStatus())
        """, Returns("stateRunning")),
    "CTestCase_getTestResults": ("""
        result = F(r).getTestSpecification().getTestId()
        then = F(r, spec()).getTestSpecification().getTestId()
        """, Returns("wait"), "wait"),
    "CTestCase_handleException": ("""
        result = F(r)
        """, refused()),
    "CTestCase_isSystemTestStopOnBP": ("""
        result = F(r)
        """, Returns(False)),
    # Reading the target's memory while the test runs.
    "CTestCase_logStatus": ("""
        logged = point_result().getLogResult(False)
        result = F(r, r.getTestController(), spec("log: {before: [stop]}").getLog(False), 0, logged)
        then = "stop" in logged.toString()
        """, Returns(None), True),
    "CTestCase_queltCpp": ("""
        result = F(r, OTHER)
        """, refused()),
    "CTestCase_replaceHostVariables": ("""
        result = F(r, "${_testId}")
        """, Returns("wait")),
    "CTestCase_runTest": ("""
        result = F(r, spec(), connect.StrVector())
        """, refused()),
    "CTestCase_runTest_exec_begin": ("""
        result = F(r)
        """, refused()),
    "CTestCase_runTest_exec_end": ("""
        result = F(r)
        """, refused()),
    "CTestCase_runTest_exec_langSpecific": ("""
        result = F(r)
        """, refused()),
    "CTestCase_runTest_exec_loopStart": ("""
        result = F(r, s, False, True)
        """, refused()),
    "CTestCase_runTest_exec_waitForStop": ("""
        result = F(r, s, 0)
        """, refused()),
    "CTestCase_runTest_finalize": ("""
        result = F(r, connect.StrVector(), False, connect.StrVector())
        """, refused()),
    "CTestCase_runTest_init_target": ("""
        result = F(r, spec(), False, False)
        """, refused()),
    "CTestCase_runTest_init_test": ("""
        result = F(r, False, False, 0)
        """, refused()),
    "CTestCase_runUntilStopPoint": ("""
        result = F(r, stop_condition(), "stop")
        """, refused()),
    "CTestCase_setEnableStub": ("""
        result = F(r, spec(UNIT), "sensor", True)
        """, refused()),
    "CTestCase_setEnableTestPoint": ("""
        result = F(r, spec(UNIT), "tp", True)
        """, refused()),
    "CTestCase_setStopConditionBP": ("""
        result = F(r, stop_condition(), "stop")
        """, refused()),
    "CTestCase_setStopConditionForSysTest": ("""
        result = F(r, spec(SYSTEM))
        """, refused()),
    "CTestCase_setTargetException": ("""
        result = F(r, True)
        """, refused()),
    # The stopped test did not end: the run says so before Ctrl-C comes.
    "CTestCase_stopTest": ("""
        result = F(r)
        """, Returns(None), None, "AttributeError"),
    "CTestCase_waitForAnalyzerToDownloadData": ("""
        result = F(r, 0)
        """, refused()),
}

# The calls made again inside the wait of a script's own steps.
STEP_CALLS = ("CTestCase_runTest", "CTestCase_runTest_init_target", "CTestCase_handleException",
              "CTestCase_setTargetException")
RUNNING_CALL = {"runTest": "velm::CTestCase::runTest", "steps": "velm::CTestCase::runTest_exec_waitForStop"}


# Where the nested call is made: in the handler on the run's own thread, or
# from a second thread that the handler starts and joins. Both get the same
# answer.
PLACES = (("here", ""), ("thread", " from a second thread"))


def cases():
    """(name, method, outer run, place) of every case."""
    found = []
    for place, suffix in PLACES:
        found += [("%s in runTest%s" % (method, suffix), method, "runTest", place) for method in sorted(CALLS)]
        found += [("%s in steps%s" % (method, suffix), method, "steps", place) for method in STEP_CALLS]
    return found


class NestedRunnerCallTest(CallTableChildMixin, unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.objects, cls.methods = wrapped_parameters()
        calls = [(name, method, outer, place, textwrap.dedent(CALLS[method][0]), len(CALLS[method]) > 3)
                 for name, method, outer, place in cases() if method in cls.methods]
        script = "SIMULATOR = %r\n%sCALLS = %r\n%s" % (simulator_path(), CONNECT_PRIVATE_COPY, calls, SETUP)
        cls.results, cls.returncode, cls.stderr = run_call_table(script)
        cls.order = [call[0] for call in calls]

    def test_every_runner_method_has_an_entry(self):
        self.assertIn("CTestCase_runTest_init_target", self.methods)
        self.assertEqual([], sorted(name for name in self.methods if name not in CALLS),
                         "runner methods without an entry")
        self.assertEqual([], sorted(name for name in CALLS if name not in self.methods),
                         "entries that name no runner method")

    def test_each_nested_call_answers_and_the_run_goes_on(self):
        wrong = []
        for name, method, outer, _ in cases():
            if name not in self.results:
                wrong.append("%s: not run" % name)
                continue
            nested, ran, following = self.results[name]
            entry = CALLS[method]
            expected = entry[1]
            if isinstance(expected, Raises):
                expected = Raises(expected.kind, expected.text, runningCall=RUNNING_CALL[outer])
            if nested is None:
                wrong.append("%s: no nested call" % name)
                continue
            difference = expected.differences(nested)
            if difference is None and len(entry) > 2 and entry[2] != nested[2]:
                difference = "left %r instead of %r" % (nested[2], entry[2])
            if difference is None and ran != [entry[3] if len(entry) > 3 else "KeyboardInterrupt"]:
                difference = "the run ended with %r" % ran
            if difference is None and following != ["ok", [False, "42"]]:
                difference = "the next test: %r" % following
            if difference is not None:
                wrong.append("%s: %s" % (name, difference))
        self.assertEqual([], wrong)


if __name__ == "__main__":
    unittest.main()
