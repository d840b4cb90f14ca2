"""Runs a file of tests on the simulated target and reports them.

    python3 examples/testrun_example.py [TESTS] [--program FOLDER]
        [--download FILE ...] [--include DIR ...] [--define NAME[=VALUE] ...]
        [--bench BENCH] [--report-dir FOLDER]

TESTS is a test file (YAML: test specifications only, or a whole test file)
or a C source that keeps its tests in "/*#" comments; only its tests are
used. FOLDER holds the program under test (by default the test file's
folder); the IDE downloads the files that --download names relative to
FOLDER (by default the folder's list files, *.lst, each a partition, or else
its C sources together as one program) from there, so that every report,
message and export names the program's own files. BENCH is a test file whose
env section prepares the target (initBeforeRun: true with an initSequence: a
download, reset and run to main in the example's), whose reportConfig writes
the report and whose groups sort the tests. Without --bench the test file is
its own bench when it has such settings (a whole test file with an env,
reportConfig or groups section, a C source with a "/*~" comment), else
examples/target/example_bench.yaml serves (for a user's test file without
its groups, which sort the example's functions, and with a description that
names the test file). The env section's test time-out holds for tests
without their own; an env without an initSequence gets the example's (the
IDE starts with nothing loaded), unless it says initBeforeRun: false. Every
step of the initSequence is performed in its order, each on its core; one
that the runner can not perform (callScriptFunction, a core not connected)
is refused with its line before the target is touched, and a
callTargetFunction step waits for its function at most the env's test
time-out (TIMEOUT_MS without one). Before each test the target is prepared
again as the env's testCaseTargetInit asks.

A quoted header is looked for beside the including file, then in the
folders that a list file names on its "-I" lines, then in the download
file's folder (FOLDER when the runner lists the C sources itself), then in
each DIR that --include names, in order (relative to the current folder, as
a C compiler's -I): a tree of src/ and include/ runs with --program src
--include include. Each --define is a macro that every source starts with,
as a C compiler's -D defines it (NAME alone is 1): the IDE's project gets
it among the defines of its build target, which its downloads apply, so
that a header that picks its code by the compiler (__GNUC__, __ICCARM__)
runs unchanged with --define __GNUC__=4.

Prints a warning for each test ID that the file repeats and one when the
bench's reportConfig names a fileName other than report.xml, or an outFormat
other than xml (the reports keep the names below), then one line per test,
the outcomes in one column after the longest ID: passed, failed with each
failing part and its details (the target exception first, values in decimal
and hexadecimal as the reports show them), error with the innermost cause (a
search pattern that does not compile with the pattern and the reason), or
not run with the reason (run: false, no function); then the summary, one line
per group and the page to open. The reports go to the report folder (by
default velmora-example-report in the system's temporary folder; one that
another user owns or may write into without the sticky bit is refused, and
so is one with such a folder on its way; one made for a run where nothing
ran goes again):
report.html made from the XML with xsltproc (the one to open in a browser),
from private copies of the XML and of its stylesheet, which may declare no
DOCTYPE or entity (xsltproc would load a file one names) and may write no
file, the XML
pointing to its stylesheets and with them embedded (the shipped ones of
examples/report when the bench names none or names them "<built-in>", else
the bench's by their path or beside the bench; a file of the user's by a
stylesheet's name stays, told), YAML and CSV (fields separated by the
bench's csvSeparator, "," when it names none). Every form
there is this run's: one that can not be written is told and the previous
run's form removed. The IDE works in the report folder, so the analyzer
documents the tests save and the coverage exports the groups make land there
too.

Exit status: 0 when no test failed or erred and no group result is in error
(tests that did not run are no failures); 1 when a test failed or erred, or a
group result is in error (its expected coverage not met, or an error of its
own: "(group in error)"); 2 when nothing could run (no test, a file that does
not load, no target, no module velmora); 3, whatever the tests did, when a
report could not be written because the system refused a write (no space
left, an I/O error): each such report is told with its file and the
system's reason, also on error output; 130 when Ctrl-C ended the run: the
test it interrupted was cleaned up and is reported as an error, a line says
at once that the reports of the tests that ran to their end are being
written, the tests left are listed as not run, the reports are written and
the target restored; one after the
last test lets the reports be written and the summary printed. Once the run
ends, a further Ctrl-C is not felt, but one while report.html is made ends
xsltproc, without the page. SIGTERM and SIGHUP end the run the same way, and
then the runner by that signal. An output that fails (its reader closes it,
a "| head"; no space left, an I/O error; closed before the start, ">&-")
ends nothing: the run goes on to its end, its reports and its own status,
the rest of its lines written nowhere; a failure other than a reader gone
or an output closed before the start is told on the other output at the
end. Every line names the files as they were given, through links, and
escapes a character that the console's encoding lacks.

Without arguments it runs the example program's tests
(examples/target/example_tests.yaml): factorial-5 records coverage and
profiler while it runs, divide-by-zero fails on purpose. DUVALINK_PATH names
the library's folder (the simulator's)."""
from __future__ import absolute_import

# The parts in the order they need each other: the signals' handling first,
# so that the notes of the launcher give way to it as soon as can be.
from testrun.endings import *  # noqa: F401,F403
from testrun.door import *  # noqa: F401,F403
from testrun.sdk import *  # noqa: F401,F403
from testrun.folders import *  # noqa: F401,F403
from testrun.loading import *  # noqa: F401,F403
from testrun.programs import *  # noqa: F401,F403
from testrun.target import *  # noqa: F401,F403
from testrun.outcomes import *  # noqa: F401,F403
from testrun.console import *  # noqa: F401,F403
from testrun.reports import *  # noqa: F401,F403
from testrun.run import *  # noqa: F401,F403
from testrun.script import *  # noqa: F401,F403
