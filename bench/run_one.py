"""Runs one benchmark program and judges its run: it failed when it ended
with a non-zero status, died by a signal, or when one of its benchmarks
reported an error (SkipWithError, which still ends with status 0).

    python3 bench/run_one.py PROGRAM [ARGUMENTS...]

The program's output is shown as it comes. On a failure the last line says
"== <program>: <why>" and the status is 1, so that scripts/run-benchmarks.sh
and the tests' short run of every program judge alike."""
import os
import signal
import subprocess
import sys

ERROR_MARKS = ("ERROR OCCURRED", '"error_occurred": true')


def failure_of(status, output):
    """Why a run with this status and output failed, or None."""
    if status < 0:
        try:
            name = signal.Signals(-status).name
        except ValueError:
            name = str(-status)
        return "crashed (signal %s)" % name
    if status != 0:
        return "exit status %d" % status
    for line in output:
        if any(mark in line for mark in ERROR_MARKS):
            return "a benchmark reported an error (%s)" % " ".join(line.split())
    return None


def main(argv):
    if len(argv) < 2:
        sys.stderr.write("usage: run_one.py PROGRAM [ARGUMENTS...]\n")
        return 2
    program = argv[1]
    process = subprocess.Popen(argv[1:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = []
    for raw in iter(process.stdout.readline, b""):
        line = raw.decode("utf-8", "replace")
        output.append(line)
        sys.stdout.write(line)
        sys.stdout.flush()
    status = process.wait()
    why = failure_of(status, output)
    if why is None:
        return 0
    sys.stdout.write("== %s: %s\n" % (os.path.basename(program), why))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
