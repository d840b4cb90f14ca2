"""Test specifications run end to end on the simulated target through
velmora.connect.CTestCase: YAML text through queltCpp, a specification
object through runTest, the result read back, and the script patterns a
runner meets (temporaries, results kept after the runner, another thread)."""

import os
import sys
import threading
import unittest

try:
    from StringIO import StringIO
except ImportError:
    from io import StringIO

from velmora import connect

from simsupport import SimulatorTestCase

# Line numbers matter: the test point names line 8 (0-based 7).
PROGRAM = """int scale = 10;
int hits;
int helper(int x) { return x * scale; }
int useHelper(int a, int b)
{
    int sum;
    sum = helper(a) + b;
    hits++;
    return sum;
}
int divide(int a, int b) { return a / b; }
int main(void) { return useHelper(1, 2); }
"""

STUB_AND_TEST_POINT = """
id: stubbed
func: [useHelper, [2, 3], rv]
stubs:
- stubbedFunc: helper
  retValName: r
  assignSteps:
  - assign: {r: 7}
testPoints:
- tpId: afterSum
  location: {resourceType: file, resourceName: '%s', line: 7}
  log: {before: [sum]}
assert:
  expressions:
  - rv == 10
"""


class RunnerTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-runner-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.source = self.download_program(PROGRAM)
        self.runner = connect.CTestCase(self.cmgr)

    def tearDown(self):
        del self.runner
        SimulatorTestCase.tearDown(self)

    def test_yaml_with_a_stub_and_a_test_point(self):
        results = connect.StrVector()
        self.runner.queltCpp(STUB_AND_TEST_POINT % self.source, results, False)
        result = self.runner.getTestResults()
        self.assertFalse(result.isError(), result.toString())
        self.assertEqual("10", self.runner.getHostVars().getValue("${_rv}"))
        stubs = result.getStubResults(True)
        self.assertEqual(1, stubs.size())
        self.assertEqual("helper", connect.CTestPointResult.cast(stubs.get(0)).getId())
        points = result.getTestPointResults(True)
        self.assertEqual(1, points.size())
        hit = connect.CTestPointResult.cast(points.get(0))
        self.assertEqual("afterSum", hit.getId())
        names = connect.StrVector()
        values = connect.StrVector()
        hit.getLogResult(True).getLog(names, values, connect.CLogResult.E_SECTION_BEFORE_ASSIGN)
        self.assertEqual(["sum"], list(names))
        self.assertTrue(values[0].startswith("10 ("), values[0])

    def test_run_test_with_a_specification_object(self):
        spec = connect.CTestSpecification.parseTestSpec("func: [divide, [84, 2], rv]")
        results = connect.StrVector()
        self.runner.runTest(spec, results)
        self.assertEqual("42", self.runner.getHostVars().getValue("${_rv}"))
        self.assertFalse(self.runner.getTestResults(spec).isError())
        self.runner.runTest(spec, 0, False, None)
        self.assertFalse(self.runner.getTestResults().isTargetException())

    def test_a_system_test_runs_in_debug_mode(self):
        yaml = ("id: sys\ntestScope: systemTest\n"
                "endStopCondition: {stopType: breakpoint, bpLocation: {resourceType: file, resourceName: '%s', "
                "line: 8}}\nassert: {expressions: [hits == 1]}\n" % self.source)
        spec = connect.CTestSpecification.parseTestSpec(yaml)
        forms = (("runTest(spec, results, 0, True, None)",
                  lambda results: self.runner.runTest(spec, results, 0, True, None)),
                 ("runTest(spec, results, True)", lambda results: self.runner.runTest(spec, results, True)),
                 ("queltCpp(yaml, results, True)", lambda results: self.runner.queltCpp(yaml, results, True)))
        for name, run in forms:
            connect.CExecutionController(self.cmgr).reset()
            results = connect.StrVector()
            run(results)
            result = self.runner.getTestResults()
            self.assertFalse(result.isError(), name + ": " + result.toString())
            self.assertEqual(1, result.getAssertResults(True).size(), name)

    def test_a_missing_specification_is_refused(self):
        with self.assertRaises(ValueError):
            self.runner.runTest(None, connect.StrVector())

    def test_target_exception_is_in_the_result(self):
        self.runner.queltCpp("func: [divide, [1, 0]]")
        result = self.runner.getTestResults()
        self.assertTrue(result.isTargetException())
        self.assertIn("division by zero", result.getTargetExceptionStr())

    def test_failures_become_python_exceptions(self):
        with self.assertRaises(AttributeError) as raised:
            self.runner.queltCpp("func: [divide, [1, 2]]\ninitFunc: [divide]")
        self.assertIn("Custom functions object is not set. Can not call init function!", str(raised.exception))
        with self.assertRaises(ValueError) as raised:
            self.runner.queltCpp("func: [divide, [1, 2]]\ninit: {'${_x}': 1}")
        self.assertIn("Assignments to reserved host variables is not allowed!", str(raised.exception))
        # The runner stays usable.
        self.runner.queltCpp("func: [divide, [9, 3], rv]")
        self.assertEqual("3", self.runner.getHostVars().getValue("${_rv}"))

    def test_a_run_that_raised_leaves_an_exception_result(self):
        # What a script puts into its report after catching the failure.
        self.runner.queltCpp("func: [divide, [8, 2], rv]")
        spec = connect.CTestSpecification.parseTestSpec("id: typo\nfunc: [divde, [8, 2], rv]")
        with self.assertRaises(Exception) as raised:
            self.runner.runTest(spec, connect.StrVector())
        self.assertIn("TestCaseController creation failed!", str(raised.exception))
        result = self.runner.getTestResults()
        self.assertEqual("typo", result.getTestId())
        self.assertTrue(result.isException())
        self.assertTrue(result.isError())
        self.assertIn("Function 'divde' not found.", result.getExceptionString())
        statistic = connect.CTestReportStatistic()
        statistic.analyzeResult(result)
        self.assertEqual(1, statistic.getErrors())

    def test_the_result_outlives_a_temporary_runner(self):
        runner = connect.CTestCase(self.cmgr)
        runner.queltCpp("func: [divide, [8, 2], rv]", True)
        result = runner.getTestResults()
        del runner
        churn = [connect.CTestSpecification() for _ in range(50)]
        self.assertEqual(1, len(churn[:1]))
        self.assertFalse(result.isError())
        self.assertEqual("divide", result.getFunction())
        # A runner made and used in one expression.
        connect.CTestCase(self.cmgr).queltCpp("func: [divide, [6, 2], rv]")

    def test_a_run_on_another_thread(self):
        outcome = []

        def run():
            try:
                runner = connect.CTestCase(self.cmgr)
                runner.queltCpp("func: [divide, [10, 5], rv]")
                outcome.append(runner.getHostVars().getValue("${_rv}"))
            except Exception as error:  # reported below, on the test's thread
                outcome.append(error)

        worker = threading.Thread(target=run)
        worker.start()
        worker.join(60)
        self.assertEqual(["2"], outcome)


class DemoTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-demo-"

    def test_the_demo_runs_the_example_tests_and_reports_them(self):
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples"))
        try:
            import testrun_example
            import cobertura_example
        finally:
            del sys.path[0]
        report_dir = os.path.join(self.folder, "report")
        printed = StringIO()
        sys.stdout, saved = printed, sys.stdout
        try:
            # divide-by-zero fails on purpose: the run's status says so.
            self.assertEqual(1, testrun_example.main(["--report-dir", report_dir]))
            export = os.path.join(report_dir, "arithmetic-coverage.xml")
            self.assertEqual(0, cobertura_example.main([export]))
        finally:
            sys.stdout = saved
        lines = printed.getvalue().strip().split("\n")
        self.assertEqual([
            "factorial-5            passed",
            "perimeter-stubbed      passed",
            "perimeter-two-sides    passed",
            "4 tests: 3 passed, 1 failed, 0 errors",
            "group perimeter    2 passed, 0 failed, 0 errors",
            "group geometry     2 passed, 0 failed, 0 errors",
            "group factorial    1 passed, 0 failed, 0 errors",
            "group arithmetic   1 passed, 1 failed, 0 errors",
            "group example      3 passed, 1 failed, 0 errors",
            "report: " + os.path.join(report_dir, "report.html"),
            "cobertura: " + os.path.join(report_dir, "arithmetic-coverage-cobertura.xml"),
        ], lines[:1] + lines[2:])
        self.assertTrue(lines[1].startswith("divide-by-zero         failed (target exception: division by zero"),
                        lines[1])

        written = sorted(os.listdir(report_dir))
        for name in ("report.xml", "report-embedded.xml", "report.yaml", "report.csv", "report-config.csv",
                     "report-statistics.csv", "velmoraTestReport.xslt", "blue.css", "arithmetic-coverage.xml",
                     "arithmetic-coverage-cobertura.xml"):
            self.assertIn(name, written)
        # The stylesheet copies served the embedding report only.
        self.assertEqual([], [name for name in written if name.endswith(".tmp~")])
        with open(os.path.join(report_dir, "report-embedded.xml")) as report:
            embedded = report.read()
        self.assertIn("href='#velmoraTestReportXslt'", embedded)
        with open(os.path.join(report_dir, "arithmetic-coverage-cobertura.xml")) as cobertura:
            self.assertIn("<coverage ", cobertura.read())


if __name__ == "__main__":
    unittest.main()
