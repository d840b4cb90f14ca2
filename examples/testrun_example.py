"""Runs the example program's test specifications
(examples/target/example_tests.yaml) on the simulated target as the test
bench examples/target/example_bench.yaml describes it: prepares the target
from the bench's env section, runs every test with CTestCase.runTest into the
bench's report container and prints each test's id with its outcome, places
the tests in the bench's groups and computes their results (the arithmetic
group merges its tests' coverage and exports it), writes the report as XML
(pointing to its stylesheets and with them embedded), YAML and CSV, prints the
summary and the report's path, and restores the target. factorial-5 records
coverage and profiler while it runs; divide-by-zero fails on purpose.

The IDE works on a copy of the program's folder in a temporary folder, where
the analyzer documents land; the reports, their stylesheets and the group's
coverage export go to the report folder (--report-dir, by default
velmora-example-report in the system's temporary folder), which stays.
DUVALINK_PATH names the library's folder (the simulator's)."""
from __future__ import print_function

import argparse
import ctypes
import os
import shutil
import sys
import tempfile

from velmora import connect

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(HERE, "target")
TESTS = os.path.join(TARGET, "example_tests.yaml")
BENCH_NAME = "example_bench.yaml"
STYLESHEETS = os.path.join(HERE, "report")
DEFAULT_REPORT_DIR = os.path.join(tempfile.gettempdir(), "velmora-example-report")
CORE_ID = "main"
INSTANCE_ID = "testrun"
TIMEOUT_MS = 10000
COVERAGE_EXPORT = "arithmetic-coverage.xml"

B = connect.CTestBench
R = connect.CTestReportConfig


def create_instance(folder):
    """Makes the simulated IDE instance for the demo, its workspace in
    folder; the workspace's path."""
    lib = ctypes.CDLL(os.path.join(os.environ["DUVALINK_PATH"], "Duvalink.dll"))
    pid = ctypes.c_uint32(0)
    port = ctypes.c_uint16(0)
    workspace = os.path.join(folder, "example.xjrf")
    lib.DuvalinkSim_CreateInstance(workspace.encode("utf-8"), INSTANCE_ID.encode("ascii"), None,
                                   ctypes.byref(pid), ctypes.byref(port))
    return workspace


def first_line(text):
    """The first line of a message, without the place it was raised at."""
    return text.strip().split("\n")[0].split("  [")[0]


def run_tests(runner, container, spec):
    """Runs spec (merged with its bases) when it names a function and puts its
    result into the container under spec, then the tests derived from it."""
    merged = spec.merge()
    if merged.getFunctionUnderTest(True).getName():
        detail = ""
        try:
            runner.runTest(merged, connect.StrVector())
        except Exception as error:  # the run itself raised: the result tells why
            detail = " (" + first_line(str(error)) + ")"
        result = runner.getTestResults()
        if result is None or result.getTestSpecification() is None or \
                result.getTestSpecification().getTestId() != spec.getTestId():
            outcome = "error"
        else:
            container.putTestResult(spec, result)
            outcome = "error" if result.isException() else "failed" if result.isError() else "passed"
            if result.isError() and not detail:
                detail = " (" + first_line(result.toUIString() or result.getExceptionString()) + ")"
        print("%-22s %s%s" % (spec.getTestId(), outcome, detail))
    for index in range(spec.getNoOfDerivedSpecs()):
        run_tests(runner, container, spec.getDerivedTestSpec(index))


def stylesheet_name(name):
    """The file a stylesheet setting names: the built-in prefix dropped."""
    prefix = connect.cvar.BUILT_IN_XSLT_PREFIX
    return name[len(prefix):].strip() if name.startswith(prefix) else name


def copy_stylesheets(config, report_dir):
    """Copies the stylesheets the report names beside it, each also as the
    ".tmp~" copy that an embedding report reads."""
    for name in (config.getSelectedXsltFileName(), config.getCssFile()):
        name = stylesheet_name(name)
        source = os.path.join(STYLESHEETS, name)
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
    return written


def print_summary(bench):
    """The statistics of the run's test results and one line per group."""
    container = bench.getTestReportContainer()
    statistic = connect.CTestReportStatistic()
    container.resetTestResultIterator()
    while container.hasNextTestResult():
        statistic.analyzeResult(container.nextTestResult())
    tests, failures, errors = statistic.getNoOfTests(), statistic.getFailures(), statistic.getErrors()
    print("%d tests: %d passed, %d failed, %d errors" % (tests, tests - failures - errors, failures, errors))
    G = connect.CTestGroupResult
    container.resetGroupResultIterator()
    while container.hasNextGroupResult():
        result = container.nextGroupResult()
        group = connect.CTestGroup.cast(result.getParent())
        print("group %-12s %d passed, %d failed, %d errors%s" % (
            group.getId(), result.getIntValue(G.E_PASSED_TCS), result.getIntValue(G.E_FAILED_TCS),
            result.getIntValue(G.E_ERROR_TCS), " (group in error)" if result.isError() else ""))


def main(args):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tests", nargs="?", default=TESTS, help="the file of test specifications")
    parser.add_argument("--report-dir", default=DEFAULT_REPORT_DIR, help="where the reports go")
    options = parser.parse_args(args)
    report_dir = os.path.abspath(options.report_dir)
    if not os.path.isdir(report_dir):
        os.makedirs(report_dir)
    folder = tempfile.mkdtemp(prefix="velm-testrun-")
    try:
        for name in os.listdir(TARGET):
            shutil.copy(os.path.join(TARGET, name), folder)
        return run_all(folder, os.path.abspath(options.tests), report_dir)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run_all(folder, tests_file, report_dir):
    """Prepares the target of the IDE that works in folder, runs the tests of
    tests_file under the example's bench and writes the reports into
    report_dir."""
    workspace = create_instance(folder)
    mcc = connect.CMulticoreConnectionMgr()
    mcc.connectPrimaryCore([], workspace, True, INSTANCE_ID, CORE_ID)
    loader = mcc.getCLoaderController(CORE_ID)
    primary = connect.CLoaderController.DLIST_PRIMARY
    loader.clearDownloadList(primary)
    loader.addToDownloadList(primary, "app.lst", False, "")

    bench = B.load(os.path.join(folder, BENCH_NAME))
    bench.setTestSpecification(connect.CTestSpecification.load(tests_file))
    env = bench.getTestEnvironmentConfig(True)
    facade = mcc.getCDebugFacade(CORE_ID)
    ide = mcc.getCIDEController(CORE_ID)
    B.initTargetForTest(env, facade, ide, TIMEOUT_MS)
    try:
        # Placing the tests in their groups first gives each test the
        # function, module and partition that its group result counts.
        bench.refreshSymbolsAndGroupsIfEmpty(mcc, env)
        runner = connect.CTestCase(mcc.getConnectionMgr(CORE_ID))
        container = bench.getTestReportContainer()
        container.clearResults()
        run_tests(runner, container, bench.getTestSpecification(True))
        del runner
        bench.calculateGroupResults(mcc, env)
        shutil.copy(os.path.join(folder, COVERAGE_EXPORT), report_dir)
        B.addUserInfoToReportConfig(bench.getTestReportConfig(False), tests_file, folder, workspace,
                                    os.path.join(folder, "app.lst"))
        written = write_reports(bench, report_dir)
        print_summary(bench)
        print("report: " + written[0])
    finally:
        B.restoreTargetAfterTest(env, facade, ide, TIMEOUT_MS)
        mcc.disconnectAll()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
