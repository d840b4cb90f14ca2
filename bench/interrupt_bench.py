"""How soon Ctrl-C ends a test run that does not end by itself, as a user
meets it, run by hand against a release build's module under each
interpreter:

  PYTHONPATH=build-release/python DUVALINK_PATH=build-release/bin python3 bench/interrupt_bench.py
  PYTHONPATH=build-release/python DUVALINK_PATH=build-release/bin env PYENV_VERSION=2.7.18 python \\
      bench/interrupt_bench.py

Each run is a process of its own whose test loops without end: it calls a
stubbed function, or passes a test point, over and over, and the target
stops again at once after every hit, or it runs without a stop while the
runner polls it. SIGINT comes once the process has
worked in the loop for a while (counted in its CPU time). Measured on the
wall clock, from SIGINT:
- in a user's script calling CTestCase.runTest, to its KeyboardInterrupt
  (goal: at most 0.5 s each time); also with the interrupt sent by a
  watchdog thread of the script (os.kill of its own process,
  signal.pthread_kill of the main thread, signal.raise_signal,
  _thread.interrupt_main, as the interpreter has them), from its sending;
- in the runner script examples/testrun_example.py, after FINISHED tests
  that ran to their end: to its line that tells of the interruption and of
  the reports it writes (sigint_to_told_s, goal: at most 0.5 s each time),
  and to its exit with status 130, the interrupted test cleaned up, the
  target restored and the reports of the run written (sigint_to_exit_s,
  goal: at most 2 s each time).
Each is measured ROUNDS times; the mean and the largest are printed, the
goal judges the largest (<figure>_goal_met 1 or 0). bench_runaway_bench
measures the same inside the library, and how far a run's time-out is
overshot."""
from __future__ import print_function

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER_SCRIPT = os.path.join(HERE, "..", "examples", "testrun_example.py")
# The loop program and the start of a child script, as the tests have them.
sys.path.insert(0, os.path.join(HERE, "..", "python", "tests"))
import simsupport  # noqa: E402

ROUNDS = 5
GOAL_SCRIPT_S = 0.5
GOAL_RUNNER_TOLD_S = 0.5
GOAL_RUNNER_S = 2.0
# The tests that the runner script runs to their end before the loop, whose
# reports it writes after SIGINT.
FINISHED = 20
# The runner's line once SIGINT ended its run.
TOLD = "interrupted: writing the reports of %d finished tests" % FINISHED
# The CPU time a process works after it announced the run before SIGINT.
INTO_THE_LOOP_CPU_S = 0.3
# A process that has not ended this long after SIGINT is killed, and the
# benchmark fails.
GIVE_UP_S = 60

STUB_LOOP = simsupport.STUB_LOOP
POINT_LOOP = simsupport.point_loop("loop.c")
# A test that runs without a stop: the runner polls it, sleeping between.
POLLED_LOOP = "id: polled-loop\nfunc: [countPasses, [%d], rv]\n" % simsupport.ENDLESS
# The runner script's tests run before the loop.
WARM_UP = """id: warm-up-%d
func: [callStubbed, [4], rv]
"""

# The ways a watchdog thread of the script interrupts the main thread, where
# the interpreter has them.
THREAD_WAYS = [way for way, has in (
    ("os.kill", True), ("pthread_kill", hasattr(signal, "pthread_kill")),
    ("raise_signal", hasattr(signal, "raise_signal")), ("interrupt_main", True)) if has]

# Runs one test in the folder's program; prints "running" before, and the
# time of KeyboardInterrupt. With a way of THREAD_WAYS, a thread of the
# script interrupts it once the process has worked in the loop for
# INTO_THE_LOOP_CPU_S, and prints when it sent first.
USER_SCRIPT = r"""
import signal, sys, threading, time

folder, spec_text, way, into_the_loop = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
""" + simsupport.CONNECT_IN_FOLDER + r"""
loader = connect.CLoaderController(cmgr)
loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.join(folder, "loop.c"), False, "")
loader.download()
runner = connect.CTestCase(cmgr)
spec = connect.CTestSpecification.parseTestSpec(spec_text)
main = threading.current_thread().ident


def watchdog():
    start = sum(os.times()[:2])
    while sum(os.times()[:2]) - start < into_the_loop:
        time.sleep(0.01)
    print("sent at %r" % time.time())
    sys.stdout.flush()
    if way == "os.kill":
        os.kill(os.getpid(), signal.SIGINT)
    elif way == "pthread_kill":
        signal.pthread_kill(main, signal.SIGINT)
    elif way == "raise_signal":
        signal.raise_signal(signal.SIGINT)
    else:
        try:
            import _thread
        except ImportError:
            import thread as _thread
        _thread.interrupt_main()


print("running")
sys.stdout.flush()
if way != "outside":
    threading.Thread(target=watchdog).start()
try:
    runner.runTest(spec, connect.StrVector())
    print("ended")
except KeyboardInterrupt:
    print("interrupted at %r" % time.time())
sys.stdout.flush()
del runner, loader
cmgr.disconnect()
"""


def into_the_loop(process):
    if not simsupport.wait_for_cpu_seconds(process.pid, INTO_THE_LOOP_CPU_S, GIVE_UP_S):
        raise RuntimeError("the process ended, or did not work, before its loop")


def start(args):
    env = dict(os.environ)
    env["PYTHONUNBUFFERED"] = "1"
    for name in ("DUVALINK_SHAREDMEM_PID", "DUVALINK_TCP_PORT"):
        env.pop(name, None)
    # As from a terminal, also when this benchmark runs with SIGINT ignored.
    return subprocess.Popen([sys.executable] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))


def interrupt(process, first_line, told_line=None):
    """Waits for the line, lets the process work in its loop, sends SIGINT;
    the time it was sent, the time the process ended, its status, its
    output after the line and the time told_line came (when given)."""
    line = ""
    while not line.startswith(first_line):
        line = process.stdout.readline().decode("utf-8").strip()
        if not line:
            process.kill()
            raise RuntimeError("expected %r, got nothing" % first_line)
    into_the_loop(process)
    sent = time.time()
    process.send_signal(signal.SIGINT)
    told = None
    while told_line is not None:
        line = process.stdout.readline().decode("utf-8")
        if not line:
            process.kill()
            raise RuntimeError("no line %r after SIGINT" % told_line)
        if line.strip() == told_line:
            told = time.time()
            break
    while process.poll() is None:
        if time.time() - sent > GIVE_UP_S:
            process.kill()
            raise RuntimeError("the process did not end after SIGINT")
        time.sleep(0.001)
    ended = time.time()
    out = process.stdout.read().decode("utf-8")
    err = process.stderr.read().decode("utf-8")
    return sent, ended, process.returncode, out + err, told


def in_a_script(folder, spec):
    sent, _, status, out, _ = interrupt(start(["-c", USER_SCRIPT, folder, spec, "outside", "0"]), "running")
    if not out.startswith("interrupted at "):
        raise RuntimeError("no KeyboardInterrupt (status %s): %s" % (status, out))
    return float(out.split("\n")[0].split(" ")[-1]) - sent


def from_a_thread(folder, spec, way):
    """The time from the watchdog thread's interrupt to the script's
    KeyboardInterrupt."""
    process = start(["-c", USER_SCRIPT, folder, spec, way, str(INTO_THE_LOOP_CPU_S)])
    try:
        out, err = process.communicate()
    finally:
        if process.poll() is None:
            process.kill()
    lines = out.decode("utf-8").split("\n")
    times = dict((line.split(" at ")[0], float(line.split(" at ")[1])) for line in lines if " at " in line)
    if "interrupted" not in times or "sent" not in times:
        raise RuntimeError("no KeyboardInterrupt after %s (status %s): %s" % (way, process.returncode,
                                                                           (out + err).decode("utf-8")))
    return times["interrupted"] - times["sent"]


def as_item(spec):
    """A test specification as an item of the list in a C comment."""
    lines = spec.strip().split("\n")
    return "  - " + lines[0] + "\n" + "".join("    " + line + "\n" for line in lines[1:])


def in_the_runner(folder, spec):
    """The runner script on loop.c of the folder, its tests kept in a comment
    there; the report goes into the folder's report/. The times from SIGINT
    to the line that tells of the reports and to the exit."""
    tests = os.path.join(folder, "loop.c")
    with open(tests, "w") as source:
        source.write(simsupport.LOOP_PROGRAM + "/*#\n" + "".join(as_item(WARM_UP % number)
                                                                for number in range(FINISHED)) +
                     as_item(spec) + " */\n")
    report_dir = os.path.join(folder, "report")
    shutil.rmtree(report_dir, ignore_errors=True)
    # The line of the last test run before, then the loop.
    process = start([RUNNER_SCRIPT, tests, "--report-dir", report_dir])
    sent, ended, status, out, told = interrupt(process, "warm-up-%d " % (FINISHED - 1), TOLD)
    if status != 130:
        raise RuntimeError("the runner ended with %s: %s" % (status, out))
    return told - sent, ended - sent


def measure(titles, goals, run):
    """Runs run ROUNDS times; it gives one time for each title (a single
    one, or a tuple); prints the mean and the largest of each against its
    goal."""
    took = [run() for _ in range(ROUNDS)]
    if not isinstance(titles, tuple):
        titles, goals, took = (titles,), (goals,), [(each,) for each in took]
    for index, (title, goal) in enumerate(zip(titles, goals)):
        times = [each[index] for each in took]
        largest = max(times)
        print("%-62s mean %6.3f s  largest %6.3f s  goal <= %.1f s  %s_goal_met %d" % (
            title, sum(times) / len(times), largest, goal, title.split(" ")[0], largest <= goal))


def main():
    if "DUVALINK_PATH" not in os.environ:
        sys.exit("DUVALINK_PATH must name the folder of Duvalink.dll (build-release/bin)")
    print("Python %d.%d, %d rounds each, wall-clock time from SIGINT" % (
        sys.version_info[0], sys.version_info[1], ROUNDS))
    # A private folder for each: the runner downloads every C source of its
    # folder.
    folder = tempfile.mkdtemp(prefix="velm-interrupt-bench-")
    script_folder = os.path.join(folder, "script")
    runner_folder = os.path.join(folder, "runner")
    try:
        for each in (script_folder, runner_folder):
            os.mkdir(each)
        with open(os.path.join(script_folder, "loop.c"), "w") as source:
            source.write(simsupport.LOOP_PROGRAM)
        for name, spec in (("stub", STUB_LOOP), ("test point", POINT_LOOP), ("polled", POLLED_LOOP)):
            measure("sigint_to_interrupt_s (script, %s loop)" % name, GOAL_SCRIPT_S,
                    lambda: in_a_script(script_folder, spec))
            for way in THREAD_WAYS:
                measure("sigint_to_interrupt_s (script, %s loop, %s from a thread)" % (name, way), GOAL_SCRIPT_S,
                        lambda: from_a_thread(script_folder, spec, way))
            measure(("sigint_to_told_s (runner script, %s loop)" % name,
                     "sigint_to_exit_s (runner script, %s loop, exit 130)" % name),
                    (GOAL_RUNNER_TOLD_S, GOAL_RUNNER_S), lambda: in_the_runner(runner_folder, spec))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
