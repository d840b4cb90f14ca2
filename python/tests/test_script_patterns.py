"""Ordinary script patterns that must neither crash the interpreter nor read
freed memory: chained setters on temporaries, elements kept from a vector
that grows later, one-character arguments, numbers outside an enumeration,
and waiting for an event that another Python thread sets."""
import os
import shutil
import tempfile
import threading
import time
import unittest

from velmora import connect
from test_connection import SimulatedIde

WORKSPACE = "/work/ws/patterns.xjrf"


class ChainedSetterTest(unittest.TestCase):

    def test_chained_setters_on_a_temporary_keep_it_alive(self):
        config = connect.CConnectionConfig().workspace(WORKSPACE).udpDiscoveryPort(5001) \
            .instanceId("ide7").useIPCDiscovery(True).processId(4100).processTCPPort(5800)
        # Churn the allocator so that a freed temporary would be overwritten.
        junk = [connect.StrVector(["x" * 64] * 8) for _ in range(50)]
        del junk
        self.assertTrue(config.isUseIPCDiscovery())
        self.assertEqual((WORKSPACE, 5001, "ide7", 4100, 5800),
                         (config.getWorkspace(), config.getUdpDiscoveryPort(), config.getInstanceId(),
                          config.getProcessId(), config.getTCPPort()))

    def test_every_setter_returns_the_object_it_was_called_on(self):
        config = connect.CConnectionConfig()
        setters = [
            ("workspace", WORKSPACE), ("udpDiscoveryPort", 5), ("instanceId", "id"),
            ("cmdLineParams", "-x"), ("waitTime", 0), ("useIPCDiscovery", False),
            ("visibility", 0), ("processId", 1), ("processTCPPort", 2),
        ]
        for name, value in setters:
            self.assertIs(config, getattr(config, name)(value), name)


class GrowingVectorTest(unittest.TestCase):

    def setUp(self):
        self.saved_path = os.environ.get("DUVALINK_PATH")
        self.ide = SimulatedIde()
        os.environ["DUVALINK_PATH"] = self.ide.folder

    def tearDown(self):
        if self.saved_path is None:
            os.environ.pop("DUVALINK_PATH", None)
        else:
            os.environ["DUVALINK_PATH"] = self.saved_path
        self.ide.close()

    def test_elements_kept_from_a_vector_are_refused_when_it_grows_and_outlive_it(self):
        _, port = self.ide.create_instance(WORKSPACE, "ide1")
        manager = connect.ConnectionMgr(self.ide.folder)
        found = connect.VectorCorvaneInstanceInfo()
        manager.enumerateCorvaneInstances("", connect.CConnectionConfig(), found)
        kept = [found[0], found.front(), found.back(), found[-1]]
        # Enumeration appends, so the vector reallocates its elements.
        for _ in range(20):
            manager.enumerateCorvaneInstances("", connect.CConnectionConfig(), found)
        self.assertEqual(21, len(found))
        for element in kept:
            self.assertRaises(RuntimeError, element.getWorkspace)
        kept = [found[0], found.front(), found.back(), found[-1], list(found)[10]]
        del found
        for element in kept:
            self.assertEqual((WORKSPACE, "ide1", port),
                             (element.getWorkspace(), element.getInstanceId(), element.getTcpPort()))

    def test_a_chained_configuration_passed_straight_to_connect(self):
        pid, port = self.ide.create_instance(WORKSPACE, "ide1")
        manager = connect.ConnectionMgr(self.ide.folder)
        manager.connect(connect.CConnectionConfig().workspace(WORKSPACE).instanceId("ide1"))
        self.assertTrue(manager.isAttached())
        manager.disconnect()
        found = connect.VectorCorvaneInstanceInfo()
        manager.enumerateCorvaneInstances("", connect.CConnectionConfig().instanceId("ide1"), found)
        self.assertEqual([port], [info.getTcpPort() for info in found])
        self.assertNotEqual(0, pid)


class CharacterArgumentTest(unittest.TestCase):

    def test_overloads_with_character_parameters(self):
        cases = [
            (connect.CUtil.replace, ("a\r\nb", "\r", ""), "a\nb"),
            (connect.CUtil.replace, ("a-b-c", "-", "+"), "a+b+c"),
            (connect.CUtil.replace, ("a-b", "-", "=="), "a==b"),
            (connect.CUtil.replace, ("abcbc", "bc", "x"), "axx"),
            (connect.CUtil.replace, ("a-b", 45, "+"), "a+b"),
            (lambda *a: list(connect.CUtil.split(*a)), ("a,b", ","), ["a", "b"]),
            (lambda *a: list(connect.CUtil.split(*a)), ("a,b", 44), ["a", "b"]),
        ]
        for function, args, expected in cases:
            self.assertEqual(expected, function(*args), repr(args))

    def test_other_values_are_no_character(self):
        for separator in ("", ",,", None, 128, -129, 1.5):
            with self.assertRaises((TypeError, NotImplementedError)) as raised:
                connect.CUtil.split("a,b", separator)
            self.assertIn("Wrong number or type of arguments for overloaded function 'CUtil_split'",
                          str(raised.exception))
        # None is no character; it reaches the text form as a null reference.
        self.assertRaises(ValueError, connect.CUtil.replace, "a\0b", None, "x")


class LanguageNumberTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-lang-")
        self.ide = SimulatedIde()

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        self.ide.close()

    def test_languages_outside_the_table_are_refused(self):
        manager = connect.ConnectionMgr(self.ide.folder)
        path = os.path.join(self.folder, "rec.py")
        for language in (7, 2, -1):
            for create in (lambda: connect.CLogger(path, language),
                           lambda: manager.initLogger("mgr", path, language)):
                with self.assertRaises(IOError) as raised:
                    create()
                self.assertTrue(str(raised.exception).startswith(
                    "Invalid output language selected for log file: %d" % language), str(raised.exception))
        self.assertFalse(os.path.exists(path))
        manager.initLogger("mgr", path, connect.CLogger.PYTHON)
        self.assertTrue(manager.getLogger().isLoggingOn())


class EventWaitTest(unittest.TestCase):

    def test_another_thread_can_set_the_event_while_one_waits(self):
        event = connect.CEvent(None, True, False, None)

        def set_later():
            time.sleep(0.05)
            event.set()

        setter = threading.Thread(target=set_later)
        setter.start()
        started = time.time()
        # Holding the interpreter lock would keep the setter from running
        # until the time-out passed.
        signalled = event.waitFor(20000)
        setter.join()
        self.assertTrue(signalled)
        self.assertLess(time.time() - started, 10)

    def test_closing_the_event_while_another_thread_waits_on_it(self):
        for name in (None, "patterns-closed-%d" % os.getpid()):
            event = connect.CEvent(None, True, False, name)
            took = []

            def close_later():
                time.sleep(0.05)
                started = time.time()
                event.close()
                took.append(time.time() - started)

            closer = threading.Thread(target=close_later)
            closer.start()
            # The waiter keeps what it waits on, so closing neither frees it
            # under the waiter nor waits for the waiter to give up; the wait
            # ends at once with the close, not at its time-out.
            waited = time.time()
            with self.assertRaises(AttributeError) as raised:
                event.waitFor(60000)
            waited = time.time() - waited
            closer.join()
            self.assertIn("Event closed during the wait: ", str(raised.exception))
            # Well below the time-outs, with room for a loaded machine.
            self.assertLess(took[0], 2.5, name)
            self.assertLess(waited, 30, name)
            self.assertRaises(SystemError, event.waitFor, 0)

    def test_auto_reset_wait_and_the_failure_of_a_closed_event(self):
        event = connect.CEvent(None, False, False, "patterns-event-%d" % os.getpid())
        setter = threading.Timer(0.05, event.set)
        setter.start()
        self.assertTrue(event.waitFor(20000))
        setter.join()
        self.assertFalse(event.waitFor(10))
        event.close()
        with self.assertRaises(SystemError) as raised:
            event.waitFor(10)
        self.assertIn("patterns-event", str(raised.exception))


if __name__ == "__main__":
    unittest.main()
