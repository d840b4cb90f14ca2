"""A script's wait for an event (CEvent.waitFor) ends at once when what it
waits on goes away: the event closed or deleted by another thread of the
script, or by a SIGINT handler that runs inside the wait, ends it with
AttributeError "Event closed during the wait: " and the name, with or
without a limit; another object of the same name closed leaves the wait
waiting for a set. The rows of tests/fixtures/eventwaits/rows.txt, which
the library's own test runs as well."""

import os
import signal
import threading
import unittest

from velmora import _connect
from velmora import connect

from simsupport import ROOT, LockKeptTillItWaits, act_in_the_next_wait, read_row_table

ROWS = os.path.join(ROOT, "tests", "fixtures", "eventwaits", "rows.txt")
# A wait that no row ends is interrupted after this long.
GUARD_S = 60


def rows():
    return [[number] + fields for number, fields in read_row_table(ROWS, 5)]


class EventWaitEndsTest(unittest.TestCase):

    def setUp(self):
        self.saved_handler = signal.signal(signal.SIGINT, signal.default_int_handler)

    def tearDown(self):
        signal.signal(signal.SIGINT, self.saved_handler)

    def run_row(self, line, what, where, kind, limit):
        """How the row's wait ended, in the table's words."""
        name = "py-waitends-%d-%d" % (line, os.getpid())
        objects = {"event": connect.CEvent(None, False, False, name if kind == "named" else None)}
        if what == "close another":
            objects["other"] = connect.CEvent(None, False, False, name)
            objects["setter"] = connect.CEvent(None, False, False, name)

        def act():
            if what == "close":
                objects["event"].close()
            elif what == "delete":
                _connect.delete_CEvent(objects["event"])
            else:
                objects["other"].close()
                objects["setter"].set()

        acted = []

        def handler(signum, frame):
            # The row's action the first time, the guard's interrupt after.
            if where == "a handler" and not acted:
                acted.append(True)
                act()
            else:
                raise KeyboardInterrupt()

        signal.signal(signal.SIGINT, handler)
        guard = threading.Timer(GUARD_S, os.kill, (os.getpid(), signal.SIGINT))
        guard.start()
        event = objects["event"]
        try:
            with LockKeptTillItWaits():
                if where == "a handler":
                    actor, _ = act_in_the_next_wait(lambda: os.kill(os.getpid(), signal.SIGINT))
                else:
                    actor, _ = act_in_the_next_wait(act)
                if limit == "none":
                    outcome = "signalled" if event.waitFor() else "timed out"
                else:
                    outcome = "signalled" if event.waitFor(int(limit)) else "timed out"
        except AttributeError as error:
            expected = "Event closed during the wait: " + (name if kind == "named" else "NULL")
            text = str(error)
            outcome = "closed" if text.startswith(expected + "  [") else "closed with the text " + text
        except KeyboardInterrupt:
            outcome = "interrupted"
        finally:
            guard.cancel()
            guard.join()
            signal.signal(signal.SIGINT, signal.default_int_handler)
        actor.join()
        return outcome

    def test_a_wait_ends_when_its_event_goes_away(self):
        for line, what, where, kind, limit, ends in rows():
            self.assertEqual(ends, self.run_row(line, what, where, kind, limit),
                             "rows.txt:%d: %s from %s, %s, limit %s" % (line, what, where, kind, limit))


if __name__ == "__main__":
    unittest.main()
