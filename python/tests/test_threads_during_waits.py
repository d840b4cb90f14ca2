"""While a call of the module waits, the script's other threads run: a
thread that holds a file's lock gives it up while a save waits for it; a
thread calls into the module while runTest waits for its test, on the run's
own connection (writing the variable that the tested function waits for,
reading the run's objects, deleting the objects the run uses, a call that the
running test refuses) and on another connection, where it runs a test of its
own; a thread runs while a run serves a stub over and over, stopping again
at once; and a thread's call made while a run waits inside the connection
library waits for that wait's end, as the library serves one call at a
time. Each case runs in a child process: a wait that held the interpreter's
lock would wait for such a thread for ever, and a use of freed memory ends
the process under the sanitizers."""

import ctypes
import fcntl
import gc
import os
import shutil
import signal
import tempfile
import threading
import time
import unittest

from velmora import _connect
from velmora import connect

from simsupport import SimulatorTestCase, beside, run_python, tail

PROGRAM = """int stop;
int waitForStop(void)
{
    while (!stop) {
    }
    return 7;
}
int stubbed(int x)
{
    return x;
}
int stubUntilStop(void)
{
    int s = 0;
    while (!stop) {
        s = s + stubbed(1);
    }
    return 7;
}
int twice(int x) { return x + x; }
void spin(void)
{
    while (1) {
    }
}
int main(void)
{
    spin();
    return 0;
}
"""

CHILD_VARIABLE = "VELM_THREADS_DURING_WAITS_CHILD"
# The other thread acts this long after the wait began.
ACT_AFTER_S = 0.3
# Beyond the 3 s after which a save waiting for a lock says so, and waits on.
PAST_THE_LOCK_NOTICE_S = 3.5
# A child still running after this long waits without end.
CHILD_SECONDS = 180

S = connect.CTestSpecification
Exec = connect.CExecutionController
RUNNING = connect.DuvalinkTest.stateRunning


def churn():
    """Reuses freed memory, so that a use of a freed object reads garbage
    where no sanitizer watches."""
    junk = [connect.StrVector(["x" * 64] * 8) for _ in range(50)]
    junk += [connect.CTestSpecification() for _ in range(20)]
    del junk
    gc.collect()


@unittest.skipUnless(os.environ.get(CHILD_VARIABLE), "runs in a child process of ThreadsDuringWaitsTest")
class ThreadsDuringWaitsChild(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-threads-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.saved_handler = signal.signal(signal.SIGINT, signal.default_int_handler)
        self.download_program(PROGRAM)
        self.facade = connect.CDebugFacade(self.cmgr)

    def tearDown(self):
        signal.signal(signal.SIGINT, self.saved_handler)
        del self.facade
        SimulatorTestCase.tearDown(self)

    def test_a_thread_holding_the_files_lock_gives_it_up_while_a_save_waits(self):
        bench = "testCases:\n  tests:\n  - id: new\n"
        # (case, the save, what the file holds after it, how long the thread
        # holds the lock)
        cases = [
            ("a save that replaces the file", lambda path: S.parseTestSpec("id: new\n").save(path), "id: new\n",
             ACT_AFTER_S),
            ("an append", lambda path: S.parseTestSpec("id: new\n").save(path, True), "id: old\n---\nid: new\n",
             ACT_AFTER_S),
            ("a bench's save", lambda path: connect.CTestBench.parse(bench).save(path), bench, ACT_AFTER_S),
            ("a save that waits past its notice", lambda path: S.parseTestSpec("id: new\n").save(path), "id: new\n",
             PAST_THE_LOCK_NOTICE_S),
        ]
        for case, save, expected, held_for in cases:
            path = self.write_source("held.yaml", "id: old\n")
            holding = threading.Event()

            def hold():
                with open(path, "rb") as held:
                    fcntl.flock(held.fileno(), fcntl.LOCK_EX)
                    holding.set()
                    time.sleep(held_for)
                    released = time.time()
                    fcntl.flock(held.fileno(), fcntl.LOCK_UN)
                return released

            thread, released = beside(hold)
            holding.wait()
            save(path)
            saved = time.time()
            thread.join()
            self.assertLessEqual(released[0], saved, case)
            with open(path) as text:
                self.assertEqual(expected, text.read(), case)
            self.assertEqual([], [name for name in os.listdir(self.folder) if name.endswith(".tmp")], case)

    def second_connection(self):
        """A connection to another IDE instance that holds the program."""
        pid = ctypes.c_uint32(0)
        port = ctypes.c_uint16(0)
        self.lib.DuvalinkSim_CreateInstance(os.path.join(self.folder, "second.xjrf").encode("ascii"), b"second", None,
                                            ctypes.byref(pid), ctypes.byref(port))
        second = connect.ConnectionMgr()
        second.connect(pid.value)
        self.download_program(PROGRAM, "second.c", second)
        return second

    def test_a_thread_calls_in_while_a_run_waits_for_its_test(self):
        second = self.second_connection()

        def own_test():
            runner = connect.CTestCase(second)
            runner.queltCpp("func: [twice, [21], rv]", connect.StrVector(), False)
            return (runner.getTestResults().isError(), runner.getHostVars().getValue("${_rv}"))

        def refused_download():
            try:
                connect.CLoaderController(self.cmgr).download()
            except AttributeError as error:
                return str(error).split(":")[0]
            return "downloaded"

        def delete_what_the_run_uses(runner, spec, results):
            _connect.delete_CTestSpecification(spec)
            _connect.delete_StrVector(results)
            churn()
            return "deleted"

        # (case, what the thread does while the run waits, given the runner,
        # the specification and the results list; what that gives)
        cases = [
            ("nothing but ending the run", lambda runner, spec, results: None, None),
            ("reads the run's own objects",
             lambda runner, spec, results: (spec.getFunctionUnderTest(True).getName(),
                                            runner.getTestController().getStatus() == RUNNING, len(results)),
             ("waitForStop", True, 1)),
            ("deletes the specification and the results list", delete_what_the_run_uses, "deleted"),
            ("makes a call that the running test refuses", lambda runner, spec, results: refused_download(),
             "A test is running on this connection"),
            ("runs a test of its own on another connection", lambda runner, spec, results: own_test(),
             (False, "42")),
        ]
        for case, act, expected in cases:
            runner = connect.CTestCase(self.cmgr)
            spec = S.parseTestSpec("func: [waitForStop, [], rv]\nassert: {expressions: [rv == 7]}")
            results = connect.StrVector(["kept"])
            self.facade.modify(connect.DuvalinkDebug.fRealTime, "stop", "0")

            def during():
                time.sleep(ACT_AFTER_S)
                try:
                    return act(runner, spec, results)
                finally:
                    connect.CDataController(self.cmgr).modify(connect.DuvalinkDebug.fRealTime, "stop", "1")

            thread, outcome = beside(during)
            runner.runTest(spec, results)
            thread.join()
            self.assertEqual([expected], outcome, case)
            self.assertFalse(runner.getTestResults().isError(), case)
            self.assertEqual("7", runner.getHostVars().getValue("${_rv}"), case)
            churn()
        second.disconnect()

    def test_a_thread_runs_while_a_run_serves_its_stub_over_and_over(self):
        """The run stops in the stub again at once after each hit: between
        the stops it gives the script's other threads a moment, in which the
        thread that ends the loop runs."""
        runner = connect.CTestCase(self.cmgr)
        spec = S.parseTestSpec("func: [stubUntilStop, [], rv]\nassert: {expressions: [rv == 7]}\n"
                               "stubs:\n- stubbedFunc: stubbed\n  params: [x]\n  retValName: r\n")
        self.facade.modify(connect.DuvalinkDebug.fRealTime, "stop", "0")

        def end_the_loop():
            time.sleep(ACT_AFTER_S)
            connect.CDataController(self.cmgr).modify(connect.DuvalinkDebug.fRealTime, "stop", "1")
            return "ended"

        thread, outcome = beside(end_the_loop)
        runner.runTest(spec, connect.StrVector())
        thread.join()
        self.assertEqual(["ended"], outcome)
        self.assertFalse(runner.getTestResults().isError())
        self.assertEqual("7", runner.getHostVars().getValue("${_rv}"))

    def test_a_threads_call_waits_while_a_run_waits_inside_the_library(self):
        self.facade.reset()
        status = connect.CDebugFacade(self.cmgr)

        def call():
            time.sleep(ACT_AFTER_S)
            called = time.time()
            stopped = status.getCPUStatus().isStopped()
            return called, time.time(), stopped

        def interrupt():
            time.sleep(2 * ACT_AFTER_S)
            sent = time.time()
            os.kill(os.getpid(), signal.SIGINT)
            return sent

        caller, answer = beside(call)
        sender, sent = beside(interrupt)
        self.assertRaises(KeyboardInterrupt, self.facade.run, Exec.TOUT_INF)
        caller.join()
        sender.join()
        called, returned, stopped = answer[0]
        # Made while the library waited, answered once the signal ended it.
        self.assertLess(called, sent[0])
        self.assertGreaterEqual(returned, sent[0])
        self.assertTrue(stopped)
        status = None


class ThreadsDuringWaitsTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-py-threads-out-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_the_scripts_other_threads_run_while_a_call_waits(self):
        environment = dict(os.environ)
        environment[CHILD_VARIABLE] = "1"
        for name in ("test_a_thread_holding_the_files_lock_gives_it_up_while_a_save_waits",
                     "test_a_thread_calls_in_while_a_run_waits_for_its_test",
                     "test_a_thread_runs_while_a_run_serves_its_stub_over_and_over",
                     "test_a_threads_call_waits_while_a_run_waits_inside_the_library"):
            output = os.path.join(self.folder, name + ".txt")
            status = run_python([os.path.abspath(__file__), "ThreadsDuringWaitsChild." + name], CHILD_SECONDS, output,
                                environment)
            self.assertEqual(0, status, "%s: %s\n%s" % (name, "hung" if status is None else "ended", tail(output)))
            with open(output) as text:
                self.assertIn("OK", text.read(), name)


if __name__ == "__main__":
    unittest.main()
