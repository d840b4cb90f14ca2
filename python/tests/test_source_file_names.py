"""A source file name matched to a module of the program, as each door that
takes one meets it: a test point, a stop condition, a breakpoint at a line
and the lookups of a line. A bare name that two modules share (a/twin.c,
b/twin.c) is refused naming both, and so is a name by the last folders that
two modules end in; a test point in a file that is no module of the
program (a folder's typo) says so and names the module of the nearest name."""

import os
import unittest

from velmora import connect

from simsupport import SimulatorTestCase

# Line numbers matter: "twins = twins + 1;" stands in line 4 of both twins,
# "return k + 1;" in line 4 of util.c; a file location counts from 0.
TWIN = """static int twins;
int %s_twin(void)
{
    twins = twins + 1;
    return twins;
}
"""
UTIL = """int util_calls;
int util_next(int k)
{
    return k + 1;
}
"""
MAIN = """int a_twin(void);
int b_twin(void);
int util_next(int k);
int main(void)
{
    return a_twin() + b_twin() + util_next(1);
}
"""

Desc = connect.CLineDescription

UNIT_TEST = """
id: pointed
func: [util_next, [1], rv]
testPoints:
- tpId: at
  location: {resourceType: file, resourceName: '%s', line: 3}
"""

SYSTEM_TEST = """
id: ended
testScope: systemTest
endStopCondition: {stopType: breakpoint, bpLocation: {resourceType: file, resourceName: '%s', line: 3}}
"""


class SourceFileNamesTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-filenames-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        for folder in (("fw", "a", "src"), ("fw", "b", "src"), ("fw", "src")):
            os.makedirs(os.path.join(self.folder, *folder))
        self.twins = []
        for side in ("a", "b"):
            self.twins.append(self.write_source(os.path.join("fw", side, "src", "twin.c"), TWIN % side))
        self.util = self.write_source(os.path.join("fw", "src", "util.c"), UTIL)
        self.write_source("main.c", MAIN)
        lst = self.write_source("app.lst", "fw/a/src/twin.c\nfw/b/src/twin.c\nfw/src/util.c\nmain.c\n")
        loader = connect.CLoaderController(self.cmgr)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, lst, False, "")
        self.assertEqual(0, loader.download())
        self.addr = connect.CAddressController(self.cmgr)
        self.runner = connect.CTestCase(self.cmgr)

    def tearDown(self):
        del self.runner
        del self.addr
        SimulatorTestCase.tearDown(self)

    def breakpoint_at(self, name):
        connect.CBreakpointController(self.cmgr).setBP(4, name)

    def lines_at(self, name):
        return self.addr.getAddressOfSourceLine(name, 4)

    def location_of(self, name):
        return self.addr.getSourceLocation(
            Desc(Desc.E_RESOURCE_FILE, name, 3, False, 0, Desc.E_SEARCH_ANY, Desc.E_MATCH_PLAIN, "", 0))

    def point_in(self, name):
        self.runner.queltCpp(UNIT_TEST % name)

    def stopped_in(self, name):
        self.runner.queltCpp(SYSTEM_TEST % name)

    def test_a_name_of_two_modules_is_refused_by_every_door_naming_both(self):
        # (door, the call, the names refused; the IDE takes a module by its
        # path or its bare name, the test's sections also by its last folders
        # or from the list file's folder)
        doors = [
            ("breakpoint at a line", self.breakpoint_at, ["twin.c"]),
            ("source-line lookup", self.lines_at, ["twin.c"]),
            ("source location", self.location_of, ["twin.c", "src/twin.c", "src\\twin.c"]),
            ("test point", self.point_in, ["twin.c", "src/twin.c"]),
            ("stop condition", self.stopped_in, ["twin.c", "src/twin.c"]),
        ]
        for door, call, names in doors:
            for name in names:
                with self.assertRaises(Exception) as raised:
                    call(name)
                message = str(raised.exception)
                for twin in self.twins:
                    self.assertIn(twin, message, "%s, %s: %s" % (door, name, message))
        # Named by more of its path, each is its own.
        for twin in self.twins:
            self.breakpoint_at(twin)
            self.assertEqual(1, len(self.lines_at(twin)), twin)
            self.assertEqual(twin, self.location_of(os.path.join(os.path.basename(os.path.dirname(
                os.path.dirname(twin))), "src", "twin.c")).getFileName())

    def test_a_test_point_in_a_file_that_is_no_module_names_the_nearest(self):
        # (file named, the modules named as nearest; none: the message ends
        # with the name)
        cases = [
            ("fw/c/util.c", [self.util]),
            ("utill.c", [self.util]),
            ("fw/src/twins.c", self.twins),
            ("nothing_like_it.c", []),
        ]
        for name, nearest in cases:
            with self.assertRaises(ValueError) as raised:
                self.point_in(name)
            message = str(raised.exception)
            text = "Test point is set to a file that is not part of the program: " + name
            self.assertIn(text + ("; the nearest modules: " + ", ".join(nearest) if nearest else "  ["),
                          message, message)
        # A line without code in a file of the program keeps its own message.
        with self.assertRaises(ValueError) as raised:
            self.runner.queltCpp(UNIT_TEST.replace("line: 3", "line: 0") % "fw/src/util.c")
        self.assertIn("Test point is set to source line which does not generate object code.",
                      str(raised.exception))


if __name__ == "__main__":
    unittest.main()
