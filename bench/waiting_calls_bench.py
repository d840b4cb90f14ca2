"""The calls that wait for the target inside the connection library, made by
a script: a run to a breakpoint, a source-level step over calls and an
instruction step, each stopping again at once. Run by hand against a release
build's module under each interpreter:

  PYTHONPATH=build-release/python DUVALINK_PATH=build-release/bin python3 bench/waiting_calls_bench.py
  PYTHONPATH=build-release/python DUVALINK_PATH=build-release/bin env PYENV_VERSION=2.7.18 python \\
      bench/waiting_calls_bench.py

What Ctrl-C costs them is the binding's, the SDK's and the library's handling
of SIGINT around every such wait: compare the figures with the same script
run against a build from d24de36, side by side on one machine (goal: at most
1.2x, as bench_waiting_calls_bench from C++). CPU time of the process per
call (the simulated IDE runs the target inside the call, on this thread),
the best of ROUNDS rounds of CALLS calls (VELM_BENCH_ROUNDS and
VELM_BENCH_CALLS set others, as for counting system calls under strace)."""
from __future__ import print_function

import os
import sys
import time

from velmora import connect

from simprogram import run_on_program

CALLS = int(os.environ.get("VELM_BENCH_CALLS", "20000"))
ROUNDS = int(os.environ.get("VELM_BENCH_ROUNDS", "5"))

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

cpu_clock = getattr(time, "process_time", None) or time.clock


def per_call_us(call):
    best = None
    for _ in range(ROUNDS):
        start = cpu_clock()
        for _ in range(CALLS):
            call()
        spent = (cpu_clock() - start) * 1e6 / CALLS
        best = spent if best is None else min(best, spent)
    return best


def measure(facade, timeout):
    print("Python %d.%d, CPU time per call, best of %d rounds of %d calls" % (
        sys.version_info[0], sys.version_info[1], ROUNDS, CALLS))
    facade.setBP("tick")
    print("%-28s %8.2f us" % ("run to a breakpoint", per_call_us(lambda: facade.run(timeout))))
    facade.deleteAll()
    print("%-28s %8.2f us" % ("stepOverHigh", per_call_us(lambda: facade.stepOverHigh(timeout))))
    print("%-28s %8.2f us" % ("stepInst", per_call_us(lambda: facade.stepInst(timeout))))


def measure_on_target(cmgr):
    facade = connect.CDebugFacade(cmgr)
    timeout = connect.CExecutionController.TOUT_10s
    facade.reset()
    facade.runUntilFunction("main", timeout)
    measure(facade, timeout)


def main():
    run_on_program(PROGRAM, measure_on_target, "waits.c")


if __name__ == "__main__":
    main()
