"""The random-call driver's companion (randomcalls.py), in a process of its
own, as the user at a terminal is:

    companion.py PID LOG WATCH CALL_SECONDS DUMP_SECONDS PYTHON_STACKS

It reads requests of the driver PID, one a line, from its standard input and
answers on its standard output:
- "interrupt MS": sends SIGINT to the driver MS milliseconds from now, as
  Ctrl-C at the terminal does, and again every REPEAT_SECONDS after that, as
  a user does whom the first one did not help;
- "over": the call that the interrupt was meant for has returned: it is not
  sent any more; answers the number of SIGINTs sent so far.
The end of its input ends it.

It also watches the driver's calls: the file WATCH holds in its first 8 bytes
the number of the call that runs (0: none). A call that runs for
PATIENCE_SECONDS gets SIGINT as well, every REPEAT_SECONDS, as from a user who
waited long enough. When one call runs for CALL_SECONDS all the same, the
companion writes to the end of LOG what the driver was doing: the
Python stacks (SIGUSR2, which the driver's faulthandler answers, when
PYTHON_STACKS is 1) and the native stacks of every thread (gdb, where
installed, for at most DUMP_SECONDS); then SIGALRM ends the driver."""
from __future__ import print_function

import errno
import mmap
import os
import select
import signal
import struct
import subprocess
import sys
import time

# How often the watch is read.
POLL_SECONDS = 0.1
REPEAT_SECONDS = 0.3
PATIENCE_SECONDS = 5


def executable(name):
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    return None


def retried(function, *arguments):
    """function(*arguments), again after each interruption by a signal
    (Python 2.7 does not retry)."""
    while True:
        try:
            return function(*arguments)
        except (OSError, IOError, select.error) as error:
            if error.args[0] != errno.EINTR:
                raise


def dump_stacks(pid, log_path, call, seconds, python_stacks, dump_seconds):
    with open(log_path, "a") as log:
        log.write("WATCHDOG: call %d has not returned after %d s; what the driver was doing follows\n"
                  % (call, seconds))
    if python_stacks:
        os.kill(pid, signal.SIGUSR2)
        time.sleep(1)
    gdb = executable("gdb")
    if gdb is None:
        with open(log_path, "a") as log:
            log.write("WATCHDOG: no gdb for the native stacks\n")
        return
    environment = dict(os.environ)
    environment.pop("LD_PRELOAD", None)
    with open(log_path, "ab") as log, open(os.devnull, "rb") as nothing:
        child = subprocess.Popen([gdb, "-nx", "-batch", "-p", str(pid), "-ex", "thread apply all bt"],
                                 stdin=nothing, stdout=log, stderr=subprocess.STDOUT, env=environment)
        deadline = time.time() + dump_seconds
        while child.poll() is None and time.time() < deadline:
            time.sleep(0.2)
        if child.poll() is None:
            child.kill()
            child.wait()
    with open(log_path, "a") as log:
        log.write("WATCHDOG: end of the stacks\n")


def main(pid, log_path, watch_path, call_seconds, dump_seconds, python_stacks):
    # Ctrl-C at a terminal reaches the whole process group; it is the
    # driver's to answer.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    with open(watch_path, "r+b") as source:
        watch = mmap.mmap(source.fileno(), 8)
    due = None
    impatient = None
    sent = 0
    watched, since = 0, time.time()
    pending = b""
    while True:
        next_due = min(moment for moment in (due, impatient, time.time() + POLL_SECONDS) if moment is not None)
        wait = max(0.0, next_due - time.time())
        readable = retried(select.select, [0], [], [], wait)[0]
        if readable:
            data = retried(os.read, 0, 4096)
            if not data:
                return 0
            pending += data
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                words = line.split()
                if words[:1] == [b"interrupt"]:
                    due = time.time() + int(words[1]) / 1000.0
                elif words[:1] == [b"over"]:
                    retried(os.write, 1, ("%d\n" % sent).encode("ascii"))
                    due = None
        call = struct.unpack_from("q", watch, 0)[0]
        now = time.time()
        if call != watched:
            watched, since = call, now
            impatient = None
        elif call != 0 and now - since >= call_seconds:
            dump_stacks(pid, log_path, call, call_seconds, python_stacks, dump_seconds)
            os.kill(pid, signal.SIGALRM)
            return 0
        elif call != 0 and impatient is None and now - since >= PATIENCE_SECONDS:
            impatient = now
        if due is not None and now >= due:
            due = now + REPEAT_SECONDS
        elif impatient is not None and now >= impatient:
            impatient = now + REPEAT_SECONDS
        else:
            continue
        os.kill(pid, signal.SIGINT)
        sent += 1


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]),
                  sys.argv[6] == "1"))
