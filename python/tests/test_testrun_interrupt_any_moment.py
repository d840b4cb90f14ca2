"""Ctrl-C at any moment of a run of the runner script
examples/testrun_example.py, from its first instant to the test that waits
for good, ends the run with 130 and "testrun: interrupted", no traceback,
and none of the runner's own files left. The moments are seeded random
points of a run as long as this machine makes it now."""
import os
import random
import re
import shutil
import signal
import time
import unittest

from test_testrun_own_files import OwnFilesTestCase
from test_testrun_script import RING, SCRIPT, finish, start

SEED = 3817
TRIES = 40
# The moments reach this far past the start of the test that waits for good,
# measured on the run before the tries.
BEYOND_THE_LAST_TEST = 1.25
# A run still going this long after its Ctrl-C did not feel it: far beyond
# the seconds that ending a run takes on any machine.
ENDED_WITHIN_S = 120
# A test of each outcome, each part of a test run once (an analyzer, the
# checks of a failing test and the values that explain them, a function
# that is not there), then a test that waits for good: nothing fills the
# empty ring buffer and no time-out is set.
TESTS = """tests:
- id: push-one
  init: {rb_head: 0, rb_count: 0}
  func: [rb_push, [5], rv]
  assert: {expressions: [rv == 1, rb_count == 1]}
  analyzer:
    runMode: start
    document: push-one.trd
    isSaveAfterTest: true
    coverage: {isActive: true}
- id: push-counts-two
  init: {rb_head: 0, rb_count: 0}
  func: [rb_push, [7], rv]
  assert: {expressions: [rv == 1, rb_count == 2]}
- id: push-misspelt
  func: [rb_pusj, [3], rv]
- id: pop-forever
  init: {rb_count: 0}
  func: [rb_pop_wait, [], rv]
"""
# What the run prints before the test that waits for good.
BEFORE_THE_LAST_TEST = "push-misspelt"
ENDED_LINE = re.compile(r"^testrun: interrupted( in test [\w-]+)?$")
# A line of the runner script in a traceback.
SCRIPT_FRAME = re.compile(r'%s", line (\d+)' % re.escape(os.path.basename(SCRIPT)))


def runner_ran(traceback):
    """Whether a traceback names a statement of the runner script after the
    first, which nothing can precede: a Ctrl-C that came while the
    interpreter started and read the script is raised at the module's start
    (line 0, or the docstring's in Python 2) or in that statement's import
    of __future__ (Python 2)."""
    with open(SCRIPT) as text:
        first = [number for number, line in enumerate(text, 1) if line.startswith("from __future__")][0]
    return any(int(line) > first for line in SCRIPT_FRAME.findall(traceback))


class AnyMomentTest(OwnFilesTestCase):

    def setUp(self):
        OwnFilesTestCase.setUp(self)
        tests = os.path.join(self.folder, "tests.yaml")
        with open(tests, "w") as text:
            text.write(TESTS)
        # --include makes the runner give the IDE a list of its own.
        self.args = [tests, "--program", RING, "--include", RING, "--report-dir"]

    def start(self, report_dir):
        return start(SCRIPT, self.args + [report_dir], as_from_a_terminal=True)

    def seconds_to_the_endless_test(self):
        process = self.start(self.report_dir)
        started = time.time()
        try:
            line = ""
            while not line.startswith(BEFORE_THE_LAST_TEST):
                line = process.stdout.readline().decode("utf-8")
                self.assertTrue(line, "the run ended before its last test")
            seconds = time.time() - started
        finally:
            process.send_signal(signal.SIGINT)
            finish(process, ENDED_WITHIN_S)
        return seconds

    def test_ctrl_c_at_any_moment_ends_the_run_with_130_and_the_one_line(self):
        choose = random.Random(SEED)
        latest = self.seconds_to_the_endless_test() * BEYOND_THE_LAST_TEST
        failed = []
        for number in range(TRIES):
            delay = choose.uniform(0, latest)
            report_dir = "%s-%d" % (self.report_dir, number)
            process = self.start(report_dir)
            time.sleep(delay)
            process.send_signal(signal.SIGINT)
            status, out, err = finish(process, ENDED_WITHIN_S)
            left = os.listdir(self.temporary)
            own = [name for name in (os.listdir(report_dir) if os.path.isdir(report_dir) else [])
                   if name.endswith((".lst", ".xjrf", "~"))]
            lines = err.strip().split("\n")
            ended_right = (status == 130 and ENDED_LINE.match(lines[-1]) is not None and "Traceback" not in err
                           and not left and not own)
            # While the interpreter starts, before the runner's first
            # statement, only the interpreter can answer: its traceback or
            # SIGINT's own end, without a word of the runner's.
            before_the_runner = status in (-signal.SIGINT, 1) and out == "" and not left and not runner_ran(err)
            if not (ended_right or before_the_runner):
                failed.append("after %.3f s: status %s, left %s %s, output %r, errors %r" % (
                    delay, status, left, own, out[-300:], err[-600:]))
            for name in left:
                shutil.rmtree(os.path.join(self.temporary, name), ignore_errors=True)
        self.assertEqual([], failed, "seed %d, moments up to %.3f s:\n%s" % (SEED, latest, "\n".join(failed)))


if __name__ == "__main__":
    unittest.main()
