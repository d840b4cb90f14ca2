"""Ctrl-C while the module loads raises KeyboardInterrupt, as at any other
moment of a script: a child process imports velmora.connect with a SIGINT
due at a seeded random moment of its CPU time, from well into the import
(before the extension module loads) to a little after its end (a timer of the process's CPU clock sends it, so
that a busy machine moves nothing), and must end with KeyboardInterrupt,
however far the import had come."""

import random
import signal
import subprocess
import sys
import unittest

SEED = 1216
TRIES = 24
# The SIGINT is due this far into the import's CPU time (shares of the
# import's own CPU time, measured first): from before the extension module's
# load, through it, to after the import.
EARLIEST_SHARE = 0.4
LATEST_SHARE = 1.1

# argv[1]: the CPU time in nanoseconds at which SIGINT is due, or "measure"
# for the import's CPU time alone. Prints what ended it. It always ends: it
# works until the timer has fired.
CHILD = r"""
import ctypes, ctypes.util, os, signal, sys, time

class Timespec(ctypes.Structure):
    _fields_ = [("sec", ctypes.c_long), ("nsec", ctypes.c_long)]

class Itimerspec(ctypes.Structure):
    _fields_ = [("interval", Timespec), ("value", Timespec)]

class Sigevent(ctypes.Structure):
    _fields_ = [("value", ctypes.c_void_p), ("signo", ctypes.c_int), ("notify", ctypes.c_int),
                ("rest", ctypes.c_byte * 48)]

def cpu_ns():
    times = os.times()
    return int((times[0] + times[1]) * 1e9)

if sys.argv[1] == "measure":
    start = cpu_ns()
    from velmora import connect
    print("cpu_ns %d" % (cpu_ns() - start))
    sys.exit(0)

libc = ctypes.CDLL(None)
if not hasattr(libc, "timer_create"):
    libc = ctypes.CDLL(ctypes.util.find_library("rt"))
CLOCK_PROCESS_CPUTIME_ID, SIGEV_SIGNAL = 2, 0
event = Sigevent()
event.signo, event.notify = signal.SIGINT, SIGEV_SIGNAL
timer = ctypes.c_void_p()
assert libc.timer_create(CLOCK_PROCESS_CPUTIME_ID, ctypes.byref(event), ctypes.byref(timer)) == 0
due = int(sys.argv[1])
spec = Itimerspec()
spec.value.sec, spec.value.nsec = due // 1000000000, due % 1000000000
left = Itimerspec()
try:
    libc.timer_settime(timer, 0, ctypes.byref(spec), None)
    from velmora import connect
    # Work until the timer has sent the SIGINT; KeyboardInterrupt comes at
    # once after that.
    libc.timer_gettime(timer, ctypes.byref(left))
    while left.value.sec or left.value.nsec:
        libc.timer_gettime(timer, ctypes.byref(left))
    time.sleep(1)
    print("not interrupted")
except KeyboardInterrupt:
    print("interrupted")
"""


def run_child(argument):
    # As from a terminal, also when the test runs with SIGINT ignored.
    child = subprocess.Popen([sys.executable, "-c", CHILD, argument], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    out, err = child.communicate()
    return child.returncode, out.decode("utf-8").strip(), err.decode("utf-8")


class InterruptWhileLoadingTest(unittest.TestCase):

    def test_every_sigint_during_the_import_raises_keyboard_interrupt(self):
        status, out, err = run_child("measure")
        self.assertEqual(0, status, err)
        import_ns = int(out.split()[1])
        choose = random.Random(SEED)
        lost = []
        for _ in range(TRIES):
            due = max(1, int(choose.uniform(EARLIEST_SHARE, LATEST_SHARE) * import_ns))
            status, out, err = run_child(str(due))
            if out != "interrupted":
                lost.append((due, status, out, err[-300:]))
        self.assertFalse(lost, "seed %d, import %d ns of CPU time; SIGINTs not raised as KeyboardInterrupt "
                               "(due at ns, status, output, error output): %s" % (SEED, import_ns, lost))


if __name__ == "__main__":
    unittest.main()
