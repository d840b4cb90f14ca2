"""The runner's tests pass in a clone reached through a link (<temp>/l a link
to <temp>/r, the clone in <temp>/l/velmora, as many users and CI machines
have it): the runner names each file as the user named it where that name
leads there, as a compiler does, and the tests name them so. The runner
script's tests that name the files of the tests, the program, the bench and
the downloads run in a copy of examples/ and python/tests/ made there, from
a current folder reached through the link."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from test_testrun_script import RING, SCRIPT, finish, start

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
# The tests that name files, by their classes and methods.
NAMING_TESTS = [
    "MixedOutcomesTest",
    "RunsTest.test_nothing_that_can_run_ends_with_status_2_and_says_why_in_one_line",
    "ProgramFolderTest",
    "DownloadFileTest",
    "NotRunTest",
    "FailingPartsTest",
]
# All of them, each a run of the sanitized runner, on a busy machine.
RUN_LIMIT_S = 1500


class ThroughALinkTest(unittest.TestCase):

    def setUp(self):
        self.temporary = tempfile.mkdtemp(prefix="velm-link-clone-")

    def tearDown(self):
        shutil.rmtree(self.temporary, ignore_errors=True)

    def test_the_runners_tests_pass_in_a_clone_reached_through_a_link(self):
        os.mkdir(os.path.join(self.temporary, "r"))
        os.symlink("r", os.path.join(self.temporary, "l"))
        clone = os.path.join(self.temporary, "l", "velmora")
        os.mkdir(clone)
        ignored = shutil.ignore_patterns("__pycache__", "*.pyc")
        shutil.copytree(os.path.join(ROOT, "examples"), os.path.join(clone, "examples"), ignore=ignored)
        tests = os.path.join(clone, "python", "tests")
        shutil.copytree(HERE, tests, ignore=ignored)
        env = dict(os.environ)
        # As a shell that went through the link names the current folder.
        env["PWD"] = tests
        process = subprocess.Popen([sys.executable, os.path.join(tests, "test_testrun_script.py")] + NAMING_TESTS,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=tests, env=env)
        status, output, _ = finish(process, RUN_LIMIT_S)
        self.assertEqual(0, status, output)
        self.assertIn("\nOK", output)


    def test_every_line_names_the_report_folder_as_the_user_named_it(self):
        # The shell went through the link into the project; the report
        # folder is named from there, and holds a stylesheet of the user's
        # by the name of the report's.
        project = os.path.join(self.temporary, "real", "proj")
        os.makedirs(os.path.join(project, "out", "r1"))
        os.symlink("real", os.path.join(self.temporary, "link"))
        shutil.copy(os.path.join(RING, "ringbuf.c"), project)
        with open(os.path.join(project, "out", "r1", "blue.css"), "w") as css:
            css.write("/* the user's own */\n")
        linked = os.path.join(self.temporary, "link", "proj")
        status, out, err = finish(start(SCRIPT, ["ringbuf.c", "--report-dir", "out/r1"], cwd=project,
                                        env_changes={"PWD": linked}))
        self.assertEqual(0, status, out + err)
        lines = out.strip().split("\n")
        report_dir = os.path.join(linked, "out", "r1")
        self.assertEqual("report: " + os.path.join(report_dir, "report.html"), lines[-1], out)
        self.assertIn("kept your %s: report.xml shows with it" % os.path.join(report_dir, "blue.css"), out)
        self.assertNotIn(os.path.join(self.temporary, "real"), out + err)


if __name__ == "__main__":
    unittest.main()
