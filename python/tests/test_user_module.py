"""A module written as embedded developers write it (tests/fixtures/usermodule:
a UART frame parser and a moving-average filter, each with its own header and
include guard, <stdint.h> types, commented #defines and a #ifdef UNIT_TEST
hook) runs its tests unchanged through the runner script
examples/testrun_example.py; so does one written with function-like macros,
<string.h>, bit-fields, goto, a variadic function and compound literals."""
import os
import re
import shutil
import tempfile
import unittest

import simsupport

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
SCRIPT = os.path.join(ROOT, "examples", "testrun_example.py")
MODULE = os.path.join(ROOT, "tests", "fixtures", "usermodule")
TESTS = os.path.join(MODULE, "receiver_tests.yaml")
# A run that still waits after this long has hung.
RUN_LIMIT_S = 120
OUTCOME = re.compile(r"^(\S+) +(passed|failed|error|not run)(?: \((.*)\))?$")


def run_runner(tests, program, folder):
    """The runner's exit status and output on a program's tests, its
    reports in the folder given."""
    env = dict(os.environ)
    for name in simsupport.ENVIRONMENT[1:]:
        env.pop(name, None)
    env["DUVALINK_PATH"] = os.path.dirname(simsupport.simulator_path())
    output = os.path.join(folder, "output.txt")
    status = simsupport.run_python([SCRIPT, tests, "--program", program, "--report-dir", os.path.join(folder, "report")],
                                   RUN_LIMIT_S, output, env)
    with open(output, "rb") as text:
        return status, text.read().decode("utf-8")


def outcomes_of(out):
    """The outcome and details of each test the runner's output lists."""
    outcomes = {}
    for line in out.splitlines():
        match = OUTCOME.match(line)
        if match:
            outcomes[match.group(1)] = (match.group(2), match.group(3))
    return outcomes


class UserModuleTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-usermodule-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_tests(self):
        """The runner's exit status and output on the module's tests."""
        return run_runner(TESTS, MODULE, self.folder)

    def test_every_test_of_the_module_gets_its_outcome(self):
        status, out = self.run_tests()
        outcomes = outcomes_of(out)
        passing = ["checksum-wraps", "init-clears", "one-frame", "bad-checksum", "length-over-max",
                   "length-at-max", "poll-reads-the-hook", "feed-all-counts", "two-frames-counted",
                   "filter-averages", "filter-offset-saturates"]
        for test_id in passing:
            self.assertEqual(("passed", None), outcomes.get(test_id), out)
        # Fails on purpose: the exception names frame.c and its line 35,
        # counted after the headers frame.c includes.
        kind, details = outcomes.get("checksum-of-null", (None, ""))
        self.assertEqual("failed", kind, out)
        self.assertTrue(re.match(r"target exception: .* at 0x00000000, at 0x[0-9A-F]{8} in frame_checksum "
                                 r"\(frame\.c:35\)", details), details)
        self.assertIn("%d tests: %d passed, 1 failed, 0 errors" % (len(passing) + 1, len(passing)),
                      out.splitlines(), out)
        self.assertEqual(1, status, out)
        self.assertNotIn("Traceback", out)


class FirmwareModuleTest(unittest.TestCase):
    """A module written as firmware is written (tests/fixtures/firmwaremodule:
    a framed-protocol decoder with helper macros, a statement macro over
    several lines, a logging macro that forwards __VA_ARGS__, a command table
    of function pointers, <string.h>, and a board layer with bit-fields, goto,
    a variadic function and compound literals) runs its tests unchanged, a
    stub of the library's memcpy among them."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-firmware-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_every_test_of_the_module_passes(self):
        module = os.path.join(ROOT, "tests", "fixtures", "firmwaremodule")
        status, out = run_runner(os.path.join(module, "firmware_tests.yaml"), module, self.folder)
        outcomes = outcomes_of(out)
        tests = ["decode-a-frame", "too-long-is-cut-and-flagged", "bad-start-logs-its-condition",
                 "dispatch-through-the-table", "unknown-command-logs-its-argument", "name-spelled-by-a-macro",
                 "memcpy-stubbed", "line-after-a-use-over-two-lines", "a-level-in-the-bit-field",
                 "a-ready-link-gets-busy", "a-level-out-of-range-is-refused-through-goto", "a-variadic-checksum",
                 "a-ping-made-with-a-compound-literal", "nested-designators"]
        for test_id in tests:
            self.assertEqual(("passed", None), outcomes.get(test_id), out)
        self.assertIn("%d tests: %d passed, 0 failed, 0 errors" % (len(tests), len(tests)), out.splitlines(), out)
        self.assertEqual(0, status, out)
        self.assertNotIn("Traceback", out)


if __name__ == "__main__":
    unittest.main()
