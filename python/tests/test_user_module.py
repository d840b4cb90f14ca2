"""A module written as embedded developers write it (tests/fixtures/usermodule:
a UART frame parser and a moving-average filter, each with its own header and
include guard, <stdint.h> types, commented #defines and a #ifdef UNIT_TEST
hook) runs its tests unchanged through the runner script
examples/testrun_example.py."""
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


class UserModuleTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-usermodule-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_tests(self):
        """The runner's exit status and output on the module's tests."""
        env = dict(os.environ)
        for name in simsupport.ENVIRONMENT[1:]:
            env.pop(name, None)
        env["DUVALINK_PATH"] = os.path.dirname(simsupport.simulator_path())
        output = os.path.join(self.folder, "output.txt")
        status = simsupport.run_python([SCRIPT, TESTS, "--program", MODULE,
                                        "--report-dir", os.path.join(self.folder, "report")],
                                       RUN_LIMIT_S, output, env)
        with open(output, "rb") as text:
            return status, text.read().decode("utf-8")

    def test_every_test_of_the_module_gets_its_outcome(self):
        status, out = self.run_tests()
        outcomes = {}
        for line in out.splitlines():
            match = OUTCOME.match(line)
            if match:
                outcomes[match.group(1)] = (match.group(2), match.group(3))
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


if __name__ == "__main__":
    unittest.main()
