"""What a script pays for a call through the binding, run by hand against a
release build's module under each interpreter:

  PYTHONPATH=build-release/python python3 bench/binding_bench.py
  PYTHONPATH=build-release/python env PYENV_VERSION=2.7.18 python bench/binding_bench.py

Each measured call, made through the package's classes as a script writes
it, is set against a plain wrapped function of _connect taking the same
arguments (no overload dispatch, no shared owner made for the result); the
ratio is the figure to watch (goal: at most 1.5). Beside them: a StrVector
of 10 000 strings turned into a list."""
from __future__ import print_function

import sys
import timeit

from velmora import _connect
from velmora import connect

CALLS = 100000
REPEATS = 5


def best_seconds(call, number):
    return min(timeit.repeat(call, number=number, repeat=REPEATS))


def compare(title, measured, plain):
    measured_time = best_seconds(measured, CALLS)
    plain_time = best_seconds(plain, CALLS)
    print("%-58s %8.1f ns  plain %8.1f ns  ratio %.2f" % (
        title, measured_time / CALLS * 1e9, plain_time / CALLS * 1e9, measured_time / plain_time))


def main():
    print("Python %d.%d, %d calls each, best of %d" % (sys.version_info[0], sys.version_info[1], CALLS, REPEATS))
    specification = connect.CTestSpecification()
    specification.setTestId("bench")
    # A simple method: no overloads, a text result.
    compare("CTestSpecification.getTestId()",
            lambda: specification.getTestId(),
            lambda: _connect.CTestSpecification_getTestId(specification))
    # An overloaded method: the integer finds its variant among six, by the
    # same arguments as the plain function of the one variant it reaches.
    value = connect.CValueType(32, 5)
    compare("CValueType.getResult(EHex) (overloaded)",
            lambda: value.getResult(connect.CValueType.EHex),
            lambda: _connect.CValueType_getResult(value, connect.CValueType.EHex))
    compare("CUtil.replace(text, str, str) (three variants)",
            lambda: connect.CUtil.replace("a-b", "-", "+"),
            lambda: _connect.CUtil_replace("a-b", "-", "+"))
    compare("CUtil_replace dispatch against CUtil_getQualifiedName",
            lambda: _connect.CUtil_replace("a-b", "-", "+"),
            lambda: _connect.CUtil_getQualifiedName("a-b", "-", "+"))
    # A method returning a shared owner, against a plain result of the same
    # object and arguments.
    compare("CTestSpecification.getAnalyzer(True) (shared owner)",
            lambda: specification.getAnalyzer(True),
            lambda: _connect.CTestSpecification_getAnalyzer(specification, True))
    compare("CTestSpecification_getAnalyzer against a text result",
            lambda: _connect.CTestSpecification_getAnalyzer(specification, True),
            lambda: _connect.CTestSpecification_getTestId(specification))

    strings = connect.StrVector()
    for index in range(10000):
        strings.push_back("string %d" % index)
    seconds = best_seconds(lambda: list(strings), 10)
    print("%-58s %8.1f us" % ("list(StrVector of 10 000 strings)", seconds / 10 * 1e6))


if __name__ == "__main__":
    main()
