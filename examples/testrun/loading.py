"""Loading the tests and the bench: which file is which, what a file that
does not load says, the tests to run and the warnings on them."""
from __future__ import absolute_import, print_function

import os
import re

from testrun import sdk
from testrun.endings import CannotRun
from testrun.door import FileDoor, FileRefused
from testrun.sdk import first_line, innermost_cause


# The examples' folder, which holds the package.
HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


TARGET = os.path.join(HERE, "target")


TESTS = os.path.join(TARGET, "example_tests.yaml")


BENCH = os.path.join(TARGET, "example_bench.yaml")


C_SOURCE_EXTENSIONS = (".c", ".h", ".cpp", ".cc", ".cxx", ".hpp")


# The reports the runner writes into the report folder, whatever file the
# bench's reportConfig names.
REPORT_NAMES = "report.xml, report-embedded.xml, report.yaml and report.csv"


def load_problem(name, error):
    """One line that names the file that did not load, the line where the
    parser found the mistake and what it found. In a C source the parser
    counts the lines of one test comment, from the comment's first."""
    text = str(error)
    line = re.search(r"\[Line: (\d+)\s+Col: \d+\]", text)
    comment = re.search(r"__\w*CommentStart__: (\d+)", text)
    found = re.search(r"^\s*Error: (.*)$", text, re.MULTILINE)
    if line:
        number = int(line.group(1)) + (int(comment.group(1)) - 1 if comment else 0)
    else:
        line = re.search(r"__lineNo__: (\d+)", text)
        number = int(line.group(1)) if line else 0
    where = "%s:%d" % (name, number) if number else name
    problem = first_line(found.group(1)) if found else innermost_cause(text)
    if is_root_list(name):
        problem += " (a file of tests is one test specification: list them under 'tests:')"
    else:
        problem += expected_form(text, problem)
    return "%s: %s%s" % (where, loader_summary(text), problem)


def loader_summary(text):
    """What the loader says of the parse error as a whole, before it (a file
    that a newer version wrote: "... your version of Probanta is older than
    the one used to create the file. ...", with both versions), or nothing
    when it passed the parser's error on as it was. The loader's own items
    are the outermost (the first indent)."""
    if not re.search(r"^%s__(fileVersion|originalException)__:" % TOP_ITEM, text, re.MULTILINE):
        return ""
    versions = [(key, re.search(r"^%s__%s__: (.*)$" % (TOP_ITEM, key), text, re.MULTILINE))
                for key in ("fileVersion", "probantaVersion")]
    shown = ", ".join("%s %s" % (key, found.group(1).strip()) for key, found in versions if found)
    return "%s%s: " % (first_line(text), " (%s)" % shown if shown else "")


# The indent of an exception's own data items in its text.
TOP_ITEM = " " * 4


def expected_form(text, problem):
    """" ('stubs' takes a sequence of mappings, ...)" when the loader named the
    form that the section or key takes (its data items "section" and
    "expected"); else nothing."""
    expected = re.search(r"^\s*__expected__: (.*)$", text, re.MULTILINE)
    if not expected:
        return ""
    section = re.search(r"^\s*__section__: (.*)$", text, re.MULTILINE)
    named = re.search(r"section: (\S+)$", problem)
    key = section.group(1).strip() if section else named.group(1) if named else ""
    return " (%s takes %s)" % ("'%s'" % key if key else "it", expected.group(1).strip())


def file_lines(name):
    """The lines of a text file, decoded, one at a time; they end where the
    file can not be read (the loader tells why)."""
    try:
        for line in FileDoor.lines(name):
            yield line.decode("utf-8", "replace")
    except FileRefused:
        return


def is_root_list(name):
    """Whether the YAML file starts with a list: the tests written one after
    the other, without the specification that holds them."""
    if is_c_source(name):
        return False
    for line in file_lines(name):
        text = line.strip()
        if text and not text.startswith(("#", "---", "%")):
            return text == "-" or text.startswith("- ")
    return False


def is_c_source(name):
    return name.lower().endswith(C_SOURCE_EXTENSIONS)


def is_whole_test_file(name):
    """Whether the YAML file is a whole test file (a bench with its tests
    under testCases) rather than test specifications only."""
    keys = ("env:", "testCases:", "reportConfig:", "groups:", "testFilters:")
    return any(line.startswith(keys) for line in file_lines(name))


def has_bench_settings(bench):
    """Whether a whole test file says how to prepare the target, write the
    report or group the tests: then it is its own bench."""
    sections = (sdk.B.E_SECTION_ENV_CONFIG, sdk.B.E_SECTION_REPORT_CONFIG, sdk.B.E_SECTION_GROUPS)
    return any(not bench.isSectionEmpty(section) for section in sections)


def has_bench_comment(name):
    """Whether the C source keeps bench settings in a "/*~" comment (an
    opener that starts its line after blanks)."""
    return any(line.strip().startswith("/*~") for line in file_lines(name))


def load_source(name):
    """The bench that the C source's comments make: its tests, and its
    settings when it has a "/*~" comment."""
    source = sdk.connect.CSourceCodeFile()
    try:
        return source.load(name)
    finally:
        source.close()


def load_tests(name):
    """The root test specification of the test file, and the file's bench
    when it has settings of its own (a C source's "/*~" comment, a whole test
    file's env, reportConfig or groups), else None."""
    try:
        if is_c_source(name):
            bench = load_source(name)
            return bench.getTestSpecification(True), bench if has_bench_comment(name) else None
        if is_whole_test_file(name):
            bench = sdk.B.load(name)
            return bench.getTestSpecification(True), bench if has_bench_settings(bench) else None
        return sdk.S.load(name), None
    except Exception as error:
        if getattr(error, "strerror", None):  # the file itself could not be read
            raise CannotRun("%s: %s" % (name, error.strerror))
        raise CannotRun(load_problem(name, error))


def load_bench(name):
    try:
        return load_source(name) if is_c_source(name) else sdk.B.load(name)
    except Exception as error:
        if getattr(error, "strerror", None):
            raise CannotRun("%s: %s" % (name, error.strerror))
        raise CannotRun(load_problem(name, error))


def not_run_reason(spec):
    """Why runTest would not run the merged specification (run: false), or
    could not (a unit test names no function); None when it runs."""
    if spec.getRunFlag() == sdk.connect.E_FALSE:
        return "run: false"
    if spec.getTestScope() != sdk.S.E_SYSTEM_TEST and not spec.getFunctionUnderTest(True).getName():
        return "no function"
    return None


def test_entries(spec, entries):
    """Appends (test, reason it does not run or None) for every test below
    spec, in the file's order, each before the tests derived from it. A
    specification that holds nothing but derived tests is no test itself."""
    for index in range(spec.getNoOfDerivedSpecs()):
        test = spec.getDerivedTestSpec(index)
        if not test.isEmptyExceptDerived():
            entries.append((test, not_run_reason(test.merge())))
        test_entries(test, entries)
    return entries


def id_lines(name, test_id):
    """The numbers of the lines of the test file that set a test's ID to
    test_id; in a whole test file only those below testCases."""
    pattern = re.compile(r"(^|[\s{,-])id:\s*(['\"]?)" + re.escape(test_id) + r"\2\s*($|[,}#])")
    found = []
    whole_file = not is_c_source(name)
    for number, line in enumerate(file_lines(name), 1):
        if whole_file and line.startswith("testCases:"):
            found = []
        if pattern.search(line):
            found.append(number)
    return found


def repeated_ids(name, entries):
    """One warning for each test ID that a later test uses again, naming the
    lines of both."""
    warnings = []
    seen = {}
    for test, _ in entries:
        test_id = test.getTestId()
        if not test_id:
            continue
        seen[test_id] = seen.get(test_id, 0) + 1
        if seen[test_id] == 2:
            lines = id_lines(name, test_id)
            where = " (lines %d and %d)" % (lines[0], lines[1]) if len(lines) >= 2 else ""
            warnings.append("%s: test ID '%s' is used by two tests%s: their results are told apart only "
                            "by their order" % (name, test_id, where))
    return warnings


def resolved(name, missing):
    """The name given as the system takes it, named as the user named it where
    that name leads there (FileDoor.named), relative to the current folder;
    refused with missing and the reason."""
    try:
        return FileDoor.named(name)
    except FileRefused as error:
        raise CannotRun("%s %s" % (missing, error))


def describe_users_run(bench, tests_file):
    """The example's bench serving a user's test file: its groups sort the
    example program's functions and its description tells of the example's
    tests, so the user's report gets neither; it names the user's file."""
    bench.removeValue(sdk.B.E_SECTION_GROUPS)
    bench.getTestReportConfig(False).addUserInfo(
        "description", "The tests of %s on the simulated target." % os.path.basename(tests_file))


def unused_report_names(bench, bench_file):
    """A warning when the bench's reportConfig names a report file or a format
    of its own: the runner writes every form under its own names into the
    report folder (the example's bench names the main one, report.xml)."""
    config = bench.getTestReportConfig(True)
    unused = []
    if config.getFileName() not in ("", "report.xml"):
        unused.append("fileName '%s'" % config.getFileName())
    out_format = config.getTagValue(sdk.R.E_SECTION_OUTPUT_FORMAT)
    if out_format and out_format != "xml":
        unused.append("outFormat '%s'" % out_format)
    if not unused:
        return []
    return ["%s: reportConfig %s: not used, the reports are %s in the report folder" % (
        bench_file, " and ".join(unused), REPORT_NAMES)]
