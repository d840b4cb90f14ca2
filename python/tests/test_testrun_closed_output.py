"""A closed output is not a failed test: the runner script
examples/testrun_example.py whose output a reader closes early ("| head -n
2"), or closed before it started, writes nothing more there, runs to its end
with its reports and ends with the run's own status, without a traceback."""
import os
import subprocess

from test_testrun_own_files import OwnFilesTestCase, write_files
from test_testrun_script import RING, RUN_LIMIT_S, SCRIPT, finish, start

# Two tests that pass, and the same with one that fails.
PASSING = (b"tests:\n"
           b"- id: push-one\n  init: {rb_head: 0, rb_count: 0}\n  func: [rb_push, [5], rv]\n"
           b"  assert: {expressions: [rv == 1]}\n"
           b"- id: push-another\n  init: {rb_head: 0, rb_count: 0}\n  func: [rb_push, [7], rv]\n"
           b"  assert: {expressions: [rv == 1]}\n")
FAILING = PASSING + (b"- id: push-wrong\n  init: {rb_head: 0, rb_count: 0}\n  func: [rb_push, [7], rv]\n"
                     b"  assert: {expressions: [rv == 2]}\n")
# Every form of the report, each of which names every test.
REPORTS = ("report.xml", "report-embedded.xml", "report.yaml", "report.csv", "report.html")
# A test ID twice: a warning on the error output.
WARNED = PASSING + b"- id: push-one\n  func: [rb_push, [1], rv]\n"


class ClosedOutputTest(OwnFilesTestCase):

    def closed_pipe(self):
        """The writing end of a pipe whose reader is gone."""
        reader, writer = os.pipe()
        os.close(reader)
        return writer

    def test_a_run_whose_output_is_closed_runs_to_its_end_with_its_own_status(self):
        write_files(self.folder, {"passing.yaml": PASSING, "failing.yaml": FAILING, "warned.yaml": WARNED})
        # (case, the test file, which outputs go into a closed pipe, the
        # run's status)
        cases = [
            ("passing tests, the output closed", "passing.yaml", ("stdout",), 0),
            ("a failing test, the output closed", "failing.yaml", ("stdout",), 1),
            ("a warning, both outputs closed", "warned.yaml", ("stdout", "stderr"), 0),
        ]
        for number, (case, tests, closed, expected) in enumerate(cases):
            report_dir = "%s-%d" % (self.report_dir, number)
            writer = self.closed_pipe()
            try:
                process = start(SCRIPT, [os.path.join(self.folder, tests), "--program", RING, "--report-dir",
                                         report_dir], stdout=writer, stderr=writer if "stderr" in closed else None)
            finally:
                os.close(writer)
            status, out, err = finish(process)
            self.assertEqual(expected, status, (case, out, err))
            self.assertNotIn("Traceback", err, case)
            self.assertTrue(os.path.isfile(os.path.join(report_dir, "report.html")), case)
            self.assertEqual([], os.listdir(self.temporary), case)

    def test_a_run_started_with_its_outputs_closed_writes_every_report_and_ends_with_its_own_status(self):
        # As cron, a daemon or a launcher starts it (">&-", "2>&-"), the
        # interpreter itself, no shell between that could open them again:
        # Python 3 gives such an output as None. A failing test, so that the
        # status is the run's own, and a repeated ID, whose warning goes to
        # error output before the tests run.
        write_files(self.folder, {"failing.yaml": FAILING + b"- id: push-one\n  func: [rb_push, [1], rv]\n"})
        for closed in ((1,), (2,), (1, 2)):
            report_dir = "%s-%s" % (self.report_dir, "-".join(str(number) for number in closed))
            process = start(SCRIPT, [os.path.join(self.folder, "failing.yaml"), "--program", RING, "--report-dir",
                                     report_dir], closed=closed)
            status, out, err = finish(process)
            self.assertEqual(1, status, (closed, out, err))
            self.assertEqual("" if 1 in closed else "push-one", out[:len("push-one")] if out else "", closed)
            self.assertNotIn("Traceback", err, closed)
            for name in REPORTS:
                with open(os.path.join(report_dir, name), "rb") as report:
                    self.assertIn(b"push-wrong", report.read(), (closed, name))
            self.assertEqual([], os.listdir(self.temporary), closed)

    def test_a_run_piped_into_head_ends_without_a_traceback_and_with_its_own_status(self):
        write_files(self.folder, {"passing.yaml": PASSING})
        runner = start(SCRIPT, [os.path.join(self.folder, "passing.yaml"), "--program", RING, "--report-dir",
                                self.report_dir])
        head = subprocess.Popen(["head", "-n", "2"], stdin=runner.stdout, stdout=subprocess.PIPE)
        # Only head reads the runner's output now.
        runner.stdout.close()
        runner.stdout = None
        shown, _ = head.communicate()
        status, _, err = finish(runner, RUN_LIMIT_S)
        self.assertEqual(0, status, err)
        self.assertEqual("", err)
        self.assertEqual(2, len(shown.decode("utf-8").strip().split("\n")), shown)
        self.assertTrue(os.path.isfile(os.path.join(self.report_dir, "report.html")))
        self.assertEqual([], os.listdir(self.temporary))


if __name__ == "__main__":
    import unittest
    unittest.main()
