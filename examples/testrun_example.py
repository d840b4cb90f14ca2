"""Runs a file of tests on the simulated target and reports them.

    python3 examples/testrun_example.py [TESTS] [--program FOLDER]
        [--download FILE ...] [--bench BENCH] [--report-dir FOLDER]

TESTS is a test file (YAML: test specifications only, or a whole test file)
or a C source that keeps its tests in "/*#" comments; only its tests are
used. FOLDER holds the program under test (by default the test file's
folder); the IDE works on a copy of it in a temporary folder, which the
analyzer documents and coverage exports land in, and downloads the files
that --download names relative to FOLDER (by default the folder's list files,
*.lst, or else its C sources, each its own partition). BENCH is a test file
whose env section prepares the target (initBeforeRun: true with an
initSequence: a download, reset and run to main in the example's), whose
reportConfig writes the report and whose groups sort the tests (by default
examples/target/example_bench.yaml); a whole test file can serve as its own
bench. The env section's test time-out holds for tests
without their own.

Prints one line per test: passed, failed with the failing expressions and
their values, or error with the innermost cause; then the summary, one line
per group and the report's path. The reports go to the report folder (by
default velmora-example-report in the system's temporary folder): XML
pointing to its stylesheets and with them embedded, report.html made from the
XML with xsltproc, YAML, CSV, and the coverage exports the groups made (their
folder named as the program's own). Exit status 0 when every test passed, 1
when a test failed or erred, 2 when nothing could run (no test, a file that
does not load, no target), 130 when Ctrl-C ended the run (after the test it
interrupted was cleaned up and the target restored).

Without arguments it runs the example program's tests
(examples/target/example_tests.yaml): factorial-5 records coverage and
profiler while it runs, divide-by-zero fails on purpose. DUVALINK_PATH names
the library's folder (the simulator's)."""
from __future__ import print_function

import argparse
import ctypes
import glob
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

from velmora import connect

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(HERE, "target")
TESTS = os.path.join(TARGET, "example_tests.yaml")
BENCH = os.path.join(TARGET, "example_bench.yaml")
STYLESHEETS = os.path.join(HERE, "report")
DEFAULT_REPORT_DIR = os.path.join(tempfile.gettempdir(), "velmora-example-report")
C_SOURCE_EXTENSIONS = (".c", ".h", ".cpp", ".cc", ".cxx", ".hpp")
CORE_ID = "main"
INSTANCE_ID = "testrun"
WORKSPACE_NAME = "testrun.xjrf"
TIMEOUT_MS = 10000
# A shell's status for a program that Ctrl-C ended.
INTERRUPTED = 130
HTML_REPORT = "report.html"

B = connect.CTestBench
R = connect.CTestReportConfig
S = connect.CTestSpecification


class CannotRun(Exception):
    """Nothing can run; the message says why, in one line."""


def as_bytes(text):
    """Text as UTF-8 bytes; Python 2's paths are bytes already."""
    return text if isinstance(text, bytes) else text.encode("utf-8")


def create_instance(folder):
    """Makes the simulated IDE instance, its workspace in folder; the
    workspace's path."""
    lib = ctypes.CDLL(os.path.join(os.environ["DUVALINK_PATH"], "Duvalink.dll"))
    pid = ctypes.c_uint32(0)
    port = ctypes.c_uint16(0)
    workspace = os.path.join(folder, WORKSPACE_NAME)
    lib.DuvalinkSim_CreateInstance(as_bytes(workspace), INSTANCE_ID.encode("ascii"), None,
                                   ctypes.byref(pid), ctypes.byref(port))
    return workspace


def first_line(text):
    """The first line of a message, without the place it was raised at."""
    return text.strip().split("\n")[0].split("  [")[0]


def innermost_cause(text):
    """What a failure's text says went wrong at its root: the deepest cause
    (each cause follows its wrapper as a "__desc__:" line), and there the
    IDE's own reason when it gave one (the column it names dropped), or the
    state a test ended in."""
    innermost = re.split(r"^\s*__desc__: ", text, flags=re.MULTILINE)[-1]
    reason = re.search(r"^\s*__duvalinkError__: (.*)$", innermost, re.MULTILINE)
    if reason:
        return re.sub(r"^Column \d+: ", "", reason.group(1).strip())
    state = re.search(r"^\s*__testStatus__: (\S+)", innermost, re.MULTILINE)
    # A code's text ends in its separator when the IDE added nothing.
    headline = re.sub(r"\s*/\s*$", "", first_line(innermost))
    return headline + (" (" + state.group(1) + ")" if state else "")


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
    return "%s: %s" % (where, problem)


def is_root_list(name):
    """Whether the YAML file starts with a list: the tests written one after
    the other, without the specification that holds them."""
    try:
        with io.open(name, "rb") as yaml_file:
            for line in yaml_file:
                text = line.decode("utf-8", "replace").strip()
                if text and not text.startswith(("#", "---", "%")):
                    return text == "-" or text.startswith("- ")
    except (IOError, OSError):
        pass
    return False


def is_whole_test_file(name):
    """Whether the YAML file is a whole test file (a bench with its tests
    under testCases) rather than test specifications only."""
    keys = ("env:", "testCases:", "reportConfig:", "groups:", "testFilters:")
    with io.open(name, "rb") as yaml_file:
        for line in yaml_file:
            text = line.decode("utf-8", "replace")
            if text.startswith(keys):
                return True
    return False


def load_tests(name):
    """The root test specification of the test file."""
    try:
        if name.lower().endswith(C_SOURCE_EXTENSIONS):
            source = connect.CSourceCodeFile()
            try:
                return source.load(name).getTestSpecification(True)
            finally:
                source.close()
        if is_whole_test_file(name):
            return B.load(name).getTestSpecification(True)
        return S.load(name)
    except Exception as error:
        if getattr(error, "strerror", None):  # the file itself could not be read
            raise CannotRun("%s: %s" % (name, error.strerror))
        raise CannotRun(load_problem(name, error))


def load_bench(name):
    try:
        return B.load(name)
    except Exception as error:
        raise CannotRun(load_problem(name, error))


def is_runnable(spec):
    """Whether runTest runs the merged specification: a unit test names its
    function, a system test needs none; run: false skips it."""
    if spec.getRunFlag() == connect.E_FALSE:
        return False
    return spec.getTestScope() == S.E_SYSTEM_TEST or bool(spec.getFunctionUnderTest(True).getName())


def count_runnable(spec):
    count = 1 if is_runnable(spec.merge()) else 0
    for index in range(spec.getNoOfDerivedSpecs()):
        count += count_runnable(spec.getDerivedTestSpec(index))
    return count


def expression_text(expression):
    """"rb_count == 2 (rb_count: 1)": the expression with the values of its
    sub-expressions (an integer's hexadecimal form left out)."""
    values = expression.getSubexpressions(True)
    keys = connect.StrVector()
    values.getKeys(keys)
    shown = ["%s: %s" % (key, re.sub(r"^(-?\d+) \(0x[0-9A-Fa-f]+\)$", r"\1", values.getValue(key)))
             for key in keys]
    return expression.getExpression() + (" (" + ", ".join(shown) + ")" if shown else "")


def failure_text(result):
    """What failed: the failing precondition and assert expressions with
    their values, else the headline of the other failure."""
    texts = []
    for section in (result.getPreConditionResults(True), result.getAssertResults(True)):
        for index in range(section.size()):
            expression = connect.CTestExprResult.cast(section.get(index))
            if expression.isError():
                texts.append(expression_text(expression))
    return "; ".join(texts) if texts else first_line(result.toUIString())


def test_timeout(merged, env):
    """The time-out to pass to runTest, in milliseconds: the test's own
    (0 for none), the environment's for a test without one (-1)."""
    own = merged.getTestTimeout()
    if own >= 0:
        return own
    return max(env.getTestTimeout(), 0)


def run_tests(runner, container, spec, env, outcomes):
    """Runs spec (merged with its bases) when there is something to run and
    puts its result into the container under spec, then the tests derived
    from it; appends each outcome to outcomes."""
    merged = spec.merge()
    if is_runnable(merged):
        raised = None
        try:
            runner.runTest(merged, connect.StrVector(), test_timeout(merged, env), False, None)
        except Exception as error:  # told below, with the result
            raised = str(error)
        result = runner.getTestResults()
        is_own = result is not None and result.getTestSpecification() is not None and \
            result.getTestSpecification().getTestId() == spec.getTestId()
        if is_own:
            container.putTestResult(spec, result)
        if raised is not None or not is_own or result.isException():
            outcome = "error"
            cause = raised if raised is not None else result.getExceptionString() if is_own else ""
            detail = innermost_cause(cause) if cause else "the run left no result"
        elif result.isError():
            outcome, detail = "failed", failure_text(result)
        else:
            outcome, detail = "passed", ""
        outcomes.append(outcome)
        print("%-22s %s%s" % (spec.getTestId(), outcome, " (" + detail + ")" if detail else ""))
    for index in range(spec.getNoOfDerivedSpecs()):
        run_tests(runner, container, spec.getDerivedTestSpec(index), env, outcomes)


def stylesheet_name(name):
    """The file a stylesheet setting names: the built-in prefix dropped."""
    prefix = connect.cvar.BUILT_IN_XSLT_PREFIX
    return name[len(prefix):].strip() if name.startswith(prefix) else name


def copy_stylesheets(config, report_dir):
    """Copies the shipped stylesheets the report names beside it, each also
    as the ".tmp~" copy that an embedding report reads."""
    for name in (config.getSelectedXsltFileName(), config.getCssFile()):
        name = stylesheet_name(name)
        source = os.path.join(STYLESHEETS, name)
        if name and os.path.isfile(source):
            shutil.copy(source, os.path.join(report_dir, name))
            shutil.copy(source, os.path.join(report_dir, name + connect.cvar.TMP_XSLT_CSS_EXTENSION))


def write_reports(bench, report_dir):
    """Writes the report of the bench's container in every form; the paths
    written, the main one first."""
    container = bench.getTestReportContainer()
    config = bench.getTestReportConfig(False)
    copy_stylesheets(config, report_dir)
    embedded = R.E_SECTION_IS_EMBED_XML_XSLT_CSS
    forms = [("report.xml", R.FMT_XML, "false"), ("report-embedded.xml", R.FMT_XML, "true"),
             ("report.yaml", R.FMT_YAML, "false"), ("report.csv", R.FMT_CSV, "false")]
    written = []
    for name, report_format, is_embedded in forms:
        config.setFileName(os.path.join(report_dir, name))
        config.setOutputFormat(report_format)
        config.setTagValue(embedded, is_embedded)
        B.saveTestResults(container, config)
        written.append(config.getAbsReportFileName())
    # The copies served the embedding report only.
    for name in (config.getSelectedXsltFileName(), config.getCssFile()):
        copy = os.path.join(report_dir, stylesheet_name(name) + connect.cvar.TMP_XSLT_CSS_EXTENSION)
        if stylesheet_name(name) and os.path.isfile(copy):
            os.remove(copy)
    return written, os.path.join(report_dir, stylesheet_name(config.getSelectedXsltFileName()))


def write_html(report, stylesheet):
    """Transforms the XML report into report.html beside it, which a browser
    opens from disk (some no longer apply a stylesheet that the XML names);
    says so and goes on when that is not possible."""
    html = os.path.join(os.path.dirname(report), HTML_REPORT)
    if not os.path.isfile(stylesheet):
        print("no %s: no stylesheet %s" % (HTML_REPORT, stylesheet))
        return
    try:
        with open(os.devnull, "rb") as nothing:
            subprocess.check_call(["xsltproc", "--output", html, stylesheet, report], stdin=nothing)
    except OSError:
        print("no %s: xsltproc is not installed" % HTML_REPORT)
    except subprocess.CalledProcessError as error:
        print("no %s: xsltproc failed with status %d" % (HTML_REPORT, error.returncode))


def export_names(group):
    """The coverage export files that the group and its descendants name."""
    names = []
    config = group.getCoverageExportConfig(True)
    if config.isActive() == connect.E_TRUE and config.getExportFileName():
        names.append(config.getExportFileName())
    children = group.getChildren(True)
    for index in range(children.size()):
        names.extend(export_names(connect.CTestGroup.cast(children.get(index))))
    return names


def copy_exports(bench, work_folder, program, report_dir):
    """Copies the coverage exports that the groups made in the work folder
    into the report folder, the work folder's path in them replaced by the
    program's own folder (the work folder is gone after the run). A group
    whose export was not made (none of its tests recorded coverage) has
    nothing to copy. Host variables in a name match any text."""
    work = os.path.abspath(work_folder)
    replacements = [(as_bytes(escape(path)), as_bytes(escape(program)))
                    for path in sorted(set([work, os.path.realpath(work)]), key=len, reverse=True)]
    for name in export_names(bench.getGroup(True)):
        if os.path.isabs(name):
            continue  # written where the bench wants it, beyond the work folder
        pattern = os.path.join(work, re.sub(r"\$\{[^}]*\}", "*", name))
        for export in sorted(glob.glob(pattern)):
            with io.open(export, "rb") as source:
                content = source.read()
            for old, new in replacements:
                content = content.replace(old, new)
            with io.open(os.path.join(report_dir, os.path.basename(export)), "wb") as target:
                target.write(content)


def group_lines(bench):
    """One line per group result of the bench's container."""
    container = bench.getTestReportContainer()
    G = connect.CTestGroupResult
    container.resetGroupResultIterator()
    lines = []
    while container.hasNextGroupResult():
        result = container.nextGroupResult()
        group = connect.CTestGroup.cast(result.getParent())
        lines.append("group %-12s %d passed, %d failed, %d errors%s" % (
            group.getId(), result.getIntValue(G.E_PASSED_TCS), result.getIntValue(G.E_FAILED_TCS),
            result.getIntValue(G.E_ERROR_TCS), " (group in error)" if result.isError() else ""))
    return lines


def download_files(program, names):
    """The download files: those named, else the program folder's list
    files, else its C sources."""
    if names:
        missing = [name for name in names if not os.path.isfile(os.path.join(program, name))]
        if missing:
            raise CannotRun("no download file %s in %s" % (", ".join(missing), program))
        return names
    for pattern in ("*.lst", "*.c"):
        found = sorted(os.path.basename(name) for name in glob.glob(os.path.join(program, pattern)))
        if found:
            return found
    raise CannotRun("no list file (*.lst) or C source in %s: name the download files with --download" % program)


def copy_program(program, folder):
    """Copies the program's folder into folder; the copy's path."""
    real = os.path.join(os.path.realpath(program), "")
    if os.path.join(os.path.realpath(folder), "").startswith(real):
        raise CannotRun("the program folder %s holds the temporary folder: name the program's own" % program)
    work_folder = os.path.join(folder, os.path.basename(program) or "program")
    try:
        shutil.copytree(program, work_folder)
    except (shutil.Error, EnvironmentError) as error:
        problems = error.args[0] if isinstance(error, shutil.Error) else [(program, "", error)]
        raise CannotRun("the program folder could not be copied: %s" % (problems[0][2],))
    return work_folder


def main(args):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tests", nargs="?", default=TESTS,
                        help="the test file: YAML or a C source with tests in comments")
    parser.add_argument("--program", help="the program's folder (by default the test file's)")
    parser.add_argument("--download", action="append", default=[],
                        help="a download file, relative to the program's folder (repeatable)")
    parser.add_argument("--bench", default=BENCH, help="the test file whose env, reportConfig and groups are used")
    parser.add_argument("--report-dir", default=DEFAULT_REPORT_DIR, help="where the reports go")
    options = parser.parse_args(args)
    tests_file = os.path.abspath(options.tests)
    program = os.path.abspath(options.program or os.path.dirname(tests_file))
    try:
        if not os.path.isfile(tests_file):
            raise CannotRun("no test file " + tests_file)
        if not os.path.isdir(program):
            raise CannotRun("no program folder " + program)
        tests = load_tests(tests_file)
        if count_runnable(tests) == 0:
            raise CannotRun("no test to run in " + tests_file)
        bench = load_bench(os.path.abspath(options.bench))
        bench.setTestSpecification(tests)
        downloads = download_files(program, options.download)
        report_dir = os.path.abspath(options.report_dir)
        if not os.path.isdir(report_dir):
            os.makedirs(report_dir)
        folder = tempfile.mkdtemp(prefix="velm-testrun-")
        try:
            work_folder = copy_program(program, folder)
            return run_all(bench, work_folder, program, downloads, tests_file, report_dir)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    except CannotRun as error:
        print("testrun: %s" % error, file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        # The runner cleaned up the interrupted test, the target was restored
        # and the work folder removed on the way out.
        print("testrun: interrupted", file=sys.stderr)
        return INTERRUPTED


def prepare_target(work_folder, downloads, env):
    """Starts the IDE in the work folder, fills its download list and
    prepares the target as env says; the connection manager."""
    if not os.environ.get("DUVALINK_PATH"):
        raise CannotRun("no connection to the IDE: DUVALINK_PATH names no folder")
    try:
        workspace = create_instance(work_folder)
        mcc = connect.CMulticoreConnectionMgr()
        core_id = env.getPrimaryCoreId() or CORE_ID
        mcc.connectPrimaryCore([], workspace, True, INSTANCE_ID, core_id)
    except Exception as error:
        raise CannotRun("no connection to the IDE: " + innermost_cause(str(error)))
    try:
        loader = mcc.getCLoaderController(core_id)
        primary = connect.CLoaderController.DLIST_PRIMARY
        loader.clearDownloadList(primary)
        for name in downloads:
            loader.addToDownloadList(primary, name, False, "")
        B.initTargetForTest(env, mcc.getCDebugFacade(core_id), mcc.getCIDEController(core_id), TIMEOUT_MS)
    except Exception as error:
        mcc.disconnectAll()
        raise CannotRun("the target could not be prepared: " + innermost_cause(str(error)))
    return mcc, core_id, workspace


def run_all(bench, work_folder, program, downloads, tests_file, report_dir):
    """Prepares the target of the IDE that works in the work folder, runs the
    bench's tests and writes the reports into report_dir; the exit status."""
    env = bench.getTestEnvironmentConfig(True)
    mcc, core_id, workspace = prepare_target(work_folder, downloads, env)
    try:
        # Placing the tests in their groups first gives each test the
        # function, module and partition that its group result counts.
        bench.refreshSymbolsAndGroupsIfEmpty(mcc, env)
        runner = connect.CTestCase(mcc.getConnectionMgr(core_id))
        container = bench.getTestReportContainer()
        container.clearResults()
        outcomes = []
        run_tests(runner, container, bench.getTestSpecification(True), env, outcomes)
        del runner
        bench.calculateGroupResults(mcc, env)
        copy_exports(bench, work_folder, program, report_dir)
        # The report names the program's own folder: the work folder goes.
        B.addUserInfoToReportConfig(bench.getTestReportConfig(False), tests_file, program, workspace,
                                    os.path.join(program, downloads[0]))
        written, stylesheet = write_reports(bench, report_dir)
        write_html(written[0], stylesheet)
        groups = group_lines(bench)
    finally:
        B.restoreTargetAfterTest(env, mcc.getCDebugFacade(core_id), mcc.getCIDEController(core_id), TIMEOUT_MS)
        mcc.disconnectAll()
    passed, failed = outcomes.count("passed"), outcomes.count("failed")
    errors = len(outcomes) - passed - failed
    print("%d tests: %d passed, %d failed, %d errors" % (len(outcomes), passed, failed, errors))
    for line in groups:
        print(line)
    print("report: " + written[0])
    return 0 if passed == len(outcomes) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
