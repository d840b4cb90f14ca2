"""Loads the test specifications and the bench configuration that the
example program keeps in the comments of examples/target/mathx.c, prints
each test and whether the bench's filter "arithmetic" selects its function,
adds a test, and saves the file back. The file is written to a copy in a
temporary folder, removed at the end, unless another path is given."""
from __future__ import print_function

import os
import shutil
import sys
import tempfile

from velmora import connect

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "target", "mathx.c")


def main():
    scratch = None
    if len(sys.argv) > 1:
        path = sys.argv[1]
    else:
        scratch = tempfile.mkdtemp(prefix="velmora-example-")
        path = os.path.join(scratch, "mathx.c")
        shutil.copy(SOURCE, path)
    try:
        show_and_extend(path)
    finally:
        # The copy was shown; the example leaves nothing of its own behind.
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)


def show_and_extend(path):
    sourceFile = connect.CSourceCodeFile()
    bench = sourceFile.load(path)
    root = bench.getTestSpecification(False)
    arithmetic = bench.getTestFilter("arithmetic")
    for index in range(root.getNoOfDerivedSpecs()):
        spec = root.getDerivedTestSpec(index)
        function = spec.getFunctionUnderTest(True).getName()
        print("%s: %s, selected: %s" % (spec.getTestId(), function,
                                         arithmetic.filterFunction("", "mathx.c", function)))

    # Appended after the last test, it is written into that test's comment.
    root.addChildAndSetParent(-1, connect.CTestSpecification.parseTestSpec(
        "id: divide-9-3\nfunc: [divide, [9, 3], rv]\nassert:\n  expressions: [rv == 3]\n"))
    sourceFile.save(bench)
    sourceFile.close()
    print(sourceFile.getErrors() or "saved %s:" % path)
    with open(path) as saved:
        print("/*~" + saved.read().split("/*~", 1)[1])

if __name__ == "__main__":
    main()
