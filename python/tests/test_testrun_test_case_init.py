"""The runner script examples/testrun_example.py prepares the target before
each test as its bench's env asks in testCaseTargetInit: a download, a reset,
a run until the target stops or to stopFunctionOnTCInit, on the primary
core, so that a test does not see what the one before it left in the data
or in a device's register; a stop
function without the run is told as not used, and a preparation that fails
is the test's error."""
import os
import unittest

from test_testrun_script import SCRIPT, ScriptTestCase, run

# set_data leaves data and a device's register (UART0's first word, which a
# reset clears) changed for the next test; main counts its passes in boots
# and calls booted between them.
PROGRAM = (b"int data = 5;\n"
           b"int boots;\n"
           b"#define UART0 (*(volatile int *)0x4000C000)\n"
           b"int set_data(int value) { data = value; UART0 = value; return value; }\n"
           b"int read_data(void) { return data + UART0; }\n"
           b"int read_boots(void) { return boots; }\n"
           b"void booted(void) { }\n"
           b"int main(void)\n"
           b"{\n"
           b"    boots = boots + 1;\n"
           b"    booted();\n"
           b"    boots = boots + 10;\n"
           b"    return 0;\n"
           b"}\n")
BENCH = ("env:\n"
         "  coreIds: [main]\n"
         "  initBeforeRun: true\n"
         "  initSequence:\n"
         "  - {coreId: main, action: download}\n"
         "  - {coreId: main, action: reset}\n"
         "  - {coreId: main, action: run, params: [main]}\n"
         "  testCaseTargetInit: %s\n"
         "testCases:\n"
         "  tests:\n"
         "  - id: set-7\n"
         "    func: [set_data, [7], rv]\n"
         "    assert: {expressions: [rv == 7]}\n"
         "  - id: data-5\n"
         "    func: [read_data, [], rv]\n"
         "    assert: {expressions: [rv == 5]}\n"
         "  - id: boots\n"
         "    func: [read_boots, [], rv]\n"
         "    assert: {expressions: [rv == %d]}\n")
# keep-seven leaves a persistent variable for use-seven, as the guide's
# example does.
PERSISTENT_BENCH = ("env:\n"
                    "  coreIds: [main]\n"
                    "  initBeforeRun: true\n"
                    "  initSequence:\n"
                    "  - {coreId: main, action: download}\n"
                    "  testCaseTargetInit: %s\n"
                    "testCases:\n"
                    "  tests:\n"
                    "  - id: keep-seven\n"
                    "    persistVars: {decl: {kept: int}}\n"
                    "    init: {kept: 7}\n"
                    "    func: [set_data, [7], rv]\n"
                    "    assert: {expressions: [kept == 7]}\n"
                    "  - id: use-seven\n"
                    "    persistVars: {delete: [kept]}\n"
                    "    func: [read_data, [], rv]\n"
                    "    assert: {expressions: [kept == 7]}\n")
PASSED = "passed"
LEFT_BY_SET_7 = "failed (rv == 5 (rv: 14 (0xE)))"


class TestCaseTargetInitTest(ScriptTestCase):

    def setUp(self):
        ScriptTestCase.setUp(self)
        self.program = os.path.join(self.folder, "boot")
        os.mkdir(self.program)
        with open(os.path.join(self.program, "boot.c"), "wb") as source:
            source.write(PROGRAM)

    def run_with(self, init, boots):
        tests = os.path.join(self.program, "tests.yaml")
        with open(tests, "w") as out:
            out.write(BENCH % (init, boots))
        return (tests,) + run(SCRIPT, [tests, "--report-dir", self.report_dir])

    def test_each_setting_prepares_the_target_before_each_test(self):
        # (case, testCaseTargetInit, boots when the last test starts, the
        # outcome of data-5)
        cases = [
            ("nothing asked: set-7 leaves its data", "{}", 0, LEFT_BY_SET_7),
            ("a download", "{downloadOnTCInit: true}", 0, PASSED),
            ("a reset", "{resetOnTCInit: true}", 0, PASSED),
            ("a run from where main stands, to its end", "{runOnTCInit: true}", 11, LEFT_BY_SET_7),
            ("a reset and a run to its end", "{resetOnTCInit: true, runOnTCInit: true}", 11, PASSED),
            ("a reset and a run to a stop function",
             "{resetOnTCInit: true, runOnTCInit: true, stopFunctionOnTCInit: booted}", 1, PASSED),
        ]
        for case, init, boots, data_5 in cases:
            tests, status, out, err = self.run_with(init, boots)
            outcomes = [line.split(None, 1) for line in out.split("\n")[:3]]
            self.assertEqual([["set-7", PASSED], ["data-5", data_5], ["boots", PASSED]], outcomes, (case, out, err))
            self.assertEqual(0 if data_5 == PASSED else 1, status, (case, out, err))
            self.assertEqual("", err.strip(), case)

    def test_a_reset_or_a_download_drops_the_persistent_variables(self):
        # A test that reads a persistent variable the reset or download
        # dropped is an error that names it, never a read of what the
        # target's storage then holds.
        tests = os.path.join(self.program, "tests.yaml")
        for init, expected in (("{}", PASSED), ("{resetOnTCInit: true}", "error"),
                               ("{downloadOnTCInit: true}", "error")):
            with open(tests, "w") as out:
                out.write(PERSISTENT_BENCH % init)
            status, out, err = run(SCRIPT, [tests, "--report-dir", self.report_dir])
            outcomes = [line.split(None, 1) for line in out.split("\n")[:2]]
            self.assertEqual(["keep-seven", PASSED], outcomes[0], (init, out, err))
            self.assertEqual("use-seven", outcomes[1][0], (init, out))
            use_seven = outcomes[1][1]
            self.assertEqual(expected, use_seven.split(" ", 1)[0], (init, out))
            if expected != PASSED:
                self.assertIn("'kept' undeclared", use_seven, (init, out))
            self.assertEqual(0 if expected == PASSED else 1, status, (init, out, err))

    def test_a_stop_function_without_the_run_is_told_as_not_used(self):
        tests, status, out, err = self.run_with("{stopFunctionOnTCInit: booted}", 0)
        self.assertEqual("testrun: warning: %s: testCaseTargetInit: stopFunctionOnTCInit 'booted' is not used: the "
                         "env does not say runOnTCInit: true" % tests, err.strip())
        self.assertEqual(["data-5", LEFT_BY_SET_7], out.split("\n")[1].split(None, 1), out)
        self.assertEqual(1, status, out + err)

    def test_a_preparation_that_fails_is_the_tests_error(self):
        tests, status, out, err = self.run_with("{runOnTCInit: true, stopFunctionOnTCInit: nosuch}", 0)
        self.assertEqual(1, status, out + err)
        for line in out.split("\n")[:3]:
            outcome = line.split(None, 1)[1]
            self.assertTrue(outcome.startswith("error (testCaseTargetInit: "), out)
            self.assertIn("nosuch", outcome, out)


if __name__ == "__main__":
    unittest.main()
