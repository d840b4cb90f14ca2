"""A runTest of a test with TEST_POINTS test points and STUBS stubs, each hit
once a run, made again and again by a script on one runner. Run by hand
against a release build's module under each interpreter:

  PYTHONPATH=build-release/python DUVALINK_PATH=build-release/bin python3 bench/testpoints_bench.py
  PYTHONPATH=build-release/python DUVALINK_PATH=build-release/bin env PYENV_VERSION=2.7.18 python \\
      bench/testpoints_bench.py

with VELM_BENCH_BASELINE=<a release tree of 3ebd7ad> for the goal: a run at
most 1.05x 3ebd7ad's. Measured as bench/waiting_calls_bench.py measures its
calls: processes of this build and of 3ebd7ad's (both with this build's
simulated connection library, so that only the module differs) in turns,
PROCESSES of each, each build first in every other pair; each measures batches of RUNS_PER_BATCH runs next to
batches of a yardstick that no build changes (json.dumps of a small dict),
the simulated library's journal cleared before every batch outside the
measured time, and a run's time in yardsticks is the median over ROUNDS
batches; the ratio is that of the medians of the processes. Without
VELM_BENCH_BASELINE the runs are measured in this process alone.
VELM_BENCH_ROUNDS and VELM_BENCH_PROCESSES set other numbers."""
from __future__ import print_function

import json
import os
import subprocess
import sys

from velmora import connect

from simprogram import run_on_program
from waiting_calls_bench import clear_journal, cpu_clock, median, yardstick

TEST_POINTS = 20
STUBS = 10
RUNS_PER_BATCH = 10
ROUNDS = int(os.environ.get("VELM_BENCH_ROUNDS", "15"))
PROCESSES = int(os.environ.get("VELM_BENCH_PROCESSES", "8"))
GOAL_MAX_RATIO = 1.05
FILE_NAME = "points.c"


def program():
    """The stubbed functions, then the function under test with one line of
    its own for each test point (first line: FIRST_POINT_LINE), then main."""
    lines = ["int s%d(int x) { return x + %d; }" % (k, k) for k in range(STUBS)]
    lines += ["int work(int n)", "{", "    int total = 0;"]
    lines += ["    total = total + s%d(n);" % k for k in range(STUBS)]
    first = len(lines) + 1
    lines += ["    total = total + %d;" % k for k in range(TEST_POINTS)]
    lines += ["    return total;", "}", "int main(void)", "{", "    while (1) {", "        work(1);", "    }",
              "    return 0;", "}"]
    return "\n".join(lines) + "\n", first


PROGRAM, FIRST_POINT_LINE = program()

SPEC = "\n".join(
    ["id: points", "func: [work, [1], rv]", "stubs:"] +
    ["- {stubbedFunc: s%d, retValName: r, assignSteps: [{assign: {r: 1}}]}" % k for k in range(STUBS)] +
    ["testPoints:"] +
    ["- {tpId: tp%d, location: {resourceType: file, resourceName: %s, line: %d}, log: {before: [total]}}"
     % (k, FILE_NAME, FIRST_POINT_LINE + k) for k in range(TEST_POINTS)] +
    ["assert:", "  expressions: [rv == %d]" % (STUBS + sum(range(TEST_POINTS)))]) + "\n"


def run_figures(cmgr):
    """A run's CPU seconds ("us", in microseconds) and its time in
    yardsticks, each the median over the batches."""
    runner = connect.CTestCase(cmgr)
    spec = connect.CTestSpecification.parseTestSpec(SPEC)
    results = connect.StrVector()
    runner.runTest(spec, results)
    if runner.getTestResults().isError():
        raise RuntimeError("the benchmark's test fails: " + runner.getTestResults().toString())
    seconds = []
    in_yardsticks = []
    yardsticks = 300 * RUNS_PER_BATCH
    for _ in range(ROUNDS):
        clear_journal()
        start = cpu_clock()
        for _ in range(RUNS_PER_BATCH):
            runner.runTest(spec, results)
        spent = (cpu_clock() - start) / RUNS_PER_BATCH
        start = cpu_clock()
        for _ in range(yardsticks):
            yardstick()
        measure = (cpu_clock() - start) / yardsticks
        seconds.append(spent)
        in_yardsticks.append(spent / measure)
    return {"run": median(in_yardsticks), "us": median(seconds) * 1e6}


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
    title = "runTest of %d test points and %d stubs, Python %d.%d" % (TEST_POINTS, STUBS, sys.version_info[0],
                                                                      sys.version_info[1])
    baseline = os.environ.get("VELM_BENCH_BASELINE")
    if not baseline:
        figures = figures_of(None)
        print("%s: %.1f us CPU time a run, %.1f yardsticks" % (title, figures["us"], figures["run"]))
        return
    runs = {"this": [], "baseline": []}
    trees = [("baseline", os.path.abspath(baseline)), ("this", None)]
    for number in range(PROCESSES):
        # Each build goes first as often as the other.
        for name, tree in (trees if number % 2 == 0 else trees[::-1]):
            runs[name].append(figures_of(tree))
    this = median([run["run"] for run in runs["this"]])
    base = median([run["run"] for run in runs["baseline"]])
    ratio = this / base
    print("%s, CPU time a run in yardsticks (json.dumps of a small dict), median of %d processes of each build "
          "in turns" % (title, PROCESSES))
    print("this %.1f yardsticks (%.1f us)  3ebd7ad %.1f (%.1f us)  vs_3ebd7ad %.3f  goal <= %.2f %s"
          % (this, median([run["us"] for run in runs["this"]]), base,
             median([run["us"] for run in runs["baseline"]]), ratio, GOAL_MAX_RATIO,
             "met" if ratio <= GOAL_MAX_RATIO else "NOT met"))


if __name__ == "__main__":
    main()
