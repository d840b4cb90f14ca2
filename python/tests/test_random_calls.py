"""A seeded run of random calls (support/randomcalls.py) in a child process:
methods and functions of the module with fitting and hostile arguments, None
for each object parameter, containers and iterators changed between taking
and using them, deletions and collections, test runs ended by SIGINT at a
random moment whose handler makes calls of its own, on a manager connected to
the simulator with the example program and its test file. The run must end
without a failure, a crash, a sanitizer's report or a hang; otherwise the
test fails with the last calls logged (and the stacks of a call that hung).
The moments of the SIGINTs depend on the machine's speed, so the calls after
the first one may differ from run to run; the pass criteria do not.
VELM_RANDOM_CALLS_SEED and VELM_RANDOM_CALLS choose the seed and the number of
calls, for longer runs by hand."""
import os
import shutil
import signal
import tempfile
import unittest

from simsupport import run_python, simulator_path, tail

DRIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support", "randomcalls.py")
SEED = 1
CALLS = 80000

# What the sanitizers print where they go on after a report.
REPORTS = ("runtime error:", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer")
WATCHDOG = "WATCHDOG:"


def last_calls(log):
    """The end of the driver's log: its last calls and, after a hang, the
    stacks that the companion wrote."""
    if not os.path.exists(log):
        return ""
    text = tail(log, 100000)
    lines = text.splitlines()
    marks = [index for index, line in enumerate(lines) if line.startswith(WATCHDOG)]
    if not marks:
        return "\n".join(lines[-15:])
    return "\n".join(lines[max(0, marks[0] - 15):marks[0] + 400])


class RandomCallTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-py-random-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_random_calls_return_or_raise(self):
        seed = int(os.environ.get("VELM_RANDOM_CALLS_SEED", SEED))
        calls = int(os.environ.get("VELM_RANDOM_CALLS", CALLS))
        log = os.path.join(self.folder, "calls.log")
        output = os.path.join(self.folder, "output.txt")
        environment = dict(os.environ, DUVALINK_PATH=os.path.dirname(simulator_path()))
        # A call that hangs ends the driver by its own alarm; this bounds the
        # whole run as well.
        status = run_python([DRIVER, log, str(seed), str(calls)], 300 + calls // 100, output, environment)
        with open(output, "rb") as text:
            printed = text.read().decode("utf-8", "replace")
        reports = [line for line in printed.splitlines() if any(report in line for report in REPORTS)]
        if status != 0 or reports:
            if status is None:
                what = "hung"
            elif status == -signal.SIGALRM:
                what = "was ended by its alarm: the last call did not return"
            else:
                what = "ended with status %s" % status
            self.fail("seed %d: the driver %s%s\n--- last calls\n%s\n--- output\n%s" % (
                seed, what, "; " + reports[0] if reports else "", last_calls(log),
                "\n".join(line for line in tail(output, 60).splitlines() if "detected a memory leak" not in line)))


if __name__ == "__main__":
    unittest.main()
