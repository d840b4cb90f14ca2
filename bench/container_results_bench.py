"""What a script pays for the containers that operations return, run by hand
against a release build's module under each interpreter:

  PYTHONPATH=build-release/python DUVALINK_PATH=build-release/bin python3 bench/container_results_bench.py
  PYTHONPATH=build-release/python DUVALINK_PATH=build-release/bin env PYENV_VERSION=2.7.18 python \\
      bench/container_results_bench.py

with VELM_BENCH_BASELINE=<a release tree of 3ebd7ad> for the 4-byte read's goal.

Operations returned their containers as tuples made in C once (3ebd7ad);
now they return the module's container objects. Each figure is set against
an in-process reference that stands for what the same work cost with the
tuple:

- A call and a loop over its 10 000 items: CUtil.split of a text of 10 000
  parts (a StrVector) and readMemory of 5 000 MAUs (5 000 bytes and their
  5 000 status bytes, a VectorBYTE). Reference: the same call with its
  result dropped at once, the same items as a list that the interpreter
  makes in C (str.split of the text; tolist() of an array of unsigned
  numbers holding the bytes, which gives `long` under Python 2 as the
  module does) and a loop over them (goal: at most 1.2).
- The loop alone and list() of the container, against the loop over and
  list() of the interpreter's items; no goal. list() makes every element
  and keeps them all, the reference list() copies a list and makes none;
  under Python 2 keeping 10 000 new str objects at once is dear in itself
  (a comprehension of str slices costs more than list() of the container),
  which the loop, freeing each element at once, does not pay.
- readMemory of 4 MAUs (8 items), the result dropped at once (its object
  is then taken again by the next small read), set against 3ebd7ad's,
  where it gave a tuple (goal: at most 1.05). Processes of this
  build and of 3ebd7ad's (a release tree of it named by
  VELM_BENCH_BASELINE, both with this build's simulated connection
  library) run in turns, PROCESSES of each; each measures the
  call and a yardstick that no build changes (json.dumps of a small dict),
  and the call's time in yardsticks is compared: two processes started
  seconds apart may run at clocks a third apart, the work of one process
  in turns at the same. Each process also sets the call against
  writeMemoryNAI of 8 MAUs, a call of the same controller whose result is
  None; that ratio is shown without a goal (an argument's conversion costs
  less since 3ebd7ad, and writeMemoryNAI converts two). Each process first
  reads until the simulated IDE's journal of calls has reached its limit,
  so that its growth, which costs the more the less memory the start left
  free (a build whose connect.py has no bytecode compiles it then and frees
  much), is in none of the figures. Without
  VELM_BENCH_BASELINE the 4-byte read is measured in this process alone.

CPU time (of the thread where the interpreter has that clock, else of the
process, which runs no other threads; the simulated IDE answers on the
calling thread), the median of ROUNDS rounds that run measured and reference
work in turns. VELM_BENCH_ROUNDS sets another number of rounds."""
from __future__ import print_function

import array
import ctypes
import json
import os
import subprocess
import sys
import time

from velmora import connect

from simprogram import run_on_program

ROUNDS = int(os.environ.get("VELM_BENCH_ROUNDS", "20"))
PROCESSES = int(os.environ.get("VELM_BENCH_PROCESSES", "8"))
ITEMS = 10000
LOOPS_PER_ROUND = 10
SMALL_CALLS_PER_ROUND = 2000
GOAL_MAX_LOOP_RATIO = 1.2
GOAL_MAX_SMALL_READ_RATIO = 1.05

MONITOR = connect.DuvalinkDebug.fMonitor

PROGRAM = """unsigned char block[5000];
int main(void)
{
    int index;
    for (index = 0; index < 5000; index++) {
        block[index] = (unsigned char)(index * 7);
    }
    while (1) {
    }
    return 0;
}
"""

# Python 3.7 has a thread clock, 3.3 a process clock; Python 2's clock()
# is the process's CPU time on Unix.
cpu_clock = getattr(time, "thread_time", None) or getattr(time, "process_time", None) or time.clock


def cpu_seconds(work, number):
    start = cpu_clock()
    for _ in range(number):
        work()
    return cpu_clock() - start


def in_turns(works, number):
    """CPU seconds per run of each of works: the median over ROUNDS rounds
    of number runs, so that a round that another process slowed counts
    little; the order turns each round so that none always runs on the
    caches another left."""
    rounds = [[] for _ in works]
    for round_number in range(ROUNDS):
        order = list(range(len(works)))
        if round_number % 2:
            order.reverse()
        for index in order:
            rounds[index].append(cpu_seconds(works[index], number) / number)
    return [sorted(times)[len(times) // 2] for times in rounds]


def show(title, measured, reference, goal=None, scale=1e6, unit="us"):
    ratio = measured / reference if reference > 0 else 0.0
    line = "%-50s %10.2f %s  reference %10.2f %s  ratio %.2f" % (title, measured * scale, unit, reference * scale,
                                                                unit, ratio)
    if goal is not None:
        line += "  goal <= %.2f %s" % (goal, "met" if ratio <= goal else "NOT met")
    print(line)


def loop(items):
    for _ in items:
        pass


def measure_loops(title, call, interpreter_items):
    """call gives the container; interpreter_items the same items made by
    the interpreter in C."""
    kept_container = call()
    kept_items = interpreter_items()
    call_and_loop, call_only, made_and_loop, loop_container, loop_items, list_container, list_items = in_turns([
        lambda: loop(call()),
        call,
        lambda: loop(interpreter_items()),
        lambda: loop(kept_container),
        lambda: loop(kept_items),
        lambda: list(kept_container),
        lambda: list(kept_items),
    ], LOOPS_PER_ROUND)
    show(title + ": call and loop", call_and_loop, call_only + made_and_loop, GOAL_MAX_LOOP_RATIO)
    show(title + ": loop", loop_container, loop_items)
    show(title + ": list()", list_container, list_items)


YARDSTICK_PAYLOAD = {"name": "bench", "values": [1, 2, 3, 4], "ratio": 1.5}


def yardstick():
    json.dumps(YARDSTICK_PAYLOAD)


def journal_length():
    simulator = ctypes.CDLL(os.path.join(os.environ["DUVALINK_PATH"], "Duvalink.dll"))
    simulator.DuvalinkSim_Journal.restype = ctypes.c_char_p
    return len(simulator.DuvalinkSim_Journal())


def fill_journal(call):
    """Runs call until the simulator's journal, which each call lengthens,
    has reached its limit and been cut. Until then its growth takes new
    memory from the system, a cost that depends on how much memory the
    process's start left free (an interpreter that compiled connect.py at
    start left much), not on the module; a round of small calls is too short
    to leave it out."""
    length = journal_length()
    for _ in range(1000):
        for _ in range(SMALL_CALLS_PER_ROUND):
            call()
        grown = journal_length()
        if grown < length:
            return
        length = grown
    raise RuntimeError("the simulator's journal was never cut")


def small_read_figures(data, address):
    """CPU seconds per readMemory of 4 MAUs, per writeMemoryNAI of 8 and
    per yardstick in this process."""
    zeros = connect.VectorBYTE(8)
    fill_journal(lambda: data.readMemory(MONITOR, 0, address, 4, 1))
    read, written, yard = in_turns([
        lambda: data.readMemory(MONITOR, 0, address, 4, 1),
        lambda: data.writeMemoryNAI(MONITOR, 0, address, 8, 1, zeros),
        yardstick,
    ], SMALL_CALLS_PER_ROUND)
    return {"read": read, "write": written, "yard": yard}


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2]


def measure_small_read(data, address):
    baseline = os.environ.get("VELM_BENCH_BASELINE")
    if not baseline:
        figures = small_read_figures(data, address)
        print("%-50s %10.2f us  in yardsticks %.3f  against writeMemoryNAI of 8 MAUs %.3f"
              % ("readMemory of 4 MAUs (8 items)", figures["read"] * 1e6, figures["read"] / figures["yard"],
                 figures["read"] / figures["write"]))
        return
    runs = {"this": [], "baseline": []}
    trees = [("baseline", os.path.abspath(baseline)), ("this", None)]
    for _ in range(PROCESSES):
        for name, tree in trees:
            runs[name].append(small_read_process(tree))
    this_read = median([run["read"] / run["yard"] for run in runs["this"]])
    base_read = median([run["read"] / run["yard"] for run in runs["baseline"]])
    show("readMemory of 4 MAUs (8 items) against 3ebd7ad", this_read, base_read, GOAL_MAX_SMALL_READ_RATIO,
         scale=1.0, unit="yardsticks")
    for name in ("this", "baseline"):
        ratios = sorted(run["read"] / run["yard"] for run in runs[name])
        print("  %-8s read %.3f yardsticks (%.3f-%.3f over %d processes), against writeMemoryNAI %.3f"
              % (name, median(ratios), ratios[0], ratios[-1], len(ratios),
                 median([run["read"] / run["write"] for run in runs[name]])))


def small_read_process(tree):
    """The figures of a process of this script on the build of tree (this
    process's build when None)."""
    environment = dict(os.environ)
    environment.pop("VELM_BENCH_BASELINE", None)
    if tree is not None:
        # This build's simulator for both: only the module differs.
        environment["PYTHONPATH"] = os.path.join(tree, "python")
    output = subprocess.check_output([sys.executable, os.path.abspath(__file__), "--small-read"], env=environment)
    return json.loads(output.decode("ascii").strip().splitlines()[-1])


def with_block(work):
    """work(data, address of block) on a simulated target that runs
    PROGRAM."""
    def on_target(cmgr):
        data = connect.CDataController(cmgr)
        work(data, data.evaluate(MONITOR, "&block[0]").getAddress().m_aAddress)

    run_on_program(PROGRAM, on_target, "block.c")


def measure_reads(data, address):
    half = ITEMS // 2
    block = array.array("I", list(data.readMemory(MONITOR, 0, address, half, 1)))
    measure_loops("readMemory, 10 000 bytes", lambda: data.readMemory(MONITOR, 0, address, half, 1), block.tolist)
    measure_small_read(data, address)


def main():
    if sys.argv[1:] == ["--small-read"]:
        with_block(lambda data, address: print(json.dumps(small_read_figures(data, address))))
        return
    print("Python %d.%d, CPU time per call, %d rounds in turns" % (sys.version_info[0], sys.version_info[1], ROUNDS))
    text = ",".join("part %d" % index for index in range(ITEMS))
    measure_loops("CUtil.split, 10 000 texts", lambda: connect.CUtil.split(text, ","), lambda: text.split(","))
    with_block(measure_reads)


if __name__ == "__main__":
    main()
