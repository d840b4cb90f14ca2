"""The test-execution classes (the runner CTestCase, the target-side test
cases and stubs, host variables, the filter controller and the globals
container) answer None for any object they take, and a runner answers every
call before its first run: with their own exception, or a result, never by
reading through a null pointer. The object parameters and the runner's
methods are found in the module's wrapper, so that a new one without an
entry here fails the test.

The calls run in one child interpreter that prints each outcome; an abort (a
sanitizer's report, a crash) fails the test with the call that caused it."""
import re
import textwrap
import unittest

from simsupport import CONNECT_PRIVATE_COPY, simulator_path
from test_enum_parameters import ARGUMENT_FAILURE, WRAPPER, CallTableChildMixin, Raises, Returns, run_call_table

CLASSES = ("CTestCase", "ITestCaseController", "CTestCaseController", "CSystemTestController",
           "CTestStubController", "CTestHostVars", "CTestFilterController", "CTestGlobalsContainer")
# A parameter that takes an object: a shared pointer, by value or reference.
OBJECT_TYPE = re.compile(r"SPtr( const)?( &)?$")
RUNNER_TYPE = re.compile(r"^velm::CTestCase (const )?\*$")


def wrapped_parameters():
    """(object parameters, runner methods): {(function, argument)} of every
    object parameter of the classes' functions (overloads gathered under
    their function), and {function} of every method of the runner."""
    with open(WRAPPER) as wrapper:
        text = wrapper.read()
    objects = set()
    methods = set()
    for function, argument, native in ARGUMENT_FAILURE.findall(text):
        name = function[len("new_"):] if function.startswith("new_") else function
        if name.split("_")[0] not in CLASSES:
            continue
        if OBJECT_TYPE.search(native):
            objects.add((function, int(argument)))
        if argument == "1" and RUNNER_TYPE.match(native):
            methods.add(function)
    return objects, methods


# The rest of the child's world after CONNECT_PRIVATE_COPY: a program
# downloaded, helpers that bring a runner into a run, and a clean-up after
# every call.
SETUP = r'''
import gc, json, sys
from velmora import _connect

# Line 7 (6 counted from 0) is the return in reads, line 10 main's body,
# which no unit test passes.
with open(os.path.join(folder, "prog.c"), "w") as out:
    out.write("int counter;\n"
              "int sensor(int id) { return id; }\n"
              "int reads(int id)\n"
              "{\n"
              "    int v = sensor(id);\n"
              "    v = v + 1;\n"
              "    return v;\n"
              "}\n"
              "int twice(int a) { return 2 * a; }\n"
              "int main(void) { while (counter < 1000) { counter++; } return reads(counter); }\n")
loader = connect.CLoaderController(mgr)
loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.join(folder, "prog.c"), False, "")
assert loader.download() == 0

PLAIN = "id: plain\nfunc: [twice, [4], rv]\nassert: {expressions: [rv == 8]}\n"
UNIT = ("id: unit\nfunc: [reads, [3], rv]\nstubs:\n- stubbedFunc: sensor\n  retValName: r\n"
        "testPoints:\n- tpId: tp\n  location: {resourceType: file, resourceName: prog.c, line: 6}\n"
        "log: {before: [counter]}\n")
SYSTEM = "id: system\ntestScope: systemTest\nendStopCondition: {stopType: rtExpression, rtExpression: counter == 7}\n"
STOP_IN_MAIN = ("id: stop\ntestScope: systemTest\nendStopCondition: {stopType: breakpoint, "
                "bpLocation: {resourceType: file, resourceName: prog.c, line: 9}}\n")

made = []


def spec(text=PLAIN):
    return connect.CTestSpecification.parseTestSpec(text)


def runner():
    """A fresh runner, cleaned up after the call."""
    made.append(connect.CTestCase(mgr))
    return made[-1]


def in_stub():
    """A runner whose unit test stopped in the stub of sensor, and its
    specification."""
    r, s = runner(), spec(UNIT)
    r.runTest_init_target(s, False, False)
    r.runTest_init_test(False, False, 0)
    r.runTest_exec_begin()
    r.runTest_exec_loopStart(s, False, False)
    while not r.runTest_exec_waitForStop(s, 0):
        pass
    return r, s


def in_system_test():
    """A runner whose system test is set up, the target not started yet."""
    r, s = runner(), spec(SYSTEM)
    r.runTest_init_target(s, False, False)
    r.runTest_init_test(False, False, 0)
    r.runTest_exec_begin()
    return r, s


def stop_condition():
    return spec(STOP_IN_MAIN).getEndStopCondition(False)


def point_result():
    return connect.CTestPointResult()


def clean_up():
    for r in made:
        r.handleException()
    del made[:]
    connect.CTestCaseController.setTestBatch(mgr, False)
    connect.CBreakpointController(mgr).deleteAll()


def outcome(function, code):
    scope = {"connect": connect, "F": getattr(_connect, function), "mgr": mgr, "spec": spec, "runner": runner,
             "in_stub": in_stub, "in_system_test": in_system_test, "stop_condition": stop_condition,
             "point_result": point_result, "PLAIN": PLAIN, "UNIT": UNIT, "SYSTEM": SYSTEM}
    try:
        exec(code, scope)
    except Exception as error:
        return [type(error).__name__, str(error), scope.get("then")]
    finally:
        clean_up()
    return ["ok", scope.get("result"), scope.get("then")]

for name, function, code in CALLS:
    sys.stdout.write(name + "\t" + json.dumps(outcome(function, code), default=repr) + "\n")
    sys.stdout.flush()
    gc.collect()
del loader
mgr.disconnect()
'''

NULL_CONNECTION = "It is not allowed to initialize velmora.connect class with null connection!"
NO_RUN = "No test is initialised: call runTest_init_target first!"
NO_SYSTEM_TEST = "The current test is no system test!"
NO_RECORD = "A record is required, but the pointer is empty!"
NO_ARGUMENT = "Argument must not be null!"


def refused(name):
    return Raises(ValueError, "Parameter '%s' may not be null!" % name)


# (function, argument) -> (the call with None for that argument, with F the
# module's function, setting `result` and optionally `then`; the answer;
# what `then` must be). Where a run lets the operation get further, the call
# is made in it.
NONE_CALLS = {
    ("CTestCase_applyDryRun", 1): ("""
        result = F(None, spec(), connect.CTestResult(spec()))
        """, Raises(ValueError, NO_RECORD, argument="targetSpec")),
    ("CTestCase_applyDryRun", 2): ("""
        result = F(spec(), None, connect.CTestResult(spec()))
        """, Raises(ValueError, NO_RECORD, argument="runSpec")),
    ("CTestCase_applyDryRun", 3): ("""
        result = F(spec(), spec(), None)
        """, Returns(False)),
    ("CTestCase_callStubs", 4): ("""
        r, s = in_stub()
        result = F(r, True, connect.StrVector(), None)
        """, refused("result")),
    ("CTestCase_checkStopConditionExpr", 2): ("""
        r, s = in_system_test()
        result = F(r, None)
        """, refused("stopCondition")),
    # The stop condition is not looked at: the time stop is due at once.
    ("CTestCase_checkStopConditionStop", 2): ("""
        r, s = in_system_test()
        result = F(r, None)
        then = connect.CTestCaseController.testState2str(r.getTestController().getStatus())
        """, Returns(None), "stateStop"),
    ("CTestCase_configureTraceCvrgProf", 2): ("""
        result = F(runner(), None, True)
        """, refused("testSpec")),
    # Nothing to delete.
    ("CTestCase_deletePersistentVars", 2): ("""
        result = F(runner(), None)
        """, Returns(None)),
    ("CTestCase_deleteStopConditionBP", 2): ("""
        result = F(runner(), None, "stop")
        """, refused("stopCondition")),
    ("CTestCase_execTestPointEvalAssign", 2): ("""
        r, s = in_stub()
        result = F(r, None, connect.StrVector(), point_result())
        """, refused("testCtrl")),
    ("CTestCase_execTestPointEvalAssign", 4): ("""
        r, s = in_stub()
        result = F(r, r.getTestController(), connect.StrVector(), None)
        """, refused("result")),
    # Without a controller or a coverage section there is no coverage.
    ("CTestCase_finalizeCoverage", 1): ("""
        coverage = spec("analyzer: {coverage: {isActive: true}}").getAnalyzer(False).getCoverage(False)
        result = F(None, coverage, "", connect.StrVector(), False, False, "", "", "")
        """, Returns(None)),
    ("CTestCase_finalizeCoverage", 2): ("""
        result = F(connect.CCoverageController2(mgr, "c.trd", "w"), None, "", connect.StrVector(), False, False,
                   "", "", "")
        """, Returns(None)),
    # The specification is not looked at.
    ("CTestCase_getTestResults", 2): ("""
        r = runner()
        r.queltCpp(PLAIN)
        result = F(r, None).getTestSpecification().getTestId()
        """, Returns("plain")),
    ("CTestCase_logStatus", 2): ("""
        r, s = in_stub()
        result = F(r, None, s.getLog(False), 0, point_result().getLogResult(False))
        """, refused("testCtrl")),
    # No log section: nothing to log.
    ("CTestCase_logStatus", 3): ("""
        r, s = in_stub()
        result = F(r, r.getTestController(), None, 0, point_result().getLogResult(False))
        """, Returns(None)),
    ("CTestCase_logStatus", 5): ("""
        r, s = in_stub()
        result = F(r, r.getTestController(), s.getLog(False), 0, None)
        """, refused("logResult")),
    ("CTestCase_runTest", 2): ("""
        result = F(runner(), None, connect.StrVector())
        """, refused("testSpec")),
    # No filter, or no filter controller: the test runs.
    ("CTestCase_runTest", 5): ("""
        r = runner()
        result = F(r, spec(), connect.StrVector(), False, None)
        then = r.getTestResults().isError()
        """, Returns(None), False),
    ("CTestCase_runTest", 6): ("""
        r = runner()
        result = F(r, spec(), connect.StrVector(), 0, False, None)
        then = r.getTestResults().isError()
        """, Returns(None), False),
    ("CTestCase_runTest", 7): ("""
        r = runner()
        result = F(r, spec(), connect.StrVector(), 0, False, connect.CTestFilter(), None)
        then = r.getTestResults().isError()
        """, Returns(None), False),
    ("CTestCase_runTest_exec_loopStart", 2): ("""
        r, s = in_stub()
        result = F(r, None, False, True)
        """, refused("testSpec")),
    ("CTestCase_runTest_exec_waitForStop", 2): ("""
        r, s = in_system_test()
        result = F(r, None, 0)
        """, refused("testSpec")),
    ("CTestCase_runTest_init_target", 2): ("""
        result = F(runner(), None, False, False)
        """, refused("testSpec")),
    # No begin stop condition: nothing to run to.
    ("CTestCase_runUntilStopPoint", 2): ("""
        r = runner()
        r.runTest_init_target(spec(SYSTEM), False, False)
        result = F(r, None, "system")
        """, Returns(None)),
    ("CTestCase_setEnableStub", 2): ("""
        result = F(runner(), None, "sensor", True)
        """, refused("testSpec")),
    ("CTestCase_setEnableTestPoint", 2): ("""
        result = F(runner(), None, "tp", True)
        """, refused("testSpec")),
    ("CTestCase_setStopConditionBP", 2): ("""
        result = F(runner(), None, "stop")
        """, refused("stopCondition")),
    ("CTestCase_setStopConditionForSysTest", 2): ("""
        r, s = in_system_test()
        result = F(r, None)
        """, refused("testSpec")),
    ("new_CTestCase", 1): ("""
        result = connect.CTestCase(None)
        """, Raises(ValueError, NULL_CONNECTION)),
    ("new_CTestCase", 2): ("""
        result = connect.CTestCase(mgr, None)
        """, refused("hostVars")),

    ("CTestCaseController_clearAllTests", 1): ("""
        result = F(None)
        """, Raises(ValueError, NULL_CONNECTION)),
    ("CTestCaseController_setTestBatch", 1): ("""
        result = F(None, True)
        """, Raises(ValueError, NULL_CONNECTION)),
    ("new_CTestCaseController", 1): ("""
        result = connect.CTestCaseController(None, "twice", "rv")
        """, Raises(ValueError, NULL_CONNECTION)),
    ("new_CSystemTestController", 1): ("""
        result = connect.CSystemTestController(None)
        """, Raises(ValueError, NULL_CONNECTION)),
    ("new_CTestStubController", 1): ("""
        result = connect.CTestStubController(None, "sensor")
        """, Raises(ValueError, NULL_CONNECTION)),

    ("CTestFilterController_countExecutableTests", 2): ("""
        result = F(connect.CTestFilterController(), None, 1, None)
        """, refused("testSpec")),
    # No filter: every test that runs counts.
    ("CTestFilterController_countExecutableTests", 4): ("""
        result = F(connect.CTestFilterController(), spec(), 0, None)
        """, Returns(1)),
    ("CTestFilterController_countTestCasesInGroup", 2): ("""
        result = F(connect.CTestFilterController(), None, connect.StrSet(), connect.StrSet(), connect.StrSet())
        """, refused("group")),
    ("CTestFilterController_filterTestSpec", 2): ("""
        result = F(connect.CTestFilterController(), None, False, connect.CTestFilter())
        """, refused("testSpec")),
    ("CTestFilterController_filterTestSpec", 4): ("""
        result = F(connect.CTestFilterController(), spec(), False, None)
        """, Returns(True)),
    ("CTestFilterController_getTestItemsForFilter", 2): ("""
        result = F(connect.CTestFilterController(), None, connect.StrVector(), connect.StrVector(),
                   connect.StrVector())
        """, refused("group")),
    ("CTestFilterController_isTestExecutable", 2): ("""
        result = F(connect.CTestFilterController(), None, None)
        """, refused("testSpec")),
    ("CTestFilterController_isTestExecutable", 3): ("""
        result = F(connect.CTestFilterController(), spec(), None)
        """, Returns(True)),
    ("CTestFilterController_refreshSymbols", 2): ("""
        result = F(connect.CTestFilterController(), None, connect.CTestGlobalsContainer())
        """, refused("envConfig")),
    ("CTestFilterController_refreshSymbols", 3): ("""
        result = F(connect.CTestFilterController(), connect.CTestBench().getTestEnvironmentConfig(False), None)
        """, refused("globals")),

    ("CTestGlobalsContainer_refresh", 2): ("""
        result = F(connect.CTestGlobalsContainer(), None, False)
        """, refused("connectionMgr")),

    ("CTestHostVars_createDiagramVars", 1): ("""
        result = F(None, connect.CTestDiagramConfig())
        """, Raises(ValueError, NO_ARGUMENT, argument="testSpec")),
    ("CTestHostVars_createDiagramVars", 2): ("""
        result = F(spec(), None)
        """, Raises(ValueError, NO_ARGUMENT, argument="diagramConfig")),
    ("CTestHostVars_createGrpAnalyzerFNameVars", 1): ("""
        result = F(None)
        """, Raises(ValueError, NO_ARGUMENT, argument="group")),
    ("CTestHostVars_createTcAnalyzerFNameVars", 1): ("""
        result = F(None)
        """, Raises(ValueError, NO_ARGUMENT, argument="testSpec")),
    ("CTestHostVars_getDiagramFileName", 1): ("""
        result = F(None, connect.CTestDiagramConfig())
        """, Raises(ValueError, NO_ARGUMENT, argument="testSpec")),
    ("CTestHostVars_getDiagramFileName", 2): ("""
        result = F(spec(), None)
        """, Raises(ValueError, NO_ARGUMENT, argument="diagramConfig")),
    ("CTestHostVars_initDiagramsVars", 2): ("""
        result = F(connect.CTestHostVars(), None)
        """, Raises(ValueError, NO_ARGUMENT, argument="diagramConfig")),
    ("CTestHostVars_initTestCaseVars", 2): ("""
        result = F(connect.CTestHostVars(), None, None)
        """, Raises(ValueError, NO_ARGUMENT, argument="testSpec")),
    # Without an environment the test's own core ID holds.
    ("CTestHostVars_initTestCaseVars", 3): ("""
        host_vars = connect.CTestHostVars()
        result = F(host_vars, spec("id: t\\ncoreId: core1\\n"), None)
        then = host_vars.replaceHostVars("${_testId} ${_coreId}")
        """, Returns(None), "t core1"),
    ("CTestHostVars_initTestGroupVars", 2): ("""
        result = F(connect.CTestHostVars(), None, None)
        """, Raises(ValueError, NO_ARGUMENT, argument="group")),
    ("CTestHostVars_initTestGroupVars", 3): ("""
        host_vars = connect.CTestHostVars()
        group = connect.CTestGroup()
        group.setTagValue(connect.CTestGroup.E_SECTION_GROUP_ID, "g")
        result = F(host_vars, group, None)
        then = host_vars.replaceHostVars("${_groupId}")
        """, Returns(None), "g"),
    ("new_CTestHostVars", 1): ("""
        result = connect.CTestHostVars(None)
        """, Raises(ValueError, NO_ARGUMENT, argument="other")),
}

# Runner method -> (the call on a fresh runner, with F the module's function;
# the answer; what `then` must be). A step of a run refuses to run before
# one; what needs no run works.
BEFORE_A_RUN_CALLS = {
    "CTestCase_callStubs": ("""
        result = F(runner(), True, connect.StrVector(), point_result())
        """, Raises(AttributeError, NO_RUN)),
    "CTestCase_checkStopConditionExpr": ("""
        result = F(runner(), stop_condition())
        """, Raises(AttributeError, NO_SYSTEM_TEST)),
    "CTestCase_checkStopConditionStop": ("""
        result = F(runner(), stop_condition())
        """, Raises(AttributeError, NO_SYSTEM_TEST)),
    "CTestCase_clearTest": ("""
        result = F(runner())
        """, Returns(None)),
    "CTestCase_configureTraceCvrgProf": ("""
        result = F(runner(), spec(), True)
        """, Returns(None)),
    "CTestCase_deletePersistentVars": ("""
        result = F(runner(), spec("persistVars: {isDeleteAll: true}").getPersistentVars(False))
        """, Returns(None)),
    "CTestCase_deleteStopConditionBP": ("""
        r = runner()
        r.setStopConditionBP(stop_condition(), "stop")
        result = F(r, stop_condition(), "stop")
        """, Returns(None)),
    "CTestCase_execTestPointEvalAssign": ("""
        result = F(runner(), connect.CTestCaseController(mgr, 0), connect.StrVector(), point_result())
        """, Raises(AttributeError, NO_RUN)),
    "CTestCase_getDebugFacade": ("""
        result = F(runner()).getCPUStatus().isStopped()
        """, Returns(True)),
    "CTestCase_getHostVars": ("""
        result = F(runner()).replaceHostVars("text")
        """, Returns("text")),
    "CTestCase_getTestController": ("""
        result = F(runner())
        """, Returns(None)),
    "CTestCase_getTestResults": ("""
        result = F(runner())
        then = F(runner(), spec()) is None
        """, Returns(None), True),
    "CTestCase_handleException": ("""
        result = F(runner())
        """, Returns(None)),
    "CTestCase_isSystemTestStopOnBP": ("""
        result = F(runner())
        """, Returns(False)),
    "CTestCase_logStatus": ("""
        logged = point_result().getLogResult(False)
        result = F(runner(), connect.CTestCaseController(mgr, 0), spec(UNIT).getLog(False), 0, logged)
        then = logged.toString().count("counter")
        """, Returns(None), 1),
    "CTestCase_queltCpp": ("""
        r = runner()
        result = F(r, PLAIN)
        then = r.getTestResults().isError()
        """, Returns(None), False),
    "CTestCase_replaceHostVariables": ("""
        result = F(runner(), "text")
        """, Returns("text")),
    "CTestCase_runTest": ("""
        r = runner()
        result = F(r, spec(), connect.StrVector())
        then = r.getTestResults().isError()
        """, Returns(None), False),
    "CTestCase_runTest_exec_begin": ("""
        result = F(runner())
        """, Raises(AttributeError, NO_RUN)),
    "CTestCase_runTest_exec_end": ("""
        result = F(runner())
        """, Raises(AttributeError, NO_RUN)),
    "CTestCase_runTest_exec_langSpecific": ("""
        result = F(runner())
        """, Raises(AttributeError, NO_RUN)),
    "CTestCase_runTest_exec_loopStart": ("""
        result = F(runner(), spec(), False, False)
        """, Raises(AttributeError, NO_RUN)),
    "CTestCase_runTest_exec_waitForStop": ("""
        result = F(runner(), spec(), 0)
        """, Raises(AttributeError, NO_RUN)),
    "CTestCase_runTest_finalize": ("""
        result = F(runner(), connect.StrVector(), False, connect.StrVector())
        """, Raises(AttributeError, NO_RUN)),
    "CTestCase_runTest_init_target": ("""
        result = F(runner(), spec(), False, False)
        """, Returns(True)),
    "CTestCase_runTest_init_test": ("""
        result = F(runner(), False, False, 0)
        """, Raises(AttributeError, NO_RUN)),
    # A unit test until a run says otherwise: no begin stop condition.
    "CTestCase_runUntilStopPoint": ("""
        result = F(runner(), stop_condition(), "stop")
        """, Returns(None)),
    "CTestCase_setEnableStub": ("""
        r = runner()
        result = F(r, spec(UNIT), "sensor", True)
        """, Returns(None)),
    "CTestCase_setEnableTestPoint": ("""
        r = runner()
        result = F(r, spec(UNIT), "tp", True)
        """, Returns(None)),
    "CTestCase_setStopConditionBP": ("""
        result = F(runner(), stop_condition(), "stop")
        """, Returns(None)),
    "CTestCase_setStopConditionForSysTest": ("""
        result = F(runner(), spec(SYSTEM))
        """, Returns(None)),
    "CTestCase_setTargetException": ("""
        result = F(runner(), True)
        """, Returns(None)),
    "CTestCase_stopTest": ("""
        result = F(runner())
        """, Returns(None)),
    "CTestCase_waitForAnalyzerToDownloadData": ("""
        result = F(runner(), 0)
        """, Returns(None)),
}


class NullArgumentTest(CallTableChildMixin, unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.objects, cls.methods = wrapped_parameters()
        calls = [("none %s %d" % key, key[0], textwrap.dedent(NONE_CALLS[key][0])) for key in sorted(NONE_CALLS)
                 if key in cls.objects]
        calls += [("before %s" % name, name, textwrap.dedent(BEFORE_A_RUN_CALLS[name][0]))
                  for name in sorted(BEFORE_A_RUN_CALLS) if name in cls.methods]
        script = "SIMULATOR = %r\n%sCALLS = %r\n%s" % (simulator_path(), CONNECT_PRIVATE_COPY, calls, SETUP)
        cls.results, cls.returncode, cls.stderr = run_call_table(script)
        cls.order = [name for name, _, _ in calls]

    def test_every_object_parameter_and_runner_method_has_its_call(self):
        self.assertIn(("CTestCase_setEnableStub", 2), self.objects)
        self.assertIn("CTestCase_callStubs", self.methods)
        self.assertEqual([], sorted(key for key in self.objects if key not in NONE_CALLS),
                         "object parameters without an entry")
        self.assertEqual([], sorted(key for key in NONE_CALLS if key not in self.objects),
                         "entries that name no object parameter")
        self.assertEqual([], sorted(name for name in self.methods if name not in BEFORE_A_RUN_CALLS),
                         "runner methods without an entry")
        self.assertEqual([], sorted(name for name in BEFORE_A_RUN_CALLS if name not in self.methods),
                         "entries that name no runner method")

    def test_each_call_answers_as_its_operation(self):
        entries = [("none %s %d" % key, entry) for key, entry in NONE_CALLS.items()]
        entries += [("before %s" % name, entry) for name, entry in BEFORE_A_RUN_CALLS.items()]
        wrong = []
        for name, entry in sorted(entries):
            if name not in self.results:
                wrong.append("%s: not run" % name)
                continue
            outcome = self.results[name]
            difference = entry[1].differences(outcome)
            if difference is None and len(entry) > 2 and entry[2] != outcome[2]:
                difference = "left %r instead of %r" % (outcome[2], entry[2])
            if difference is not None:
                wrong.append("%s: %s" % (name, difference))
        self.assertEqual([], wrong)


if __name__ == "__main__":
    unittest.main()
