"""The README's block that connects to one's own program and drives it by
hand, run as the README writes it in the program's folder: it starts the IDE
of its workspace, downloads the program, stops on a breakpoint, reads a
variable and steps. The names it makes are those that the README's later
blocks use: its report loop runs on them as written."""
from __future__ import print_function

import os
import unittest

from simsupport import README, SimulatorTestCase, readme_block


# The program of the README's runner example, a ring buffer; the first two
# lines of rb_push are 7 and 8.
PROGRAM = """int rb_data[4];
int rb_count;
int rb_pushes;

int rb_push(int value)
{
    rb_pushes = rb_pushes + 1;
    if (rb_count == 4)
        return 0;
    rb_data[rb_count] = value;
    rb_count = rb_count + 1;
    return 1;
}

int main(void)
{
    rb_push(7);
    rb_push(8);
    return rb_count;
}
"""

TESTS = """env:
  coreIds: [main]
  initBeforeRun: true
  initSequence:
  - {coreId: main, action: download}
  - {coreId: main, action: reset}
  - {coreId: main, action: run, params: [main]}
reportConfig:
  outFormat: yaml
  fileName: report.yaml
testCases:
  tests:
  - id: push-one
    func: [rb_push, [5], rv]
    assert: {expressions: [rv == 1, rb_count == 1]}
  - id: push-off
    run: false
    func: [rb_push, [6], rv]
"""


class ReadmeOwnProgramTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-readme-own-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.program = os.path.join(self.folder, "ring")
        os.mkdir(self.program)
        with open(os.path.join(self.program, "ring.c"), "w") as out:
            out.write(PROGRAM)
        with open(os.path.join(self.program, "tests.yaml"), "w") as out:
            out.write(TESTS)
        self.cwd = os.getcwd()
        os.chdir(self.program)
        self.names = None

    def tearDown(self):
        os.chdir(self.cwd)
        if self.names is not None and "mccmgr" in self.names:
            self.names["mccmgr"].disconnectAll()
        self.names = None
        SimulatorTestCase.tearDown(self)

    def test_the_block_drives_the_program_and_makes_the_names_of_the_later_blocks(self):
        printed = []
        self.names = {"print": lambda *args: printed.append(" ".join(str(arg) for arg in args))}
        exec(compile(readme_block("connectPrimaryCore("), README, "exec"), self.names)

        # Stopped at the first call of rb_push, before anything was pushed;
        # one step over runs the first line of rb_push.
        self.assertEqual(2, len(printed), printed)
        self.assertEqual("0", printed[0])
        self.assertEqual(os.path.join(self.program, "ring.c") + " 8", printed[1])
        facade = self.names["facade"]
        from velmora import connect
        self.assertEqual("1", facade.evaluate(connect.DuvalinkDebug.fMonitor, "rb_pushes").getResult())

        del printed[:]
        exec(compile(readme_block("putTestResult"), README, "exec"), self.names)
        self.assertEqual(["push-off not run"], printed)
        container = self.names["container"]
        container.resetTestResultIterator()
        results = []
        while container.hasNextTestResult():
            result = container.nextTestResult()
            results.append((result.getTestSpecification().getTestId(), result.isError()))
        self.assertEqual([("push-one", False)], results)


if __name__ == "__main__":
    unittest.main()
