"""Ctrl-C ends a script's wait: SIGINT raises KeyboardInterrupt in the
runner's wait for a test that never ends, in the controllers' polling waits,
in runs that wait for the stop inside the connection library, in
downloads that read and compile for long there, and in the waits for an
event, for svn that never answers and for a file's lock; the runner cleans up
as after any failure, so that the next test runs. Every wait lets the
script's other threads run, so the interrupt comes from another process as
from a thread of the script: os.kill of its own process, pthread_kill of the
main thread, raise_signal, and _thread.interrupt_main, which sets Python's
own flag without a signal (felt by the system's own waits; a wait inside the
connection library ends by a signal only, as Python's own blocking calls
do)."""

import ctypes
import os
import re
import signal
import stat
import subprocess
import sys
import threading
import time
import unittest

from velmora import connect

from simsupport import SPIN, SPIN_PROGRAM, SimulatorTestCase, set_document_busy


# When the signal comes after the wait began: a while on the wall clock for
# the polling waits, as the exports give up after a few seconds of their own;
# for the runner's wait, which has no limit, and for the runs that wait in the
# connection library, once this process has worked as long in it (in CPU
# time, which a busy machine does not shorten), so that the run is in its
# loop and not still on its way there. How soon the waits feel the signal is bench/interrupt_bench.py's to
# measure; here a wait must only have ended by the signal, not by its own
# limit: KeyboardInterrupt would also come after a wait that ran to its limit.
SIGNAL_AFTER_S = 0.3
SIGNAL_AFTER_CPU_S = 0.3
# The limit of waits that take one, and the time within which they must have
# ended after the signal: half of it, far beyond what any machine takes.
WAIT_LIMIT_MS = 60000
ENDS_WITHIN_S = WAIT_LIMIT_MS / 2000.0
# The runner's wait has no limit of its own: a process still waiting this long
# after the signal is ended, so that it never hangs the test run.
STUCK_AFTER_S = 90
# An event's wait without a limit that does not feel the signal is ended by
# a set this long after it began, well after ENDS_WITHIN_S and before
# STUCK_AFTER_S.
EVENT_GUARD_S = 45
# How long the svn below answers nothing: beyond ENDS_WITHIN_S.
SVN_SILENT_S = 60

# An svn that answers nothing for long; it tells its process id first.
SILENT_SVN = """#!/bin/sh
echo $$ > "%(pid_file)s"
exec sleep %(silent)d
"""

# Ctrl-C from outside the interpreter, and the guard of every wait. This
# process says when it is ready, takes a byte of its input as the start of
# the wait, lets the wait go on for the given wall-clock seconds or CPU
# seconds of the waiting process, prints when it sent SIGINT (only when told
# to send it: for a SIGINT of a thread of the script it prints the time
# without sending), and kills a process that does not close its input in
# time.
SENDER = """
import os, select, signal, sys, time
pid, after, cpu_after, stuck, send = (int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]),
                                      sys.argv[5] == "send")

def cpu():
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / float(os.sysconf("SC_CLK_TCK"))

sys.stdout.write("ready\\n")
sys.stdout.flush()
os.read(0, 1)
if send:
    if cpu_after > 0:
        start, deadline = cpu(), time.time() + stuck
        while cpu() - start < cpu_after and time.time() < deadline:
            time.sleep(0.01)
    else:
        time.sleep(after)
    sys.stdout.write(repr(time.time()) + "\\n")
    sys.stdout.flush()
    os.kill(pid, signal.SIGINT)
if not select.select([0], [], [], stuck)[0]:
    sys.stderr.write("test_interrupt: a wait did not end on SIGINT\\n")
    os.kill(pid, signal.SIGKILL)
"""

# A process that holds a file's lock until its input closes; it says when it
# holds it.
LOCK_HOLDER = """
import fcntl, os, sys
held = open(sys.argv[1], "rb")
fcntl.flock(held.fileno(), fcntl.LOCK_EX)
sys.stdout.write("held\\n")
sys.stdout.flush()
os.read(0, 1)
"""


def children_of_this_process():
    """The ids of the processes whose parent this process is, zombies too."""
    children = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as text:
                fields = text.read().rsplit(")", 1)[1].split()
        except (IOError, OSError, IndexError):
            continue
        if int(fields[1]) == os.getpid():
            children.add(int(entry))
    return children


def process_cpu_seconds():
    """The CPU time that this process has used, all its threads together."""
    times = os.times()
    return times[0] + times[1]


def cpu_or_wall_wait(after, cpu_after):
    """Waits as the sender does: cpu_after seconds of this process's CPU
    time (at most STUCK_AFTER_S on the wall clock) when given, else after
    seconds."""
    if cpu_after > 0:
        start, deadline = process_cpu_seconds(), time.time() + STUCK_AFTER_S
        while process_cpu_seconds() - start < cpu_after and time.time() < deadline:
            time.sleep(0.01)
    else:
        time.sleep(after)


MAIN_THREAD = threading.current_thread().ident


def _interrupt_main():
    try:
        import _thread
    except ImportError:
        import thread as _thread
    _thread.interrupt_main()


# How the interrupt comes: from another process (the sender above), or from a
# thread of the script in each way that the Python version has; the last
# sets Python's own flag without any signal of the system.
FROM_ANOTHER_PROCESS = "SIGINT from another process"
THREAD_WAYS = [(name, send) for name, send, has in [
    ("os.kill from a thread", lambda: os.kill(os.getpid(), signal.SIGINT), True),
    ("signal.pthread_kill of the main thread from a thread",
     lambda: signal.pthread_kill(MAIN_THREAD, signal.SIGINT), hasattr(signal, "pthread_kill")),
    ("signal.raise_signal in a thread", lambda: signal.raise_signal(signal.SIGINT), hasattr(signal, "raise_signal")),
] if has]
INTERRUPT_MAIN = ("_thread.interrupt_main from a thread", _interrupt_main)
# The ways that every wait of the system feels; a wait inside the
# connection library ends by a signal only.
EVERY_WAY = [FROM_ANOTHER_PROCESS] + [name for name, _ in THREAD_WAYS] + [INTERRUPT_MAIN[0]]
SIGNAL_WAYS = [FROM_ANOTHER_PROCESS] + [name for name, _ in THREAD_WAYS]
SENDS = dict(THREAD_WAYS + [INTERRUPT_MAIN])

A = connect.CAnalyzerDocController
Exec = connect.CExecutionController


class InterruptTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-interrupt-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        # What a script has unless it changed it, also when the test runner
        # was started with SIGINT ignored.
        self.saved_handler = signal.signal(signal.SIGINT, signal.default_int_handler)
        self.download_program(SPIN_PROGRAM)
        self.facade = connect.CDebugFacade(self.cmgr)

    def tearDown(self):
        signal.signal(signal.SIGINT, self.saved_handler)
        del self.facade
        SimulatorTestCase.tearDown(self)

    def journal(self):
        self.lib.DuvalinkSim_Journal.restype = ctypes.c_char_p
        return self.lib.DuvalinkSim_Journal().decode("utf-8")

    def clear_journal(self):
        self.lib.DuvalinkSim_ClearJournal()

    def assert_interrupted(self, name, wait, cpu_after=0, way=FROM_ANOTHER_PROCESS):
        """Runs wait while the interrupt comes after a while (cpu_after: once
        this process used that much CPU time in the wait), the way given."""
        name = "%s, %s" % (name, way)
        is_sent_outside = way == FROM_ANOTHER_PROCESS
        sender = subprocess.Popen([sys.executable, "-c", SENDER, str(os.getpid()), str(SIGNAL_AFTER_S),
                                   str(cpu_after), str(STUCK_AFTER_S), "send" if is_sent_outside else "guard"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        # However long the sender takes to start on a busy machine.
        self.assertEqual(b"ready\n", sender.stdout.readline())
        started = threading.Event()
        sent = []

        def send():
            started.wait()
            cpu_or_wall_wait(SIGNAL_AFTER_S, cpu_after)
            sent.append(time.time())
            SENDS[way]()

        thread = None if is_sent_outside else threading.Thread(target=send)
        if thread is not None:
            thread.start()
        ended = None
        try:
            sender.stdin.write(b"w")
            sender.stdin.flush()
            started.set()
            wait()
        except KeyboardInterrupt:
            ended = time.time()
        finally:
            if ended is None:
                sender.kill()
            sender.stdin.close()
            if is_sent_outside:
                sent.append(float(sender.stdout.readline() or b"0"))
            sender.stdout.close()
            sender.wait()
            if thread is not None:
                thread.join()
        if ended is None:
            self.fail(name + ": the wait ended without KeyboardInterrupt")
        self.assertLessEqual(sent[0], ended, name + ": the wait ended before the interrupt")
        self.assertLess(ended - sent[0], ENDS_WITHIN_S, name)

    def test_the_runner_cleans_up_and_runs_the_next_test(self):
        runner = connect.CTestCase(self.cmgr)
        spec = connect.CTestSpecification.parseTestSpec(SPIN)
        results = connect.StrVector()
        cases = [
            ("runTest", lambda: runner.runTest(spec, results)),
            ("queltCpp", lambda: runner.queltCpp(SPIN, results, False)),
            # A target-side time-out of a minute of the target's time.
            ("runTest with a time-out", lambda: runner.runTest(spec, 60000, False, None)),
        ]
        for name, wait, way in [case + (way,) for case in cases for way in EVERY_WAY]:
            self.clear_journal()
            self.assert_interrupted(name, wait, SIGNAL_AFTER_CPU_S, way)
            name = "%s, %s" % (name, way)
            self.assertTrue(self.facade.getCPUStatus().isStopped(), name)
            # After the last poll of the test's state: the test case
            # destroyed, then the batch ended (controlTestBatchEnd, 21).
            journal = self.journal()
            clean_up = journal[journal.rindex("DuvalinkTest::GetStatus("):]
            self.assertTrue(re.search(r"DuvalinkTest::DestroyTestCase\((\d+)\)\nDuvalinkTest::Control\(21, \1\)",
                                      clean_up), name + ":\n" + clean_up)
            runner.queltCpp("func: [twice, [21], rv]", results, False)
            self.assertFalse(runner.getTestResults().isError(), name)
            self.assertEqual("42", runner.getHostVars().getValue("${_rv}"), name)

    def test_the_controllers_waits(self):
        execution = Exec(self.cmgr)

        def busy(doc):
            set_document_busy(self.lib, self.pid, 1000000)
            doc.start()
            doc.stop()
            return doc

        # (name, what starts what is waited for, the wait given its result)
        cases = [
            ("CDebugFacade.waitUntilStopped", self.facade.run,
             lambda _: self.facade.waitUntilStopped(WAIT_LIMIT_MS, 10)),
            ("CDebugFacade.waitWhileRunning", self.facade.run,
             lambda _: self.facade.waitWhileRunning(WAIT_LIMIT_MS, 10)),
            ("CExecutionController.waitUntilStopped", execution.run,
             lambda _: execution.waitUntilStopped(WAIT_LIMIT_MS, 10, True)),
            ("CAnalyzerDocController.waitUntilLoaded", lambda: busy(A(self.cmgr, A.ANALYZER, "doc.trd", "w")),
             lambda doc: doc.waitUntilLoaded(WAIT_LIMIT_MS, 10)),
            # The exports wait a few seconds for a busy document.
            ("CCoverageController2.exportData", lambda: busy(connect.CCoverageController2(self.cmgr, "cov.trd", "w")),
             lambda doc: doc.exportData(connect.CCoverageExportConfig().setFileName("c.xml"))),
            ("CProfilerController2.exportData", lambda: busy(connect.CProfilerController2(self.cmgr, "prof.trd", "w")),
             lambda doc: doc.exportData(connect.CProfilerExportConfig().setFileName("p.xml"))),
        ]
        for name, start, wait, way in [case + (way,) for case in cases for way in EVERY_WAY]:
            waited_for = start()
            self.assert_interrupted(name, lambda: wait(waited_for), way=way)
            set_document_busy(self.lib, self.pid, 0)
            if not self.facade.getCPUStatus().isStopped():
                self.facade.stop()
            self.facade.reset()

    def test_waits_for_an_event_svn_and_a_files_lock(self):
        svn = os.path.join(self.folder, "svn")
        pid_file = os.path.join(self.folder, "svn.pid")
        with open(svn, "w") as script:
            script.write(SILENT_SVN % {"pid_file": pid_file, "silent": SVN_SILENT_S})
        os.chmod(svn, stat.S_IRWXU)
        saved_path = os.environ.get("PATH", "")
        os.environ["PATH"] = self.folder + os.pathsep + saved_path
        name = "interrupt-%d" % os.getpid()

        def unlimited(event):
            """An event's wait without a limit, which a set ends after the
            guard's time."""
            def wait():
                guard = threading.Timer(EVENT_GUARD_S, event.set)
                guard.start()
                try:
                    return event.waitFor()
                finally:
                    guard.cancel()
                    guard.join()
            return wait

        def svn_left_no_child():
            # The interrupt may come before svn told its id (a busy
            # machine starts the shell late): whatever it did, no process
            # that this one started in the wait is left, not even as a
            # zombie.
            if os.path.exists(pid_file):
                os.remove(pid_file)
            return children_of_this_process() == children_before

        # Another process holds the lock of the file that a save replaces.
        locked = self.write_source("locked.yaml", "id: first\n")
        holder = subprocess.Popen([sys.executable, "-c", LOCK_HOLDER, locked], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        self.assertEqual(b"held\n", holder.stdout.readline())
        children_before = children_of_this_process()

        def file_kept():
            with open(locked) as kept:
                return kept.read() == "id: first\n" and not [name for name in os.listdir(self.folder)
                                                             if name.endswith(".tmp")]

        doc = A(self.cmgr, A.ANALYZER, "second.trd", "w")
        set_document_busy(self.lib, self.pid, 1000000)
        doc.start()
        doc.stop()
        called_in = []

        def call_into_the_document():
            called_in.append((doc.isBusy(), doc.getStatus().getReturnCode() != 0,
                              doc.waitUntilLoaded(50, 10)))

        def let_a_second_thread_call_in(signum, frame):
            """A handler that runs inside the document's wait: a second
            thread calls into the same document meanwhile."""
            second = threading.Thread(target=call_into_the_document)
            second.start()
            second.join(STUCK_AFTER_S)
            raise KeyboardInterrupt()

        def wait_with_a_second_thread():
            signal.signal(signal.SIGINT, let_a_second_thread_call_in)
            try:
                return doc.waitUntilLoaded(0, 10)
            finally:
                signal.signal(signal.SIGINT, signal.default_int_handler)

        # (name, the wait, what must hold after it)
        cases = [
            ("CEvent.waitFor()", unlimited(connect.CEvent(None, False, False, None)), None),
            ("CEvent.waitFor() of a named event", unlimited(connect.CEvent(None, True, False, name)), None),
            ("CEvent.waitFor(limit)", lambda: connect.CEvent(None, True, False, None).waitFor(WAIT_LIMIT_MS),
             None),
            ("CUtil.getSvnRevision", lambda: connect.CUtil.getSvnRevision(self.folder), svn_left_no_child),
            ("CUtil.runSvn", lambda: connect.CUtil.runSvn("info", self.folder), svn_left_no_child),
            ("CAnalyzerDocController.waitUntilLoaded with a second thread", wait_with_a_second_thread,
             lambda: called_in.pop() == (True, True, False) and not called_in),
            ("CTestSpecification.save waiting for another process's lock",
             lambda: connect.CTestSpecification.parseTestSpec("id: late\n").save(locked), file_kept),
        ]
        try:
            for name, wait, holds, way in [case + (way,) for case in cases for way in EVERY_WAY]:
                self.assert_interrupted(name, wait, way=way)
                if holds is not None:
                    self.assertTrue(holds(), "%s, %s" % (name, way))
        finally:
            os.environ["PATH"] = saved_path
            set_document_busy(self.lib, self.pid, 0)
            holder.stdin.close()
            holder.stdout.close()
            holder.wait()

    def test_a_run_with_a_time_out_stops_and_the_next_run_works(self):
        execution = Exec(self.cmgr)
        # Each waits inside one call of the connection library, which stops
        # the CPU when the signal comes, as the IDE's Stop button would.
        cases = [
            ("CDebugFacade.run(TOUT_INF)", lambda: self.facade.run(Exec.TOUT_INF)),
            ("CDebugFacade.runUntilExpression(TOUT_10s)",
             lambda: self.facade.runUntilExpression("twice", Exec.TOUT_10s)),
            ("CExecutionController.resetAndRun(TOUT_INF)", lambda: execution.resetAndRun(Exec.TOUT_INF)),
            # The first step reaches the line that calls spin, which never
            # returns.
            ("CDebugFacade.stepOverHigh(TOUT_INF)",
             lambda: (self.facade.stepOverHigh(Exec.TOUT_10s), self.facade.stepOverHigh(Exec.TOUT_INF))),
        ]
        for name, wait, way in [case + (way,) for case in cases for way in SIGNAL_WAYS]:
            self.facade.reset()
            self.facade.runUntilExpression("main", Exec.TOUT_1s)
            self.assert_interrupted(name, wait, SIGNAL_AFTER_CPU_S, way)
            name = "%s, %s" % (name, way)
            status = self.facade.getCPUStatus()
            self.assertTrue(status.isStopped() and status.isStopReasonExplicit(), name)
            self.facade.reset()
            self.assertEqual(0, self.facade.runUntilExpression("spin", Exec.TOUT_10s), name)
            self.assertEqual(self.facade.getFunctionAddress("spin").getAddress(),
                             self.facade.getCPUStatus().getExecutionPoint(), name)

    def test_a_download_that_compiles_long(self):
        # Many include folders and a thousand headers that only the list's
        # folder holds, looked for last: without Ctrl-C each call looks in
        # every folder for every header, ten million places, a minute or more.
        folders = 10000
        for i in range(folders):
            os.makedirs(os.path.join(self.folder, "inc", str(i)))
        for i in range(1000):
            self.write_source("h%d.h" % i, "")
        os.mkdir(os.path.join(self.folder, "src"))
        self.write_source(os.path.join("src", "main.c"), "".join('#include "h%d.h"\n' % i for i in range(1000)) +
                          "int main(void) { return 0; }\n")
        slow = self.write_source("slow.lst", "".join("-I inc/%d\n" % i for i in range(folders)) + "src/main.c\n")
        loader = connect.CLoaderController(self.cmgr)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, slow, False, "")
        data = connect.CDataController(self.cmgr)
        project = connect.CProjectController(self.cmgr)
        primary = connect.CLoaderController.DLIST_PRIMARY
        cases = [
            ("CLoaderController.download", loader.download),
            ("CLoaderController.downloadWithoutCode", loader.downloadWithoutCode),
            ("CLoaderController.targetDownload",
             lambda: loader.targetDownload(connect.CDownloadConfiguration(), slow, "")),
            ("CLoaderController.downloadFromList by name", lambda: loader.downloadFromList(primary, slow, False)),
            ("CLoaderController.downloadFromList by index", lambda: loader.downloadFromList(primary, 1, False)),
            ("CDataController.csGetDownloaded", lambda: data.csGetDownloaded(0, slow, True)),
            ("CDataController.csVerifyDownloaded", lambda: data.csVerifyDownloaded(0, slow)),
            ("CProjectController.build", lambda: project.build(False)),
            ("CProjectController.compile", lambda: project.compile("main.c")),
        ]
        for name, call, way in [case + (way,) for case in cases for way in SIGNAL_WAYS]:
            self.assert_interrupted(name, call, SIGNAL_AFTER_CPU_S, way)
            # The program downloaded before is still there.
            self.assertEqual(0, self.facade.runUntilExpression("spin", Exec.TOUT_10s), "%s, %s" % (name, way))
            self.facade.reset()


if __name__ == "__main__":
    unittest.main()
