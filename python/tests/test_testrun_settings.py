"""The runner script examples/testrun_example.py takes the user's program and
settings as the user gave them: the C sources of a folder without a list file
are one program, a test file with settings of its own is its own bench, the
CSV reports have a field separator, and a group in error fails the run."""
import csv
import io
import os
import re
import shutil
import sys
import unittest

from test_testrun_script import FIXTURES, RING, SCRIPT, ScriptTestCase, run

# Two C sources and no list file: filter.c calls scale() of scale.c.
SPLIT = os.path.join(FIXTURES, "split")


def csv_rows(path, separator):
    """The rows of a CSV file as the csv module splits them."""
    if sys.version_info[0] < 3:
        with open(path, "rb") as table:
            return [[field.decode("utf-8") for field in row] for row in csv.reader(table, delimiter=separator)]
    with io.open(path, newline="", encoding="utf-8") as table:
        return list(csv.reader(table, delimiter=separator))


def group_result(report, group_id):
    """The text of the YAML report's document of one group's result."""
    for document in report.split("\n---"):
        if re.search(r"^groupResult:\n\s+id: %s\n" % re.escape(group_id), document.lstrip("\n"), re.MULTILINE):
            return document
    raise AssertionError("no result of group %s in the report" % group_id)


class OneProgramTest(ScriptTestCase):

    def test_the_c_sources_of_a_folder_without_a_list_file_are_one_program(self):
        before = sorted(os.listdir(SPLIT))
        status, out, err = run(SCRIPT, [os.path.join(FIXTURES, "split.yaml"), "--program", SPLIT,
                                        "--report-dir", self.report_dir])
        lines = out.strip().split("\n")
        self.assertEqual(0, status, out + err)
        self.assertEqual(["scale-by-three         passed", "smooth-from-zero       passed"], lines[:2], out)
        self.assertIn("group program      2 passed, 0 failed, 0 errors", lines)
        # Nothing is written into the program's folder, and the list file the
        # run made for the IDE does not stay.
        self.assertEqual(before, sorted(os.listdir(SPLIT)))
        self.assertEqual([], [name for name in os.listdir(self.report_dir) if name.endswith(".lst")])

        with open(os.path.join(self.report_dir, "report.yaml")) as report:
            group = group_result(report.read(), "program")
        self.assertIn("noOfPartitionsInGroup: 1\n", group)
        # Each function once, with its own test counted.
        stats = re.findall(r"- qualFuncName: '\"(.*?)#\"(\w+),,(.*)'\n\s+passedTestCases: (\d+)\n", group)
        self.assertEqual([("filter.c", "main", "0"), ("filter.c", "smooth", "1"), ("scale.c", "scale", "1")],
                         sorted((module, function, passed) for module, function, _, passed in stats), group)
        self.assertEqual(1, len(set(partition for _, _, partition, _ in stats)), group)
        per_module = re.search(r"testCasesPerModule:\n((?:\s+.*: \d+\n)+)", group).group(1)
        for source in ("filter.c", "scale.c"):
            self.assertIn(os.path.join(SPLIT, source) + ": 1\n", per_module)

    def test_a_compiler_error_names_the_source_of_the_program(self):
        program = os.path.join(self.folder, "split")
        shutil.copytree(SPLIT, program)
        with open(os.path.join(program, "scale.c"), "a") as source:
            source.write("int broken(void) { return ; + }\n")
        status, out, err = run(SCRIPT, [os.path.join(FIXTURES, "split.yaml"), "--program", program,
                                        "--report-dir", self.report_dir])
        self.assertEqual(2, status, out + err)
        self.assertIn(os.path.join(program, "scale.c") + ":7:20: 'return' with no value", err)


class WholeTestFileBenchTest(ScriptTestCase):
    """ownsettings.yaml holds a test time-out, a group and test info of its
    own, and no initSequence."""

    def test_a_whole_test_file_with_settings_is_its_own_bench_unless_bench_names_another(self):
        own = os.path.join(FIXTURES, "ownsettings.yaml")
        cases = [
            ([], "group pushes       1 passed, 0 failed, 0 errors", True),
            (["--bench", os.path.join(FIXTURES, "bench.yaml")], "group ring         1 passed, 0 failed, 1 errors",
             False),
        ]
        for args, group_line, has_test_info in cases:
            status, out, err = run(SCRIPT, [own, "--program", RING, "--report-dir", self.report_dir] + args)
            lines = out.strip().split("\n")
            self.assertEqual(1, status, (args, out, err))
            # Both benches set a time-out, which ends the test that waits.
            self.assertEqual("push-one               passed", lines[0], out)
            self.assertTrue(re.match(r"pop-from-empty         error \(.*time.?out", lines[1], re.IGNORECASE), out)
            self.assertIn(group_line, lines)
            with open(os.path.join(self.report_dir, "report.yaml")) as report:
                self.assertEqual(has_test_info, "board: ring-rig\n" in report.read(), args)


    def test_an_env_that_turns_the_init_sequence_off_keeps_it_off(self):
        tests = os.path.join(self.folder, "ring_tests.yaml")
        with open(tests, "w") as test_file:
            test_file.write("env: {initBeforeRun: false}\n"
                            "testCases:\n"
                            "  tests:\n"
                            "  - id: push-one\n"
                            "    func: [rb_push, [5], rv]\n")
        status, out, err = run(SCRIPT, [tests, "--program", RING, "--report-dir", self.report_dir])
        self.assertEqual(1, status, out + err)
        self.assertEqual("push-one               error (No program is downloaded.)", out.split("\n")[0], out)


class CsvReportTest(ScriptTestCase):

    def test_csv_reports_split_into_their_columns(self):
        # The separator and header line as the bench sets them; "," where it
        # names no separator.
        cases = [("{reportContents: full}", ",", False), ("{csvSeparator: ';', isCSVHeaderLine: true}", ";", True)]
        tests = os.path.join(self.folder, "ring_tests.yaml")
        for report_config, separator, has_header in cases:
            with open(tests, "w") as test_file:
                test_file.write("reportConfig: %s\n"
                                "testCases:\n"
                                "  tests:\n"
                                "  - id: push-one\n"
                                "    init: {rb_head: 0, rb_count: 0}\n"
                                "    func: [rb_push, [5], rv]\n"
                                "    assert: {expressions: [rv == 1]}\n" % report_config)
            status, out, err = run(SCRIPT, [tests, "--program", RING, "--report-dir", self.report_dir])
            self.assertEqual(0, status, (report_config, out, err))
            expected = {"report.csv": ("testId", "push-one"), "report-statistics.csv": ("noOfTests", "1"),
                        "report-config.csv": ("outFormat", "csv")}
            for name, (column, value) in expected.items():
                rows = csv_rows(os.path.join(self.report_dir, name), separator)
                self.assertEqual(2 if has_header else 1, len(rows), (report_config, name, rows))
                row = rows[-1]
                self.assertIn(value, row, (report_config, name))
                self.assertLess(5, len(row), (report_config, name, row))
                if has_header:
                    # The header line ends with a separator after its last name.
                    header = rows[0][:-1] if rows[0][-1] == "" else rows[0]
                    self.assertEqual(len(header), len(row), (report_config, name))
                    self.assertEqual(value, row[header.index(column)], (report_config, name))


class ExitStatusTest(ScriptTestCase):

    def test_a_group_in_error_ends_the_run_with_status_1(self):
        status, out, err = run(SCRIPT, [os.path.join(FIXTURES, "uncovered.yaml"), "--program", RING,
                                        "--report-dir", self.report_dir])
        lines = out.strip().split("\n")
        self.assertEqual(1, status, out + err)
        self.assertEqual(["push-one               passed", "1 tests: 1 passed, 0 failed, 0 errors",
                          "group ring         1 passed, 0 failed, 0 errors (group in error)"], lines[:3], out)

    def test_help_tells_the_exit_status(self):
        status, out, err = run(SCRIPT, ["--help"])
        self.assertEqual(0, status, out + err)
        self.assertIn("1 when a test failed or erred, or a group result is in error", " ".join(out.split()))


if __name__ == "__main__":
    unittest.main()
