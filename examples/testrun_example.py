"""Runs the example program's test specifications
(examples/target/example_tests.yaml) on the simulated target with
CTestCase.runTest and prints each test's id with its outcome, then a summary
line. A test that cannot run yet (an analyzer run, say) is reported with the
reason. DUVALINK_PATH names the library's folder (the simulator's)."""
from __future__ import print_function

import ctypes
import os
import sys

from velmora import connect

HERE = os.path.dirname(os.path.abspath(__file__))
WORKSPACE = os.path.join(HERE, "target", "example.xjrf")
TESTS = os.path.join(HERE, "target", "example_tests.yaml")


def create_instance():
    """Makes the simulated IDE instance for the demo; its process id."""
    lib = ctypes.CDLL(os.path.join(os.environ["DUVALINK_PATH"], "Duvalink.dll"))
    pid = ctypes.c_uint32(0)
    port = ctypes.c_uint16(0)
    lib.DuvalinkSim_CreateInstance(WORKSPACE.encode("utf-8"), b"testrun", None, ctypes.byref(pid),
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
    cmgr = connect.ConnectionMgr()
    cmgr.connect(create_instance())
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
