"""The reports of the runner script examples/testrun_example.py: one set per
run whatever moment Ctrl-C comes at, each form telling every test's outcome
as the console does, and stylesheets that are the report's own, whatever
files of the user's have their names."""
import csv
import io
import os
import re
import shutil
import signal
import stat
import sys
import time
import xml.etree.ElementTree as ElementTree
import unittest

from test_testrun_own_files import OwnFilesTestCase
from test_testrun_script import EXAMPLES, RING, RUN_LIMIT_S, SCRIPT, finish, run, start, write_launcher

SHIPPED_CSS = os.path.join(EXAMPLES, "report", "blue.css")
# Every form of the report, and what the runner makes beside them.
FORMS = ("report.xml", "report-embedded.xml", "report.yaml", "report.csv", "report-config.csv",
         "report-statistics.csv", "report.html")


def tests_file(run_name, test_ids):
    """A file of tests named after the run, each pushing into the ring."""
    text = "tests:\n"
    for test_id in test_ids:
        text += ("- id: %s\n  init: {rb_head: 0, rb_count: 0}\n  func: [rb_push, [5], rv]\n"
                 "  assert: {expressions: [rv == 1]}\n" % test_id)
    return text


def read_text(path):
    with io.open(path, encoding="utf-8") as text:
        return text.read()


def read_bytes(path):
    with open(path, "rb") as data:
        return data.read()


def csv_rows(path):
    """The rows of a CSV report, each a mapping from the header's names."""
    if sys.version_info[0] < 3:
        with open(path, "rb") as text:
            return list(csv.DictReader(text))
    with io.open(path, newline="", encoding="utf-8") as text:
        return list(csv.DictReader(text))


def outcome(is_error, is_exception):
    return "error" if is_exception in ("1", "true") else "failed" if is_error in ("1", "true") else "passed"


def xml_outcomes(path):
    outcomes = {}
    for result in ElementTree.parse(path).getroot().iter("testResult"):
        outcomes[result.findtext("testId")] = (outcome(result.findtext("isError"), result.findtext("isException")),
                                               result.findtext("exceptionStr"))
    return outcomes


def yaml_outcomes(path):
    outcomes = {}
    for document in read_text(path).split("\n---\n"):
        if document.lstrip("-\n").startswith("testResult:"):
            field = lambda name: re.search(r"^  %s:[ ]?(.*)$" % name, document, re.MULTILINE).group(1)
            outcomes[field("testId")] = (outcome(field("isError"), field("isException")), field("exceptionStr"))
    return outcomes


def csv_outcomes(path):
    return dict((row["testId"], (outcome(row["isError"], row["isException"]), row["exceptionStr"]))
                for row in csv_rows(path))


def html_outcomes(path):
    return dict((test_id, (status, None)) for test_id, status in
                re.findall(r'data-test-id="([^"]*)" data-status="(\w+)"', read_text(path)))


def statistics(path):
    row = csv_rows(os.path.join(path))[0]
    return dict((name, int(row[name])) for name in ("noOfTests", "exceptionErrors", "failures"))


class VerdictTest(OwnFilesTestCase):
    """A run that raises KeyboardInterrupt after its test ran to its end and
    passed (a Ctrl-C in the run's last moment): the console and each report
    form tell the test as interrupted."""

    def test_the_interrupted_tests_outcome_is_the_same_on_the_console_and_in_every_form(self):
        tests = os.path.join(self.folder, "tests.yaml")
        with open(tests, "w") as text:
            text.write(tests_file("", ["push-one", "push-two"]))
        launcher = write_launcher(self.folder, "from velmora import connect\n"
                                               "run_test = connect.CTestCase.runTest\n"
                                               "def run_then_interrupt(self, spec, *args):\n"
                                               "    result = run_test(self, spec, *args)\n"
                                               "    if spec.getTestId() == 'push-two':\n"
                                               "        raise KeyboardInterrupt()\n"
                                               "    return result\n"
                                               "connect.CTestCase.runTest = run_then_interrupt\n")
        status, out, err = run(launcher, [tests, "--program", RING, "--report-dir", self.report_dir])
        self.assertEqual(130, status, out + err)
        self.assertEqual("testrun: interrupted in test push-two", err.strip())
        self.assertEqual(["push-one               passed", "push-two               error (Interrupted by the user.)",
                          "interrupted: writing the reports of 1 finished test",
                          "2 tests: 1 passed, 0 failed, 1 errors"], out.split("\n")[:4], out)
        path = lambda name: os.path.join(self.report_dir, name)
        expected = {"push-one": "passed", "push-two": "error"}
        for name, read in (("report.xml", xml_outcomes), ("report-embedded.xml", xml_outcomes),
                           ("report.yaml", yaml_outcomes), ("report.csv", csv_outcomes),
                           ("report.html", html_outcomes)):
            outcomes = read(path(name))
            self.assertEqual(expected, dict((test_id, told) for test_id, (told, _) in outcomes.items()), name)
            if outcomes["push-two"][1] is not None:
                self.assertEqual("Interrupted by the user.", outcomes["push-two"][1], name)
        self.assertEqual({"noOfTests": 2, "exceptionErrors": 1, "failures": 0},
                         statistics(path("report-statistics.csv")))


class ReportSetTest(OwnFilesTestCase):
    """Ctrl-C after the last test's line, at moments spread over the
    writing of the reports, into a report folder that holds the reports of
    an earlier run: the set is this run's, whole, and the summary comes."""

    # The moments, in seconds after the line.
    MOMENTS = (0, 0.005, 0.01, 0.02, 0.03, 0.05, 0.08, 0.12, 0.2)

    def run_named(self, name, text):
        """"earlier" or "later": the run that the text of a form tells of,
        or the text when it tells of both or neither."""
        if name == "report-statistics.csv":
            return {1: "earlier", 2: "later"}.get(statistics(text)["noOfTests"], text)
        told = [run_name for run_name in ("earlier", "later") if run_name in read_text(text)]
        return told[0] if len(told) == 1 else read_text(text)

    def test_ctrl_c_while_the_reports_are_written_leaves_the_whole_set_of_the_run(self):
        earlier = os.path.join(self.folder, "earlier.yaml")
        later = os.path.join(self.folder, "later.yaml")
        with open(earlier, "w") as text:
            text.write(tests_file("earlier", ["earlier-push"]))
        with open(later, "w") as text:
            text.write(tests_file("later", ["later-push", "later-push-again"]))
        reference = os.path.join(self.folder, "earlier-reports")
        status, out, err = run(SCRIPT, [earlier, "--program", RING, "--report-dir", reference])
        self.assertEqual(0, status, out + err)
        self.assertEqual(["earlier"] * len(FORMS),
                         [self.run_named(name, os.path.join(reference, name)) for name in FORMS])
        failed = []
        for number, moment in enumerate(self.MOMENTS):
            report_dir = os.path.join(self.folder, "reports-%d" % number)
            shutil.copytree(reference, report_dir)
            process = start(SCRIPT, [later, "--program", RING, "--report-dir", report_dir], as_from_a_terminal=True)

            def interrupt():
                line = ""
                while not line.startswith("later-push-again"):
                    line = process.stdout.readline().decode("utf-8")
                    self.assertTrue(line, "the run ended before its last test")
                time.sleep(moment)
                process.send_signal(signal.SIGINT)

            status, out, err = finish(process, then=interrupt)
            told = dict((name, self.run_named(name, os.path.join(report_dir, name))
                         if os.path.exists(os.path.join(report_dir, name)) else "missing") for name in FORMS)
            left = [name for name in os.listdir(report_dir) if name.endswith("~")] + os.listdir(self.temporary)
            # The signal may come after the run ended: then it ends as usual.
            ended = (status == 130 and err.strip() == "testrun: interrupted") or (status == 0 and not err)
            if not (ended and "2 tests: 2 passed, 0 failed, 0 errors" in out and
                    set(told.values()) == set(["later"]) and not left):
                failed.append("after %.2f s: status %s, forms %s, left %s, output %r, errors %r" % (
                    moment, status, told, left, out, err))
        self.assertEqual([], failed, "\n".join(failed))


class PageTest(OwnFilesTestCase):
    """A transformation into report.html that does not end (a stylesheet of
    the user's that loops): the first Ctrl-C lets it go on, the next ends
    it, and the run ends without the page, the previous run's removed."""

    def test_a_second_ctrl_c_ends_the_making_of_the_page(self):
        bin_folder = os.path.join(self.folder, "bin")
        os.mkdir(bin_folder)
        started = os.path.join(self.folder, "xsltproc-started")
        xsltproc = os.path.join(bin_folder, "xsltproc")
        with open(xsltproc, "w") as script:
            script.write("#!/bin/sh\ntouch '%s'\nexec sleep %d <&- >&- 2>&-\n" % (started, RUN_LIMIT_S))
        os.chmod(xsltproc, 0o755)
        os.mkdir(self.report_dir)
        with open(os.path.join(self.report_dir, "report.html"), "w") as page:
            page.write("<html>an earlier run's</html>\n")
        saved_path = os.environ["PATH"]
        os.environ["PATH"] = bin_folder + os.pathsep + saved_path
        try:
            process = start(SCRIPT, [os.path.join(RING, "ringbuf.c"), "--report-dir", self.report_dir],
                            as_from_a_terminal=True)
        finally:
            os.environ["PATH"] = saved_path

        def interrupt_twice():
            while not os.path.exists(started) and process.poll() is None:
                time.sleep(0.01)
            process.send_signal(signal.SIGINT)
            time.sleep(0.2)
            self.assertIsNone(process.poll(), "the first Ctrl-C ended the making of the page")
            process.send_signal(signal.SIGINT)

        status, out, err = finish(process, then=interrupt_twice)
        self.assertEqual((130, "testrun: interrupted"), (status, err.strip()), out)
        lines = out.strip().split("\n")
        self.assertIn("no report.html: interrupted", lines, out)
        self.assertEqual(["2 tests: 2 passed, 0 failed, 0 errors",
                          "report: " + os.path.join(self.report_dir, "report-embedded.xml")], lines[-2:], out)
        written = os.listdir(self.report_dir)
        self.assertEqual([name for name in FORMS if name != "report.html"], [name for name in FORMS if name in written])


class StylesheetTest(OwnFilesTestCase):
    """The stylesheets of a report folder that is the program folder, run
    from a folder holding a blue.css of the user's: the report's stylesheet
    is the shipped one, and a file that has the name of the copy that the
    embedding report reads stays as it was, whatever it is."""

    USERS_CSS = b"/* the user's own */\nbody { color: red; }\n"

    def test_the_users_files_by_the_stylesheets_names_are_neither_read_nor_written(self):
        elsewhere = os.path.join(self.folder, "elsewhere")
        os.mkdir(elsewhere)
        with open(os.path.join(elsewhere, "blue.css"), "wb") as css:
            css.write(self.USERS_CSS)
        shipped = read_bytes(SHIPPED_CSS)
        # (what has the copy's name, make it, check that it is as it was)
        cases = [
            ("nothing", lambda path: None, lambda path: not os.path.lexists(path)),
            ("the user's file", lambda path: shutil.copy(os.path.join(elsewhere, "blue.css"), path),
             lambda path: read_bytes(path) == self.USERS_CSS),
            ("a link to /dev/zero", lambda path: os.symlink("/dev/zero", path),
             lambda path: os.readlink(path) == "/dev/zero"),
            ("a FIFO", os.mkfifo, lambda path: stat.S_ISFIFO(os.lstat(path).st_mode)),
        ]
        for number, (what, make, unchanged) in enumerate(cases):
            program = os.path.join(self.folder, "program-%d" % number)
            shutil.copytree(RING, program)
            copy = os.path.join(program, "blue.css.tmp~")
            make(copy)
            with open(os.path.join(program, "report-embedded.xml"), "w") as stale:
                stale.write("<!-- an earlier run's -->\n")
            status, out, err = run(SCRIPT, [os.path.join(program, "ringbuf.c"), "--report-dir", program],
                                   cwd=elsewhere)
            self.assertEqual(0, status, (what, out, err))
            self.assertTrue(unchanged(copy), what)
            self.assertEqual(shipped, read_bytes(os.path.join(program, "blue.css")), what)
            self.assertTrue(os.path.isfile(os.path.join(program, "report.html")), what)
            embedded = os.path.join(program, "report-embedded.xml")
            if what == "nothing":
                self.assertIn(shipped.decode("utf-8").split("\n")[0], read_text(embedded))
                self.assertNotIn("the user's own", read_text(embedded))
            else:
                self.assertIn("no report-embedded.xml: %s: %s" % (copy, os.strerror(17)), out, what)
                self.assertFalse(os.path.exists(embedded), what)
            self.assertEqual(["blue.css.tmp~"] if what != "nothing" else [],
                             [name for name in os.listdir(program) if name.endswith("~")], what)
            self.assertEqual([], os.listdir(self.temporary), what)
        self.assertEqual(self.USERS_CSS, read_bytes(os.path.join(elsewhere, "blue.css")))


if __name__ == "__main__":
    unittest.main()
