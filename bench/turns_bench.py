"""A short test of a file of TESTS tests, run by a script on one runner
alone and in turns with a test of another file with TEST_POINTS test points
and STUBS stubs (the one of bench/testpoints_bench.py): what a test-point
run leaves behind must not make the next short run dearer. Run by hand
against a release build's module under each interpreter:

  PYTHONPATH=build-release/python DUVALINK_PATH=build-release/bin python3 bench/turns_bench.py
  PYTHONPATH=build-release/python DUVALINK_PATH=build-release/bin env PYENV_VERSION=2.7.18 python \\
      bench/turns_bench.py

with VELM_BENCH_BASELINE=<a release tree of 3ebd7ad> for the goals: a short
run at most 1.05x 3ebd7ad's, alone (vs_3ebd7ad_alone) and in turns
(vs_3ebd7ad_in_turns). Measured as bench/testpoints_bench.py measures its
runs: processes of this build and of 3ebd7ad's (both with this build's
simulated connection library, so that only the module differs) in turns,
PROCESSES of each, each build first in every other pair; each measures
batches of RUNS_PER_BATCH short runs (alone: one after the other; in turns:
each after a test-point run, which is not measured) next to batches of a
yardstick that no build changes (json.dumps of a small dict), the simulated
library's journal cleared before every batch outside the measured time; a
short run's time in yardsticks is the median over ROUNDS batches, and a
ratio is that of the medians of the processes. Without VELM_BENCH_BASELINE
the runs are measured in this process alone. VELM_BENCH_ROUNDS,
VELM_BENCH_PROCESSES and VELM_BENCH_TESTS set other numbers."""
from __future__ import print_function

import json
import os
import shutil
import subprocess
import sys
import tempfile

from velmora import connect

from simprogram import run_on_program
from testpoints_bench import FILE_NAME, PROGRAM as POINTS_PROGRAM, SPEC as POINTS_SPEC
from waiting_calls_bench import clear_journal, cpu_clock, median, yardstick

TESTS = int(os.environ.get("VELM_BENCH_TESTS", "1000"))
RUNS_PER_BATCH = 10
ROUNDS = int(os.environ.get("VELM_BENCH_ROUNDS", "15"))
PROCESSES = int(os.environ.get("VELM_BENCH_PROCESSES", "8"))
GOAL_MAX_RATIO = 1.05

# The short tests' function after the test-point program, so that the
# test points' lines stay where that program has them.
PROGRAM = POINTS_PROGRAM + "int twice(int x)\n{\n    return x + x;\n}\n"

TEST = """- id: twice-%(n)d
  func: [twice, [%(n)d], rv]
  assert:
    expressions: [rv == %(twice)d]
"""


def load(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as out:
        out.write(text)
    return connect.CTestSpecification.load(path)


def run_figures(cmgr):
    """A short run's CPU seconds ("alone_us", "turns_us", in microseconds)
    and its time in yardsticks ("alone", "turns"), each the median over the
    batches."""
    folder = tempfile.mkdtemp(prefix="velm-bench-turns-")
    try:
        tests = load(folder, "tests.yaml", "tests:\n" + "".join(TEST % {"n": n, "twice": 2 * n}
                                                               for n in range(TESTS)))
        points = load(folder, "points.yaml", "tests:\n- " + POINTS_SPEC.replace("\n", "\n  ").rstrip() + "\n")
        short = [tests.getDerivedTestSpec(n).merge() for n in range(tests.getNoOfDerivedSpecs())]
        point = points.getDerivedTestSpec(0).merge()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    runner = connect.CTestCase(cmgr)
    results = connect.StrVector()
    for spec in (point, short[0]):
        runner.runTest(spec, results)
        if runner.getTestResults().isError():
            raise RuntimeError("a test of the benchmark fails: " + runner.getTestResults().toString())
    figures = {}
    yardsticks = 300 * RUNS_PER_BATCH
    which = [0]

    def next_short():
        which[0] = (which[0] + 1) % len(short)
        return short[which[0]]

    for name, before in (("alone", None), ("turns", point)):
        seconds = []
        in_yardsticks = []
        for _ in range(ROUNDS):
            clear_journal()
            spent = 0.0
            for _ in range(RUNS_PER_BATCH):
                if before is not None:
                    runner.runTest(before, results)
                spec = next_short()
                start = cpu_clock()
                runner.runTest(spec, results)
                spent += cpu_clock() - start
            spent /= RUNS_PER_BATCH
            start = cpu_clock()
            for _ in range(yardsticks):
                yardstick()
            measure = (cpu_clock() - start) / yardsticks
            seconds.append(spent)
            in_yardsticks.append(spent / measure)
        if runner.getTestResults().isError():
            raise RuntimeError("a short test fails: " + runner.getTestResults().toString())
        figures[name] = median(in_yardsticks)
        figures[name + "_us"] = median(seconds) * 1e6
    return figures


def figures_of(tree):
    environment = dict(os.environ)
    environment.pop("VELM_BENCH_BASELINE", None)
    if tree is not None:
        # This build's simulator for both: only the module differs.
        environment["PYTHONPATH"] = os.pathsep.join([os.path.join(tree, "python"),
                                                     os.path.dirname(os.path.abspath(__file__))])
    output = subprocess.check_output([sys.executable, os.path.abspath(__file__), "--figures"], env=environment)
    return json.loads(output.decode("ascii").strip().splitlines()[-1])


def main():
    if sys.argv[1:] == ["--figures"]:
        run_on_program(PROGRAM, lambda cmgr: print(json.dumps(run_figures(cmgr))), FILE_NAME)
        return
    title = "a short test of %d, alone and in turns with a test of %d test points, Python %d.%d" % (
        TESTS, len(POINTS_SPEC.split("tpId:")) - 1, sys.version_info[0], sys.version_info[1])
    baseline = os.environ.get("VELM_BENCH_BASELINE")
    if not baseline:
        figures = figures_of(None)
        print("%s: alone %.1f us CPU time a run (%.1f yardsticks), in turns %.1f us (%.1f yardsticks)"
              % (title, figures["alone_us"], figures["alone"], figures["turns_us"], figures["turns"]))
        return
    runs = {"this": [], "baseline": []}
    trees = [("baseline", os.path.abspath(baseline)), ("this", None)]
    for number in range(PROCESSES):
        # Each build goes first as often as the other.
        for name, tree in (trees if number % 2 == 0 else trees[::-1]):
            runs[name].append(figures_of(tree))
    print("%s, CPU time a short run in yardsticks (json.dumps of a small dict), median of %d processes of each "
          "build in turns" % (title, PROCESSES))
    for kind in ("alone", "turns"):
        this = median([run[kind] for run in runs["this"]])
        base = median([run[kind] for run in runs["baseline"]])
        ratio = this / base
        print("%-5s this %.1f yardsticks (%.1f us)  3ebd7ad %.1f (%.1f us)  vs_3ebd7ad_%s %.3f  goal <= %.2f %s"
              % (kind, this, median([run[kind + "_us"] for run in runs["this"]]), base,
                 median([run[kind + "_us"] for run in runs["baseline"]]),
                 "alone" if kind == "alone" else "in_turns", ratio, GOAL_MAX_RATIO,
                 "met" if ratio <= GOAL_MAX_RATIO else "NOT met"))


if __name__ == "__main__":
    main()
