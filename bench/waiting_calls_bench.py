"""The calls that wait for the target, made by a script: a run to a
breakpoint, a source-level step over calls, an instruction step and the
library's own RunControl, each stopping again at once inside the connection
library's wait, and a short runTest, whose runner polls the target. Run by
hand against a release build's module under each interpreter:

  PYTHONPATH=build-release/python DUVALINK_PATH=build-release/bin python3 bench/waiting_calls_bench.py
  PYTHONPATH=build-release/python DUVALINK_PATH=build-release/bin env PYENV_VERSION=2.7.18 python \\
      bench/waiting_calls_bench.py

with VELM_BENCH_BASELINE=<a release tree of 3ebd7ad> for the goals: each
call at most 1.05x 3ebd7ad's, where calls held the interpreter's lock
through their waits. What a wait costs beyond the library's own wait is the
binding's and the SDK's handling of Ctrl-C and of the script's other threads
around it: a script with one thread needs no hand-over of the
interpreter's lock beyond the library's wait. Processes of this build and of
3ebd7ad's (both with this build's simulated connection library, so that only
the module differs) run in turns, PROCESSES of each; each measures the calls
and a yardstick that no build changes (json.dumps of a small dict), and a
call's time in yardsticks is compared: two processes started seconds apart
may run at clocks a third apart, and even within a process a thread's speed
changes from one moment to the next (a busy sibling of its core), so every
batch of JOURNAL_CLEARED_EVERY calls is measured next to a batch of
yardsticks that takes about as long. CPU time of the thread (Python 3) or of
the process (Python 2, which runs no other thread; the simulated IDE
answers on the calling thread), the median over the batches of ROUNDS
rounds of CALLS calls each (a tenth as many runTests), and the median of
the processes. The simulated library's journal of every call, which no
real library keeps, is cleared before every batch, outside the measured
time, for both builds, so that its growth is no part of a call's cost. VELM_BENCH_ROUNDS,
VELM_BENCH_CALLS and VELM_BENCH_PROCESSES set other numbers. Without
VELM_BENCH_BASELINE the calls are measured in this process alone.

With VELM_BENCH_RECORDING=1 every process records its calls (initLogger,
a Python recording in a temporary folder) before the first, and two cheap
calls that wait for nothing are measured beside the waits: the CPU's status
and an expression's value, each recorded as every other call is (goal:
at most 1.05x 3ebd7ad's, as for the waits).

With --sleeping-thread the same calls are measured with and without a
second thread that only sleeps (a watchdog or a logger waiting on a queue:
it waits for an event that comes only when it is to end), in turns in each
of PROCESSES processes of this build: a call's CPU time and its wall-clock
time, each in yardsticks of its own batch, with the sleeping thread against
the script with one thread (goal: at most 1.10x each; a thread that sleeps
costs a wait nothing).

Where strace is there, the signal system calls of a wait are counted as
well (goal: 3, those of the library's own wait: its SIGINT handler put in
place and taken out, SIGINT let through), for this build and the
baseline's: the difference between a process that makes 2 * COUNTED calls
and one that makes COUNTED, divided by COUNTED."""
from __future__ import print_function

import ctypes
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from velmora import connect

from simprogram import run_on_program

CALLS = int(os.environ.get("VELM_BENCH_CALLS", "10000"))
ROUNDS = int(os.environ.get("VELM_BENCH_ROUNDS", "9"))
PROCESSES = int(os.environ.get("VELM_BENCH_PROCESSES", "8"))
# The short runTest costs about as much as ten waits in the library.
RUNTEST_SHARE = 10
# The simulated library keeps a journal of every call for the tests, which
# no real library keeps: cleared this often, it never grows by more than a
# few lines, so that neither build pays for its growth (a build whose
# module left less free memory behind when it loaded would pay more).
JOURNAL_CLEARED_EVERY = 50
COUNTED = 200
RECORDING = os.environ.get("VELM_BENCH_RECORDING", "") not in ("", "0")
# Measured with recording on; they wait for nothing, so no signal system
# calls are counted for them.
CHEAP_CALLS = ["getCPUStatus", "evaluate"]
GOAL_MAX_RATIO = 1.05
GOAL_SLEEPING_THREAD_RATIO = 1.10
GOAL_SIGNAL_CALLS = 3

PROGRAM = """int counter = 0;
int tick(int step)
{
    counter = counter + step;
    return counter;
}
int main(void)
{
    while (1) {
        tick(1);
        tick(2);
    }
    return 0;
}
"""

# Python 3.7 has a thread clock, 3.3 a process clock; Python 2's clock()
# is the process's CPU time on Unix.
cpu_clock = getattr(time, "thread_time", None) or getattr(time, "process_time", None) or time.clock

YARDSTICK_PAYLOAD = {"name": "bench", "values": [1, 2, 3, 4], "ratio": 1.5}


def yardstick():
    json.dumps(YARDSTICK_PAYLOAD)


def clear_journal():
    simulator().DuvalinkSim_ClearJournal()


def simulator(loaded=[]):
    if not loaded:
        loaded.append(ctypes.CDLL(os.path.join(os.environ["DUVALINK_PATH"], "Duvalink.dll")))
    return loaded[0]


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2]


def the_waits(cmgr):
    """(name, call, how many calls of it make one of the others) for every
    wait measured, on a target that stopped in main."""
    facade = connect.CDebugFacade(cmgr)
    execution = connect.CExecutionController(cmgr)
    debug = execution.getDuvalinkDebug()
    timeout = connect.CExecutionController.TOUT_10s
    Debug = connect.DuvalinkDebug
    run_flags = Debug.rRun | Debug.rWaitForStop
    runner = connect.CTestCase(cmgr)
    spec = connect.CTestSpecification.parseTestSpec("func: [tick, [1], rv]")
    results = connect.StrVector()
    facade.reset()
    facade.runUntilFunction("main", timeout)

    def with_breakpoint(call):
        def run():
            facade.setBP("tick")
            try:
                return call()
            finally:
                facade.deleteAll()
        return run

    def short_test():
        runner.runTest(spec, results)

    waits = [
        ("run to a breakpoint", lambda: facade.run(timeout), with_breakpoint, 1),
        ("stepOverHigh", lambda: facade.stepOverHigh(timeout), None, 1),
        ("stepInst", lambda: facade.stepInst(timeout), None, 1),
        ("DuvalinkDebug.RunControl", lambda: debug.RunControl(run_flags, 0, 0), with_breakpoint, 1),
        ("a short runTest", short_test, None, RUNTEST_SHARE),
    ]
    if RECORDING:
        data = connect.CDataController(cmgr)
        waits += [
            ("getCPUStatus", lambda: execution.getCPUStatus(), None, 1),
            ("evaluate", lambda: data.evaluate(Debug.fMonitor, "counter"), None, 1),
        ]
    return facade, waits


class SleepingThread(object):
    """A second thread of the script that only sleeps while it lives: it
    waits for an event that is set only when it is to end."""

    def __init__(self):
        self.end = threading.Event()
        self.thread = threading.Thread(target=self.end.wait)
        self.thread.daemon = True
        self.thread.start()
        # Time to reach its wait, which it needs the interpreter for.
        time.sleep(0.002)

    def stop(self):
        self.end.set()
        self.thread.join()


def sleeping_thread_figures(cmgr):
    """Per wait, with one thread ("alone") and with a second thread that
    only sleeps ("sleeping"): the CPU and wall-clock microseconds per call,
    the median over the batches, and the ratio of the two forms' CPU and
    wall-clock time, each in yardsticks of its own batch, the median over
    pairs of batches. The two take turns in every batch, one after the
    other, so that a thread's changing speed meets both alike."""
    facade, waits = the_waits(cmgr)
    kinds = ("alone", "sleeping")
    figures = dict(((kind, name, what), []) for kind in kinds for name, _, _, _ in waits
                   for what in ("cpu", "wall", "us", "wall us"))
    for round_number in range(ROUNDS):
        order = list(waits)
        if round_number % 2:
            order.reverse()
        for name, call, around, share in order:
            batches = max(1, CALLS // share // JOURNAL_CLEARED_EVERY)

            def calls():
                yardsticks = 3 * share * JOURNAL_CLEARED_EVERY
                for batch in range(batches):
                    for kind in (kinds if (batch + round_number) % 2 == 0 else reversed(kinds)):
                        sleeper = SleepingThread() if kind == "sleeping" else None
                        try:
                            clear_journal()
                            wall, start = time.time(), cpu_clock()
                            for _ in range(JOURNAL_CLEARED_EVERY):
                                call()
                            spent = (cpu_clock() - start) / JOURNAL_CLEARED_EVERY
                            wall_spent = (time.time() - wall) / JOURNAL_CLEARED_EVERY
                            wall, start = time.time(), cpu_clock()
                            for _ in range(yardsticks):
                                yardstick()
                            measure = (cpu_clock() - start) / yardsticks
                            wall_measure = (time.time() - wall) / yardsticks
                        finally:
                            if sleeper:
                                sleeper.stop()
                        figures[(kind, name, "cpu")].append(spent / measure)
                        figures[(kind, name, "wall")].append(wall_spent / wall_measure)
                        figures[(kind, name, "us")].append(spent * 1e6)
                        figures[(kind, name, "wall us")].append(wall_spent * 1e6)

            around(calls)() if around else calls()
    result = dict(("|".join(key), median(values)) for key, values in figures.items() if key[2].endswith("us"))
    for name, _, _, _ in waits:
        for what in ("cpu", "wall"):
            pairs = zip(figures[("sleeping", name, what)], figures[("alone", name, what)])
            result["|".join(("ratio", name, what))] = median([sleeping / alone for sleeping, alone in pairs])
    return result


def against_one_thread():
    runs = []
    for _ in range(PROCESSES):
        command, environment = child(None, "--sleeping-figures")
        output = subprocess.check_output(command, env=environment)
        runs.append(json.loads(output.decode("ascii").strip().splitlines()[-1]))
    print("Python %d.%d, a second thread that only sleeps against a script with one thread, this build: "
          "per call CPU and wall-clock time (median), ratio of the two forms' times in yardsticks of their "
          "batches (median of pairs), median of %d processes" % (sys.version_info[0], sys.version_info[1], PROCESSES))

    def figure(kind, name, what):
        return median([run["|".join((kind, name, what))] for run in runs])

    for name in wait_names():
        ratios = [figure("ratio", name, what) for what in ("cpu", "wall")]
        print("%-28s CPU %7.2f us alone %7.2f us  ratio %.3f   wall %7.2f us alone %7.2f us  ratio %.3f  "
              "goal <= %.2f %s" % (name, figure("sleeping", name, "us"), figure("alone", name, "us"), ratios[0],
                                   figure("sleeping", name, "wall us"), figure("alone", name, "wall us"),
                                   ratios[1], GOAL_SLEEPING_THREAD_RATIO,
                                   "met" if max(ratios) <= GOAL_SLEEPING_THREAD_RATIO else "NOT met"))


def per_call_figures(cmgr):
    """Per wait: CPU seconds per call (name + " us") and the call's time in
    yardsticks (name), each the median over its batches. Every batch of
    JOURNAL_CLEARED_EVERY calls is measured next to a batch of yardsticks
    that takes about as long, as the speed of a thread on a busy machine
    changes from one moment to the next (a busy sibling of its core)."""
    facade, waits = the_waits(cmgr)
    seconds = dict((name, []) for name, _, _, _ in waits)
    in_yardsticks = dict((name, []) for name, _, _, _ in waits)
    for round_number in range(ROUNDS):
        order = list(waits)
        if round_number % 2:
            order.reverse()
        for name, call, around, share in order:
            batches = max(1, CALLS // share // JOURNAL_CLEARED_EVERY)

            def calls():
                yardsticks = 3 * share * JOURNAL_CLEARED_EVERY
                for _ in range(batches):
                    clear_journal()
                    start = cpu_clock()
                    for _ in range(JOURNAL_CLEARED_EVERY):
                        call()
                    spent = (cpu_clock() - start) / JOURNAL_CLEARED_EVERY
                    start = cpu_clock()
                    for _ in range(yardsticks):
                        yardstick()
                    measure = (cpu_clock() - start) / yardsticks
                    seconds[name].append(spent)
                    in_yardsticks[name].append(spent / measure)

            around(calls)() if around else calls()
    figures = dict((name, median(values)) for name, values in in_yardsticks.items())
    figures.update((name + " us", median(values) * 1e6) for name, values in seconds.items())
    return figures


def counted_calls(cmgr, number):
    """number calls of each wait, for the count of system calls."""
    _, waits = the_waits(cmgr)
    for name, call, around, share in waits:
        if share != 1 or name in CHEAP_CALLS:
            continue

        def calls():
            for index in range(number):
                if index % JOURNAL_CLEARED_EVERY == 0:
                    clear_journal()
                call()

        if around:
            around(calls)()
        else:
            calls()


def wait_names():
    names = ["run to a breakpoint", "stepOverHigh", "stepInst", "DuvalinkDebug.RunControl", "a short runTest"]
    return names + (CHEAP_CALLS if RECORDING else [])


def recorded(work):
    """work(cmgr), with its calls recorded when RECORDING is set."""
    if not RECORDING:
        return work

    def run(cmgr):
        folder = tempfile.mkdtemp(prefix="velm-bench-recording-")
        try:
            cmgr.initLogger("bench", os.path.join(folder, "recording.py"), connect.CLogger.PYTHON)
            work(cmgr)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    return run


def child(tree, *arguments):
    environment = dict(os.environ)
    environment.pop("VELM_BENCH_BASELINE", None)
    if tree is not None:
        # This build's simulator for both: only the module differs.
        environment["PYTHONPATH"] = os.path.join(tree, "python")
    return [sys.executable, os.path.abspath(__file__)] + list(arguments), environment


def figures_of(tree):
    command, environment = child(tree, "--figures")
    output = subprocess.check_output(command, env=environment)
    return json.loads(output.decode("ascii").strip().splitlines()[-1])


def find_program(name):
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    return None


def signal_calls(tree, number):
    """The signal system calls of a process that makes number calls of each
    wait in the library, or None without strace."""
    strace = find_program("strace")
    if strace is None:
        return None
    folder = tempfile.mkdtemp(prefix="velm-bench-strace-")
    try:
        summary = os.path.join(folder, "summary.txt")
        command, environment = child(tree, "--count", str(number))
        subprocess.check_call([strace, "-f", "-c", "-o", summary, "-e", "trace=%signal"] + command, env=environment,
                              stdout=open(os.devnull, "w"))
        with open(summary) as text:
            total = re.search(r"^100\.00\s+\S+\s+\S+\s+(\d+)", text.read(), re.M)
        return int(total.group(1)) if total else 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def show_signal_calls(trees):
    waits_counted = len([name for name in wait_names() if name != "a short runTest" and name not in CHEAP_CALLS])
    for name, tree in trees:
        once, twice = signal_calls(tree, COUNTED), signal_calls(tree, 2 * COUNTED)
        if once is None:
            print("signal system calls: no strace")
            return
        per_wait = (twice - once) / float(COUNTED * waits_counted)
        print("%-8s signal system calls a wait in the library %.2f  goal <= %d %s"
              % (name, per_wait, GOAL_SIGNAL_CALLS, "met" if per_wait <= GOAL_SIGNAL_CALLS + 0.01 else "NOT met"))


def against_baseline(baseline):
    runs = {"this": [], "baseline": []}
    trees = [("baseline", os.path.abspath(baseline)), ("this", None)]
    for _ in range(PROCESSES):
        for name, tree in trees:
            runs[name].append(figures_of(tree))
    print("Python %d.%d, CPU time per call in yardsticks (json.dumps of a small dict), median of %d processes of "
          "each build in turns%s" % (sys.version_info[0], sys.version_info[1], PROCESSES,
                                     ", calls recorded" if RECORDING else ""))
    for name in wait_names():
        this = median([run[name] for run in runs["this"]])
        base = median([run[name] for run in runs["baseline"]])
        ratio = this / base
        print("%-28s %8.1f yardsticks (%7.2f us)  3ebd7ad %8.1f (%7.2f us)  ratio %.3f  goal <= %.2f %s"
              % (name, this, median([run[name + " us"] for run in runs["this"]]), base,
                 median([run[name + " us"] for run in runs["baseline"]]), ratio, GOAL_MAX_RATIO,
                 "met" if ratio <= GOAL_MAX_RATIO else "NOT met"))
    show_signal_calls(trees)


def main():
    if sys.argv[1:] == ["--figures"]:
        run_on_program(PROGRAM, recorded(lambda cmgr: print(json.dumps(per_call_figures(cmgr)))), "waits.c")
        return
    if sys.argv[1:] == ["--sleeping-figures"]:
        run_on_program(PROGRAM, recorded(lambda cmgr: print(json.dumps(sleeping_thread_figures(cmgr)))), "waits.c")
        return
    if sys.argv[1:] == ["--sleeping-thread"]:
        against_one_thread()
        return
    if sys.argv[1:2] == ["--count"]:
        run_on_program(PROGRAM, recorded(lambda cmgr: counted_calls(cmgr, int(sys.argv[2]))), "waits.c")
        return
    baseline = os.environ.get("VELM_BENCH_BASELINE")
    if baseline:
        against_baseline(baseline)
        return
    figures = {}
    run_on_program(PROGRAM, recorded(lambda cmgr: figures.update(per_call_figures(cmgr))), "waits.c")
    print("Python %d.%d, CPU time per call, median of %d rounds in turns" % (sys.version_info[0],
                                                                           sys.version_info[1], ROUNDS))
    for name in wait_names():
        print("%-28s %8.2f us  %8.1f yardsticks" % (name, figures[name + " us"], figures[name]))
    show_signal_calls([("this", None)])


if __name__ == "__main__":
    main()
