"""A script's dry run: the runner's steps performed one by one, the run
finished with the dry-run flag, the recorded values applied to the stored
specification with CTestCase.applyDryRun and its text saved."""

import unittest

from velmora import connect

from simsupport import SimulatorTestCase

PROGRAM = """int scale = 10;
int total;
int helper(int x) { total = total + x; return x * scale; }
int main(void) { return helper(1); }
"""

SPEC = """id: base
locals:
  expected: int
init:
  scale: 5
  total: 0
func: [helper, [4], rv]
dryRun:
  assign:
    expected: rv + 1
    scale: scale * 2
tests:
- id: derived
"""

SAVED = """id: base
locals:
  expected: int
init:
  scale: 5
  total: 0
func: [helper, [4], rv]
dryRun:
  assign:
    expected: rv + 1
    scale: scale * 2
tests:
- id: derived
  init:
    scale: 10
    total: 0
    expected: 21
"""


class DryRunTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-dryrun-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.download_program(PROGRAM)
        self.runner = connect.CTestCase(self.cmgr)

    def tearDown(self):
        del self.runner
        SimulatorTestCase.tearDown(self)

    def run_steps(self, spec, is_dry_run):
        """What a script with functions of its own does in place of runTest."""
        self.assertTrue(self.runner.runTest_init_target(spec, False, False))
        self.runner.runTest_init_test(True, False, 0)
        self.runner.runTest_exec_begin()
        is_continue = False
        is_first_pass = True
        while True:
            self.runner.runTest_exec_loopStart(spec, not is_first_pass, is_continue)
            is_first_pass = False
            while not self.runner.runTest_exec_waitForStop(spec, 0):
                pass
            is_continue = self.runner.runTest_exec_langSpecific()
            if not is_continue:
                break
        self.runner.runTest_exec_end()
        results = connect.StrVector()
        self.runner.runTest_finalize(results, is_dry_run, connect.StrVector())
        return self.runner.getTestResults()

    def test_a_dry_run_writes_the_assignments_into_the_stored_specification(self):
        root = connect.CTestSpecification.parseTestSpec(SPEC)
        derived = root.getDerivedTestSpec(0)
        run_spec = derived.merge()
        result = self.run_steps(run_spec, True)
        self.assertFalse(result.isError(), result.toString())

        self.assertTrue(connect.CTestCase.applyDryRun(derived, run_spec, result))
        self.assertEqual(("scale", "total", "expected"), tuple(derived.getInitKeys()))
        self.assertEqual(SAVED, root.toString())

    def test_without_the_dry_run_flag_nothing_is_applied(self):
        root = connect.CTestSpecification.parseTestSpec(SPEC)
        derived = root.getDerivedTestSpec(0)
        run_spec = derived.merge()
        result = self.run_steps(run_spec, False)
        self.assertFalse(connect.CTestCase.applyDryRun(derived, run_spec, result))
        self.assertEqual(SPEC, root.toString())

    def test_none_arguments(self):
        spec = connect.CTestSpecification.parseTestSpec(SPEC)
        self.assertFalse(connect.CTestCase.applyDryRun(spec, spec, None))
        result = connect.CTestResult(spec)
        result.addDryRunAssignment("scale", "1")
        with self.assertRaises(ValueError):
            connect.CTestCase.applyDryRun(None, spec, result)
        self.assertEqual(SPEC, spec.toString())


if __name__ == "__main__":
    unittest.main()
