"""The line of a test point as scripts name it: a file of the program spelt
as its list file names it (also from a folder of its own, climbing out with
".."), or by its last folders, with "./", ".." or backslashes, a regular
expression matched behind a long line, and a line offset at the edge of what
a line can be; through getSourceLocation and through a test run that stops
at the test point."""

import os
import unittest

from velmora import connect

from simsupport import SimulatorTestCase

# Line numbers matter: the test point stands in line 6.
FAULT_SM = """int fault_state;
int faults;
int fault_sm_step(int e)
{
    int next;
    next = e + fault_state; // TID: step
    fault_state = next;
    faults++;
    return next;
}
"""
LONG_LINE = "int table[] = {" + "1, " * 600 + "1};\n"

Desc = connect.CLineDescription

RUN = """
id: step
func: [fault_sm_step, [2], rv]
init: {fault_state: 0}
testPoints:
- tpId: step
  location: %s
  log: {before: [next]}
assert:
  expressions: [rv == 2]
"""


class TestPointLinesTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-tplines-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        os.makedirs(os.path.join(self.folder, "Core", "Src"))
        self.write_source(os.path.join("Core", "Src", "fault_sm.c"), FAULT_SM)
        self.write_source(os.path.join("Core", "Src", "table.c"),
                          LONG_LINE + "int lookup(int k) { return table[k]; }\n")
        self.write_source("main.c", "int fault_sm_step(int e);\nint main(void) { return fault_sm_step(1); }\n")
        lst = self.write_source("app.lst", "Core/Src/fault_sm.c\nCore/Src/table.c\nmain.c\n")
        loader = connect.CLoaderController(self.cmgr)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, lst, False, "")
        self.assertEqual(0, loader.download())
        self.program = os.path.join(self.folder, "Core", "Src", "fault_sm.c")
        self.addr = connect.CAddressController(self.cmgr)
        self.runner = connect.CTestCase(self.cmgr)

    def tearDown(self):
        del self.runner
        del self.addr
        SimulatorTestCase.tearDown(self)

    def spellings(self):
        return ["Core/Src/fault_sm.c", "./Core/Src/fault_sm.c", "Src/fault_sm.c", "Core\\Src\\fault_sm.c",
                os.path.join(self.folder, "Core", "Src", "..", "Src", ".", "fault_sm.c")]

    def test_a_file_of_the_program_however_it_is_spelt(self):
        for spelling in self.spellings():
            found = self.addr.getSourceLocation(
                Desc(Desc.E_RESOURCE_FILE, spelling, 0, True, 0, Desc.E_SEARCH_COMMENT,
                     Desc.E_MATCH_TEST_POINT_ID, "", 0), "step")
            self.assertEqual(self.program, found.getFileName(), spelling)
            self.assertEqual(6, found.getLineNumber(), spelling)
            self.assertTrue(len(self.addr.getAddressOfSourceLine(found.getFileName(), 6)) > 0, spelling)

    def run_with(self, location):
        self.runner.queltCpp(RUN % location)
        result = self.runner.getTestResults()
        self.assertFalse(result.isError(), result.toString())
        points = result.getTestPointResults(True)
        self.assertEqual(1, points.size(), location)
        return connect.CTestPointResult.cast(points.get(0))

    def test_a_run_stops_at_the_test_point_however_its_file_is_spelt(self):
        for spelling in self.spellings():
            location = "{resourceType: file, resourceName: '%s', line: 5}" % spelling
            hit = self.run_with(location)
            self.assertEqual("step", hit.getId())
            self.assertEqual("fault_sm.c: 6", hit.getLocation())

    def test_a_regular_expression_behind_a_long_line(self):
        table = os.path.join(self.folder, "Core", "Src", "table.c")
        for pattern in (r"lookup(?=\()", r"(k)\]; \}$", r"\w+(?=\(int k\))"):
            found = self.addr.getSourceLocation(
                Desc(Desc.E_RESOURCE_FILE, table, 0, True, 0, Desc.E_SEARCH_ANY, Desc.E_MATCH_REG_EX, pattern, 0))
            self.assertEqual(2, found.getLineNumber(), pattern)
        # In a run: the file holds the long line of the program's own table.c.
        hit = self.run_with("{resourceType: file, resourceName: 'Src/fault_sm.c', isSearch: true, "
                            "matchType: regEx, pattern: 'next = (?=e \\+)'}")
        self.assertEqual("fault_sm.c: 6", hit.getLocation())

    def test_a_line_offset_at_the_edge(self):
        largest = 2147483647
        at_edge = Desc(Desc.E_RESOURCE_FILE, self.program, 0, False, 0, Desc.E_SEARCH_ANY, Desc.E_MATCH_PLAIN, "",
                       largest - 1)
        self.assertEqual(largest, self.addr.getSourceLocation(at_edge).getLineNumber())
        past = Desc(Desc.E_RESOURCE_FILE, self.program, 0, True, 0, Desc.E_SEARCH_ANY, Desc.E_MATCH_PLAIN,
                    "faults++", largest)
        with self.assertRaises(ValueError) as raised:
            self.addr.getSourceLocation(past, "tp")
        self.assertIn("Source line is out of range!", str(raised.exception))
        self.assertIn("lineOffset: 2147483647", str(raised.exception))
        with self.assertRaises(ValueError):
            self.runner.queltCpp(RUN % ("{resourceType: file, resourceName: '%s', line: 5, lineOffset: %d}"
                                        % (self.program, largest)))


class ListFolderSpellingsTest(SimulatorTestCase):
    """A list file in a folder of its own names the sources beside it with
    "..": the IDE names the module by its path without such parts, and a
    test point finds the file by the list's own spelling, with "./" or
    backslashes, and by its path."""

    FOLDER_PREFIX = "velm-py-tplist-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        for folder in (("fw", "app"), ("simport",)):
            os.makedirs(os.path.join(self.folder, *folder))
        self.write_source(os.path.join("fw", "app", "uart_drv.c"), FAULT_SM)
        self.write_source(os.path.join("fw", "main.c"),
                          "int fault_sm_step(int e);\nint main(void) { return fault_sm_step(1); }\n")
        lst = self.write_source(os.path.join("simport", "app.lst"), "../fw/app/uart_drv.c\n..\\fw\\main.c\n")
        loader = connect.CLoaderController(self.cmgr)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, lst, False, "")
        self.assertEqual(0, loader.download())
        self.program = os.path.join(self.folder, "fw", "app", "uart_drv.c")
        self.runner = connect.CTestCase(self.cmgr)

    def tearDown(self):
        del self.runner
        SimulatorTestCase.tearDown(self)

    def test_the_module_is_named_without_dot_parts(self):
        addr = connect.CAddressController(self.cmgr)
        where = addr.getFunctionAddress("fault_sm_step").getAddress()
        self.assertEqual(self.program, addr.getSourceLineAtAddress(where, False, True).getFileName())
        self.assertEqual(self.program, addr.getSourceLineAtAddress(where).getFileName())

    def test_a_run_stops_at_the_test_point_by_any_spelling_of_its_file(self):
        spellings = ["../fw/app/uart_drv.c", "./../fw/app/uart_drv.c", "..\\fw\\app\\uart_drv.c",
                     self.program, os.path.join(self.folder, "simport", "..", "fw", "app", "uart_drv.c")]
        for spelling in spellings:
            self.runner.queltCpp(RUN % ("{resourceType: file, resourceName: '%s', line: 5}" % spelling))
            result = self.runner.getTestResults()
            self.assertFalse(result.isError(), spelling + ": " + result.toString())
            points = result.getTestPointResults(True)
            self.assertEqual(1, points.size(), spelling)
            self.assertEqual("uart_drv.c: 6", connect.CTestPointResult.cast(points.get(0)).getLocation())


if __name__ == "__main__":
    unittest.main()
