"""Loads the example program's test specifications
(examples/target/example_tests.yaml) and prints each test's id and the
function it calls, as merged with the tests it derives from."""
from __future__ import print_function

import os
import sys

from velmora import connect

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "target", "example_tests.yaml")


def print_tests(spec, depth):
    merged = spec.merge()
    function = merged.getFunctionUnderTest(True)
    params = connect.StrVector()
    function.getPositionParams(params)
    print("%s%s: %s(%s)" % ("  " * depth, spec.getTestId(), function.getName() or "-", ", ".join(params)))
    for index in range(spec.getNoOfDerivedSpecs()):
        print_tests(spec.getDerivedTestSpec(index), depth + 1)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else TESTS
    root = connect.CTestSpecification.load(path)
    print_tests(root, 0)
    print("%d tests, %d to run" % (root.getNoOfTests(False), root.getNoOfTests(True)))


if __name__ == "__main__":
    main()
