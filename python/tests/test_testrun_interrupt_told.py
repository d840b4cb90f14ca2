"""Ctrl-C says what it does: once it ends a run of the runner script
examples/testrun_example.py, in a test, between two tests or while the
reports are written, the console says so at once, and that the reports of
the tests that ran to their end are being written, before the tests left
are listed as not run and before the next report is written, also when the
output and the error output go into one file."""
import os
import unittest

from test_testrun_script import RING, ScriptTestCase, finish, run, start, write_launcher

TOLD = "interrupted: writing the reports of %s"
# Sends SIGINT to the runner when the call named comes for the time given
# (from 0), and notes in the file ORDER each signal, the start of the
# group results, each report written and the line that tells of the
# reports.
LAUNCHER = """import os, signal, sys
from velmora import connect
ORDER, CLASS, CALL, TIME = %r, %r, %r, %d

def note(what):
    with open(ORDER, "a") as order:
        order.write(what + "\\n")

class Out(object):
    def __init__(self, stream):
        self.stream = stream
    def write(self, text):
        if "interrupted: writing the reports" in text:
            note("told")
        return self.stream.write(text)
    def __getattr__(self, name):
        return getattr(self.stream, name)
sys.stdout = Out(sys.stdout)

def interrupting(call, is_static):
    calls = []
    def interrupt_then_call(*args):
        calls.append(None)
        if len(calls) == TIME + 1:
            note("signal")
            os.kill(os.getpid(), signal.SIGINT)
        return call(*args)
    return staticmethod(interrupt_then_call) if is_static else interrupt_then_call

save = connect.CTestBench.saveTestResults
def noted_save(container, config):
    result = save(container, config)
    note("saved")
    return result
connect.CTestBench.saveTestResults = staticmethod(noted_save)
calculate = connect.CTestBench.calculateGroupResults
def noted_calculate(self, *args):
    note("groups")
    return calculate(self, *args)
connect.CTestBench.calculateGroupResults = noted_calculate
owner = getattr(connect, CLASS)
setattr(owner, CALL, interrupting(getattr(owner, CALL), CLASS == "CTestBench"))
"""
# The second does not run: it is no finished test.
IDS = ("one", "off", "two", "three")
TESTS = "tests:\n" + "".join("- id: push-%s\n  func: [rb_push, [5], rv]\n%s" % (
    test_id, "  run: false\n" if test_id == "off" else "") for test_id in IDS)
INTERRUPTED = "not run (the run was interrupted)"


class ToldTest(ScriptTestCase):

    def test_the_interrupted_run_says_at_once_that_it_writes_the_reports_of_the_finished_tests(self):
        tests = os.path.join(self.folder, "tests.yaml")
        with open(tests, "w") as text:
            text.write(TESTS)
        order_file = os.path.join(self.folder, "order")
        saved = ["groups"] + ["saved"] * 4
        # (case, the call at which Ctrl-C comes and the how many-th, the
        # outcomes of the tests, how many of them come before the line that
        # tells, that line, the order of the signal, the line, the group
        # results and the reports, the last line of the errors)
        cases = [
            ("in the first test", "CTestCase", "runTest", 0,
             ["error (Interrupted by the user.)", INTERRUPTED, INTERRUPTED, INTERRUPTED], 1, "0 finished tests",
             ["signal", "told"] + saved, "testrun: interrupted in test push-one"),
            ("in the second test run", "CTestCase", "runTest", 1,
             ["passed", "not run (run: false)", "error (Interrupted by the user.)", INTERRUPTED], 3,
             "1 finished test", ["signal", "told"] + saved, "testrun: interrupted in test push-two"),
            ("between the first test and the next", "CTestCase", "getTestResults", 0,
             ["passed", INTERRUPTED, INTERRUPTED, INTERRUPTED], 1, "1 finished test", ["signal", "told"] + saved,
             "testrun: interrupted"),
            ("while the first report is written", "CTestBench", "saveTestResults", 0,
             ["passed", "not run (run: false)", "passed", "passed"], 4, "3 finished tests",
             ["groups", "signal", "saved", "told"] + saved[2:], "testrun: interrupted"),
        ]
        output_file = os.path.join(self.folder, "output")
        for case, owner, call, time, outcomes, before, told, order, last_line in cases:
            outcome_lines = ["push-%-17s %s" % (test_id, outcome) for test_id, outcome in zip(IDS, outcomes)]
            # Piped apart, and both into one file, as "> log 2>&1" does.
            for together in (False, True):
                if os.path.exists(order_file):
                    os.remove(order_file)
                launcher = write_launcher(self.folder, LAUNCHER % (order_file, owner, call, time))
                args = [tests, "--program", RING, "--report-dir", self.report_dir]
                if together:
                    with open(output_file, "wb") as output:
                        status, _, _ = finish(start(launcher, args, into=output))
                    with open(output_file) as output:
                        out = output.read()
                    err = out.strip().split("\n")[-1]
                else:
                    status, out, err = run(launcher, args)
                where = (case, "one file" if together else "piped", out, err)
                self.assertEqual(130, status, where)
                self.assertEqual(last_line, err.strip(), where)
                lines = out.split("\n")
                self.assertEqual(outcome_lines[:before] + [TOLD % told] + outcome_lines[before:], lines[:5], where)
                self.assertEqual(1, lines.count(TOLD % told), where)
                self.assertTrue(lines[5].startswith("4 tests: "), where)
                with open(order_file) as noted:
                    self.assertEqual(order, noted.read().split(), where)


if __name__ == "__main__":
    unittest.main()
