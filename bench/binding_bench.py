"""What a script pays for a call through the binding, run by hand against a
release build's module under each interpreter:

  PYTHONPATH=build-release/python python3 bench/binding_bench.py
  PYTHONPATH=build-release/python env PYENV_VERSION=2.7.18 python bench/binding_bench.py

Each measured call, made through the package's classes as a script writes
it, is set against a plain wrapped function of _connect taking the same
arguments (no overload dispatch, no shared owner made for the result); the
ratio is the figure to watch (goal: at most 1.5). Both are timed by CPU
time (of the thread where the interpreter has that clock, else of the
process, which runs no other threads), in rounds that run the two in turns.
Beside them: a StrVector of 10 000 strings turned into a list, and every
other string of a StrVector of 100 000 deleted by an extended slice, against
the same deletion from a list (goal: at most 10 times the list's time; one
erase per element took thousands of times as long)."""
from __future__ import print_function

import sys
import time
import timeit

from velmora import _connect
from velmora import connect

CALLS = 100000
ROUNDS = 10
GOAL_MAX_RATIO = 1.5
GOAL_MAX_DELETION_RATIO = 10.0

# Python 3.7 has a thread clock, 3.3 a process clock; Python 2's clock()
# is the process's CPU time on Unix.
cpu_clock = getattr(time, "thread_time", None) or getattr(time, "process_time", None) or time.clock


def cpu_seconds(call, number):
    return timeit.Timer(call, timer=cpu_clock).timeit(number)


def interleaved(measured, plain, number):
    """CPU seconds of both over ROUNDS rounds, the order alternating so that
    neither always runs on the caches the other left."""
    measured_time = plain_time = 0.0
    for round_number in range(ROUNDS):
        if round_number % 2 == 0:
            measured_time += cpu_seconds(measured, number)
            plain_time += cpu_seconds(plain, number)
        else:
            plain_time += cpu_seconds(plain, number)
            measured_time += cpu_seconds(measured, number)
    return measured_time, plain_time


def compare(title, measured, plain, goal=None):
    per_round = CALLS // ROUNDS
    measured_time, plain_time = interleaved(measured, plain, per_round)
    ratio = measured_time / plain_time if plain_time > 0 else 0.0
    line = "%-58s %8.1f ns  plain %8.1f ns  ratio %.2f" % (
        title, measured_time / CALLS * 1e9, plain_time / CALLS * 1e9, ratio)
    if goal is not None:
        line += "  goal <= %.2f %s" % (goal, "met" if ratio <= goal else "NOT met")
    print(line)


def main():
    print("Python %d.%d, %d calls each, CPU time, %d rounds in turns" % (
        sys.version_info[0], sys.version_info[1], CALLS, ROUNDS))
    specification = connect.CTestSpecification()
    specification.setTestId("bench")
    # A simple method: no overloads, a text result.
    compare("CTestSpecification.getTestId()",
            lambda: specification.getTestId(),
            lambda: _connect.CTestSpecification_getTestId(specification), GOAL_MAX_RATIO)
    # An overloaded method: the integer finds its variant among six, by the
    # same arguments as the plain function of the one variant it reaches.
    value = connect.CValueType(32, 5)
    compare("CValueType.getResult(EHex) (overloaded)",
            lambda: value.getResult(connect.CValueType.EHex),
            lambda: _connect.CValueType_getResult(value, connect.CValueType.EHex), GOAL_MAX_RATIO)
    compare("CUtil.replace(text, str, str) (three variants)",
            lambda: connect.CUtil.replace("a-b", "-", "+"),
            lambda: _connect.CUtil_replace("a-b", "-", "+"), GOAL_MAX_RATIO)
    compare("CUtil_replace dispatch against CUtil_getQualifiedName",
            lambda: _connect.CUtil_replace("a-b", "-", "+"),
            lambda: _connect.CUtil_getQualifiedName("a-b", "-", "+"))
    # A method returning a shared owner, against a plain result of the same
    # object and arguments.
    compare("CTestSpecification.getAnalyzer(True) (shared owner)",
            lambda: specification.getAnalyzer(True),
            lambda: _connect.CTestSpecification_getAnalyzer(specification, True), GOAL_MAX_RATIO)
    compare("CTestSpecification_getAnalyzer against a text result",
            lambda: _connect.CTestSpecification_getAnalyzer(specification, True),
            lambda: _connect.CTestSpecification_getTestId(specification))

    strings = connect.StrVector()
    for index in range(10000):
        strings.push_back("string %d" % index)
    seconds = cpu_seconds(lambda: list(strings), 10)
    print("%-58s %8.1f us" % ("list(StrVector of 10 000 strings)", seconds / 10 * 1e6))

    texts = ["string %d" % index for index in range(100000)]
    vector_time = list_time = 0.0
    for _ in range(ROUNDS):
        vector = connect.StrVector(texts)
        start = cpu_clock()
        del vector[::2]
        vector_time += cpu_clock() - start
        copy = list(texts)
        start = cpu_clock()
        del copy[::2]
        list_time += cpu_clock() - start
    ratio = vector_time / list_time if list_time > 0 else 0.0
    print("%-58s %8.1f us  list %8.1f us  ratio %.2f  goal <= %.2f %s" % (
        "del StrVector[::2] of 100 000 strings", vector_time / ROUNDS * 1e6, list_time / ROUNDS * 1e6, ratio,
        GOAL_MAX_DELETION_RATIO, "met" if ratio <= GOAL_MAX_DELETION_RATIO else "NOT met"))


if __name__ == "__main__":
    main()
