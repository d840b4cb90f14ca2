"""The runner script examples/testrun_example.py as a user runs it, on a
file of TESTS small tests that each call a function once and check its
result, every report form written (XML with its page made by xsltproc where
that is there, YAML, CSV). Run by hand against a release build's module:

  PYTHONPATH=build-release/python DUVALINK_PATH=build-release/bin python3 bench/runner_bench.py

with VELM_BENCH_BASELINE=<a release tree of 3ebd7ad> for the goal against
it. Figures: tests per CPU second of the run (the script's process, with the
simulated IDE that answers in it, and what it starts; goal: at least
MIN_TESTS_PER_S), and, with the baseline, the CPU time of a run of this
build's against one of 3ebd7ad's (goal: at most 1.05x). Runs of the two
builds alternate, PROCESSES of each, each with its own module and this
tree's script and simulated connection library, so that only the module
differs (3ebd7ad's module runs the script as it is); the ratio is the
median of the ratios of runs made one after the other (old-module: this
script with 3ebd7ad's module), as two runs started
minutes apart may meet a machine loaded differently. Runs of 3ebd7ad's own
script (the tree's ../examples) with its module are shown beside them: the
script does more since, which is no cost of the module. VELM_BENCH_TESTS and
VELM_BENCH_PROCESSES set other numbers."""
from __future__ import print_function

import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = int(os.environ.get("VELM_BENCH_TESTS", "1000"))
PROCESSES = int(os.environ.get("VELM_BENCH_PROCESSES", "4"))
MIN_TESTS_PER_S = 500
GOAL_MAX_RATIO = 1.05

PROGRAM = """int twice(int x)
{
    return x + x;
}
int main(void)
{
    while (1) {
    }
    return 0;
}
"""

TEST = """- id: twice-%(n)d
  func: [twice, [%(n)d], rv]
  assert:
    expressions: [rv == %(twice)d]
"""


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2]


def children_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(folder, tree, script):
    """The CPU and wall-clock seconds of one run of the script with the
    module of the tree (this one's when None) on the folder's tests."""
    environment = dict(os.environ)
    environment.pop("VELM_BENCH_BASELINE", None)
    for name in ("DUVALINK_SHAREDMEM_PID", "DUVALINK_TCP_PORT"):
        environment.pop(name, None)
    if tree is not None:
        environment["PYTHONPATH"] = os.path.join(tree, "python")
    report = os.path.join(folder, "report")
    shutil.rmtree(report, ignore_errors=True)
    before, started = children_cpu_seconds(), time.time()
    process = subprocess.Popen([sys.executable, script, os.path.join(folder, "tests.yaml"), "--program",
                                os.path.join(folder, "program"), "--report-dir", report],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=environment)
    output = process.communicate()[0].decode("utf-8", "replace")
    took = time.time() - started
    if process.returncode != 0 or ("%d tests: %d passed" % (TESTS, TESTS)) not in output:
        raise RuntimeError("the runner of %s ended with %s:\n%s" % (tree or "this build", process.returncode,
                                                                      output[-3000:]))
    return children_cpu_seconds() - before, took


def main():
    folder = tempfile.mkdtemp(prefix="velm-bench-runner-")
    try:
        os.mkdir(os.path.join(folder, "program"))
        with open(os.path.join(folder, "program", "twice.c"), "w") as source:
            source.write(PROGRAM)
        with open(os.path.join(folder, "tests.yaml"), "w") as tests:
            tests.write("tests:\n" + "".join(TEST % {"n": n, "twice": 2 * n} for n in range(TESTS)))
        baseline = os.environ.get("VELM_BENCH_BASELINE")
        script = os.path.join(HERE, "..", "examples", "testrun_example.py")
        trees = [("this", None, script)]
        if baseline:
            baseline = os.path.abspath(baseline)
            own = os.path.join(baseline, "..", "examples", "testrun_example.py")
            trees = [("old-module", baseline, script)] + trees + [("3ebd7ad", baseline, own)]
        runs = dict((name, []) for name, _, _ in trees)
        for number in range(PROCESSES):
            order = trees if number % 2 == 0 else list(reversed(trees))
            for name, tree, path in order:
                runs[name].append(run(folder, tree, path))
        print("Python %d.%d, the runner script on %d tests, %d runs of each build in turns"
              % (sys.version_info[0], sys.version_info[1], TESTS, PROCESSES))
        for name, _, _ in trees:
            cpu = median([each[0] for each in runs[name]])
            wall = median([each[1] for each in runs[name]])
            rate = TESTS / cpu
            print("%-10s %6.2f CPU s  %6.2f s  %6.0f tests per CPU second  goal >= %d %s"
                  % (name, cpu, wall, rate, MIN_TESTS_PER_S,
                     "" if name != "this" else ("met" if rate >= MIN_TESTS_PER_S else "NOT met")))
        if baseline:
            ratio = median([this[0] / base[0] for this, base in zip(runs["this"], runs["old-module"])])
            print("CPU time against 3ebd7ad's module: ratio %.3f  goal <= %.2f %s"
                  % (ratio, GOAL_MAX_RATIO, "met" if ratio <= GOAL_MAX_RATIO else "NOT met"))
            own = median([this[0] / base[0] for this, base in zip(runs["this"], runs["3ebd7ad"])])
            print("CPU time against 3ebd7ad's own script and module: ratio %.3f" % own)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
