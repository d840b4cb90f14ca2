"""An element of a vector of records is the vector's own element, however a
script takes it (by index, front, back, a loop, an iterator): a write to one
of its fields reaches the vector, it keeps the vector alive, and it is
refused with RuntimeError once the vector changed so that its elements may
have moved (see test_stale_references for every change). Elements of numbers
and texts stay values. Every vector class of the module is walked, so that a
new one can not miss it."""
import gc
import os
import threading
import unittest
import weakref

from velmora import _connect
from velmora import connect

from simsupport import SimulatorTestCase

MOVED = "the element's vector was changed or deleted after the element was taken"

PRIMITIVES = (int, float, str) + ((long, unicode) if str is bytes else ())  # noqa: F821


def vector_classes():
    return sorted(name[:-len("_pop_back")] for name in dir(_connect) if name.endswith("_pop_back"))


def churn():
    """Reuses freed memory, so that a dangling element would read garbage."""
    junk = [connect.StrVector(["x" * 64] * 8) for _ in range(50)]
    del junk
    gc.collect()


WRAPPER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(_connect.__file__))), "connect_wrap.cxx")
# Where every conversion failure starts to be raised by the module's own
# function, which gives an element's reason inside a sequence too.
DOOR = "#define SWIG_Error(code, msg) velm_raiseError(code, msg)"
DOOR_PROBE = """#define SWIG_Error(code, msg) SWIG_Python_SetErrorMsg(SWIG_ErrorType(code), msg)
%s
""" + DOOR + """
%s
"""


def raised_before_the_door(text):
    """The lines (counted from 1) of the wrapper text that raise a failure
    through SWIG_Error before the door is set; SWIG's container fragments are
    expanded where they stand."""
    lines = text.splitlines()
    if DOOR not in lines:
        return ["no door"]
    return [number for number, line in enumerate(lines[:lines.index(DOOR)], 1)
            if "SWIG_Error(" in line and not line.lstrip().startswith("#")]


def address(element):
    return int(element.this)


# Each way a script takes an element of a vector of two: (name, the way,
# the index it gives).
WAYS = [
    ("index", lambda v: v[0], 0),
    ("negative index", lambda v: v[-1], 1),
    ("front", lambda v: v.front(), 0),
    ("back", lambda v: v.back(), 1),
    ("for loop", lambda v: [item for item in v][1], 1),
    ("list", lambda v: list(v)[0], 0),
    ("next of iter", lambda v: next(iter(v)), 0),
    ("iterator", lambda v: v.iterator().value(), 0),
    ("begin", lambda v: v.begin().value(), 0),
    ("rbegin", lambda v: v.rbegin().value(), 1),
    ("end, previous", lambda v: v.end().previous(), 1),
    ("vector's own __getitem__", lambda v: type(v).__getitem__(v, 1), 1),
]


def fields_of(record):
    """The fields of the record's class that a script can write, with
    numbers or texts: {name: a value other than the record's}."""
    fields = {}
    for name, member in vars(type(record)).items():
        if not isinstance(member, property) or member.fset is None or name == "thisown":
            continue
        value = getattr(record, name)
        if isinstance(value, bool):
            fields[name] = not value
        elif isinstance(value, str):
            fields[name] = value + "written"
        elif isinstance(value, PRIMITIVES):
            fields[name] = value + 1
    return fields


class EveryVectorClassTest(unittest.TestCase):

    def record_vectors(self):
        """{class name: a vector of two} of the vector classes whose elements
        are records: neither numbers nor texts, nor shared owners (an empty
        one is None)."""
        found = {}
        for class_name in vector_classes():
            vector = getattr(connect, class_name)(2)
            if vector[0] is not None and not isinstance(vector[0], PRIMITIVES):
                found[class_name] = vector
        return found

    def test_the_walk_finds_the_vectors_of_records(self):
        self.assertTrue({"VectorBatchAccessItem", "VectorBatchAccessResult", "DownloadListVector", "VariableVector",
                         "DAQSampleVector", "CoverageRangeVector"} <= set(self.record_vectors()))

    def test_every_way_gives_the_vector_s_own_element(self):
        for class_name, vector in self.record_vectors().items():
            places = [address(vector[0]), address(vector[1])]
            self.assertNotEqual(places[0], places[1], class_name)
            for name, way, index in WAYS:
                element = way(vector)
                self.assertFalse(element.this.own(), (class_name, name))
                self.assertEqual(places[index], address(element), (class_name, name))

    def test_writes_through_an_element_reach_the_vector(self):
        for class_name, vector in self.record_vectors().items():
            fields = fields_of(vector[0])
            for name, way, index in WAYS:
                element = way(vector)
                for field, value in fields.items():
                    setattr(element, field, value)
                    self.assertEqual(value, getattr(vector[index], field), (class_name, name, field))
                    self.assertEqual(value, getattr(list(vector)[index], field), (class_name, name, field))

    def test_an_element_keeps_its_vector(self):
        for class_name, vector in self.record_vectors().items():
            kind = type(vector)
            element = kind(3)[1]
            fields = fields_of(element)
            for field, value in fields.items():
                setattr(element, field, value)
            churn()
            copied = kind()
            copied.append(element)
            for field, value in fields.items():
                self.assertEqual(value, getattr(copied[0], field), (class_name, field))
            # Through every way of taking it from a temporary vector.
            for name, way, index in WAYS:
                taken = way(kind(2))
                churn()
                kind().append(taken)

    def test_an_element_of_a_grown_vector_is_refused_as_an_argument_and_as_the_object(self):
        for class_name, vector in self.record_vectors().items():
            kind = type(vector)
            element = vector[0]
            vector.append(vector[1])
            churn()
            with self.assertRaises(RuntimeError) as caught:
                kind().append(element)
            text = str(caught.exception)
            self.assertTrue(text.startswith("in method '%s_append', argument 2 of type " % class_name)
                            and text.endswith(": " + MOVED), text)
            for field in fields_of(vector[0]):
                self.assertRaises(RuntimeError, getattr, element, field)
            # Taken again, it is the element that is there now.
            self.assertEqual(address(vector[0]), address(vector.front()))
            kind().append(vector[0])

    def test_an_element_of_a_grown_vector_is_refused_inside_a_list_or_a_tuple(self):
        for class_name, vector in self.record_vectors().items():
            kind = type(vector)
            element = vector[0]
            vector.append(vector[1])
            churn()

            def assign_slice():
                vector[0:1] = [element]
            # Python 2 assigns a simple slice through __setslice__.
            slice_way = (class_name + "___setitem__", 3) if str is not bytes else (class_name + "___setslice__", 4)
            # (the way, the wrapped function that refuses it, the argument,
            # the element's place)
            ways = [
                ("constructor from a list", lambda: kind([vector[1], element]), "new_" + class_name, 1, 1),
                ("constructor from a tuple", lambda: kind((element,)), "new_" + class_name, 1, 0),
                ("slice object", lambda: vector.__setitem__(slice(0, 1), (vector[2], vector[1], element)),
                 class_name + "___setitem__", 3, 2),
                ("extended slice", lambda: vector.__setitem__(slice(0, 3, 2), [vector[2], element]),
                 class_name + "___setitem__", 3, 1),
                ("__setslice__", lambda: vector.__setslice__(0, 1, [element]), class_name + "___setslice__", 4, 0),
                ("slice assignment", assign_slice) + slice_way + (0,),
            ]
            for way, call, function, argument, place in ways:
                with self.assertRaises(RuntimeError) as caught:
                    call()
                text = str(caught.exception)
                self.assertTrue(text.startswith("in method '%s', argument %d of type " % (function, argument))
                                and text.endswith("': in sequence element %d: %s" % (place, MOVED)),
                                (class_name, way, text))
            self.assertEqual(3, len(vector), class_name)
            # Taken again, it is taken.
            self.assertEqual(2, len(kind([vector[0], vector[2]])))
            vector[0:1] = (vector[2],)
            self.assertEqual(3, len(vector), class_name)

    def test_python_code_run_between_the_refusal_and_its_error_changes_neither(self):
        for class_name, vector in self.record_vectors().items():
            kind = type(vector)
            element = vector[0]
            vector.append(vector[1])
            other_calls = []

            def in_another_thread(errors):
                # An element refused there, and a sequence of another type
                # refused as SWIG refuses it.
                for call in (lambda: kind([element]), lambda: connect.CYAMLUtil.strVector2Str(["a", 1])):
                    try:
                        call()
                        errors.append(None)
                    except Exception as error:
                        errors.append((type(error), str(error)))

            def dropped(reference):
                errors = []
                thread = threading.Thread(target=in_another_thread, args=(errors,))
                thread.start()
                thread.join(600)
                other_calls.append((thread.is_alive(), errors))

            class Sequence(object):
                """Gives the refused element as a new object each time, which
                the conversion drops after it refused it: its callback runs
                Python code there, which lets another thread run."""

                def __init__(self):
                    self.references = []

                def __len__(self):
                    return 2

                def __getitem__(self, index):
                    if index == 0:
                        return vector[2]
                    if index != 1:
                        raise IndexError(index)
                    item = type(element).__new__(type(element))
                    item.this = element.this
                    self.references.append(weakref.ref(item, dropped))
                    return item

            with self.assertRaises(RuntimeError) as caught:
                kind(Sequence())
            self.assertTrue(str(caught.exception).endswith("': in sequence element 1: " + MOVED), class_name)
            self.assertTrue(other_calls, class_name)
            for alive, errors in other_calls:
                self.assertFalse(alive, class_name)
                self.assertEqual([RuntimeError, TypeError], [kind_of for kind_of, _ in errors], (class_name, errors))
                self.assertTrue(errors[0][1].endswith("': in sequence element 0: " + MOVED), (class_name, errors))
                self.assertEqual("in method 'CYAMLUtil_strVector2Str', argument 1 of type 'velm::StrVector const &'",
                                 errors[1][1], class_name)

    def test_every_raised_conversion_failure_passes_the_door(self):
        with open(WRAPPER) as wrapper:
            self.assertEqual([], raised_before_the_door(wrapper.read()))

    def test_the_scan_finds_a_failure_raised_before_the_door(self):
        self.assertEqual([2], raised_before_the_door(DOOR_PROBE % ("  ::SWIG_Error(SWIG_TypeError, name);", "")))
        self.assertEqual([], raised_before_the_door(DOOR_PROBE % ("", "  ::SWIG_Error(SWIG_TypeError, name);")))
        self.assertEqual(["no door"], raised_before_the_door("SWIG_Error(SWIG_TypeError, name);\n"))


class NumbersAndTextsTest(unittest.TestCase):

    def test_elements_of_numbers_and_texts_are_values(self):
        for kind, values in ((connect.StrVector, ["a", "b"]), (connect.IntVector, [1, 2]),
                             (connect.VectorBYTE, [1, 2]), (connect.AddressVector, [1, 2])):
            vector = kind(values)
            kept = [vector[0], vector.front(), list(vector)[0], vector.iterator().value()]
            vector[0] = values[1]
            vector.append(values[0])
            self.assertEqual([values[0]] * 4, kept, kind.__name__)


class BatchRecordTest(unittest.TestCase):

    def test_a_data_array_of_an_element_writes_the_vector_and_is_refused_once_it_moved(self):
        items = connect.VectorBatchAccessItem(2)
        data = connect.ucharArray.frompointer(items.back().m_abyData)
        data[3] = 0xA5
        self.assertEqual(0xA5, connect.ucharArray.frompointer(items[1].m_abyData)[3])
        items.append(connect.SBatchAccessItem())
        churn()
        self.assertRaises(ValueError, data.__getitem__, 3)
        self.assertRaises(ValueError, data.__setitem__, 3, 1)


# The batch reads the program's word and writes its other.
PROGRAM = """unsigned int word = 0x12345678;
unsigned int other;
int main(void)
{
    while (1) {
    }
    return 0;
}
"""

MONITOR = connect.DuvalinkDebug.fMonitor


class BatchOnTheTargetTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-elements-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.download_program(PROGRAM)
        self.data = connect.CDataController(self.cmgr)

    def tearDown(self):
        del self.data
        SimulatorTestCase.tearDown(self)

    def where(self, name):
        return self.data.evaluate(MONITOR, "&" + name).getAddress().m_aAddress

    def test_a_batch_filled_through_its_elements(self):
        fillings = [
            ("index", lambda items: (items[0], items[1])),
            ("ends", lambda items: (items.front(), items.back())),
            ("loop", lambda items: tuple(item for item in items)),
        ]
        for name, elements in fillings:
            self.data.writeValue(MONITOR, 0, self.where("other"), connect.CValueType(32, 0))
            items = connect.VectorBatchAccessItem(2)
            read, written = elements(items)
            read.m_byFlags = connect.SBatchAccessItem.flRead
            read.m_bySize = 4
            read.m_aAddress = self.where("word")
            written.m_byFlags = connect.SBatchAccessItem.flWrite
            written.m_bySize = 4
            written.m_aAddress = self.where("other")
            payload = connect.ucharArray.frompointer(written.m_abyData)
            for index, byte in enumerate((0x44, 0x33, 0x22, 0x11)):
                payload[index] = byte
            header = connect.SBatchAccessHeader()
            header.m_dwNumItems = 2
            results = connect.VectorBatchAccessResult(2)
            self.assertTrue(self.data.batchAccess(0, header, items, results), name)
            first = results[0]
            self.assertEqual(connect.SBatchAccessItemResult.resOK, first.m_byResult, name)
            got = connect.ucharArray.frompointer(first.m_abyData)
            self.assertEqual([0x78, 0x56, 0x34, 0x12], [got[index] for index in range(4)], name)
            self.assertEqual(0x11223344, self.data.evaluate(MONITOR, "other").getLong(), name)


    def test_a_batch_given_as_a_list_of_its_elements(self):
        argument = ("in method 'CDataController_batchAccess', argument 4 of type "
                    "'std::vector< SBatchAccessItem,std::allocator< SBatchAccessItem > > const &'")
        items = connect.VectorBatchAccessItem(1)
        read = items[0]
        read.m_byFlags = connect.SBatchAccessItem.flRead
        read.m_bySize = 4
        read.m_aAddress = self.where("word")
        header = connect.SBatchAccessHeader()
        header.m_dwNumItems = 2
        results = connect.VectorBatchAccessResult(2)
        self.assertTrue(self.data.batchAccess(0, header, [items[0], read], results))
        got = connect.ucharArray.frompointer(results[1].m_abyData)
        self.assertEqual([0x78, 0x56, 0x34, 0x12], [got[index] for index in range(4)])
        # Another type in the list is SWIG's type error; an element taken
        # before its vector grew is refused with its reason and place.
        with self.assertRaises(TypeError) as caught:
            self.data.batchAccess(0, header, [items[0], 1], results)
        self.assertEqual(argument, str(caught.exception))
        items.append(items[0])
        with self.assertRaises(RuntimeError) as caught:
            self.data.batchAccess(0, header, (items[0], read), results)
        self.assertEqual(argument + ": in sequence element 1: " + MOVED, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
