"""Reading a coverage export from a script: the tree in memory and the
stream, source and asm lines, the information block and the failures."""

import gc
import os
import shutil
import tempfile
import unittest

from velmora import connect

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                        "tests", "fixtures", "analyzers", "coverage")
TREE = os.path.join(FIXTURES, "tree.xml")


def walk(data, area_type):
    names = []
    it = data.getIterator(area_type)
    while it.hasNext():
        names.append(it.next().getAreaName())
    return names


class CoverageReaderTest(unittest.TestCase):

    def test_both_modes_deliver_the_functions_in_order(self):
        for complete in (True, False):
            data = connect.CCoverageData2.createInstance(TREE, complete)
            self.assertEqual(["main", '"main.c#"helper,,app.elf'],
                             walk(data, connect.CCoverageStatistic2.EFunction))
            data.closeParser()

    def test_the_tree_is_searched_by_path(self):
        data = connect.CCoverageData2.createInstance(TREE, True)
        helper = data.getStatistic("app.elf", "", "main.c", "helper")
        self.assertEqual(5, helper.getLinesAll())
        self.assertEqual(2, helper.getLinesExecuted())
        self.assertEqual(2, helper.getExecutionCount())
        self.assertIsNone(data.getStatistic("app.elf", "", "main.c", "nothing"))
        main = data.getStatistic(connect.CCoverageStatistic2.EFunction, "main")
        self.assertEqual(2, main.getConditionsExecuted())
        self.assertEqual("main.c", main.getParent().getAreaName())
        self.assertEqual("run 1", data.getCoverageMetaInfo().getName())
        self.assertEqual("hand written", data.getCoverageMetaInfo().getComment())

    def test_expected_coverage_takes_the_values_of_a_statistic(self):
        made = connect.CCoverageStatistic2(connect.CCoverageStatistic2.EFunction)
        made.setAreaName("made")
        made.setBytesAll(8)
        made.setBytesExecuted(2)
        made.setLinesAll(0)
        made.setExecutionCount(3)
        data = connect.CCoverageData2.createInstance(TREE, True)
        cases = [
            # statistic, name, bytes, lines, count
            (made, "made", 25.0, -1.0, 3),
            (data.getStatistic("app.elf", "", "main.c", "helper"), '"main.c#"helper,,app.elf', 60.0, 40.0, 2),
        ]
        for measured, name, executed, lines, count in cases:
            expected = connect.CTestCoverageStatistics()
            expected.setMeasuredValues(measured)
            self.assertEqual((name, executed, lines, count),
                             (expected.getFunctionName(), expected.getBytesExecuted(),
                              expected.getSourceLinesExecuted(), expected.getExecutionCount()))

    def test_source_nodes_answer_through_the_statistic(self):
        data = connect.CCoverageData2.createInstance(TREE, True)
        module = data.getStatistic(connect.CCoverageStatistic2.EModule, "main.c")
        self.assertIsInstance(module, connect.CCoverageStatistic2)
        self.assertEqual("src/main.c", module.getRelPath())
        self.assertEqual(2, module.getNumSourceLines())
        line = module.getSourceLineInfo(0)
        self.assertIsInstance(line, connect.CCoverageSource)
        self.assertEqual(3, line.getSourceLineNumber())
        self.assertEqual("mov r7, sp", line.getAsmOpCodeInfo(1).getSourceLineText())
        self.assertEqual(connect.CCoverageSource.EAreaNotExecuted,
                         line.getAsmOpCodeInfo(1).getCoverageMarker())
        asm = module.getAsmLine(0)
        self.assertIsInstance(asm, connect.CCoverageStatistic2Asm)
        self.assertEqual("I", asm.getLineType())
        self.assertEqual("push r7", asm.getLineText())
        function = data.getStatistic(connect.CCoverageStatistic2.EFunction, "main")
        with self.assertRaises(AttributeError) as raised:
            function.getRelPath()
        self.assertIn("has no 'rel path' attribute", str(raised.exception))
        with self.assertRaises(IndexError):
            module.getSourceLineInfo(2)

    def test_streaming_has_no_root(self):
        data = connect.CCoverageData2.createInstance(TREE, False)
        with self.assertRaises(AttributeError) as raised:
            data.getRoot()
        self.assertIn("Root coverage statistic node is available only if complete file", str(raised.exception))
        self.assertEqual("app.elf", data.parseNextStat().getAreaName())
        data.closeParser()
        self.assertIsNone(data.parseNextStat())
        with self.assertRaises(AttributeError):
            data.getParserWarnings()

    def test_failures_reach_the_script(self):
        with self.assertRaises(IOError) as raised:
            connect.CCoverageData2.createInstance("/nonexistent/coverage.xml", True)
        self.assertIn("Can't open XML file or parsing error!", str(raised.exception))
        with self.assertRaises(IOError) as raised:
            connect.CCoverageData2.createInstance(os.path.join(FIXTURES, "bad_marker.xml"), True)
        self.assertIn("XML Parser error!", str(raised.exception))
        with self.assertRaises(ValueError):
            connect.CCoverageSource.markerStr2Enum("1N")
        self.assertEqual(6, connect.CCoverageSource.markerStr2Enum("1nt"))

    def test_a_reader_dropped_while_streaming_is_released(self):
        folder = tempfile.mkdtemp()
        try:
            name = os.path.join(folder, "long.xml")
            with open(name, "w") as out:
                out.write("<coverage><images><name>all</name>")
                for i in range(3000):
                    out.write("<fn><name>f%d</name></fn>\n" % i)
                out.write("</images></coverage>\n")
            for _ in range(3):
                data = connect.CCoverageData2.createInstance(name, False)
                it = data.getIterator(connect.CCoverageStatistic2.EFunction)
                self.assertEqual("f0", it.next().getAreaName())
                del it, data
                gc.collect()
            os.remove(name)
        finally:
            shutil.rmtree(folder)


if __name__ == "__main__":
    unittest.main()
