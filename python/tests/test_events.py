"""Named events between the user's processes: a second Python process that
opens the name learns that it exists, and its set wakes the first one's wait;
a set of an auto-reset event wakes one of two waiting processes; a process
killed in its wait is no longer released by a pulse; an event that killed or
ended processes left is free again for the next one; a NUL in the name is
refused before any event is made."""

import os
import signal
import subprocess
import sys
import threading
import time
import unittest

from velmora import connect

import simsupport  # noqa: F401  (processes start only once ended threads have left)

# A wait that nothing ends is ended by a set after this: a guard only.
GUARD_S = 30

# Opens the event of the name, tells whether it existed, then sets it after
# a while, waits for it with a limit and tells the result, holds it for a
# while, or ends at once without closing it.
CHILD = """
import os, sys, time
from velmora import connect
name, manual, action, value = sys.argv[1], sys.argv[2] == "manual", sys.argv[3], float(sys.argv[4])
event = connect.CEvent(None, manual, action in ("hold", "exit"), name)
sys.stdout.write("exists %s\\n" % event.alreadyExists())
sys.stdout.flush()
if action == "set":
    time.sleep(value)
    event.set()
elif action == "hold":
    time.sleep(value)
elif action == "exit":
    os._exit(0)
else:
    sys.stdout.write("woken %s\\n" % event.waitFor(int(value)))
"""


def child(name, manual, action, value):
    return subprocess.Popen([sys.executable, "-c", CHILD, name, "manual" if manual else "auto", action, str(value)],
                            stdout=subprocess.PIPE, universal_newlines=True)


def in_its_wait(process):
    """Waits until the process, which has nothing left to do but its wait,
    sleeps in the futex call of the wait; False when it never does."""
    limit = time.time() + GUARD_S
    while time.time() < limit:
        try:
            with open("/proc/%d/syscall" % process.pid) as call:
                # 202: futex on x86-64.
                if call.read().split(" ")[0] == "202":
                    return True
        except IOError:
            return False
        time.sleep(0.001)
    return False


def ended(process, seconds):
    """Whether the process ended within the time."""
    limit = time.time() + seconds
    while process.poll() is None:
        if time.time() > limit:
            return False
        time.sleep(0.005)
    return True


class EventsBetweenProcessesTest(unittest.TestCase):

    def name(self, what):
        # Events are shared by every process of the user: one name per run.
        return "py-events-%s-%d" % (what, os.getpid())

    def test_a_second_process_that_sets_the_name_wakes_the_wait(self):
        for manual in (True, False):
            name = self.name("wake-%s" % manual)
            event = connect.CEvent(None, manual, False, name)
            self.assertFalse(event.alreadyExists())
            setter = child(name, manual, "set", 0.2)
            guarded = []

            def guard():
                guarded.append(True)
                event.set()

            timer = threading.Timer(GUARD_S, guard)
            timer.start()
            try:
                self.assertTrue(event.waitFor(), manual)
            finally:
                timer.cancel()
                timer.join()
            self.assertEqual([], guarded, "the other process's set did not wake the wait")
            self.assertEqual("exists True\n", setter.communicate()[0])
            self.assertEqual(0, setter.returncode)
            # Manual reset stays signalled; auto reset was taken by the wait.
            self.assertEqual(manual, event.waitFor(0))
            event.close()

    def test_a_set_of_an_auto_reset_event_wakes_one_waiting_process(self):
        name = self.name("auto")
        event = connect.CEvent(None, False, False, name)
        waiters = [child(name, False, "wait", GUARD_S * 1000) for _ in range(2)]
        try:
            for waiter in waiters:
                self.assertEqual("exists True\n", waiter.stdout.readline())
            event.set()
            limit = time.time() + GUARD_S
            while all(waiter.poll() is None for waiter in waiters) and time.time() < limit:
                time.sleep(0.005)
            woken = [waiter for waiter in waiters if waiter.poll() is not None]
            self.assertEqual(1, len(woken), "one set woke %d processes" % len(woken))
            other = [waiter for waiter in waiters if waiter not in woken][0]
            self.assertEqual("woken True\n", woken[0].stdout.read())
            self.assertFalse(ended(other, 0.2), "one set woke both")
            self.assertFalse(event.waitFor(0))
            event.set()
            self.assertTrue(ended(other, GUARD_S))
            self.assertEqual("woken True\n", other.stdout.read())
        finally:
            for waiter in waiters:
                if waiter.poll() is None:
                    waiter.kill()
                waiter.wait()
                waiter.stdout.close()

    def test_a_process_killed_in_its_wait_is_not_released_by_a_pulse(self):
        for sent in (signal.SIGKILL, signal.SIGTERM):
            name = self.name("killed-waiter-%d" % sent)
            event = connect.CEvent(None, False, False, name)
            waiter = child(name, False, "wait", GUARD_S * 1000)
            try:
                self.assertEqual("exists True\n", waiter.stdout.readline())
                self.assertTrue(in_its_wait(waiter), sent)
                waiter.send_signal(sent)
                self.assertEqual(-sent, waiter.wait())
            finally:
                if waiter.poll() is None:
                    waiter.kill()
                    waiter.wait()
                waiter.stdout.close()
            # Nobody waits now: the pulse releases no one.
            event.pulse()
            self.assertFalse(event.waitFor(0), "the pulse released a wait that began after it (%d)" % sent)
            event.close()

    def test_an_event_left_by_ended_processes_is_free_again(self):
        for action, sent in (("hold", signal.SIGTERM), ("hold", signal.SIGKILL), ("exit", None)):
            name = self.name("left-%s-%s" % (action, sent))
            holder = child(name, True, action, GUARD_S)
            try:
                self.assertEqual("exists False\n", holder.stdout.readline())
                if sent is not None:
                    holder.send_signal(sent)
                self.assertEqual(-sent if sent is not None else 0, holder.wait())
            finally:
                if holder.poll() is None:
                    holder.kill()
                    holder.wait()
                holder.stdout.close()
            # The holder's event was a signalled manual-reset one.
            event = connect.CEvent(None, False, False, name)
            self.assertFalse(event.alreadyExists(), (action, sent))
            self.assertFalse(event.waitFor(0), (action, sent))
            event.close()

    def test_a_nul_in_the_name_is_refused_before_an_event_is_made(self):
        name = self.name("nul")
        with self.assertRaises(ValueError) as raised:
            connect.CEvent(None, True, False, name + "\0.other")
        self.assertIn("must not hold a NUL character!", str(raised.exception))
        self.assertIn("__parameter__: name", str(raised.exception))
        self.assertFalse(connect.CEvent(None, True, False, name).alreadyExists())


if __name__ == "__main__":
    unittest.main()
