"""The runner as a script: its arguments, the run's set-up and end."""
from __future__ import absolute_import, print_function

import argparse
import os
import signal
import sys

import testrun
from testrun.console import Console, Output, flush_console, tell_failed_output, warn
from testrun.endings import (CannotRun, ENDING_SIGNALS, HeldSignals, INTERRUPTED, INTERRUPTED_LINE, Signals, leave,
                             take_signal, uncaught)
from testrun.door import FileDoor, FileRefused
from testrun.sdk import import_module
from testrun.folders import (DEFAULT_REPORT_DIR, missing_folders, own_default_folder, own_report_folder,
                             private_folder, remove_empty_folders)
from testrun.loading import (BENCH, TESTS, describe_users_run, load_bench, load_tests, repeated_ids, resolved,
                             test_entries, unused_report_names)
from testrun.programs import download_files, own_lists, own_names
from testrun.run import run_all


def main(args):
    try:
        return run_script(args)
    except KeyboardInterrupt:
        # Before a test ran or after the reports: the target was restored on
        # the way out.
        warn(INTERRUPTED_LINE)
        return INTERRUPTED


def run_script(args):
    paragraphs = testrun.__doc__.split("\n\n")
    parser = argparse.ArgumentParser(description=paragraphs[0],
                                     epilog=[text for text in paragraphs if text.startswith("Exit status")][0])
    parser.add_argument("tests", nargs="?", default=TESTS,
                        help="the test file: YAML or a C source with tests in comments")
    parser.add_argument("--program", help="the program's folder (by default the test file's)")
    parser.add_argument("--download", action="append", default=[],
                        help="a download file, relative to the program's folder (repeatable; by default the "
                             "folder's *.lst files, else its C sources as one program)")
    parser.add_argument("--include", action="append", default=[], metavar="DIR",
                        help="a folder where quoted headers are looked for, relative to the current folder "
                             "(repeatable: searched in order, after the including file's folder and the "
                             "program's)")
    parser.add_argument("--define", action="append", default=[], metavar="NAME[=VALUE]",
                        help="a macro every source starts with, as a C compiler's -D (repeatable)")
    parser.add_argument("--bench", help="the test file whose env, reportConfig and groups are used (by default "
                                        "the test file itself when it has any of them, else the example's)")
    parser.add_argument("--report-dir", default=DEFAULT_REPORT_DIR, help="where the reports go")
    options = parser.parse_args(args)
    try:
        import_module()
    except ImportError as error:
        warn("testrun: the module velmora does not load (%s): build it and put its folder on PYTHONPATH"
             % error)
        return 2
    try:
        # Each name once, as the system takes it: "hop/../t.yaml" with hop a
        # link to y/sub is y/t.yaml, as cat takes it; a name that leads there
        # as written stays the user's.
        tests_file = resolved(options.tests, "no test file")
        program = resolved(options.program, "no program folder") if options.program else \
            os.path.dirname(tests_file)
        if not os.path.isfile(tests_file):
            raise CannotRun("no test file " + tests_file)
        if not os.path.isdir(program):
            raise CannotRun("no program folder " + program)
        includes = [resolved(folder, "no include folder") for folder in options.include]
        for folder in includes:
            if not os.path.isdir(folder):
                raise CannotRun("no include folder " + folder)
        private_folder(make=False)
        tests, own_bench = load_tests(tests_file)
        entries = test_entries(tests, [])
        if all(reason is not None for _, reason in entries):
            raise CannotRun("no test to run in " + tests_file)
        if options.bench is not None:
            bench_file = resolved(options.bench, "no bench")
            bench = load_bench(bench_file)
        elif own_bench is not None:
            bench_file, bench = tests_file, own_bench
        else:
            bench_file = BENCH
            bench = load_bench(bench_file)
            if os.path.realpath(tests_file) != os.path.realpath(TESTS):
                describe_users_run(bench, tests_file)
        bench.setTestSpecification(tests)
        # Relative to the current folder as the shell names it, which leads
        # where the system takes it: a ".." after a link leads out of the
        # folder the link leads to. The console names it so.
        report_dir = os.path.join(FileDoor.current_folder(), options.report_dir)
        # Those that the run makes for the report folder go again when it
        # ends with the folder empty (nothing ran).
        made_folders = missing_folders(report_dir)
        work_folders = []
        try:
            if options.report_dir == DEFAULT_REPORT_DIR:
                report_dir = own_default_folder(report_dir)
            else:
                report_dir = own_report_folder(report_dir)
            # The lists made for the IDE (never beside the user's files, whose
            # folder the IDE would search for headers too) and the page
            # before it goes into the report folder. Made and its removal
            # armed in one stretch, which Ctrl-C does not cut.
            with HeldSignals():
                work_folders.append(private_folder())
            work_folder = work_folders[0]
            try:
                downloads, made = download_files(program, options.download, work_folder, includes,
                                                 options.program is not None)
            except FileRefused as error:
                raise CannotRun(str(error))
            for warning in repeated_ids(tests_file, entries) + unused_report_names(bench, bench_file):
                warn("testrun: warning: " + warning)
            try:
                return run_all(bench, bench_file, entries, program, downloads, tests_file,
                               report_dir, work_folder, own_names(downloads[0], made, program, work_folder),
                               options.define, own_lists(downloads, made))
            except CannotRun as error:
                raise CannotRun(own_names(str(error), made, program, work_folder))
        finally:
            with HeldSignals():
                FileDoor.release(report_dir)
                for folder in work_folders:
                    FileDoor.remove_folder(folder)
                remove_empty_folders(made_folders)
    except CannotRun as error:
        warn("testrun: %s" % error)
        return 2


def run_as_script(noted=()):
    """Runs the runner as a script (testrun_example.py starts it): its
    handling of Ctrl-C, SIGTERM and SIGHUP takes the place of the notes
    that the script made while the runner loaded (of those it took: an
    ignored Ctrl-C or SIGHUP stays ignored), and one noted then ends the
    run at once; an output that fails ends nothing (Console). Ends the
    process."""
    for signum in (signal.SIGINT,) + ENDING_SIGNALS:
        if signum == signal.SIGTERM or signal.getsignal(signum) is not signal.SIG_IGN:
            signal.signal(signum, take_signal)
    Console.open_closed_descriptors()
    Output.install()
    sys.excepthook = uncaught
    # A Ctrl-C that came while the interpreter started (Python 3 looks at the
    # script's path, prints the KeyboardInterrupt and runs the script all the
    # same; one more while it prints is lost) left its KeyboardInterrupt as
    # the last error printed: the run ends as on a Ctrl-C now.
    if isinstance(getattr(sys, "last_value", None), KeyboardInterrupt):
        noted = [signal.SIGINT] + list(noted)
    if noted:
        Signals.count, Signals.ending = len(noted), True
        Signals.terminated = ([signum for signum in noted if signum in ENDING_SIGNALS] + [None])[0]
        warn(INTERRUPTED_LINE)
        leave(INTERRUPTED)
    exit_status = main(sys.argv[1:])
    # The run is over: a Ctrl-C has nothing left to end, also while the
    # interpreter shuts down, which gives a handled signal back its default
    # action.
    if signal.getsignal(signal.SIGINT) is take_signal:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
    tell_failed_output()
    if Signals.terminated:
        leave(exit_status)
    flush_console()
    sys.exit(exit_status)
