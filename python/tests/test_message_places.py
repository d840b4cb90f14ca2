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


# A program with a typedef'd struct, for tests whose content names what the
# program does not have.
CONTENT_PROGRAM = """#include <stdint.h>

typedef struct {
    int32_t x;
    int32_t y;
} point_t;

point_t g_point;
int32_t g_value;

int32_t helper(int32_t a)
{
    return a + 1;
}

int32_t compute(int32_t a)
{
    g_point.x = a;
    return helper(a) * 2;
}

int main(void)
{
    return compute(1);
}
"""

# Each test names something of the program wrongly; the old and the new
# form of a stub.
WRONG_CONTENT = """tests:
- id: stub-missing
  func: [compute, [3], rv]
  stubs:
  - func: [helpr, rv]
    assign:
      rv: 5
- id: stub-far-off
  func: [compute, [3], rv]
  stubs:
  - stubbedFunc: nothing_like_it
- id: member-missing
  func: [compute, [3], rv]
  assert:
    expressions:
    - rv == 8
    - g_point.z == 3
- id: init-wrong-type
  init:
    g_value: '"text"'
  func: [compute, [3], rv]
- id: step-wrong-type
  func: [compute, [3], rv]
  stubs:
  - stubbedFunc: helper
    retValName: rv
    assignSteps:
    - assign:
        g_value: '{1, 2}'
- id: function-missing
  func: [computee, [3], rv]
- id: parameter-too-many
  func: [helper, [1, 2], rv]
- id: hit-limit-word
  func: [compute, [3], rv]
  stubs:
  - stubbedFunc: helper
    hitLimits:
      min: 0
      max: none
"""

# Each file holds one mistake that the loader refuses; the line that the
# runner prints for it.
LOAD_MISTAKES = [
    ("sequence-for-mapping.yaml", "tests:\n- id: t\n  func: [compute, [3], rv]\n  init:\n    - g_value: 1\n",
     ":4: No sequences allowed inside mapping! ('init' takes a mapping of scalars)"),
    ("wrong-enum.yaml", "tests:\n- id: t\n  func: [compute, [3], rv]\n  testPoints:\n  - tpId: p\n"
     "    location:\n      resourceType: files\n      resourceName: mod.c\n",
     ":7: Invalid string value for enum : 'files' ('resourceType' takes one of function, file, address)"),
    ("base.c", "int g_base;\n/*#\n  - id: orphan\n    baseId: nobody\n    func: [compute, [3], rv]\n */\n",
     ":4: Can not assign derived test specification to base test specification.Base test specification with the "
     "given ID does not exist! (in test 'orphan', baseId, line 4: 'nobody')"),
]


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

    maxDiff = None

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
            "undeclared             error ('q' undeclared (in assert, expression 2, line 11: 'q == 1'))",
        ], lines[:3], out + err)

    def test_a_tests_wrong_content_is_named_with_its_line(self):
        program = os.path.join(self.folder, "program")
        os.mkdir(program)
        with open(os.path.join(program, "mod.c"), "w") as out:
            out.write(CONTENT_PROGRAM)
        tests = os.path.join(self.folder, "wrong.yaml")
        with open(tests, "w") as out:
            out.write(WRONG_CONTENT)
        status, out, err = run(SCRIPT, [tests, "--program", program,
                                        "--report-dir", os.path.join(self.folder, "report")])
        lines = out.strip().split("\n")
        self.assertEqual(1, status, out + err)
        self.assertEqual([
            "stub-missing           error (Function 'helpr' not found; near name: 'helper' (in stubs, line 5: 'helpr'))",
            "stub-far-off           error (Function 'nothing_like_it' not found. (in stubs, line 11: 'nothing_like_it'))",
            "member-missing         error ('point_t' has no member named 'z' (in assert, expression 2, line 17: "
            "'g_point.z == 3'))",
            "init-wrong-type        error (subscripted value is neither array nor pointer: a text in double quotes is "
            "written into an array, a character an element (in init, g_value, line 20: '\"text\"'))",
            "step-wrong-type        error (subscripted value is neither array nor pointer: a list in braces is written "
            "into an array, an item an element (in stubs, helper, step 1, assign g_value, line 29: '{1, 2}'))",
            "function-missing       error (Function 'computee' not found; near name: 'compute' (in func, line 31: "
            "'computee'))",
            "parameter-too-many     error (Function 'helper' has no parameter 1: 'helper' takes 1 parameter, the test "
            "gives 2 (in func, parameter 2, line 33: '2'))",
            "hit-limit-word         error (Integer expected: none (in stubs, helper, hitLimits, max, line 40: 'none'))",
        ], lines[:8], out + err)

    def test_a_file_that_does_not_load_is_named_with_the_line_and_the_key(self):
        program = os.path.join(self.folder, "program")
        os.mkdir(program)
        with open(os.path.join(program, "mod.c"), "w") as out:
            out.write(CONTENT_PROGRAM)
        expected_lines = []
        printed = []
        for name, text, expected in LOAD_MISTAKES:
            tests = os.path.join(self.folder, name)
            with open(tests, "w") as out:
                out.write(text)
            status, out, err = run(SCRIPT, [tests, "--program", program,
                                            "--report-dir", os.path.join(self.folder, "report")])
            self.assertEqual(2, status, out + err)
            expected_lines.append("testrun: " + tests + expected)
            printed.append(err.strip())
        self.assertEqual(expected_lines, printed)


if __name__ == "__main__":
    unittest.main()
