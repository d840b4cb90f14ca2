"""The files that the runner script examples/testrun_example.py makes for the
IDE (list files, the workspace) are its own: made where no file of the
user's is, never in place of one, searched for nothing, and all gone after
the run, also after SIGTERM; so is a report folder that it made for a run
where nothing ran."""
import os
import signal
import unittest

from test_testrun_script import RING, SCRIPT, ScriptTestCase, finish, run, start, write_launcher

# A program whose header lies in a folder of its own.
MAIN_C = (b'#include "board.h"\n'
          b"int board_id(void) { return BOARD_ID; }\n"
          b"int main(void) { return board_id(); }\n")
BOARD_H = b"#define BOARD_ID 7\n"
TESTS = (b"tests:\n"
         b"- id: board-id\n"
         b"  func: [board_id, [], rv]\n"
         b"  assert: {expressions: [rv == 7]}\n")
# What the runner may add to the report folder: the reports, their
# stylesheets and what the IDE saves there.
REPORT_FILES = (".xml", ".yaml", ".csv", ".html", ".xslt", ".css", ".trd")


def write_files(folder, files):
    for name, text in files.items():
        path = os.path.join(folder, name)
        if not os.path.isdir(os.path.dirname(path)):
            os.makedirs(os.path.dirname(path))
        with open(path, "wb") as out:
            out.write(text)


def folder_bytes(folder):
    """Each file below folder (relative name) with its bytes."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as text:
                found[os.path.relpath(path, folder)] = text.read()
    return found


class OwnFilesTestCase(ScriptTestCase):
    """The runner's temporary folder is the test's own, so that whatever the
    runner leaves there is seen."""

    def setUp(self):
        ScriptTestCase.setUp(self)
        self.temporary = os.path.join(self.folder, "tmp")
        os.mkdir(self.temporary)
        self.saved_tmpdir = os.environ.get("TMPDIR")
        os.environ["TMPDIR"] = self.temporary

    def tearDown(self):
        if self.saved_tmpdir is None:
            os.environ.pop("TMPDIR", None)
        else:
            os.environ["TMPDIR"] = self.saved_tmpdir
        ScriptTestCase.tearDown(self)


class UsersFilesTest(OwnFilesTestCase):

    def test_the_files_of_a_report_folder_that_is_the_program_folder_stay_as_they_were(self):
        # (case, the files of the report folder, the arguments, run in that
        # folder)
        cases = [
            ("its list file copied for --include",
             {"app.lst": b"main.c\n", "main.c": MAIN_C, "inc/board.h": BOARD_H, "tests.yaml": TESTS,
              "testrun.xjrf": b"the user's own workspace\n"},
             ["tests.yaml", "--include", "inc", "--report-dir", "."]),
            ("a source given as a list for --include beside a main.lst",
             {"main.lst": b"# the user's own, not a download file\n", "main.c": MAIN_C, "inc/board.h": BOARD_H,
              "tests.yaml": TESTS},
             ["tests.yaml", "--download", "main.c", "--include", "inc", "--report-dir", "."]),
            ("the sources listed, in the folder that holds a list of the same name",
             {"src/main.c": MAIN_C, "src/extra.c": b"int extra(void) { return 1; }\n",
              "src.lst": b"src/main.c\nsrc/extra.c\n-I inc\n", "inc/board.h": BOARD_H, "tests.yaml": TESTS},
             ["tests.yaml", "--program", "src", "--include", "inc", "--report-dir", "."]),
        ]
        for number, (case, files, args) in enumerate(cases):
            program = os.path.join(self.folder, "program-%d" % number)
            os.mkdir(program)
            write_files(program, files)
            before = folder_bytes(program)
            status, out, err = run(SCRIPT, args, cwd=program)
            self.assertEqual(0, status, (case, out, err))
            after = folder_bytes(program)
            self.assertEqual(before, dict((name, after.get(name)) for name in before), case)
            made = sorted(name for name in after if name not in before)
            self.assertEqual([], [name for name in made if not name.endswith(REPORT_FILES)], case)
            self.assertEqual([], os.listdir(self.temporary), case)

    def test_headers_are_looked_for_in_the_users_folders_only(self):
        # A header left in the report folder is not the program's.
        write_files(self.folder, {"Core/Src/main.c": MAIN_C, "Core/Inc/other.h": b"\n", "R/board.h": BOARD_H,
                                  "tests.yaml": TESTS})
        status, out, err = run(SCRIPT, ["tests.yaml", "--program", "Core/Src", "--include", "Core/Inc",
                                        "--report-dir", "R"], cwd=self.folder)
        self.assertEqual(2, status, out + err)
        source = os.path.join(self.folder, "Core", "Src")
        self.assertEqual("testrun: %s:1:1: 'board.h' file not found (looked for '%s' and '%s')" % (
            os.path.join(source, "main.c"), os.path.join(source, "board.h"),
            os.path.join(self.folder, "Core", "Inc", "board.h")), err.strip())
        self.assertEqual([], os.listdir(self.temporary))


class TerminateTest(OwnFilesTestCase):

    def test_sigterm_and_sighup_end_the_run_write_its_reports_and_remove_the_runners_files(self):
        write_files(self.folder, {"fw/main.c": MAIN_C + b"int wait_for_ever(void) { for (;;) { } return 0; }\n",
                                  "fw/app.lst": b"main.c\n", "inc/board.h": BOARD_H,
                                  "fw/tests.yaml": TESTS + b"- id: for-ever\n  func: [wait_for_ever, [], rv]\n"})
        program = os.path.join(self.folder, "fw")
        # A terminal that is killed, and one that hangs up (an SSH connection
        # that drops).
        for signum in (signal.SIGTERM, signal.SIGHUP):
            before = folder_bytes(program)
            process = start(SCRIPT, ["tests.yaml", "--include", "../inc", "--report-dir", "."], cwd=program,
                            as_from_a_terminal=True)
            status, out, err = finish(process, then=lambda: self.signal_the_endless_test(
                process, "board-id               passed", signum))
            self.assertEqual(-signum, status, out + err)
            self.assertEqual("testrun: interrupted in test for-ever", err.strip())
            self.assertIn("for-ever               error (Interrupted by the user.)", out)
            after = folder_bytes(program)
            self.assertEqual(before, dict((name, after.get(name)) for name in before))
            self.assertEqual([], [name for name in after if name not in before and not name.endswith(REPORT_FILES)])
            self.assertIn(b"board-id", after["report.xml"])
            self.assertEqual([], os.listdir(self.temporary))
            for name in after:
                if name not in before:
                    os.remove(os.path.join(program, name))



class EmptyReportFolderTest(OwnFilesTestCase):
    """A run that ends before any test ran takes away the report folder it
    made for the run (and the folders it made on the way there), as it is
    left empty; a folder that was there before stays."""

    def test_a_report_folder_made_for_a_run_where_nothing_ran_goes_again(self):
        files = {"fw/main.c": MAIN_C, "fw/board.h": BOARD_H, "fw/tests.yaml": TESTS,
                 "fw/misspelt.yaml": b"tests:\n- id: x\n  func: [board_id, [], rv]\n  asert: {}\n",
                 "broken/main.c": MAIN_C}
        # Ctrl-C as the target's program is looked at, before the first test.
        before_the_tests = ("import os, signal\n"
                            "from velmora import connect\n"
                            "refresh = connect.CTestBench.refreshSymbolsAndGroupsIfEmpty\n"
                            "def interrupted(*args):\n"
                            "    os.kill(os.getpid(), signal.SIGINT)\n"
                            "    return refresh(*args)\n"
                            "connect.CTestBench.refreshSymbolsAndGroupsIfEmpty = interrupted\n")
        # (case, the folders there before, the arguments, the launcher's
        # source or None, the exit status, the folders then there, those
        # then gone)
        cases = [
            ("a download file that is not there", [], ["fw/tests.yaml", "--download", "none.c"], None, 2,
             [], ["new"]),
            ("a program that does not build", [], ["fw/tests.yaml", "--program", "broken"], None, 2,
             [], ["new"]),
            ("Ctrl-C before the first test", [], ["fw/tests.yaml"], before_the_tests, 130, [], ["new"]),
            ("a test file that does not load", [], ["fw/misspelt.yaml"], None, 2, [], ["new"]),
            ("the folder before the report folder there", ["new"], ["fw/tests.yaml", "--download", "none.c"],
             None, 2, ["new"], ["new/sub"]),
            ("the report folder there", ["new/sub"], ["fw/tests.yaml", "--download", "none.c"], None, 2,
             ["new/sub"], []),
            ("a run whose test ran", [], ["fw/tests.yaml"], None, 0, ["new/sub/report.xml"], []),
        ]
        for number, (case, there, args, launcher, status, left, gone) in enumerate(cases):
            case_folder = os.path.join(self.folder, "case-%d" % number)
            write_files(case_folder, files)
            for folder in there:
                os.makedirs(os.path.join(case_folder, folder))
            script = write_launcher(case_folder, launcher) if launcher else SCRIPT
            process = start(script, args + ["--report-dir", "new/sub"], cwd=case_folder, as_from_a_terminal=True)
            result = finish(process)
            self.assertEqual(status, result[0], (case, result))
            self.assertEqual([], [name for name in left if not os.path.exists(os.path.join(case_folder, name))],
                             case)
            self.assertEqual([], [name for name in gone if os.path.lexists(os.path.join(case_folder, name))],
                             (case, result))
            self.assertEqual([], os.listdir(self.temporary), case)


class CtrlCWhileRemovingTest(OwnFilesTestCase):
    """Ctrl-C while the runner removes its private folder, as the first of
    the run or after one that ended a test: the folder goes all the same,
    and the run ends with 130 and its one line."""

    def test_the_removal_of_the_runners_files_is_not_cut_short(self):
        # Each removal of a folder starts with a Ctrl-C at the runner.
        launcher = write_launcher(self.folder, "import os, shutil, signal\n"
                                               "remove = shutil.rmtree\n"
                                               "def interrupted_rmtree(*args, **options):\n"
                                               "    os.kill(os.getpid(), signal.SIGINT)\n"
                                               "    remove(*args, **options)\n"
                                               "shutil.rmtree = interrupted_rmtree\n")
        write_files(self.folder, {"fw/main.c": MAIN_C + b"int wait_for_ever(void) { for (;;) { } return 0; }\n",
                                  "fw/board.h": BOARD_H,
                                  "fw/tests.yaml": TESTS + b"- id: for-ever\n  func: [wait_for_ever, [], rv]\n"})
        # (case, the test file, the line after which the test waits for good,
        # the last line of the error output)
        cases = [
            ("after a run that ended", os.path.join(RING, "ringbuf.c"), None, "testrun: interrupted"),
            ("after a Ctrl-C in a test", os.path.join(self.folder, "fw", "tests.yaml"),
             "board-id               passed", "testrun: interrupted in test for-ever"),
        ]
        for case, tests, before_the_endless_test, last_line in cases:
            process = start(launcher, [tests, "--report-dir", self.report_dir], as_from_a_terminal=True)
            status, out, err = finish(process, then=before_the_endless_test and (lambda: self.signal_the_endless_test(
                process, before_the_endless_test, signal.SIGINT)))
            self.assertEqual(130, status, (case, out, err))
            self.assertEqual(last_line, err.strip().split("\n")[-1], (case, out, err))
            self.assertNotIn("Traceback", err, case)
            self.assertEqual([], os.listdir(self.temporary), case)
            self.assertEqual([], [name for name in os.listdir(self.report_dir) if name.endswith((".xjrf", "~"))],
                             case)


if __name__ == "__main__":
    unittest.main()
