"""Runs the example program's test specifications
(examples/target/example_tests.yaml) on the simulated target with
CTestCase.runTest and prints each test's id with its outcome, then a summary
line; factorial-5 records coverage and profiler while it runs and checks them.
A test that cannot run is reported with the reason. The IDE works on a copy
of the program's folder in a temporary folder, where the analyzer's document
and its exports land. DUVALINK_PATH names the library's folder (the
simulator's)."""
from __future__ import print_function

import ctypes
import os
import shutil
import sys
import tempfile

from velmora import connect

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(HERE, "target")
TESTS = os.path.join(TARGET, "example_tests.yaml")


def create_instance(folder):
    """Makes the simulated IDE instance for the demo, its workspace in
    folder; its process id."""
    lib = ctypes.CDLL(os.path.join(os.environ["DUVALINK_PATH"], "Duvalink.dll"))
    pid = ctypes.c_uint32(0)
    port = ctypes.c_uint16(0)
    workspace = os.path.join(folder, "example.xjrf")
    lib.DuvalinkSim_CreateInstance(workspace.encode("utf-8"), b"testrun", None, ctypes.byref(pid),
                                   ctypes.byref(port))
    return pid.value


def first_line(text):
    """The first line of a message, without the place it was raised at."""
    return text.strip().split("\n")[0].split("  [")[0]


def run_tests(runner, spec, counts):
    """Runs spec (merged with its bases) when it names a function, then the
    tests derived from it."""
    merged = spec.merge()
    if merged.getFunctionUnderTest(True).getName():
        try:
            runner.runTest(merged, connect.StrVector())
            result = runner.getTestResults()
            outcome = "failed" if result.isError() else "passed"
            detail = ""
            if result.isError():
                detail = " (" + first_line(result.toUIString() or result.getExceptionString()) + ")"
        except Exception as error:  # the run itself raised: the test could not run
            outcome = "error"
            detail = " (" + first_line(str(error)) + ")"
        counts[outcome] += 1
        print("%-22s %s%s" % (spec.getTestId(), outcome, detail))
    for index in range(spec.getNoOfDerivedSpecs()):
        run_tests(runner, spec.getDerivedTestSpec(index), counts)


def main(args):
    folder = tempfile.mkdtemp(prefix="velm-testrun-")
    try:
        for name in os.listdir(TARGET):
            shutil.copy(os.path.join(TARGET, name), folder)
        return run_all(folder, args)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run_all(folder, args):
    """Downloads the program of folder and runs the tests of the file that
    args name (the example's when none)."""
    cmgr = connect.ConnectionMgr()
    cmgr.connect(create_instance(folder))
    facade = connect.CDebugFacade(cmgr)
    loader = facade.getLoaderController()
    primary = connect.CLoaderController.DLIST_PRIMARY
    loader.clearDownloadList(primary)
    loader.addToDownloadList(primary, "app.lst", False, "")
    facade.download()

    root = connect.CTestSpecification.load(args[0] if args else TESTS)
    runner = connect.CTestCase(cmgr)
    counts = {"passed": 0, "failed": 0, "error": 0}
    run_tests(runner, root, counts)
    print("%d tests: %d passed, %d failed, %d could not run" %
          (sum(counts.values()), counts["passed"], counts["failed"], counts["error"]))
    del runner
    cmgr.disconnect()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
