"""The user documentation's examples do what it says: the test cases of
docs/test-file-format.md run on the example program (its preconditions, its
analyzer and its profiler limits as the guide tells), its test point names
the line the example's does, its whole test file prepares the target, groups
and reports as the guide tells, and the README's recording of the breakpoint
example replays from the repository root."""

import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import velmora
from velmora import connect

from simsupport import SimulatorTestCase, report_documents, simulator_path

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
GUIDE = os.path.join(ROOT, "docs", "test-file-format.md")
EXAMPLE_TARGET = os.path.join(ROOT, "examples", "target")
S = connect.CTestSpecification


def guide_text():
    with open(GUIDE) as guide:
        return guide.read()


def guide_tests():
    """The guide's test cases by ID, from its YAML examples that are lists of
    test cases; the first example of an ID wins, and one that does not parse
    gives none."""
    tests = {}
    for block in re.findall(r"```yaml\n(.*?)```", guide_text(), re.S):
        if not block.startswith("- id:"):
            continue
        indented = "".join("  " + line + "\n" for line in block.split("\n"))
        try:
            root = S.parseTestSpec("tests:\n" + indented)
        except SyntaxError:
            continue
        for i in range(root.getNoOfDerivedSpecs()):
            spec = root.getDerivedTestSpec(i)
            tests.setdefault(spec.getTestId(), spec)
    return tests


def guide_files():
    """The guide's whole test files by the name their first line gives
    ("# name.yaml")."""
    files = {}
    for block in re.findall(r"```yaml\n(.*?)```", guide_text(), re.S):
        named = re.match(r"# ([\w.-]+\.yaml)\n", block)
        if named:
            files[named.group(1)] = block
    return files


def guide_text_after(heading):
    """The text of the first code block after the guide's heading, which must
    be a plain one (no language)."""
    return re.search(re.escape(heading) + r"\n.*?```\n(.*?)```", guide_text(), re.S).group(1)


def point_results(results):
    return [connect.CTestPointResult.cast(results.get(i)) for i in range(results.size())]


def sum_loop_line(spec):
    return spec.getTestPoint("sumLoop").getLocation(True).getLine()


class GuideExamplesTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-docs-"

    def test_examples_run_as_the_guide_says(self):
        tests = guide_tests()
        loader = connect.CLoaderController(self.cmgr)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.join(EXAMPLE_TARGET, "app.lst"),
                                 False, "")
        self.assertEqual(0, loader.download())
        runner = connect.CTestCase(self.cmgr)
        # In the guide's order: use-seven reads what keep-seven left.
        checked = ("factorial-host-vars", "factorial-of-sum", "keep-seven", "use-seven", "factorial-of-kept",
                   "perimeter-steps", "perimeter-alternating", "perimeter-from-100")
        runs = {}
        for test_id in checked:
            self.assertIn(test_id, tests)
            runner.runTest(tests[test_id], connect.StrVector())
            result = runner.getTestResults()
            self.assertFalse(result.isError(), result.toString())
            self.assertTrue(result.getAssertResults(True).size() > 0, test_id)
            runs[test_id] = result
        host_vars = runner.getHostVars()
        self.assertEqual(["120", "10"], [host_vars.getValue(name) for name in ("${expected}", "${twice}")])

        steps = lambda test_id: [r.getStepIdx() for r in point_results(runs[test_id].getStubResults(True))]
        self.assertEqual([0, 1, 2, 2], steps("perimeter-steps"))
        self.assertEqual([0, 1, 0, 1], steps("perimeter-alternating"))
        hits = point_results(runs["perimeter-from-100"].getTestPointResults(True))
        self.assertEqual([(0, "geometry.c: 28"), (1, "geometry.c: 28"), (2, "geometry.c: 28"),
                          (2, "geometry.c: 28")], [(hit.getStepIdx(), hit.getLocation()) for hit in hits])

        # use-seven deleted the persistent variable.
        with self.assertRaises(Exception) as raised:
            runner.queltCpp("func: [factorial, [3], rv]\nassert:\n  expressions:\n  - kept == 7\n")
        self.assertIn("'kept' undeclared", str(raised.exception))
        del runner, loader


class GuideTestPointTest(unittest.TestCase):

    def test_test_point_line_agrees_with_the_example(self):
        example = S.load(os.path.join(EXAMPLE_TARGET, "example_tests.yaml"))
        stubbed = [example.getDerivedTestSpec(i) for i in range(example.getNoOfDerivedSpecs())
                   if example.getDerivedTestSpec(i).getTestId() == "perimeter-stubbed"]
        in_example = sum_loop_line(stubbed[0])
        tests = guide_tests()
        self.assertIn("perimeter-stubbed", tests)
        self.assertEqual(in_example, sum_loop_line(tests["perimeter-stubbed"]))
        self.assertEqual(in_example, sum_loop_line(tests["perimeter-from-100"]))


class GuideTargetTestCase(SimulatorTestCase):
    """The example program downloaded and a runner on it."""

    FOLDER_PREFIX = "velm-py-docs-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        loader = connect.CLoaderController(self.cmgr)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.join(EXAMPLE_TARGET, "app.lst"),
                                 False, "")
        self.assertEqual(0, loader.download())
        self.runner = connect.CTestCase(self.cmgr)

    def tearDown(self):
        del self.runner
        SimulatorTestCase.tearDown(self)

    def run_spec(self, spec):
        """Runs the test case; its result and what the run raised (None when
        nothing)."""
        raised = None
        try:
            self.runner.runTest(spec, connect.StrVector())
        except Exception as error:
            raised = str(error)
        return self.runner.getTestResults(), raised

    def run_text(self, text):
        return self.run_spec(S.parseTestSpec(text))

    def guide_test(self, test_id):
        """The guide's test case, read anew so that it may be changed."""
        tests = guide_tests()
        self.assertIn(test_id, tests)
        return tests[test_id]

    def assert_passes(self, text):
        result, raised = self.run_text(text)
        self.assertIsNone(raised)
        self.assertFalse(result.isError(), result.toUIString())


class GuidePreconditionTest(GuideTargetTestCase):

    def test_a_precondition_sees_the_target_before_init(self):
        result, raised = self.run_spec(self.guide_test("fault-precondition"))
        self.assertIsNone(raised)
        self.assertTrue(result.isError())
        self.assertTrue(result.isPreConditionError())
        self.assertFalse(result.isException())
        preconditions = result.getPreConditionResults(True)
        self.assertEqual(1, preconditions.size())
        self.assertTrue(connect.CTestExprResult.cast(preconditions.get(0)).isError())
        # Nothing was asserted, and the function was not called: main, which
        # sets total, leaves it as it was.
        self.assertEqual(0, result.getAssertResults(True).size())
        result, raised = self.run_text("func: [main, [], rv]\npreCondition:\n  expressions: [fault_wanted == 1]\n")
        self.assertTrue(result.isPreConditionError())
        self.assert_passes("func: [factorial, [1], rv]\nassert:\n  expressions: [total == 0]\n")
        self.assert_passes("func: [main, [], rv]\nassert:\n  expressions: [total == 14]\n")
        # init was never assigned.
        self.assert_passes("func: [factorial, [1], rv]\nassert:\n  expressions: [fault_wanted == 0]\n")
        # Under assert the same expression sees what init assigned.
        self.assert_passes("init:\n  fault_wanted: 1\nfunc: [factorial, [3], rv]\n"
                           "assert:\n  expressions: [rv == 6, fault_wanted == 1]\n")

    def test_a_precondition_on_a_variable_of_the_test_raises(self):
        result, raised = self.run_text("locals:\n  n: int\ninit:\n  n: 4\nfunc: [factorial, [n], rv]\n"
                                       "preCondition:\n  expressions: [n == 4]\n")
        self.assertIn("'n' undeclared", raised)
        self.assertTrue(result.isException())
        result, raised = self.run_text("persistVars:\n  decl:\n    kept: int\n  isDeleteAll: true\n"
                                       "func: [factorial, [3], rv]\npreCondition:\n  expressions: [kept == 0]\n")
        self.assertIn("'kept' undeclared", raised)

    def test_persistent_variables_are_deleted_after_a_false_precondition(self):
        self.assert_passes("persistVars:\n  decl:\n    kept: int\ninit:\n  kept: 7\nfunc: [factorial, [3], rv]\n")
        result, raised = self.run_text("persistVars:\n  delete: [kept]\nfunc: [factorial, [3], rv]\n"
                                       "preCondition:\n  expressions: [kept == 0]\n")
        self.assertIsNone(raised)
        self.assertTrue(result.isPreConditionError())
        result, raised = self.run_text("func: [factorial, [3], rv]\nassert:\n  expressions: [kept == 7]\n")
        self.assertIn("'kept' undeclared", raised)


class GuideInitAndParametersTest(GuideTargetTestCase):

    def test_arrays_fill_from_strings_in_init_and_string_literals_are_refused_elsewhere(self):
        result, raised = self.run_spec(self.guide_test("filling-a-buffer"))
        self.assertIsNone(raised)
        self.assertFalse(result.isError(), result.toUIString())
        self.assertEqual(5, result.getAssertResults(True).size())
        # A string longer than the array, a string as the parameter.
        result, raised = self.run_text("locals:\n  word: 'char[4]'\ninit:\n  word: '\"hello\"'\n"
                                       "func: [factorial, [3], rv]\n")
        self.assertIn("Element 4 lies outside the array of type 'char [4]' (4 elements); nothing was written.",
                      raised)
        result, raised = self.run_text("func: [factorial, ['\"abc\"'], rv]\n")
        self.assertIn("String literals are not supported in expressions.", raised)

    def test_no_expression_calls_a_function_and_the_written_value_passes(self):
        result, raised = self.run_spec(self.guide_test("call-in-assert"))
        self.assertIn("Function calls are not supported in expressions.", raised)
        self.assertIn("__testSection__: assert, expression 1", raised)
        self.assertTrue(result.isException())
        # Each section the guide names refuses a call as well.
        for text, section in (("init:\n  fault_wanted: factorial(2)\nfunc: [factorial, [3], rv]\n", "init"),
                              ("func: [factorial, [factorial(2)], rv]\n", "func, parameter 1"),
                              ("func: [factorial, [3], rv]\npreCondition:\n  expressions: [factorial(1) == 1]\n",
                               "preCondition"),
                              ("func: [factorial, [3], rv]\nlog:\n  before: [factorial(1)]\n", "log, before")):
            result, raised = self.run_text(text)
            self.assertIn("Function calls are not supported in expressions.", raised, section)
            self.assertIn("__testSection__: " + section, raised, section)
        # The value written instead passes.
        self.assert_passes("func: [factorial, [4], rv]\nassert:\n  expressions: [rv == 24]\n")

    def test_a_derived_init_replaces_the_bases_whole(self):
        root = S.parseTestSpec("tests:\n" + "".join(
            "  " + line + "\n" for line in re.search(r"```yaml\n(- id: distance-base\n.*?)```", guide_text(),
                                                     re.S).group(1).split("\n")))
        base = root.getDerivedTestSpec(0)
        derived = base.getDerivedTestSpec(0)
        self.assertEqual("distance-taller", derived.getTestId())
        merged = derived.merge()
        init = connect.StrStrMap()
        merged.getInitMap(init)
        self.assertEqual({"a.x": "0", "a.y": "0", "b.x": "3", "b.y": "9"}, dict(init.items()))
        names = connect.StrVector()
        merged.getLocalVariablesKeys(names)
        self.assertEqual(["a", "b"], sorted(names))
        for spec in (base.merge(), merged):
            result, raised = self.run_spec(spec)
            self.assertIsNone(raised)
            self.assertFalse(result.isError(), result.toUIString())
        # With b.y alone, the base's other assignments are gone from the
        # merged test, not combined into it.
        alone = S.parseTestSpec("init:\n  b.y: 9\n")
        base.addDerivedTestSpec(-1, alone)
        init = connect.StrStrMap()
        alone.merge().getInitMap(init)
        self.assertEqual({"b.y": "9"}, dict(init.items()))

    def test_brackets_inside_a_flow_list_item_need_quotes(self):
        with self.assertRaises(SyntaxError) as raised:
            S.parseTestSpec("assert:\n  expressions: [rv == 1, buf[0] == 4]\n")
        self.assertIn("did not find expected ',' or ']'", str(raised.exception))
        quoted = S.parseTestSpec("assert:\n  expressions: [rv == 1, 'buf[0] == 4']\n")
        expressions = connect.StrVector()
        quoted.getAssert(True).getExpressions(expressions)
        self.assertEqual(["rv == 1", "buf[0] == 4"], list(expressions))


class GuideHandlerTest(GuideTargetTestCase):
    """The interrupt handler of examples/target/uart.c, tested as the guide
    shows: its registers set in init, or its wait served by a test point."""

    def test_the_handler_echoes_with_its_registers_set_in_init(self):
        result, raised = self.run_spec(self.guide_test("uart-rx-echo"))
        self.assertIsNone(raised)
        self.assertFalse(result.isError(), result.toUIString())
        self.assertEqual(4, result.getAssertResults(True).size())

    def test_without_the_flag_the_handler_waits_until_the_time_out(self):
        init = connect.StrStrMap()
        self.guide_test("uart-rx-echo").getInitMap(init)
        self.assertEqual("0x80", init["*(unsigned int *)0x4000C018"])
        # The time-out only ends a wait that would never end.
        result, raised = self.run_text(
            "init:\n  '*(unsigned int *)0x4000C040': '0x10'\nfunc: [UART0_IRQHandler, [], rv]\n"
            "testTimeout: 300\n")
        self.assertIn("Test didn't end within its test time-out!", raised)

    def test_a_test_point_serves_the_wait(self):
        line = self.guide_test("uart-rx-waits-for-the-fifo").getTestPoint("txWait").getLocation(True).getLine()
        with open(os.path.join(EXAMPLE_TARGET, "uart.c")) as source:
            self.assertIn("while ((UART0_FR & UART_FR_TXFE) == 0)", source.readlines()[line])
        result, raised = self.run_spec(self.guide_test("uart-rx-waits-for-the-fifo"))
        self.assertIsNone(raised)
        self.assertFalse(result.isError(), result.toUIString())
        hits = point_results(result.getTestPointResults(True))
        self.assertEqual([0, 1], [hit.getStepIdx() for hit in hits])
        self.assertEqual(["uart.c: 22", "uart.c: 22"], [hit.getLocation() for hit in hits])


def coverage_results(result):
    found = connect.StrCoverageTestResultsMap()
    result.getCoverageResults(found)
    return found


# factorial(3) recorded into counts.trd in an open mode, with its coverage.
COUNTING = """func: [factorial, [3], rv]
analyzer:
  runMode: start
  document: counts.trd
  openMode: %s
  coverage:
    isActive: true
    statistics:
    - func: factorial
      code: 100
"""


class GuideAnalyzerKeysTest(unittest.TestCase):
    """The limit keys that the guide's analyzer section names are the ones a
    test file holds."""

    COVERAGE = ("code", "sourceLines", "branches", "taken", "notTaken", "both")
    TIME_KINDS = ("netTime", "grossTime", "callTime", "periodTime", "outsideTime")
    TIMES = ("min", "max", "average", "total", "minStart", "minEnd", "maxStart", "maxEnd")

    def test_the_named_keys_are_read(self):
        text = guide_text()
        section = text[text.index("## The analyzer"):text.index("## The test bench")]
        for key in self.COVERAGE + self.TIME_KINDS + self.TIMES:
            self.assertIn("`%s`" % key, section)
        times = "".join("          %s: [%d, %d]\n" % (time, index, index + 10) for index, time in enumerate(self.TIMES))
        spec = S.parseTestSpec(
            "analyzer:\n  coverage:\n    statistics:\n    - func: f\n" +
            "".join("      %s: %d\n" % (key, index) for index, key in enumerate(self.COVERAGE)) +
            "  profiler:\n    codeAreas:\n    - name: f\n      hits: [1, 2]\n" +
            "".join("      %s:\n%s" % (kind, times) for kind in self.TIME_KINDS))
        statistic = spec.getAnalyzer(True).getCoverage(True).getStatistics(0)
        self.assertEqual([0, 1, 2, 3, 4, 5],
                         [statistic.getBytesExecuted(), statistic.getSourceLinesExecuted(),
                          statistic.getBranchExecuted(), statistic.getBranchTaken(), statistic.getBranchNotTaken(),
                          statistic.getBranchBoth()])
        area = spec.getAnalyzer(True).getProfiler(True).getArea(connect.CTestAnalyzerProfiler.CODE_AREA, 0)
        self.assertEqual(["1", "2"], [area.getHits(0), area.getHits(1)])
        T = connect.CTestProfilerTime
        P = connect.CTestProfilerStatistics
        sections = (T.E_SECTION_MIN_TIME, T.E_SECTION_MAX_TIME, T.E_SECTION_AVERAGE_TIME, T.E_SECTION_TOTAL_TIME,
                    T.E_SECTION_MIN_START_TIME, T.E_SECTION_MIN_END_TIME, T.E_SECTION_MAX_START_TIME,
                    T.E_SECTION_MAX_END_TIME)
        for kind in (P.E_SECTION_NET_TIME, P.E_SECTION_GROSS_TIME, P.E_SECTION_CALL_TIME, P.E_SECTION_PERIOD_TIME,
                     P.E_SECTION_OUTSIDE_TIME):
            limits = area.getTime(kind, True)
            self.assertEqual([(str(index), str(index + 10)) for index in range(len(sections))],
                             [(limits.getTime(time, 0), limits.getTime(time, 1)) for time in sections])


class GuideAnalyzerTest(GuideTargetTestCase):

    def test_the_profiled_example_passes_within_its_limits(self):
        result, raised = self.run_spec(self.guide_test("factorial-profiled"))
        self.assertIsNone(raised)
        self.assertFalse(result.isError(), result.toUIString())
        self.assertEqual(100, coverage_results(result)["factorial"].getMeasuredCoverage(True).getBytesExecuted())
        area = result.getProfilerCodeResult("factorial,,app.lst")
        self.assertEqual("4", area.getMeasuredHits())
        self.assertEqual(connect.CProfilerTestResult.ERR_NONE, area.validateHits())
        limits = area.getExpectedResult().getTime(connect.CTestProfilerStatistics.E_SECTION_NET_TIME, True)
        self.assertEqual(["", "1ms"], [limits.getTime(connect.CTestProfilerTime.E_SECTION_MAX_TIME, index)
                                       for index in (0, 1)])
        longest = area.getMeasuredValue(connect.CTestProfilerStatistics.E_SECTION_NET_TIME,
                                        connect.CTestProfilerTime.E_SECTION_MAX_TIME)
        self.assertTrue(0 < longest < 1000000, longest)
        self.assertEqual([7, 7, 10000, 1000000, 1000000000],
                         [connect.CTestProfilerTime.a2d(time) for time in ("7", "7ns", "10us", "1ms", "1s")])
        # Not saved: the recording is in the IDE only.
        self.assertFalse(os.path.exists(os.path.join(self.folder, "factorial-4.trd")))

    def test_a_broken_hit_limit_fails_the_test(self):
        spec = self.guide_test("factorial-call-limit")
        result, raised = self.run_spec(spec)
        self.assertIsNone(raised)
        self.assertTrue(result.isError())
        self.assertTrue(result.isProfilerCodeError())
        self.assertFalse(result.isException())
        self.assertFalse(result.isExpressionError())
        area = result.getProfilerCodeResult("factorial,,app.lst")
        self.assertEqual(connect.CProfilerTestResult.ERR_MAX, area.validateHits())
        shown = result.toUIString()
        hits = shown[shown.index("    hits:"):].split("\n")[1:5]
        self.assertEqual(["expectedLowerBound: 1", "expectedUpperBound: 3", "measuredTime: 5", "result: ERR_MAX"],
                         [line.strip() for line in hits], shown)

        # [6]: a low limit alone, which five calls miss.
        limits = spec.getAnalyzer(False).getProfiler(False).getArea(connect.CTestAnalyzerProfiler.CODE_AREA, 0)
        limits.setHits("", 1)
        limits.setHits("6", 0)
        self.assertIn("hits: [6]", spec.toString())
        result, raised = self.run_spec(spec)
        self.assertEqual(connect.CProfilerTestResult.ERR_MIN,
                         result.getProfilerCodeResult("factorial,,app.lst").validateHits())

    def test_run_mode_off_records_nothing(self):
        spec = self.guide_test("factorial-call-limit")
        spec.getAnalyzer(False).setRunMode(connect.CTestAnalyzer.M_OFF)
        result, raised = self.run_spec(spec)
        self.assertIsNone(raised)
        self.assertFalse(result.isError(), result.toUIString())
        self.assertIsNone(result.getProfilerCodeResult("factorial,,app.lst"))

    def test_a_coverage_below_the_expected_fails_the_test(self):
        result, raised = self.run_text(COUNTING.replace("  openMode: %s\n", "") +
                                       "    - func: divide\n      code: 1\n")
        self.assertIsNone(raised)
        self.assertTrue(result.isCodeCoverageError())
        errors = connect.StrCoverageTestResultsMap()
        result.getCoverageResultsWithError(errors)
        self.assertEqual(["divide"], list(errors.keys()))

    def test_open_modes(self):
        counts = []
        for mode in ("w", "a", "a", "w", "u"):
            result, raised = self.run_text(COUNTING % mode)
            self.assertIsNone(raised)
            counts.append(coverage_results(result)["factorial"].getMeasuredCoverage(True).getExecutionCount())
        # Appending adds up, writing empties, updating starts anew.
        self.assertEqual([3, 6, 9, 3, 3], counts)

        result, raised = self.run_text((COUNTING % "u").replace("counts.trd", "never.trd"))
        self.assertIn("Document file not found", raised)
        result, raised = self.run_text("func: [factorial, [3], rv]\nanalyzer:\n  runMode: start\n"
                                       "  document: counts.trd\n  openMode: a\n  profiler:\n    isActive: true\n")
        self.assertIn("Invalid analyzer configuration!", raised)
        result, raised = self.run_text("func: [factorial, [3], rv]\nanalyzer:\n  runMode: start\n"
                                       "  document: counts.trd\n  openMode: a\n  trace:\n    isActive: true\n")
        self.assertIn("Invalid analyzer configuration!", raised)

    def test_saving_and_closing(self):
        self.assert_passes("id: saved\n" + (COUNTING % "w").replace("counts.trd", "${_testId}.trd") +
                           "  isSaveAfterTest: true\n  isCloseAfterTest: true\n")
        self.assertTrue(os.path.isfile(os.path.join(self.folder, "saved.trd")))
        # Saved, a closed document opens again.
        self.assert_passes((COUNTING % "u").replace("counts.trd", "saved.trd"))
        self.assert_passes((COUNTING % "w").replace("counts.trd", "closed.trd") + "  isCloseAfterTest: true\n")
        self.assertFalse(os.path.exists(os.path.join(self.folder, "closed.trd")))
        result, raised = self.run_text((COUNTING % "u").replace("counts.trd", "closed.trd"))
        self.assertIn("Document file not found", raised)

    def test_data_areas(self):
        data_area = ("func: [main, [], rv]\nanalyzer:\n  runMode: start\n  document: main.trd\n"
                     "  profiler:\n    isActive: true\n    dataAreas:\n    - name: total\n      hits: [%s]\n")
        # main writes total once.
        self.assert_passes(data_area % "1, 1")
        result, raised = self.run_text(data_area % "2, 2")
        self.assertIsNone(raised)
        self.assertTrue(result.isProfilerDataError())
        self.assertFalse(result.isProfilerCodeError())
        # factorial does not write it.
        result, raised = self.run_text(data_area.replace("[main, []", "[factorial, [3]") % "1")
        self.assertIn("Area with the given name not found in recorded data!", raised)


BENCH_FILE = "arithmetic-bench.yaml"
CORE = "main"
TIMEOUT_MS = 10000
B = connect.CTestBench
G = connect.CTestGroupResult
R = connect.CTestReportConfig


def read(name):
    with open(name) as opened:
        return opened.read()


class GuideBenchTest(SimulatorTestCase):
    """The guide's whole test file in the example program's folder, run as
    the guide's script steps say."""

    FOLDER_PREFIX = "velm-py-docs-bench-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        for name in os.listdir(EXAMPLE_TARGET):
            shutil.copy(os.path.join(EXAMPLE_TARGET, name), self.folder)
        files = guide_files()
        self.assertIn(BENCH_FILE, files)
        self.bench_file = os.path.join(self.folder, BENCH_FILE)
        with open(self.bench_file, "w") as bench:
            bench.write(files[BENCH_FILE])
        self.workspace = os.path.join(self.folder, "ws.xjrf")
        self.mcc = connect.CMulticoreConnectionMgr()
        self.mcc.connectPrimaryCore([], self.workspace, True, "py", CORE)
        loader = self.mcc.getCLoaderController(CORE)
        loader.clearDownloadList(connect.CLoaderController.DLIST_PRIMARY)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.join(self.folder, "app.lst"),
                                 False, "")
        self.bench = B.load(self.bench_file)
        self.env = self.bench.getTestEnvironmentConfig(True)

    def tearDown(self):
        self.bench = None
        self.env = None
        self.mcc.disconnectAll()
        self.mcc = None
        SimulatorTestCase.tearDown(self)

    def main_address(self):
        return connect.CAddressController(self.mcc.getConnectionMgr(CORE)).getFunctionAddress("main").getAddress()

    def run_bench(self):
        """The guide's steps 2 to 7; the report configuration."""
        facade = self.mcc.getCDebugFacade(CORE)
        ide = self.mcc.getCIDEController(CORE)
        B.initTargetForTest(self.env, facade, ide, TIMEOUT_MS)
        status = connect.CExecutionController(self.mcc.getConnectionMgr(CORE)).getCPUStatus()
        self.assertTrue(status.isStopped())
        self.assertEqual(self.main_address(), status.getExecutionPoint())
        self.bench.refreshSymbolsAndGroupsIfEmpty(self.mcc, self.env)
        runner = connect.CTestCase(self.mcc.getConnectionMgr(CORE))
        container = self.bench.getTestReportContainer()
        root = self.bench.getTestSpecification(True)
        for index in range(root.getNoOfDerivedSpecs()):
            spec = root.getDerivedTestSpec(index)
            runner.runTest(spec.merge(), connect.StrVector())
            result = runner.getTestResults()
            self.assertFalse(result.isError(), result.toUIString())
            container.putTestResult(spec, result)
        del runner
        self.bench.calculateGroupResults(self.mcc, self.env)
        config = self.bench.getTestReportConfig(False)
        B.addUserInfoToReportConfig(config, self.bench_file, self.folder, self.workspace,
                                    os.path.join(self.folder, "app.lst"))
        B.saveTestResults(container, config)
        B.restoreTargetAfterTest(self.env, facade, ide, TIMEOUT_MS)
        return config

    def group_results(self):
        container = self.bench.getTestReportContainer()
        results = {}
        container.resetGroupResultIterator()
        while container.hasNextGroupResult():
            result = container.nextGroupResult()
            results[connect.CTestGroup.cast(result.getParent()).getId()] = result
        return results

    def test_the_bench_prepares_groups_and_reports(self):
        self.assertEqual(2000, self.env.getTestTimeout())
        self.assertEqual(CORE, self.env.getPrimaryCoreId())
        config = self.run_bench()

        groups = self.group_results()
        self.assertEqual({"all": 3, "arithmetic": 2, "geometry": 1},
                         dict((group_id, result.getIntValue(G.E_PASSED_TCS)) for group_id, result in groups.items()))
        arithmetic = groups["arithmetic"]
        self.assertEqual("", arithmetic.getExceptionString())
        self.assertEqual("arithmetic.trd", arithmetic.getTagValue(G.E_CVRG_DOCUMENT))
        self.assertEqual("arithmetic-coverage.xml", arithmetic.getTagValue(G.E_CVRG_EXPORT_FILE))
        for name in ("arithmetic.trd", "arithmetic-coverage.xml", "factorial-3.trd"):
            self.assertTrue(os.path.isfile(os.path.join(self.folder, name)), name)

        report_file = os.path.join(self.folder, "reports", "arithmetic.yaml")
        self.assertEqual(report_file, config.getAbsReportFileName())
        report = read(report_file)
        self.assertEqual(["reportConfig", "reportStatistic"] + ["groupResult"] * 3 + ["testResult"] * 3,
                         report_documents(report))
        login = pwd.getpwuid(os.geteuid()).pw_name
        self.assertIn("  testInfo:\n    tester: %s\n    board: simulator\n" % login, report)
        self.assertIn("assertResults:", report)

        config.setReportContents(R.RCONFIG_ERRORS_ONLY)
        B.saveTestResults(self.bench.getTestReportContainer(), config)
        report = read(report_file)
        self.assertNotIn("assertResults:", report)
        for test_id in ("factorial-3", "divide-7-2", "perimeter-2"):
            self.assertIn("testId: %s\n  function: %s\n  isError: false\n" % (test_id, test_id.split("-")[0]),
                          report)
        config.setReportContents(R.RCONFIG_FULL)

        self.assertEqual(R.FMT_XML, R().getOutputFormat())
        config.setOutputFormat(R.FMT_XML)
        config.setFileName("reports/arithmetic.xml")
        config.setXsltForFullReport("<built-in> velmoraTestReport.xslt")
        B.saveTestResults(self.bench.getTestReportContainer(), config)
        self.assertEqual('<?xml-stylesheet type="text/xsl" href="velmoraTestReport.xslt"?>',
                         read(os.path.join(self.folder, "reports", "arithmetic.xml")).split("\n")[1])
        config.setOutputFormat(R.FMT_CSV)
        config.setFileName("reports/arithmetic.csv")
        B.saveTestResults(self.bench.getTestReportContainer(), config)
        for name in ("arithmetic.csv", "arithmetic-config.csv", "arithmetic-statistics.csv"):
            self.assertTrue(os.path.isfile(os.path.join(self.folder, "reports", name)), name)

    def test_a_merging_group_without_saved_documents_reports_the_merge_error(self):
        root = self.bench.getTestSpecification(True)
        factorial = root.getDerivedTestSpec(0)
        self.assertEqual("factorial-3", factorial.getTestId())
        factorial.getAnalyzer(False).setSaveAfterTest(connect.E_DEFAULT)
        config = self.run_bench()

        groups = self.group_results()
        arithmetic = groups["arithmetic"]
        self.assertTrue(arithmetic.isError())
        self.assertEqual(2, arithmetic.getIntValue(G.E_PASSED_TCS))
        self.assertFalse(groups["all"].isError())
        self.assertEqual(3, groups["all"].getIntValue(G.E_PASSED_TCS))
        shown = guide_text_after("### A group that merges needs saved documents")
        self.assertEqual(shown.replace("<workspace folder>", self.folder), arithmetic.getExceptionString())
        report = read(config.getAbsReportFileName())
        self.assertIn("  id: arithmetic\n  desc:\n  resultComment:\n  isGroupError: true\n"
                      "  isGroupException: true\n", report)

    def test_without_init_before_run_nothing_is_downloaded(self):
        self.env.setAlwaysRunInitSeqBeforeRun(connect.E_FALSE)
        B.initTargetForTest(self.env, self.mcc.getCDebugFacade(CORE), self.mcc.getCIDEController(CORE), TIMEOUT_MS)
        with self.assertRaises(Exception) as raised:
            self.main_address()
        self.assertIn("Symbol 'main' not found", str(raised.exception))


class GuideSetUpFunctionTest(SimulatorTestCase):
    """The guide's set-up function, called by its callTargetFunction step with
    the step's arguments after a download and a reset."""

    FOLDER_PREFIX = "velm-py-docs-setup-"
    HEADING = "### A set-up function in the `initSequence`"

    def test_the_step_calls_the_function_with_its_arguments(self):
        section = guide_text().split(self.HEADING, 1)[1]
        program = re.search(r"```c\n(.*?)```", section, re.S).group(1)
        step = re.search(r"```yaml\n(.*?)```", section, re.S).group(1)
        source = self.write_source("board.c", program + "int main(void) { return 0; }\n")
        env = B.parse("env:\n  coreIds: [main]\n  initSequence:\n  - {coreId: main, action: download}\n"
                      "  - {coreId: main, action: reset}\n" + step).getTestEnvironmentConfig(True)
        mcc = connect.CMulticoreConnectionMgr()
        mcc.connectPrimaryCore([], os.path.join(self.folder, "ws.xjrf"), True, "py", CORE)
        try:
            mcc.getCLoaderController(CORE).addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, source, False,
                                                             "")
            actions = env.getTestBaseList(connect.CTestEnvironmentConfig.E_SECTION_INIT_SEQUENCE, True)
            self.assertEqual(3, actions.size())
            for index in range(actions.size()):
                B.executeInitAction(env, mcc, connect.CInitSequenceAction.cast(actions.get(index)), index, True,
                                    TIMEOUT_MS)
            data = connect.CDataController(mcc.getConnectionMgr(CORE))
            self.assertEqual(3, data.evaluate(connect.DuvalinkDebug.fMonitor, "retries").getInt())
            self.assertEqual(0x20, data.evaluate(connect.DuvalinkDebug.fMonitor,
                                                 "*(unsigned char *)0x40000201").getInt())
            del data
        finally:
            mcc.disconnectAll()


class RecordingReplayTest(unittest.TestCase):
    """The README's two commands, from the repository root."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-py-replay-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_from_root(self, args, python_path):
        env = dict(os.environ)
        # The replay attaches to the IDE these name; it must start its own.
        env.pop("DUVALINK_SHAREDMEM_PID", None)
        env.pop("DUVALINK_TCP_PORT", None)
        env["DUVALINK_PATH"] = os.path.dirname(simulator_path())
        env["PYTHONPATH"] = os.pathsep.join(python_path)
        process = subprocess.Popen([sys.executable] + args, cwd=ROOT, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        output = process.communicate()[0].decode("utf-8", "replace")
        self.assertEqual(0, process.returncode, output)
        return output

    def test_recording_replays_from_the_repository_root(self):
        package = os.path.dirname(os.path.dirname(os.path.abspath(velmora.__file__)))
        recording = os.path.join(self.folder, "rec.py")
        self.assertIn("fact5 = 20", self.run_from_root(["examples/breakpoint_example.py", recording], [package]))
        self.assertIn("Logged script disconnected!",
                      self.run_from_root([recording], [package, os.path.join(ROOT, "examples")]))


if __name__ == "__main__":
    unittest.main()
