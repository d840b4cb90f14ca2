"""A function gets the arguments C takes, or the call is refused naming the
function and both counts: through call and through a test's func alike, by
the rows of tests/fixtures/argumentcounts/rows.txt that the C++ tests run
too."""

import os
import unittest

from velmora import connect

from simsupport import ROOT, SimulatorTestCase

FIXTURES = os.path.join(ROOT, "tests", "fixtures", "argumentcounts")
REFUSED = "refused: "


def rows():
    """(label, function, arguments, outcome) of each row of the table."""
    found = []
    with open(os.path.join(FIXTURES, "rows.txt")) as table:
        for line in table:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            label, function, arguments, outcome = [part.strip() for part in line.split("|")]
            found.append((label, function, [a.strip() for a in arguments.split(",")] if arguments else [], outcome))
    return found


class ArgumentCountTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-argcount-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        with open(os.path.join(FIXTURES, "program.c")) as source:
            self.download_program(source.read())

    def test_call_takes_the_arguments_c_takes(self):
        execution = connect.CExecutionController(self.cmgr)
        for label, function, arguments, outcome in rows():
            if not outcome.startswith(REFUSED):
                self.assertEqual(outcome, execution.call(function, connect.StrVector(arguments)), label)
                continue
            try:
                execution.call(function, connect.StrVector(arguments))
            except IOError as e:
                self.assertIn(outcome[len(REFUSED):], str(e), label)
            else:
                self.fail("%s: not refused" % label)
            # Nothing of the refused call is left: the next one runs.
            self.assertEqual("42", execution.call("add", "40", "2"), label)

    def test_a_tests_func_takes_the_arguments_c_takes(self):
        runner = connect.CTestCase(self.cmgr)
        for label, function, arguments, outcome in rows():
            spec = "func: [%s, [%s], rv]" % (function, ", ".join(arguments))
            if not outcome.startswith(REFUSED):
                runner.queltCpp(spec)
                self.assertFalse(runner.getTestResults().isError(), label)
                self.assertEqual(outcome, runner.getHostVars().getValue("${_rv}"), label)
                continue
            try:
                runner.queltCpp(spec)
            except IOError as e:
                self.assertIn(outcome[len(REFUSED):], str(e), label)
            else:
                self.fail("%s: not refused" % label)
            self.assertTrue(runner.getTestResults().isError(), label)


if __name__ == "__main__":
    unittest.main()
