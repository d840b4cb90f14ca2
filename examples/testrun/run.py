"""The run: the tests one after the other on the prepared target, then the
reports and the summary; its exit status."""
from __future__ import absolute_import, print_function

import os

from testrun import sdk
from testrun.console import flush_console, id_column, print_outcome, tell, warn
from testrun.endings import (CannotRun, HeldSignals, INTERRUPTED, LiveSignals, Signals, raise_signal,
                             take_held_signal, tell_ending)
from testrun.door import FileDoor, FileRefused
from testrun.target import (TEST_CASE_INIT, TIMEOUT_MS, WORKSPACE_NAME, complete_init_sequence, init_steps,
                            preparation_before_each_test, prepare_target, warn_unused_test_case_init)
from testrun.outcomes import INTERRUPTED_TEXT, group_lines, is_interrupted, verdict
from testrun.reports import REPORT_NOT_WRITTEN, discard, write_reports


# The runner's read-back copies of each test's analyzer exports.
TEMPORARY_EXPORTS = ("coverageTemporaryExport.xml~", "profilerTemporaryExport.xml~")


# The error of a run that left no result.
NO_RESULT_TEXT = "the run left no result"


NOT_RUN = "not run"


def test_timeout(merged, env):
    """The time-out to pass to runTest, in milliseconds: the test's own
    (0 for none), the environment's for a test without one (-1)."""
    own = merged.getTestTimeout()
    if own >= 0:
        return own
    return max(env.getTestTimeout(), 0)


def own_result(runner, spec):
    """The runner's result when it is the result of spec's run (the runner
    keeps the previous result when a run never started)."""
    result = runner.getTestResults()
    if result is not None and result.getTestSpecification() is not None and \
            result.getTestSpecification().getTestId() == spec.getTestId():
        return result
    return None


def run_test(runner, container, spec, env, width, prepare=None):
    """Runs the test (merged with its bases) and puts its result into the
    container under spec: its outcome, the detail to show and whether Ctrl-C
    ended it. prepare, when given, prepares the target for the test first
    (the env's testCaseTargetInit); its failure is the test's error. The
    outcome is the one of the result put, so that the console and every
    report form tell the same, whatever the run left."""
    merged = spec.merge()
    raised = None
    interrupted = False
    step = None
    try:
        with LiveSignals():
            if prepare is not None:
                step = TEST_CASE_INIT
                prepare()
            step = None
            runner.runTest(merged, sdk.connect.StrVector(), test_timeout(merged, env), False, None)
    except KeyboardInterrupt:
        interrupted = True
    except Exception as error:  # told below, with the result
        raised = (step + ": " if step else "") + str(error)
    result = own_result(runner, spec)
    if interrupted:
        if result is None or not is_interrupted(result):
            result = sdk.connect.CTestResult(merged, INTERRUPTED_TEXT)
    elif raised is not None:
        if result is None or not result.isException():
            result = sdk.connect.CTestResult(merged, raised)
    elif result is None:
        result = sdk.connect.CTestResult(merged, NO_RESULT_TEXT)
    container.putTestResult(spec, result)
    outcome, detail = verdict(result, raised)
    return outcome, detail, interrupted


def run_tests(runner, container, entries, env, outcomes, prepare=None):
    """Runs each test that can run (after prepare, when given, has prepared
    the target for it) and lists each that cannot; appends each outcome to
    outcomes. Ctrl-C is felt while a test runs: the run ends
    there, the tests left listed as not run after the line that tells of the
    reports; one that came meanwhile ends it before the next test, and one
    before the first test at once. The ID of
    the test that it ended, "" when it came between two tests, None when it
    did not come."""
    width = id_column(entries)
    ran = False
    for index, (spec, reason) in enumerate(entries):
        if Signals.pending is not None:
            if not ran:
                raise_signal(Signals.pending)
            take_held_signal()
            tell_ending(True)
            list_not_run(entries[index:], outcomes, width)
            return ""
        if reason is not None:
            outcome, detail, interrupted = NOT_RUN, reason, False
        else:
            ran = True
            outcome, detail, interrupted = run_test(runner, container, spec, env, width, prepare)
        outcomes.append(outcome)
        print_outcome(spec, outcome, detail, width)
        if interrupted:
            tell_ending(True)
            list_not_run(entries[index + 1:], outcomes, width)
            return spec.getTestId()
        if reason is None:
            Signals.finished += 1
    return None


def list_not_run(entries, outcomes, width):
    for spec, _ in entries:
        outcomes.append(NOT_RUN)
        print_outcome(spec, NOT_RUN, "the run was interrupted", width)


def remove_work_files(paths):
    """Removes the workspace and the exports that the run made in the report
    folder."""
    for path in paths:
        discard(path)


def run_all(bench, bench_file, entries, program, downloads, tests_file, report_dir, work_folder, download_name,
            defines=(), lists=()):
    """Prepares the target of an IDE that works in the report folder, runs
    the tests and writes the reports into report_dir; the exit status."""
    env = bench.getTestEnvironmentConfig(False)
    own_sequence = not env.isSectionEmpty(sdk.connect.CTestEnvironmentConfig.E_SECTION_INIT_SEQUENCE)
    complete_init_sequence(env)
    steps = init_steps(env, bench_file if own_sequence else None)
    warn_unused_test_case_init(env, bench_file)
    if not os.environ.get("DUVALINK_PATH"):
        raise CannotRun("no connection to the IDE: DUVALINK_PATH names no folder")
    work_files = [os.path.join(report_dir, name) for name in TEMPORARY_EXPORTS
                  if not os.path.lexists(os.path.join(report_dir, name))]
    try:
        # Made and its removal armed in one stretch, which Ctrl-C does not
        # cut.
        with HeldSignals():
            try:
                workspace = FileDoor.create(report_dir, WORKSPACE_NAME)
            except FileRefused as error:
                raise CannotRun("no workspace for the IDE: %s" % error)
            work_files.append(workspace)
        return run_on_target(bench, os.path.dirname(bench_file), entries, program, downloads, tests_file,
                             report_dir, work_folder, workspace, download_name, steps, defines, lists)
    finally:
        with HeldSignals():
            remove_work_files(work_files)


def run_on_target(bench, bench_folder, entries, program, downloads, tests_file, report_dir, work_folder, workspace,
                  download_name, steps, defines=(), lists=()):
    """run_all with the IDE's workspace made; the report names download_name
    as the download file. From here on Ctrl-C is felt while the tests run
    only; the run's end (the reports, restoring the target, the summary)
    is not cut short."""
    env = bench.getTestEnvironmentConfig(False)
    mcc, core_id = prepare_target(workspace, work_folder, downloads, env, steps, defines, lists)
    with HeldSignals():
        try:
            with LiveSignals():
                # Placing the tests in their groups first gives each test the
                # function, module and partition that its group result counts.
                bench.refreshSymbolsAndGroupsIfEmpty(mcc, env)
                runner = sdk.connect.CTestCase(mcc.getConnectionMgr(core_id))
                container = bench.getTestReportContainer()
                container.clearResults()
            outcomes = []
            interrupted = run_tests(runner, container, entries, env, outcomes,
                                    preparation_before_each_test(env, mcc, core_id))
            del runner
            tell_ending(interrupted is not None)
            bench.calculateGroupResults(mcc, env)
            sdk.B.addUserInfoToReportConfig(bench.getTestReportConfig(False), tests_file, program, workspace,
                                        download_name)
            forms = write_reports(bench, report_dir, work_folder, bench_folder)
            groups, group_error = group_lines(bench)
        finally:
            sdk.B.restoreTargetAfterTest(env, mcc.getCDebugFacade(core_id), mcc.getCIDEController(core_id), TIMEOUT_MS)
            mcc.disconnectAll()
        passed, failed, not_run = outcomes.count("passed"), outcomes.count("failed"), outcomes.count(NOT_RUN)
        errors = len(outcomes) - passed - failed - not_run
        tell("%d tests: %d passed, %d failed, %d errors%s" % (len(outcomes), passed, failed, errors,
                                                              ", %d not run" % not_run if not_run else ""))
        for line in groups:
            tell(line)
        # The page to open; the XML stays for tools.
        embedded = [path for path in forms.written if path.endswith("report-embedded.xml")]
        shown = forms.html or (embedded[0] if embedded else forms.written[0] if forms.written else None)
        if shown:
            tell("report: " + shown)
        flush_console()
        if take_held_signal() and interrupted is None:
            interrupted = ""
        if interrupted is not None:
            warn("testrun: interrupted%s" % (" in test " + interrupted if interrupted else ""))
            return INTERRUPTED
        if forms.lost:
            # Said again where a failure is looked for, after the summary.
            for line in forms.lost:
                warn("testrun: " + line)
            return REPORT_NOT_WRITTEN
        return 0 if failed == 0 and errors == 0 and not group_error else 1
