"""Ctrl-C at any moment of a call that waits without limit ends it with
KeyboardInterrupt and leaves the CPU stopped: also when SIGINT comes while
the call is still on its way into the connection library's wait, which takes
SIGINT itself only once it has begun, whichever thread of the script the
kernel gives it to, and when the call runs on a thread of the script other
than the main thread (where it ends with the system's "Interrupted by the
user.", as Python raises KeyboardInterrupt on the main thread only). A
process of its own sends SIGINT at seeded random moments from the start of
each call on, hundreds of times per wait; a call that has not ended long
after its SIGINT gets another one, is counted as hung and fails the test.
A SIGINT that came while a thread of the script was between calls, which
the main thread or another call took, ends none of that thread's later
calls."""

import os
import random
import signal
import subprocess
import sys
import threading
import time
import unittest

try:
    import faulthandler
except ImportError:
    faulthandler = None
try:
    import queue
except ImportError:
    import Queue as queue

from velmora import connect

from simsupport import SPIN, SPIN_PROGRAM, LockKeptTillItWaits, SimulatorTestCase


SEED = 1215
TRIES_PER_WAIT = 150
# SIGINT comes this many microseconds after the call starts, at most: the
# way into the library's wait takes far less, so that about every moment of
# it is met, and some SIGINTs come during the wait itself.
LATEST_SIGNAL_US = 1500
# A call still running this long after its SIGINT is hung: far beyond what
# any machine takes to end it.
HUNG_AFTER_S = 20
# A process hung this often is ended, so that it never holds the test run.
RESCUES_BEFORE_KILL = 3

# Ctrl-C comes from outside the interpreter. This process says when it is
# ready, then for each line "go MICROSECONDS" sends SIGINT that many
# microseconds after it, and answers the line "over" (the call has ended)
# with the number of SIGINTs it had to send again because the call did not
# end in time.
SENDER = r"""
import os, select, signal, sys, time
pid, hung_after, rescues_before_kill = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
signal.signal(signal.SIGINT, signal.SIG_IGN)
pending = [b""]

def read_line(timeout):
    # The next line, None when none came within timeout, b"" at the end.
    deadline = None if timeout is None else time.time() + timeout
    while b"\n" not in pending[0]:
        left = None if deadline is None else max(0.0, deadline - time.time())
        if not select.select([0], [], [], left)[0]:
            return None
        data = os.read(0, 4096)
        if not data:
            return b""
        pending[0] += data
    line, pending[0] = pending[0].split(b"\n", 1)
    return line

os.write(1, b"ready\n")
while True:
    line = read_line(None)
    if not line:
        break
    delay = int(line.split()[1]) / 1000000.0
    if delay > 0:
        time.sleep(delay)
    os.kill(pid, signal.SIGINT)
    rescues = 0
    line = read_line(hung_after)
    while line is None:
        rescues += 1
        sys.stderr.write("test_interrupt_any_moment: a call did not end on SIGINT\n")
        if rescues > rescues_before_kill:
            os.kill(pid, signal.SIGKILL)
            sys.exit(1)
        os.kill(pid, signal.SIGINT)
        line = read_line(hung_after)
    if not line:
        break
    os.write(1, ("%d\n" % rescues).encode("ascii"))
"""

Exec = connect.CExecutionController
Debug = connect.DuvalinkDebug

# The shapes with a second thread take fewer tries each: together with the
# ones above, a few hundred per interpreter keep the suite's time reasonable.
TRIES_PER_THREAD_SHAPE = 100


class Worker(object):
    """A thread of the script that makes the calls it is given, one at a
    time, and tells how each ended: ("interrupted", text) for the system's
    interruption or KeyboardInterrupt, else ("returned" or "raised",
    text)."""

    def __init__(self):
        self.jobs = queue.Queue()
        self.outcomes = queue.Queue()
        # Set right before the thread makes its job's call.
        self.started = False
        self.thread = threading.Thread(target=self.loop)
        self.thread.daemon = True
        self.thread.start()

    def loop(self):
        while True:
            job = self.jobs.get()
            if job is None:
                return
            try:
                self.started = True
                outcome = ("returned", repr(job()))
            except KeyboardInterrupt:
                outcome = ("interrupted", "KeyboardInterrupt")
            except EnvironmentError as error:
                outcome = ("interrupted" if "Interrupted by the user." in str(error) else "raised", repr(error))
            except Exception as error:
                outcome = ("raised", repr(error))
            self.outcomes.put(outcome)

    def call(self, job):
        self.jobs.put(job)
        return self.outcomes.get()

    def start_inside(self, job):
        """Hands job to the thread and returns once the thread is inside
        the job's call: inside a LockKeptTillItWaits, this thread takes the
        interpreter's lock back only once the call let go of it in its first
        wait."""
        self.started = False
        self.jobs.put(job)
        while not self.started:
            time.sleep(0)

    def stop(self):
        self.jobs.put(None)
        self.thread.join()


class InterruptAtAnyMomentTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-interrupt-any-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.saved_handler = signal.signal(signal.SIGINT, signal.default_int_handler)
        self.download_program(SPIN_PROGRAM)
        self.facade = connect.CDebugFacade(self.cmgr)
        self.sender = subprocess.Popen([sys.executable, "-c", SENDER, str(os.getpid()), str(HUNG_AFTER_S),
                                        str(RESCUES_BEFORE_KILL)], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        # However long the sender takes to start on a busy machine.
        self.assertEqual(b"ready\n", self.sender.stdout.readline())

    def tearDown(self):
        self.sender.stdin.close()
        self.sender.stdout.close()
        self.sender.wait()
        signal.signal(signal.SIGINT, self.saved_handler)
        del self.facade
        SimulatorTestCase.tearDown(self)

    def interrupted(self, call, delay_us):
        """Calls call with SIGINT delay_us after its start: None when it
        ended with KeyboardInterrupt, else what it raised or returned; and
        how often SIGINT had to come again."""
        ended_by = None
        try:
            os.write(self.sender.stdin.fileno(), ("go %d\n" % delay_us).encode("ascii"))
            ended_by = repr(call())
        except KeyboardInterrupt:
            pass
        except Exception as error:
            ended_by = repr(error)
        if ended_by is None:
            os.write(self.sender.stdin.fileno(), b"over\n")
            return None, int(self.sender.stdout.readline())
        # The SIGINT meant for the call may come yet: it must not hit the
        # test.
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        try:
            os.write(self.sender.stdin.fileno(), b"over\n")
            rescues = int(self.sender.stdout.readline())
        finally:
            signal.signal(signal.SIGINT, signal.default_int_handler)
        return ended_by, rescues

    def failed_tries(self, name, prepare, call):
        """TRIES_PER_WAIT times: prepare(), then call with SIGINT at a random
        moment; each try must end by that SIGINT, with the CPU stopped. The
        text of the tries that did not, None when all did."""
        choose = random.Random(SEED)
        hung, not_interrupted, running = [], [], []
        for _ in range(TRIES_PER_WAIT):
            prepare()
            delay_us = choose.randint(0, LATEST_SIGNAL_US)
            ended_by, rescues = self.interrupted(call, delay_us)
            if rescues > 0:
                hung.append(delay_us)
            if ended_by is not None:
                not_interrupted.append((delay_us, ended_by))
            if not self.facade.getCPUStatus().isStopped():
                running.append(delay_us)
                self.facade.stop()
        if not (hung or not_interrupted or running):
            return None
        return ("%s: of %d tries, %d hung (SIGINT after %s us), %d ended without KeyboardInterrupt (%s), %d left "
                "the CPU running (%s)" % (name, TRIES_PER_WAIT, len(hung), hung, len(not_interrupted),
                                          not_interrupted, len(running), running))

    def assert_every_try_ends(self, cases):
        """cases: (name, prepare, call) as failed_tries takes them."""
        failed = [text for text in (self.failed_tries(*case) for case in cases) if text is not None]
        self.assertFalse(failed, "seed %d:\n%s" % (SEED, "\n".join(failed)))

    def failed_tries_in_a_worker(self, name, prepare, call):
        """As failed_tries, with call made by a thread of the script while
        the main thread waits for it; the main thread's handler records each
        SIGINT, which Python must still see. A SIGINT belongs to the calls
        under way when it comes, so its moments count from the call's first
        wait on (the way into a wait is met by the shapes above)."""
        choose = random.Random(SEED)
        hung, not_interrupted, unseen, running = [], [], [], []
        seen = []
        signal.signal(signal.SIGINT, lambda signum, frame: seen.append(signum))
        worker = Worker()
        try:
            for _ in range(TRIES_PER_THREAD_SHAPE):
                prepare()
                delay_us = choose.randint(0, LATEST_SIGNAL_US)
                seen_before = len(seen)
                with LockKeptTillItWaits():
                    worker.start_inside(call)
                    os.write(self.sender.stdin.fileno(), ("go %d\n" % delay_us).encode("ascii"))
                ended_by, text = worker.outcomes.get()
                deadline = time.time() + HUNG_AFTER_S
                while len(seen) == seen_before and time.time() < deadline:
                    time.sleep(0.001)
                os.write(self.sender.stdin.fileno(), b"over\n")
                if int(self.sender.stdout.readline()) > 0:
                    hung.append(delay_us)
                if ended_by != "interrupted":
                    not_interrupted.append((delay_us, text))
                if len(seen) == seen_before:
                    unseen.append(delay_us)
                if not self.facade.getCPUStatus().isStopped():
                    running.append(delay_us)
                    self.facade.stop()
        finally:
            worker.stop()
            signal.signal(signal.SIGINT, signal.default_int_handler)
        if not (hung or not_interrupted or unseen or running):
            return None
        return ("%s in a worker thread: of %d tries, %d hung (SIGINT after %s us), %d ended without the "
                "interruption (%s), %d SIGINTs never reached the main thread's handler (%s), %d left the CPU "
                "running (%s)" % (name, TRIES_PER_THREAD_SHAPE, len(hung), hung, len(not_interrupted),
                                  not_interrupted, len(unseen), unseen, len(running), running))

    def from_reset(self):
        self.facade.reset()

    def at_the_call_of_spin(self):
        self.facade.reset()
        self.facade.runUntilExpression("main", Exec.TOUT_1s)
        self.facade.stepOverHigh(Exec.TOUT_10s)

    def test_runs_that_wait_in_the_library(self):
        execution = Exec(self.cmgr)
        debug = execution.getDuvalinkDebug()
        # (name, what brings the CPU where the call starts, the call)
        cases = [
            ("CDebugFacade.run(TOUT_INF)", self.from_reset, lambda: self.facade.run(Exec.TOUT_INF)),
            ("CExecutionController.resetAndRun(TOUT_INF)", self.from_reset,
             lambda: execution.resetAndRun(Exec.TOUT_INF)),
            ("CDebugFacade.stepOverHigh(TOUT_INF)", self.at_the_call_of_spin,
             lambda: self.facade.stepOverHigh(Exec.TOUT_INF)),
            ("DuvalinkDebug.RunControl(rRun, without limit)", self.from_reset,
             lambda: debug.RunControl(Debug.rRun | Debug.rWaitForStop | Debug.rWaitTimeoutInf, 0, 0)),
        ]
        self.assert_every_try_ends(cases)

    def test_the_runners_wait_for_an_endless_test(self):
        runner = connect.CTestCase(self.cmgr)
        spec = connect.CTestSpecification.parseTestSpec(SPIN)
        results = connect.StrVector()
        self.assert_every_try_ends([("CTestCase.runTest", lambda: None, lambda: runner.runTest(spec, results))])
        # The runner cleaned up after each: the next test runs.
        runner.queltCpp("func: [twice, [21], rv]", results, False)
        self.assertFalse(runner.getTestResults().isError())
        self.assertEqual("42", runner.getHostVars().getValue("${_rv}"))

    def test_a_watchdog_thread_beside_the_wait(self):
        """The kernel may give SIGINT to the watchdog thread, which waits
        with signals let through, while the main thread is on its way into
        the library's wait."""
        stop = threading.Event()
        watchdog = threading.Thread(target=stop.wait)
        watchdog.daemon = True
        watchdog.start()
        # Python 3's own watchdog thread as well.
        if faulthandler is not None:
            faulthandler.dump_traceback_later(3600)
        try:
            cases = [
                ("CDebugFacade.run(TOUT_INF)", self.from_reset, lambda: self.facade.run(Exec.TOUT_INF)),
                ("CDebugFacade.stepOverHigh(TOUT_INF)", self.at_the_call_of_spin,
                 lambda: self.facade.stepOverHigh(Exec.TOUT_INF)),
            ]
            failed = []
            for name, prepare, call in cases:
                choose = random.Random(SEED)
                tries = []
                for _ in range(TRIES_PER_THREAD_SHAPE):
                    prepare()
                    delay_us = choose.randint(0, LATEST_SIGNAL_US)
                    ended_by, rescues = self.interrupted(call, delay_us)
                    if rescues > 0 or ended_by is not None or not self.facade.getCPUStatus().isStopped():
                        tries.append((delay_us, rescues, ended_by))
                        self.facade.stop()
                if tries:
                    failed.append("%s beside a watchdog thread: of %d tries these failed (SIGINT after us, times "
                                  "sent again, what ended the call): %s" % (name, TRIES_PER_THREAD_SHAPE, tries))
            self.assertFalse(failed, "seed %d:\n%s" % (SEED, "\n".join(failed)))
        finally:
            if faulthandler is not None:
                faulthandler.cancel_dump_traceback_later()
            stop.set()
            watchdog.join()

    def test_a_sigint_between_a_threads_calls_ends_none_of_its_later_calls(self):
        runner = connect.CTestCase(self.cmgr)
        results = connect.StrVector()
        handled = []

        def note(signum, frame):
            handled.append(signum)

        def before_long(condition):
            deadline = time.time() + HUNG_AFTER_S
            while not condition() and time.time() < deadline:
                time.sleep(0.001)
            return condition()

        def caught_as_keyboard_interrupt():
            try:
                os.kill(os.getpid(), signal.SIGINT)
                before_long(lambda: False)
            except KeyboardInterrupt:
                return True
            return False

        def taken_by_a_handler_that_returns():
            del handled[:]
            signal.signal(signal.SIGINT, note)
            try:
                os.kill(os.getpid(), signal.SIGINT)
                return before_long(lambda: handled)
            finally:
                signal.signal(signal.SIGINT, signal.default_int_handler)

        def ending_another_threads_call():
            signal.signal(signal.SIGINT, note)
            other = Worker()
            other_runner = connect.CTestCase(self.cmgr)
            spec = connect.CTestSpecification.parseTestSpec(SPIN)
            try:
                with LockKeptTillItWaits():
                    other.start_inside(lambda: other_runner.runTest(spec, connect.StrVector()))
                os.kill(os.getpid(), signal.SIGINT)
                return other.outcomes.get()[0] == "interrupted"
            finally:
                other.stop()
                signal.signal(signal.SIGINT, signal.default_int_handler)

        def short_test():
            runner.queltCpp("func: [twice, [21], rv]", results, False)
            return runner.getTestResults().isError(), runner.getHostVars().getValue("${_rv}")

        # (how the SIGINT was taken while the thread was between calls)
        ways = [
            ("KeyboardInterrupt caught by the main thread's code", caught_as_keyboard_interrupt),
            ("a handler of the script that returns", taken_by_a_handler_that_returns),
            ("another thread's call that it ended", ending_another_threads_call),
        ]
        # (the thread's next calls, what each gives)
        calls = [
            ("a short test", short_test, repr((False, "42"))),
            ("an instruction step", lambda: self.facade.stepInst(Exec.TOUT_10s), repr(0)),
        ]
        worker = Worker()
        try:
            # It has called before, so that it would be told of a SIGINT
            # that came since.
            self.assertEqual("returned", worker.call(self.facade.getCPUStatus)[0])
            for way, take in ways:
                self.facade.reset()
                self.assertTrue(take(), way)
                for name, call, gives in calls:
                    self.assertEqual(("returned", gives), worker.call(call), "%s, then %s" % (way, name))
        finally:
            worker.stop()

    def test_calls_in_a_worker_thread(self):
        runner = connect.CTestCase(self.cmgr)
        spec = connect.CTestSpecification.parseTestSpec(SPIN)
        results = connect.StrVector()
        cases = [
            ("CDebugFacade.run(TOUT_INF)", self.from_reset, lambda: self.facade.run(Exec.TOUT_INF)),
            ("CTestCase.runTest", lambda: None, lambda: runner.runTest(spec, results)),
        ]
        failed = [text for text in (self.failed_tries_in_a_worker(*case) for case in cases) if text is not None]
        self.assertFalse(failed, "seed %d:\n%s" % (SEED, "\n".join(failed)))
        # The runner cleaned up after each: the next test runs.
        runner.queltCpp("func: [twice, [21], rv]", results, False)
        self.assertFalse(runner.getTestResults().isError())
        self.assertEqual("42", runner.getHostVars().getValue("${_rv}"))


if __name__ == "__main__":
    unittest.main()
