"""The README's block that starts a second simulated IDE, calls a function
with arguments in both forms and reads memory, run as written in a copy of
the example program's folder: the second IDE is an instance of its own, the
calls return the function's value and a read of two bytes gives the bytes
and their two status bytes."""
from __future__ import print_function

import os
import shutil
import unittest

from velmora import connect

from simsupport import README, SimulatorTestCase, readme_block

EXAMPLE_TARGET = os.path.join(os.path.dirname(README), "examples", "target")


class ReadmeSecondIdeTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-readme-second-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.program = os.path.join(self.folder, "target")
        shutil.copytree(EXAMPLE_TARGET, self.program)
        self.cwd = os.getcwd()
        os.chdir(self.program)
        self.names = None

    def tearDown(self):
        os.chdir(self.cwd)
        if self.names is not None and "second" in self.names:
            self.names["second"].disconnect()
        self.names = None
        SimulatorTestCase.tearDown(self)

    def test_the_block_starts_a_second_ide_calls_and_reads(self):
        printed = []
        self.names = {"print": lambda *args: printed.append(" ".join(str(arg) for arg in args)),
                      "os": os, "connect": connect}
        exec(compile(readme_block("second.connectMRU("), README, "exec"), self.names)

        # Python 2 shows the bytes as longs.
        self.assertEqual(["3 3", "[0, 0, 0, 0]"], [line.replace("L", "") for line in printed])
        second = self.names["second"]
        ide = connect.CIDEController(second)
        self.assertEqual(os.path.join(self.program, "second.xjrf"),
                         ide.getPath(connect.CIDEController.WORKSPACE_FILE_NAME))


if __name__ == "__main__":
    unittest.main()
