"""The runner script examples/testrun_example.py performs every step of the
initSequence of its bench's env, in the file's order and on the core each
names, before the tests (a program's set-up function called at its end has
run when they start); a step it cannot perform is refused before the
target is touched, naming the step, its section and its line; a set-up
function that does not return, or that faults, ends the run naming the
step, the function and where the target stood, or the target's reason."""
import os
import re
import unittest

from test_testrun_script import SCRIPT, ScriptTestCase, run

# Its set-up function sets the flag that the test reads; board_wait waits for
# the UART's ready bit, which no device sets, and board_poke writes where no
# memory is.
PROGRAM = (b"int flag;\n"
           b"void board_setup(void) { flag = 1; }\n"
           b"void board_setup_to(int value) { flag = value; }\n"
           b"int read_flag(void) { return flag; }\n"
           b"int main(void) { return 0; }\n"
           b"\n"
           b"void board_wait(void)\n"
           b"{\n"
           b"    while ((*(volatile unsigned char *)0x40000201 & 0x20) == 0) {\n"
           b"    }\n"
           b"}\n"
           b"void board_poke(int value) { *(int *)0x30000000 = value; }\n")
BOARD_WAIT_LOOP_LINE = 9
BOARD_POKE_LINE = 12
PREPARE = ("  - {coreId: main, action: download}\n"
           "  - {coreId: main, action: reset}\n"
           "  - coreId: main\n"
           "    action: run\n"
           "    params: [main]\n")
TEST = ("testCases:\n"
        "  tests:\n"
        "  - id: flag-set\n"
        "    func: [read_flag, [], rv]\n"
        "    assert: {expressions: [rv == %d]}\n")
PASSED = "flag-set               passed"
SCRIPT_FUNCTION = "the runner calls no script function: call it from a script of your own that runs the tests, or " \
                  "leave the step out"


def env(core_ids, steps):
    """An env that runs its init sequence: the steps after the first line."""
    return "env:\n%s  initBeforeRun: true\n  initSequence:\n%s" % (
        "  coreIds: [%s]\n" % core_ids if core_ids is not None else "", steps)


class InitSequenceTest(ScriptTestCase):

    def setUp(self):
        ScriptTestCase.setUp(self)
        self.program = os.path.join(self.folder, "board")
        os.mkdir(self.program)
        with open(os.path.join(self.program, "board.c"), "wb") as source:
            source.write(PROGRAM)

    def run_with(self, text, name="tests.yaml"):
        tests = os.path.join(self.program, name)
        with open(tests, "w") as out:
            out.write(text)
        return (tests,) + run(SCRIPT, [tests, "--report-dir", self.report_dir])

    def test_each_step_is_performed_so_the_set_up_has_run_when_the_tests_start(self):
        # (case, the env, the flag the test expects)
        cases = [
            ("a set-up function called last", env("main", PREPARE + "  - coreId: main\n"
                                                   "    action: callTargetFunction\n"
                                                   "    params: [board_setup]\n"), 1),
            ("a set-up function called with its argument",
             env("main", PREPARE + "  - {coreId: main, action: callTargetFunction, params: [board_setup_to, 7]}\n"),
             7),
            ("steps that name no core act on the primary one",
             env("main", PREPARE.replace("coreId: main, ", "").replace("  - coreId: main\n    action", "  - action")
                 + "  - {action: callTargetFunction, params: [board_setup]}\n"), 1),
            ("without coreIds, steps on core main, the runner's core",
             env(None, PREPARE + "  - {coreId: main, action: callTargetFunction, params: [board_setup_to, 3]}\n"), 3),
            ("a step that stops the stopped target again",
             env("main", PREPARE + "  - {coreId: main, action: waitUntilStopped}\n"
                                   "  - {coreId: main, action: callTargetFunction, params: [board_setup]}\n"), 1),
        ]
        for case, text, flag in cases:
            _, status, out, err = self.run_with(text + TEST % flag)
            self.assertEqual(0, status, (case, out, err))
            self.assertEqual(PASSED, out.split("\n")[0], case)

    def test_a_step_that_can_not_be_performed_is_refused_naming_its_line(self):
        setup = "  - {coreId: main, action: callTargetFunction, params: [board_setup]}\n"
        # (case, the env, the step's line, its number and action, what is
        # wrong)
        cases = [
            ("a script function", env("main", PREPARE + "  - action: callScriptFunction\n"
                                                        "    params: [boardSetup]\n"),
             10, "4 (callScriptFunction)", SCRIPT_FUNCTION),
            ("a core without coreIds", env(None, PREPARE.replace("main, action: download", "core0, action: download")),
             4, "1 (download)", "core 'core0' is not connected: the env names no coreIds (the cores, the primary "
                                "first)"),
            ("a core that coreIds does not name",
             env("main", PREPARE + setup.replace("coreId: main", "coreId: other")),
             10, "4 (callTargetFunction)", "core 'other' is not connected: it is not among the env's coreIds (main)"),
            ("a core of coreIds that no step connects",
             env("main, other", PREPARE + setup.replace("coreId: main", "coreId: other")),
             10, "4 (callTargetFunction)", "core 'other' is not connected: no connectToCore step before it connects "
                                           "it"),
            ("a connection to a core that coreIds does not name",
             env("main", "  - {coreId: other, action: connectToCore}\n" + PREPARE),
             5, "1 (connectToCore)", "core 'other' is not among the env's coreIds (main)"),
            ("a script function in a sequence on one line",
             env("main", "").replace("initSequence:\n", "initSequence: [{action: download}, "
                                                        "{action: callScriptFunction}]\n"),
             4, "2 (callScriptFunction)", SCRIPT_FUNCTION),
        ]
        for case, text, line, step, problem in cases:
            tests, status, out, err = self.run_with(text + TEST % 1)
            self.assertEqual(2, status, (case, out, err))
            self.assertEqual("testrun: %s:%d: initSequence, step %s: %s" % (tests, line, step, problem), err.strip(),
                             case)
            self.assertEqual("", out, case)

    def test_a_step_that_fails_on_the_target_is_named_with_the_targets_reason(self):
        tests, status, out, err = self.run_with(
            env("main", PREPARE + "  - {coreId: main, action: callTargetFunction, params: [board_setupp]}\n")
            + TEST % 1)
        self.assertEqual(2, status, out + err)
        self.assertEqual("testrun: the target could not be prepared: %s:10: initSequence, step 4 (callTargetFunction): "
                         "Function 'board_setupp' not found." % tests, err.strip())

    def test_a_set_up_function_that_does_not_return_or_faults_ends_the_run_telling_where(self):
        wait = "  - {coreId: main, action: callTargetFunction, params: [board_wait]}\n"
        poke = "  - {coreId: main, action: callTargetFunction, params: [board_poke, 7]}\n"
        # (case, the env, what the step's function did)
        cases = [
            ("endless, the bench's test time-out",
             env("main", PREPARE + wait).replace("  initBeforeRun", "  testTimeout: 500\n  initBeforeRun"),
             r"board_wait did not return within 500 ms: stopped at 0x[0-9A-F]{8} in board_wait \(%s:%d\)" % (
                 re.escape(os.path.join(self.program, "board.c")), BOARD_WAIT_LOOP_LINE)),
            ("endless, the runner's time-out of 10 000 ms", env("main", PREPARE + wait),
             r"board_wait did not return within 10000 ms: stopped at 0x[0-9A-F]{8} in board_wait \(.*board\.c:%d\)"
             % BOARD_WAIT_LOOP_LINE),
            ("faulting", env("main", PREPARE + poke),
             r"board_poke: target exception: write to unmapped memory at 0x30000000, at 0x[0-9A-F]{8} in "
             r"board_poke \(board\.c:%d\)" % BOARD_POKE_LINE),
        ]
        for case, text, problem in cases:
            tests, status, out, err = self.run_with(text + TEST % 1)
            self.assertEqual(2, status, (case, out, err))
            place = "the target could not be prepared: %s:%d: initSequence, step 4 (callTargetFunction): " % (
                tests, text.count("\n"))
            self.assertTrue(re.match("^testrun: %s%s$" % (re.escape(place), problem), err.strip()), (case, err))
            self.assertEqual("", out, case)

    def test_a_sequence_that_the_env_leaves_off_is_told_unless_it_says_so(self):
        # (case, the line that leaves it off, the errors told)
        cases = [
            ("no initBeforeRun", "", "testrun: warning: %s: the initSequence is not performed: the env does not say "
                                     "initBeforeRun: true"),
            ("initBeforeRun: false", "  initBeforeRun: false\n", ""),
        ]
        for case, line, told in cases:
            tests, status, out, err = self.run_with(env("main", PREPARE).replace("  initBeforeRun: true\n", line) +
                                                    TEST % 1)
            self.assertEqual(1, status, (case, out, err))
            self.assertEqual(told.replace("%s", tests), err.strip(), case)
            self.assertEqual("flag-set               error (No program is downloaded.)", out.split("\n")[0], case)

    def test_a_step_in_a_c_sources_bench_comment_is_named_by_its_section(self):
        with open(os.path.join(self.program, "board.c"), "ab") as source:
            source.write(b"/*~\n  " + env("main", PREPARE + "  - {action: callScriptFunction}\n").replace(
                "\n", "\n  ").encode("ascii") + b"*/\n/*#\n  - id: flag-set\n    func: [read_flag, [], rv]\n*/\n")
        tests = os.path.join(self.program, "board.c")
        status, out, err = run(SCRIPT, [tests, "--report-dir", self.report_dir])
        self.assertEqual(2, status, out + err)
        self.assertEqual("testrun: %s: initSequence, step 4 (callScriptFunction): %s" % (tests, SCRIPT_FUNCTION),
                         err.strip())


if __name__ == "__main__":
    unittest.main()
