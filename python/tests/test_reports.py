"""A script's report of a test file: the example's bench and tests loaded, the
target prepared from the bench's env section, every test run into the bench's
report container, the tests placed in the bench's groups and the group
results computed, the report written as XML, YAML and CSV and read back; the
parts a script keeps outlive the bench, None is refused, and another thread
may write the report."""

import os
import shutil
import threading
import unittest

from velmora import connect

from simsupport import SimulatorTestCase, report_documents

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "target")
CORE = "main"
TIMEOUT_MS = 10000

B = connect.CTestBench
G = connect.CTestGroupResult
R = connect.CTestReportConfig
S = connect.CTestSpecification

# The example's tests in file order, with the outcome each has.
OUTCOMES = [("factorial-5", False), ("divide-by-zero", True), ("perimeter-stubbed", False),
            ("perimeter-two-sides", False)]
# Group id: passed, failed and error test cases, as the group tree places the
# tests (a group counts the tests of its subgroups too).
GROUP_COUNTS = {
    "example": (3, 1, 0),
    "geometry": (2, 0, 0),
    "perimeter": (2, 0, 0),
    "arithmetic": (1, 1, 0),
    "factorial": (1, 0, 0),
}


def iterate(test_list):
    return [test_list.get(index) for index in range(test_list.size())]


def results_in_order(container):
    results = []
    container.resetTestResultIterator()
    while container.hasNextTestResult():
        results.append(container.nextTestResult())
    return results


def group_results(container):
    results = {}
    container.resetGroupResultIterator()
    while container.hasNextGroupResult():
        result = container.nextGroupResult()
        results[connect.CTestGroup.cast(result.getParent()).getId()] = result
    return results


class ReportsTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-reports-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        for name in os.listdir(EXAMPLE):
            shutil.copy(os.path.join(EXAMPLE, name), self.folder)
        self.mcc = connect.CMulticoreConnectionMgr()
        self.mcc.connectPrimaryCore([], os.path.join(self.folder, "ws.xjrf"), True, "py", CORE)
        loader = self.mcc.getCLoaderController(CORE)
        loader.clearDownloadList(connect.CLoaderController.DLIST_PRIMARY)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.join(self.folder, "app.lst"),
                                 False, "")
        self.tests_file = os.path.join(self.folder, "example_tests.yaml")
        self.bench = B.load(os.path.join(self.folder, "example_bench.yaml"))
        self.bench.setTestSpecification(S.load(self.tests_file))
        self.env = self.bench.getTestEnvironmentConfig(True)
        self.out = os.path.join(self.folder, "out")

    def tearDown(self):
        self.bench = None
        self.env = None
        self.mcc.disconnectAll()
        self.mcc = None
        SimulatorTestCase.tearDown(self)

    def run_example(self):
        """Prepares the target, runs every test into the bench's container
        and computes the group results; the container."""
        facade = self.mcc.getCDebugFacade(CORE)
        ide = self.mcc.getCIDEController(CORE)
        B.initTargetForTest(self.env, facade, ide, TIMEOUT_MS)
        self.bench.refreshSymbolsAndGroupsIfEmpty(self.mcc, self.env)
        container = self.bench.getTestReportContainer()
        runner = connect.CTestCase(self.mcc.getConnectionMgr(CORE))

        def run(spec):
            merged = spec.merge()
            if merged.getFunctionUnderTest(True).getName():
                runner.runTest(merged, connect.StrVector())
                container.putTestResult(spec, runner.getTestResults())
            for index in range(spec.getNoOfDerivedSpecs()):
                run(spec.getDerivedTestSpec(index))

        run(self.bench.getTestSpecification(True))
        self.bench.calculateGroupResults(self.mcc, self.env)
        B.restoreTargetAfterTest(self.env, facade, ide, TIMEOUT_MS)
        B.addUserInfoToReportConfig(self.bench.getTestReportConfig(False), self.tests_file, self.folder,
                                    os.path.join(self.folder, "ws.xjrf"), os.path.join(self.folder, "app.lst"))
        return container

    def save(self, container, name, report_format, is_embedded=False):
        config = self.bench.getTestReportConfig(False)
        config.setFileName(os.path.join(self.out, name))
        config.setOutputFormat(report_format)
        config.setTagValue(R.E_SECTION_IS_EMBED_XML_XSLT_CSS, "true" if is_embedded else "false")
        B.saveTestResults(container, config)
        with open(os.path.join(self.out, name)) as report:
            return report.read()

    def test_the_example_run_is_reported_in_three_formats(self):
        container = self.run_example()

        results = results_in_order(container)
        self.assertEqual([test_id for test_id, _ in OUTCOMES],
                         [result.getTestSpecification().getTestId() for result in results])
        self.assertEqual([is_error for _, is_error in OUTCOMES], [result.isError() for result in results])
        statistic = connect.CTestReportStatistic()
        for result in results:
            statistic.analyzeResult(result)
        self.assertEqual((4, 1, 0), (statistic.getNoOfTests(), statistic.getFailures(), statistic.getErrors()))

        groups = group_results(container)
        self.assertEqual(sorted(GROUP_COUNTS), sorted(groups))
        for group_id, counts in sorted(GROUP_COUNTS.items()):
            result = groups[group_id]
            self.assertEqual(counts, (result.getIntValue(G.E_PASSED_TCS), result.getIntValue(G.E_FAILED_TCS),
                                      result.getIntValue(G.E_ERROR_TCS)), group_id)
        # The arithmetic group merges its tests' coverage and exports it.
        arithmetic = groups["arithmetic"]
        self.assertEqual("", arithmetic.getExceptionString())
        self.assertTrue(arithmetic.getTagValue(G.E_CVRG_EXPORT_FILE).endswith("arithmetic-coverage.xml"))
        names = [connect.CTestGrpFuncStat.cast(stats).getQualFuncName()
                 for stats in iterate(arithmetic.getFunctionStatList(True))]
        self.assertEqual(2, len(names))
        self.assertTrue([name for name in names if "factorial" in name], names)

        yaml = self.save(container, "report.yaml", R.FMT_YAML)
        self.assertEqual(["reportConfig", "reportStatistic"] + ["groupResult"] * 5 + ["testResult"] * 4,
                         report_documents(yaml))
        for test_id, _ in OUTCOMES:
            self.assertIn("testId: " + test_id + "\n", yaml)

        xml = self.save(container, "report.xml", R.FMT_XML)
        lines = xml.split("\n")
        self.assertEqual('<?xml-stylesheet type="text/xsl" href="velmoraTestReport.xslt"?>', lines[1])
        self.assertEqual("<reportDoc>", lines[2])
        for test_id, _ in OUTCOMES:
            self.assertIn(test_id, xml)

        csv = self.save(container, "report.csv", R.FMT_CSV)
        rows = [line.split(",")[0] for line in csv.split("\n")]
        self.assertEqual('"testId"', rows[0])
        for test_id, _ in OUTCOMES:
            self.assertEqual(1, rows.count('"' + test_id + '"'), test_id)
        for name in ("report-config.csv", "report-statistics.csv"):
            self.assertTrue(os.path.isfile(os.path.join(self.out, name)), name)

    def test_parts_outlive_the_bench(self):
        container = self.run_example()
        arithmetic = group_results(container)["arithmetic"]
        stats = arithmetic.getFunctionStatList(True).get(0)
        first = results_in_order(container)[0]
        self.bench = None
        container = None
        self.assertEqual(1, arithmetic.getIntValue(G.E_FAILED_TCS))
        self.assertEqual("arithmetic", connect.CTestGroup.cast(arithmetic.getParent()).getId())
        self.assertTrue(connect.CTestGrpFuncStat.cast(stats).getQualFuncName())
        self.assertEqual("factorial-5", first.getTestSpecification().getTestId())

    def test_none_is_refused(self):
        container = self.bench.getTestReportContainer()
        config = self.bench.getTestReportConfig(False)
        facade = self.mcc.getCDebugFacade(CORE)
        ide = self.mcc.getCIDEController(CORE)
        result = connect.CTestResult(self.bench.getTestSpecification(True).getDerivedTestSpec(0))
        cases = [
            lambda: container.putTestResult(None, result),
            lambda: B.saveTestResults(None, config),
            lambda: B.saveTestResults(container, None),
            lambda: B.initTargetForTest(None, facade, ide, TIMEOUT_MS),
            lambda: B.restoreTargetAfterTest(self.env, facade, None, TIMEOUT_MS),
            lambda: B.configureInterrupts(None, self.mcc, connect.StrStrMap()),
            lambda: B.executeInitAction(self.env, self.mcc, None, 0, False, TIMEOUT_MS),
            lambda: connect.CTestReportStatistic().serialize(None),
            lambda: connect.CTestGroupResult().serializeReport(None),
            lambda: B.copyFileToEmitter(os.path.abspath(__file__), None, 0),
        ]
        for action in cases:
            self.assertRaises(ValueError, action)
        self.assertEqual(0, container.getNoOfTestResults())
        self.assertIsNone(container.getTestResult(None))
        self.assertIsNone(G.cast(None))
        statistic = connect.CTestReportStatistic()
        statistic.analyzeResult(None)
        self.assertEqual(0, statistic.getNoOfTests())

    def test_interrupt_masks_travel_in_the_callers_map(self):
        masks = connect.StrStrMap()
        B.configureInterrupts(self.env, self.mcc, masks)
        self.assertEqual([CORE], list(masks.keys()))
        self.assertEqual("0", masks[CORE])
        B.restoreInterrupts(self.env, self.mcc, masks)
        del masks[CORE]
        self.assertRaises(ValueError, B.restoreInterrupts, self.env, self.mcc, masks)

    def test_another_thread_writes_the_report(self):
        container = self.run_example()
        config = self.bench.getTestReportConfig(False)
        config.setFileName(os.path.join(self.out, "thread.yaml"))
        config.setOutputFormat(R.FMT_YAML)
        outcome = []

        def write():
            try:
                B.saveTestResults(container, config)
                outcome.append(container.getNoOfTestGroupResults())
            except Exception as error:  # reported below, on the test's thread
                outcome.append(error)

        worker = threading.Thread(target=write)
        worker.start()
        worker.join(60)
        self.assertEqual([5], outcome)
        with open(os.path.join(self.out, "thread.yaml")) as report:
            self.assertEqual(4, report.read().count("testResult:"))


if __name__ == "__main__":
    unittest.main()
