"""Who owns what a script holds: a call that returns its own object gives
back the same Python object, records read from a vector are the vector's
own, kept alive with it and refused once it moved them, an object of a
shared class comes with an owner that keeps it
alive, delete_ frees only what Python owns, and a call that only waits lets
other Python threads run."""
import gc
import os
import shutil
import stat
import tempfile
import threading
import unittest

from velmora import _connect, connect
import ownershiptest


def churn():
    """Reuses freed memory, so that a dangling object would read garbage."""
    junk = [connect.StrVector(["x" * 64] * 8) for _ in range(50)]
    del junk
    gc.collect()


class IteratorStepTest(unittest.TestCase):

    STEPS = [
        ("incr", lambda it: it.incr()),
        ("incr(n)", lambda it: it.incr(1)),
        ("decr", lambda it: it.decr()),
        ("advance", lambda it: it.advance(-1)),
        ("+=", lambda it: it.__iadd__(1)),
        ("-=", lambda it: it.__isub__(1)),
    ]

    def test_each_step_returns_the_iterator_itself(self):
        items = connect.StrVector(["a", "b", "c"])
        for name, step in self.STEPS:
            iterator = items.iterator()
            iterator.incr()
            self.assertIs(iterator, step(iterator), name)

    def test_a_step_on_a_temporary_iterator_keeps_it(self):
        stepped = connect.StrVector(["a", "b", "c"]).iterator().incr()
        churn()
        self.assertEqual("b", stepped.value())
        stepped.incr()
        self.assertEqual("c", stepped.value())

    def test_copies_are_new_iterators(self):
        iterator = connect.StrVector(["a", "b"]).iterator()
        copy = iterator.copy()
        self.assertIsNot(iterator, copy)
        copy.incr()
        self.assertEqual(("a", "b"), (iterator.value(), copy.value()))


class ValueRecordElementTest(unittest.TestCase):

    @staticmethod
    def make_sample(i):
        return connect.CDAQSample(i, 1, connect.VectorBYTE([i % 256]), 1000 + i)

    @staticmethod
    def make_statistics(i):
        # Scripts get these filled only from a profiler export; empty ones
        # read from freed memory just the same.
        return connect.CProfilerStatistics2()

    CASES = [
        ("DAQSampleVector", connect.DAQSampleVector, "make_sample",
         lambda s: (s.getIndex(), s.getTime(), tuple(s.getData())), (0, 1000, (0,))),
        ("ProfilerStatistics2Vector", connect.ProfilerStatistics2Vector, "make_statistics",
         lambda s: (s.getAreaName(), s.getNumHits()), ("", 0)),
    ]

    def test_elements_are_refused_when_the_vector_grows_and_stay_valid_when_it_dies(self):
        for name, vector_class, maker, read, first in self.CASES:
            make = getattr(self, maker)
            vector = vector_class()
            vector.push_back(make(0))
            kept = [vector[0], vector[-1], vector.front(), vector.back(), vector.iterator().value()]
            for i in range(1, 64):
                vector.push_back(make(i))
            churn()
            for element in kept:
                self.assertRaises(RuntimeError, read, element)
            kept = [vector[0], vector[-64], vector.front(), vector.iterator().value(), list(vector)[0]]
            del vector
            churn()
            for element in kept:
                self.assertEqual(first, read(element), name)


class SharedResultTest(unittest.TestCase):

    def test_an_object_inside_another_keeps_the_outer_one_alive(self):
        for name, get in [("reference", lambda h: h.getPart()), ("pointer", lambda h: h.findPart())]:
            part = get(ownershiptest.Holder())
            churn()
            self.assertEqual("a part inside its holder", part.getText(), name)

    def test_an_object_with_an_owner_of_its_own_keeps_that_owner(self):
        parent = ownershiptest.Node()
        child = parent.getChild()
        parent.dropChild()
        del parent
        churn()
        self.assertEqual("a node with an owner of its own", child.getText())

    def test_new_objects_belong_to_python(self):
        holder = ownershiptest.Holder()
        self.assertTrue(holder.this.own())


class RecordFieldTest(unittest.TestCase):

    CASES = [
        ("SValue.m_aAddress", lambda: connect.SValue().m_aAddress, "m_iArea", 5),
        ("SRegisterInfo.m_Type", lambda: connect.SRegisterInfo().m_Type, "m_byBitSize", 32),
    ]

    def test_a_field_read_from_a_temporary_record_keeps_the_record(self):
        for name, read, member, number in self.CASES:
            field = read()
            churn()
            setattr(field, member, number)
            churn()
            self.assertEqual(number, getattr(field, member), name)


class DeleteTest(unittest.TestCase):

    CASES = [
        ("StrVector", lambda: connect.StrVector(["a"]), _connect.delete_StrVector, lambda o: o.size()),
        ("CConnectionConfig", connect.CConnectionConfig, _connect.delete_CConnectionConfig,
         lambda o: o.getWorkspace()),
        ("CTestSpecification", connect.CTestSpecification, _connect.delete_CTestSpecification,
         lambda o: o.getTestId()),
    ]

    def test_an_object_is_freed_once(self):
        for name, make, delete, use in self.CASES:
            item = make()
            self.assertIsNone(delete(item), name)
            with self.assertRaises(ValueError) as raised:
                delete(item)
            self.assertEqual("in method 'delete_%s': the object was already deleted" % name,
                             str(raised.exception))
            with self.assertRaises(ValueError) as raised:
                use(item)
            self.assertTrue(str(raised.exception).startswith("invalid null reference in method"), name)
            del item
            gc.collect()

    def test_a_deleted_object_passed_on_is_a_null_object(self):
        spec = connect.CTestSpecification()
        _connect.delete_CTestSpecification(spec)
        churn()
        self.assertIsNone(connect.CTestSpecification.cast(spec))

    def test_an_object_python_does_not_own_is_not_freed(self):
        value = connect.SValue()
        value.m_aAddress.m_iArea = 3
        address = value.m_aAddress
        self.assertFalse(address.this.own())
        with self.assertRaises(ValueError) as raised:
            _connect.delete_CAddress(address)
        self.assertEqual("in method 'delete_CAddress': the object is not owned by Python and is not freed",
                         str(raised.exception))
        self.assertEqual(3, address.m_iArea)
        self.assertEqual(3, value.m_aAddress.m_iArea)

    def test_none_is_a_null_reference(self):
        for name, _, delete, _ in self.CASES:
            with self.assertRaises(ValueError) as raised:
                delete(None)
            self.assertTrue(str(raised.exception).startswith(
                "invalid null reference in method 'delete_%s', argument 1 of type '" % name), str(raised.exception))

    def test_collecting_a_deleted_object_frees_nothing_more(self):
        for name, make, delete, _ in self.CASES:
            delete(make())
            gc.collect()


class WaitWithoutLockTest(unittest.TestCase):
    """The svn program here waits until another Python thread has run."""

    SVN = """#!/bin/sh
i=0
while [ ! -e "%(marker)s" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done
if [ -e "%(marker)s" ]; then echo 'revision="42"'; else echo 'revision="0"'; fi
"""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-ownership-")
        self.marker = os.path.join(self.folder, "marker")
        svn = os.path.join(self.folder, "svn")
        with open(svn, "w") as script:
            script.write(self.SVN % {"marker": self.marker})
        os.chmod(svn, stat.S_IRWXU)
        self.saved_path = os.environ.get("PATH", "")
        os.environ["PATH"] = self.folder + os.pathsep + self.saved_path

    def tearDown(self):
        os.environ["PATH"] = self.saved_path
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_another_thread_runs_while_svn_is_asked(self):
        calls = [
            ("getSvnRevision", lambda: connect.CUtil.getSvnRevision(self.folder)),
            ("runSvn", lambda: connect.CUtil.runSvn("info", self.folder).strip()),
        ]
        expected = {"getSvnRevision": "42", "runSvn": 'revision="42"'}
        for name, call in calls:
            if os.path.exists(self.marker):
                os.remove(self.marker)
            started = threading.Event()

            def mark():
                started.wait()
                open(self.marker, "w").close()

            marker = threading.Thread(target=mark)
            marker.start()
            started.set()
            try:
                self.assertEqual(expected[name], call(), name)
            finally:
                marker.join()


if __name__ == "__main__":
    unittest.main()
