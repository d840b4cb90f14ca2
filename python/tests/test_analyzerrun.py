"""A test specification with coverage and profiler expectations run on the
simulated target through velmora.connect.CTestCase, and the measured values
read back from its result as a script reads them."""

import os
import unittest

from velmora import connect

from simsupport import SimulatorTestCase

PROGRAM = """int total;
int square(int x) { return x * x; }
int unused(int x) { return -x; }
int sumSquares(int n)
{
    int i;
    int sum = 0;
    for (i = 1; i <= n; i++)
        sum += square(i);
    total = sum;
    return sum;
}
int main(void) { return sumSquares(3); }
"""

SPEC = """
id: squares
func: [sumSquares, [3], rv]
assert: {expressions: [rv == 14]}
analyzer:
  runMode: start
  document: squares.trd
  openMode: w
  coverage:
    isActive: true
    statistics:
    - {func: sumSquares, code: 100}
    - {func: unused, code: %s}
  profiler:
    isActive: true
    codeAreas:
    - {name: square, hits: [%s, %s]}
    dataAreas:
    - {name: total, hits: [1, 1]}
"""


class AnalyzerRunTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-analyzerrun-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.download_program(PROGRAM, "squares.c")
        self.runner = connect.CTestCase(self.cmgr)

    def tearDown(self):
        del self.runner
        SimulatorTestCase.tearDown(self)

    def run_spec(self, unused_code, square_hits):
        spec = connect.CTestSpecification.parseTestSpec(SPEC % (unused_code, square_hits, square_hits))
        self.runner.runTest(spec, connect.StrVector())
        return self.runner.getTestResults()

    def test_the_measured_values_of_a_passing_run(self):
        result = self.run_spec(0, 3)
        self.assertEqual("", result.getExceptionString())
        self.assertFalse(result.isError())
        self.assertEqual("squares.c", result.getDefaultDownloadFile())

        coverage = connect.StrCoverageTestResultsMap()
        result.getCoverageResults(coverage)
        self.assertEqual(["sumSquares", "unused"], sorted(coverage.keys()))
        self.assertEqual(100, coverage["sumSquares"].getMeasuredCoverage(True).getBytesExecuted())
        self.assertEqual(0, coverage["unused"].getMeasuredCoverage(True).getBytesExecuted())
        self.assertFalse(coverage["unused"].isError())

        square = result.getProfilerCodeResult("square,,squares.c")
        self.assertEqual(3, square.getMeasuredResult().getNumHits())
        self.assertEqual(connect.CProfilerTestResult.ERR_NONE, square.validateHits())
        total = result.getProfilerDataResult("total,,squares.c")
        self.assertEqual(1, total.getMeasuredResult().getNumHits())
        self.assertEqual(14.0, total.getMeasuredResult().getValueMax())
        self.assertTrue(os.path.isfile(os.path.join(self.folder, "coverageTemporaryExport.xml~")))

    def test_expectations_the_run_misses_are_errors_of_their_part(self):
        result = self.run_spec(50, 4)
        self.assertTrue(result.isError())
        self.assertTrue(result.isCodeCoverageError())
        self.assertTrue(result.isProfilerCodeError())
        self.assertFalse(result.isProfilerDataError())
        errors = connect.StrCoverageTestResultsMap()
        result.getCoverageResultsWithError(errors)
        self.assertEqual(["unused"], list(errors.keys()))
        square = result.getProfilerCodeResult("square,,squares.c")
        self.assertEqual(connect.CProfilerTestResult.ERR_MIN, square.validateHits())


if __name__ == "__main__":
    unittest.main()
