"""Messages that point at their cause: a test file that does not load names
the line of the key or text it refuses, and a test whose expression the
target cannot evaluate names the section and the expression, in the
exception and on the line of the runner script."""
import os
import re
import shutil
import tempfile
import unittest

from test_testrun_script import FIXTURES, RING, SCRIPT, run
from velmora import connect

S = connect.CTestSpecification
B = connect.CTestBench

# The last test holds a misspelt key on line 8, whose value is a block.
MISSPELT = """tests:
- id: first
  func: [rb_push, [5], rv]
- id: second
  func: [rb_push, [6], rv]
  assert:
    expressions: [rv == 1]
  testTimout:
    value: 100
"""

# Each test fails on the target in a different section.
FAILING = """tests:
- id: anchored
  func: [rb_push, [&p], rv]
- id: quoted
  func: [rb_push, ['*&rb_head'], rv]
- id: undeclared
  func: [rb_push, [5], rv]
  assert:
    expressions:
    - rv == 1
    - q == 1
"""


def position(text):
    found = re.search(r"\[Line: (\d+)\s+Col: (\d+)\]", text)
    return (int(found.group(1)), int(found.group(2))) if found else None


class LoadPlacesTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-message-places-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def write(self, name, text, newline="\n"):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as out:
            out.write(text.replace("\n", newline).encode("utf-8"))
        return path

    def test_an_unknown_key_is_named_on_its_own_line_in_files_and_strings(self):
        loads = [
            ("string", lambda: S.parseTestSpec(MISSPELT)),
            ("file", lambda: S.load(self.write("lf.yaml", MISSPELT))),
            ("CR LF file", lambda: S.load(self.write("crlf.yaml", MISSPELT, "\r\n"))),
            ("whole test file", lambda: B.load(self.write("bench.yaml", "testCases:\n" +
                                                         re.sub(r"(?m)^", "  ", MISSPELT)))),
        ]
        for name, load in loads:
            with self.assertRaises(Exception) as raised:
                load()
            message = str(raised.exception)
            self.assertIn("Section ID not found. Invalid section name: testTimout", message, name)
            expected = (9, 4) if name == "whole test file" else (8, 2)
            self.assertEqual(expected, position(message), name + ": " + message)

    def test_a_refused_test_id_is_named_on_its_line_not_past_the_file(self):
        text = "tests:\n- id: ok\n- id: 'two words'\n  func: [rb_push, [6], rv]\n"
        with self.assertRaises(Exception) as raised:
            S.load(self.write("ids.yaml", text))
        message = str(raised.exception)
        self.assertIn("forbiddenChar", message)
        self.assertEqual((3, 6), position(message), message)

    def test_an_anchored_parameter_loads_as_an_empty_one(self):
        spec = S.parseTestSpec(FAILING).getDerivedTestSpec(0)
        params = connect.StrVector()
        spec.getFunctionUnderTest(True).getPositionParams(params)
        self.assertEqual([""], list(params))


class RunPlacesTest(unittest.TestCase):
    """The runner script on tests that end in errors of the target."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-message-places-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_the_runner_line_names_the_section_and_the_expression(self):
        tests = os.path.join(self.folder, "failing.yaml")
        with open(tests, "w") as out:
            out.write(FAILING)
        status, out, err = run(SCRIPT, [tests, "--program", RING, "--bench", os.path.join(FIXTURES, "bench.yaml"),
                                        "--report-dir", os.path.join(self.folder, "report")])
        lines = out.strip().split("\n")
        self.assertEqual(1, status, out + err)
        self.assertEqual([
            "anchored               error (The expression is empty. (in func, parameter 1, line 3: ''))",
            "quoted                 passed",
            "undeclared             error ('q' undeclared (in assert, expression 2: 'q == 1'))",
        ], lines[:3], out + err)


if __name__ == "__main__":
    unittest.main()
