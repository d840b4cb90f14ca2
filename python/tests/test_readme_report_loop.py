"""The README's loop that runs the tests of a test file into its bench's
report container, run as the README writes it: a test that runTest does not
run (run: false, or rejected by the filter) gets no result, so no other
test's result is reported under it."""
from __future__ import print_function

import os
import re
import unittest

from velmora import connect

from simsupport import README, SimulatorTestCase, readme_block

CORE = "main"

PROGRAM = """int calls;

int add(int a, int b)
{
    calls = calls + 1;
    return a + b;
}

int main(void)
{
    return add(1, 2);
}
"""

# The filter "nightly" leaves add-left-out out; add-switched-off has run:
# false; add-fails fails. A derived test runs too.
TEST_FILE = """env:
  coreIds: [main]
  initBeforeRun: true
  initSequence:
  - {coreId: main, action: download}
  - {coreId: main, action: reset}
  - {coreId: main, action: run, params: [main]}
reportConfig:
  outFormat: yaml
  fileName: report.yaml
testFilters:
- filterId: nightly
  includedFunctions: ['.*']
  excludedIds: [add-left-out]
testCases:
  tests:
  - id: add-passes
    func: [add, [1, 2], rv]
    assert: {expressions: [rv == 3]}
    tests:
    - id: add-derived
      func: [add, [2, 5], rv]
      assert: {expressions: [rv == 7]}
  - id: add-switched-off
    run: false
    func: [add, [2, 2], rv]
    assert: {expressions: [rv == 4]}
  - id: add-left-out
    func: [add, [3, 3], rv]
    assert: {expressions: [rv == 6]}
  - id: add-fails
    func: [add, [1, 1], rv]
    assert: {expressions: [rv == 3]}
"""


class ReadmeReportLoopTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-readme-loop-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.write_source("tests.yaml", TEST_FILE)
        program = self.write_source("add.c", PROGRAM)
        self.mcc = connect.CMulticoreConnectionMgr()
        self.mcc.connectPrimaryCore([], os.path.join(self.folder, "ws.xjrf"), True, "py", CORE)
        loader = self.mcc.getCLoaderController(CORE)
        loader.clearDownloadList(connect.CLoaderController.DLIST_PRIMARY)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, program, False, "")
        self.cwd = os.getcwd()
        os.chdir(self.folder)

    def tearDown(self):
        os.chdir(self.cwd)
        self.mcc.disconnectAll()
        self.mcc = None
        SimulatorTestCase.tearDown(self)

    def test_tests_that_do_not_run_get_no_result(self):
        printed = []
        names = {
            "connect": connect,
            "facade": self.mcc.getCDebugFacade(CORE),
            "ide": self.mcc.getCIDEController(CORE),
            "mccmgr": self.mcc,
            "runner": connect.CTestCase(self.mcc.getConnectionMgr(CORE)),
            "print": lambda *args: printed.append(" ".join(str(arg) for arg in args)),
        }
        exec(compile(readme_block("putTestResult"), README, "exec"), names)

        self.assertEqual(["add-switched-off not run", "add-left-out not run"], printed)
        container = names["container"]
        container.resetTestResultIterator()
        results = []
        while container.hasNextTestResult():
            result = container.nextTestResult()
            results.append((result.getTestSpecification().getTestId(), result.isError()))
        self.assertEqual([("add-passes", False), ("add-derived", False), ("add-fails", True)], results)
        with open(os.path.join(self.folder, "report.yaml")) as report:
            statistics = re.search(r"reportStatistic:\n((?:  .*\n)+)", report.read()).group(1)
        self.assertIn("noOfTests: 3\n", statistics)
        self.assertIn("failures: 1\n", statistics)
        del names


if __name__ == "__main__":
    unittest.main()
