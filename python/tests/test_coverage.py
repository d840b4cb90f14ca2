"""Coverage as a script records it: one run of the example program with
coverage on, exported with its function lines and read back, whole and
statistic by statistic, with the execution count of each of a function's
lines."""
from __future__ import print_function

import os
import shutil
import unittest

from velmora import connect

import simsupport

TESTS = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(os.path.dirname(os.path.dirname(TESTS)), "examples", "target")

Stat = connect.CCoverageStatistic2

# factorial(5) in mathx.c: the test runs five times, "return 1;" once and
# the recursive return four times.
FACTORIAL_LINES = {6: 5, 7: 1, 9: 4}


class CoverageTest(simsupport.SimulatorTestCase):

    def setUp(self):
        simsupport.SimulatorTestCase.setUp(self)
        # The list and every source it names, as the example program grows.
        with open(os.path.join(EXAMPLE, "app.lst")) as listed:
            names = ["app.lst"] + [line.strip() for line in listed if line.strip()]
        for name in names:
            shutil.copy(os.path.join(EXAMPLE, name), self.folder)
        loader = connect.CLoaderController(self.cmgr)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.join(self.folder, "app.lst"),
                                 False, "")
        self.assertEqual(0, loader.download())
        self.coverage = connect.CCoverageController2(self.cmgr, "example.trd", "w")

    def tearDown(self):
        del self.coverage
        simsupport.SimulatorTestCase.tearDown(self)

    def record_run(self):
        trigger = self.coverage.createTrigger("whole run")
        self.coverage.select("whole run")
        self.coverage.setScope(trigger, connect.CCoverageController2.EScopeAllDownloadedCode)
        self.coverage.addArea(trigger, connect.CCoverageController2.EAreaFunction, "factorial")
        self.coverage.start()
        connect.CExecutionController(self.cmgr).run(connect.CExecutionController.TOUT_10s)
        self.coverage.stop()
        self.assertTrue(self.coverage.waitUntilLoaded(3000, 10))

        path = os.path.join(self.folder, "coverage.xml")
        config = connect.CCoverageExportConfig().setFileName(path).setExportFunctionLines(True)
        self.coverage.exportData(config)
        return path

    def line_counts(self, function):
        counts = {}
        for index in range(function.getNumChildren()):
            line = function.getChild(index)
            self.assertEqual(Stat.ESrcLine, line.getAreaType())
            counts[line.getLineNumber()] = line.getExecutionCount()
        return counts

    def test_the_export_writes_the_configured_format(self):
        path = self.record_run()
        with open(path) as exported:
            self.assertIn("<name>factorial</name>", exported.read())
        text = os.path.join(self.folder, "coverage.txt")
        config = connect.CCoverageExportConfig().setFileName(text).setFormatter(
            connect.CCoverageTextExportFormat())
        self.coverage.exportData(config)
        with open(text) as exported:
            self.assertEqual("Coverage of example.trd", exported.readline().strip())

    def test_a_functions_line_counts_read_back_whole_and_streaming(self):
        path = self.record_run()

        whole = connect.CCoverageData2.createInstance(path, True)
        factorial = whole.getStatistic("app.lst", "", "mathx.c", "factorial")
        self.assertEqual("factorial", factorial.getAreaName())
        self.assertEqual(5, factorial.getExecutionCount())
        self.assertEqual(factorial.getLinesAll(), factorial.getLinesExecuted())
        counts = self.line_counts(factorial)
        for number, count in FACTORIAL_LINES.items():
            self.assertEqual(count, counts[number], "line %d" % number)
        self.assertEqual(0, whole.getStatistic(Stat.EFunction, "divide").getLinesExecuted())
        whole.closeParser()

        streaming = connect.CCoverageData2.createInstance(path, False)
        streamed = {}
        function = None
        statistic = streaming.parseNextStat()
        while statistic is not None:
            if statistic.getAreaType() == Stat.EFunction:
                function = statistic.getAreaName()
                streamed[function] = {}
            elif statistic.getAreaType() == Stat.ESrcLine and function is not None:
                streamed[function][statistic.getLineNumber()] = statistic.getExecutionCount()
            else:
                function = None
            statistic = streaming.parseNextStat()
        streaming.closeParser()
        self.assertEqual(counts, streamed["factorial"])
        self.assertEqual(set(["main", "rectanglePerimeter", "factorial", "divide", "hilMirror"]) - set(streamed),
                         set())

    def test_a_merge_of_a_missing_file_raises_with_the_reply(self):
        files = connect.StrVector()
        files.append(os.path.join(self.folder, "missing.trd"))
        try:
            self.coverage.merge(files)
        except IOError as error:
            self.assertIn("Merging failed!", str(error))
            self.assertIn("Result: FALSE", str(error))
        else:
            self.fail("no exception")


if __name__ == "__main__":
    unittest.main()
