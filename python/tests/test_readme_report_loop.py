"""The README's loop that runs the tests of a test file into its bench's
report container, run as the README writes it: a test that runTest does not
run (run: false, or rejected by the filter) gets no result, so no other
test's result is reported under it; the target is prepared before each test
as the env's testCaseTargetInit asks, so that each test's verdict is the one
the runner script gives."""
from __future__ import print_function

import os
import re
import unittest

from velmora import connect

from simsupport import README, SimulatorTestCase, readme_block
from test_testrun_script import SCRIPT, run
from test_testrun_test_case_init import BENCH as TC_INIT_BENCH, PROGRAM as TC_INIT_PROGRAM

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
        self.connect(self.write_source("add.c", PROGRAM))
        self.cwd = os.getcwd()
        os.chdir(self.folder)

    def connect(self, program):
        """Connects the primary core to an IDE instance whose download list
        holds the program alone."""
        self.mcc = connect.CMulticoreConnectionMgr()
        self.mcc.connectPrimaryCore([], os.path.join(self.folder, "ws.xjrf"), True, "py", CORE)
        loader = self.mcc.getCLoaderController(CORE)
        loader.clearDownloadList(connect.CLoaderController.DLIST_PRIMARY)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, program, False, "")

    def tearDown(self):
        os.chdir(self.cwd)
        self.mcc.disconnectAll()
        self.mcc = None
        SimulatorTestCase.tearDown(self)

    def run_readme_loop(self, printed):
        """Runs the README's loop in the test's folder; the names it left."""
        names = {
            "connect": connect,
            "cmgr": self.mcc.getConnectionMgr(CORE),
            "facade": self.mcc.getCDebugFacade(CORE),
            "ide": self.mcc.getCIDEController(CORE),
            "mccmgr": self.mcc,
            "runner": connect.CTestCase(self.mcc.getConnectionMgr(CORE)),
            "print": lambda *args: printed.append(" ".join(str(arg) for arg in args)),
        }
        exec(compile(readme_block("putTestResult"), README, "exec"), names)
        return names

    def test_tests_that_do_not_run_get_no_result(self):
        printed = []
        names = self.run_readme_loop(printed)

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

    def test_each_verdict_is_the_runners_with_the_target_prepared_before_each_test(self):
        # (testCaseTargetInit, what boots holds when the last test runs)
        cases = [
            ("{resetOnTCInit: true}", 0),
            ("{downloadOnTCInit: true}", 0),
            ("{resetOnTCInit: true, runOnTCInit: true, stopFunctionOnTCInit: booted}", 1),
            ("{runOnTCInit: true, stopFunctionOnTCInit: nosuch}", 0),
            ("{}", 0),
        ]
        program_folder = os.path.join(self.folder, "boot")
        os.mkdir(program_folder)
        program = os.path.join(program_folder, "boot.c")
        with open(program, "wb") as source:
            source.write(TC_INIT_PROGRAM)
        tests = os.path.join(program_folder, "tests.yaml")
        self.mcc.disconnectAll()
        self.connect(program)
        for init, boots in cases:
            with open(tests, "w") as out:
                out.write(TC_INIT_BENCH % (init, boots) +
                          "reportConfig:\n  outFormat: yaml\n  fileName: report.yaml\n")
            status, out, err = run(SCRIPT, [tests, "--report-dir", os.path.join(self.folder, "runner-report")])
            # Each test's line begins with its ID and its outcome.
            by_runner = [line.split(None, 2)[:2] for line in out.split("\n")[:3]]

            os.chdir(program_folder)
            names = self.run_readme_loop([])
            container = names["container"]
            container.resetTestResultIterator()
            by_loop = []
            while container.hasNextTestResult():
                result = container.nextTestResult()
                outcome = "error" if result.isException() else "failed" if result.isError() else "passed"
                by_loop.append([result.getTestSpecification().getTestId(), outcome])
            del names
            self.assertEqual(by_runner, by_loop, (init, out, err))


if __name__ == "__main__":
    unittest.main()
