"""The container classes as scripts use them: the vectors and maps with their
Python protocols and errors, StrSet, the cursor StrStrMapIterator, the byte
array ucharArray (also over the batch records' data arrays) and the
iterators."""
import gc
import os
import shutil
import sys
import tempfile
import unittest

from velmora import _connect
from velmora import connect

from simsupport import run_python, tail

def error_text(error):
    # Python 2.7 quotes the text of an IndexError raised with a key.
    return str(error).strip("'")


class ContainerErrorsMixin(object):

    def assertRaisesText(self, kind, text, action, *args):
        with self.assertRaises(kind) as caught:
            action(*args)
        self.assertEqual(text, error_text(caught.exception))


# Vector classes: (class name, element maker from a number, key of an element
# to compare it by).
def plain(number):
    return number


def text_of(number):
    return "e%d" % number


def variable(number):
    return connect.CVariable(text_of(number), "", "int", 4, 0)


VECTOR_CASES = [
    ("StrVector", text_of, plain),
    ("IntVector", plain, plain),
    ("VectorBYTE", plain, plain),
    ("VectorDWORD", lambda n: 0xFFFFFFF0 + n, plain),
    ("AddressVector", lambda n: 0x80000000 + n, plain),
]


class VectorProtocolTest(ContainerErrorsMixin, unittest.TestCase):

    def check_vector(self, class_name, make, key):
        kind = getattr(connect, class_name)
        keys = lambda vector: [key(item) for item in vector]
        vector = kind()
        self.assertFalse(vector)
        self.assertFalse(vector.__bool__())
        self.assertFalse(vector.__nonzero__())
        self.assertTrue(vector.empty())
        self.assertRaisesText(IndexError, "pop from empty container", vector.pop)
        self.assertRaisesText(IndexError, "index out of range", vector.__getitem__, 0)
        vector.append(make(1))
        vector.push_back(make(2))
        vector.insert(vector.end(), make(3))
        self.assertTrue(vector)
        self.assertEqual(3, len(vector))
        self.assertEqual(3, vector.size())
        self.assertEqual([key(make(1)), key(make(2)), key(make(3))], keys(vector))
        self.assertEqual(key(make(3)), key(vector[-1]))
        self.assertEqual(key(make(1)), key(vector[-3]))
        self.assertEqual(key(make(1)), key(vector.front()))
        self.assertEqual(key(make(3)), key(vector.back()))
        for index in (3, -4, 100):
            self.assertRaisesText(IndexError, "index out of range", vector.__getitem__, index)
            self.assertRaisesText(IndexError, "index out of range", vector.__setitem__, index, make(9))
            self.assertRaisesText(IndexError, "index out of range", vector.__delitem__, index)
        # Slices: a new vector of the same class, clipped to the vector.
        part = vector[1:10]
        self.assertIsInstance(part, kind)
        self.assertEqual([key(make(2)), key(make(3))], keys(part))
        self.assertEqual([key(make(3)), key(make(1))], keys(vector[::-2]))
        self.assertEqual([key(make(2))], keys(vector.__getslice__(1, 2)))
        self.assertRaisesText(ValueError, "slice step cannot be zero", vector.__getitem__, slice(0, 2, 0))
        self.assertRaisesText(ValueError, "slice step cannot be zero", vector.__delitem__, slice(0, 2, 0))
        vector[0:1] = kind([make(4), make(5)])
        self.assertEqual([key(make(4)), key(make(5)), key(make(2)), key(make(3))], keys(vector))
        vector.__setslice__(0, 2, kind([make(1)]))
        del vector[1:2]
        vector.__delslice__(5, 9)
        self.assertEqual([key(make(1)), key(make(3))], keys(vector))
        vector[1] = make(2)
        self.assertEqual(key(make(2)), key(vector.pop()))
        del vector[0]
        self.assertEqual(0, len(vector))
        # Constructors: empty, another vector, a size, a size and a value.
        filled = kind(2, make(6))
        self.assertEqual([key(make(6))] * 2, keys(filled))
        copy = kind(filled)
        filled.clear()
        self.assertEqual(2, len(copy))
        self.assertEqual(3, len(kind(3)))
        copy.swap(filled)
        self.assertEqual((0, 2), (len(copy), len(filled)))
        filled.assign(1, make(7))
        filled.resize(3, make(8))
        filled.erase(filled.begin())
        self.assertEqual([key(make(8))] * 2, keys(filled))
        filled.pop_back()
        filled.resize(4)
        filled.reserve(10)
        self.assertTrue(filled.capacity() >= 10)
        self.assertEqual(4, len(filled))
        filled.get_allocator()
        # Iterators from both ends.
        pair = kind([make(1), make(2)])
        self.assertEqual([key(make(1)), key(make(2))], [key(item) for item in pair])
        self.assertEqual(key(make(2)), key(pair.rbegin().value()))

    def test_every_vector_class(self):
        for class_name, make, key in VECTOR_CASES:
            try:
                self.check_vector(class_name, make, key)
            except Exception as error:
                raise AssertionError("%s: %s: %s" % (class_name, type(error).__name__, error))

    def test_vector_dword_has_the_protocol_under_its_own_name(self):
        for name in ("append", "__getitem__", "__len__", "pop", "iterator", "__bool__", "capacity"):
            self.assertTrue(hasattr(_connect, "VectorDWORD_" + name), name)
        values = connect.VectorDWORD([1, 2])
        self.assertEqual(2, _connect.VectorDWORD___len__(values))
        self.assertRaises(TypeError, _connect.VectorDWORD_append, connect.AddressVector(), 1)
        # Still a vector of DWORD where one is taken.
        names = connect.StrVector()
        self.assertRaises(ValueError, _connect.CAddressController_getFunctionNames, None, values, names,
                          connect.IntVector())


class MapProtocolTest(ContainerErrorsMixin, unittest.TestCase):

    CASES = [
        ("StrStrMap", text_of, plain),
        # Results have nothing to tell them apart by: the key orders them.
        ("StrCoverageTestResultsMap", lambda n: connect.CTestCoverageResult(), lambda r: r.isError()),
        ("StrProfilerTestResultsMap", lambda n: connect.CProfilerTestResult(), lambda r: r.isResultSet()),
    ]

    def check_map(self, class_name, make, key):
        kind = getattr(connect, class_name)
        mapping = kind()
        self.assertFalse(mapping)
        self.assertFalse(mapping.__bool__())
        self.assertTrue(mapping.empty())
        self.assertRaisesText(IndexError, "key not found", mapping.__getitem__, "b")
        self.assertRaisesText(IndexError, "key not found", mapping.__delitem__, "b")
        mapping["b"] = make(2)
        mapping["a"] = make(1)
        mapping["c"] = make(3)
        self.assertTrue(mapping)
        self.assertEqual(3, len(mapping))
        self.assertEqual(3, mapping.size())
        self.assertTrue("a" in mapping)
        self.assertTrue(mapping.has_key("b"))
        self.assertFalse(mapping.__contains__("z"))
        self.assertEqual(1, mapping.count("c"))
        self.assertEqual(["a", "b", "c"], mapping.keys())
        self.assertEqual([key(make(n)) for n in (1, 2, 3)], [key(v) for v in mapping.values()])
        self.assertEqual(("a", key(make(1))), (mapping.items()[0][0], key(mapping.items()[0][1])))
        copy = mapping.asdict()
        self.assertIsInstance(copy, dict)
        self.assertEqual(["a", "b", "c"], sorted(copy))
        self.assertEqual(key(make(2)), key(mapping["b"]))
        self.assertEqual(["a", "b", "c"], list(mapping.key_iterator()))
        self.assertEqual([key(make(n)) for n in (1, 2, 3)], [key(v) for v in mapping.value_iterator()])
        self.assertEqual(["a", "b", "c"], [k for k in mapping])
        self.assertEqual("b", mapping.find("b").value()[0])
        self.assertEqual("b", mapping.lower_bound("az").value()[0])
        self.assertEqual("c", mapping.upper_bound("b").value()[0])
        self.assertTrue(mapping.find("z") == mapping.end())
        self.assertEqual("c", mapping.rbegin().value()[0])
        self.assertTrue(mapping.begin() != mapping.rend())
        del mapping["b"]
        self.assertEqual(1, mapping.erase("c"))
        self.assertEqual(0, mapping.erase("c"))
        copy = kind(mapping)
        mapping.clear()
        self.assertEqual((0, 1), (len(mapping), len(copy)))
        mapping.swap(copy)
        self.assertEqual((["a"], []), (mapping.keys(), copy.keys()))
        mapping.get_allocator()
        self.assertRaises(ValueError, mapping.__getitem__, None)

    def test_every_map_class(self):
        for class_name, make, key in self.CASES:
            try:
                self.check_map(class_name, make, key)
            except Exception as error:
                raise AssertionError("%s: %s: %s" % (class_name, type(error).__name__, error))


class IteratorTest(ContainerErrorsMixin, unittest.TestCase):

    def test_vector_iterator(self):
        values = connect.StrVector(["a", "b", "c"])
        it = values.iterator()
        self.assertEqual("a", it.value())
        self.assertEqual("a", it.next())
        self.assertEqual("b", it.__next__())
        copy = it.copy()
        self.assertTrue(it == copy)
        self.assertFalse(it != copy)
        self.assertEqual("c", it.value())
        it.incr()
        self.assertRaises(StopIteration, it.value)
        self.assertRaises(StopIteration, it.next)
        it.decr(2)
        self.assertEqual("b", it.value())
        self.assertEqual(1, copy.distance(it) * -1)
        self.assertTrue(it.equal(it.copy()))
        it.advance(1)
        self.assertEqual("c", it.value())
        self.assertEqual("b", it.previous())
        it += 1
        self.assertEqual("c", it.value())
        it -= 2
        self.assertEqual("a", it.value())

    def test_steps_beyond_the_native_range(self):
        values = connect.StrVector(["a", "b", "c"])
        for steps in (-2 ** 63, 2 ** 63 - 1, -2 ** 63 + 1):
            it = values.begin() + 1
            self.assertRaises(StopIteration, it.advance, steps)
            it = values.begin() + 1
            with self.assertRaises(StopIteration):
                it += steps
            it = values.begin() + 1
            with self.assertRaises(StopIteration):
                it -= steps
            # The operators answer NotImplemented for a step they can not
            # take, so Python raises TypeError.
            for operation in (lambda: values.begin() + steps, lambda: values.end() - steps):
                self.assertRaises(TypeError, operation)
        self.assertEqual(["a", "b", "c"], list(values))
        self.assertEqual("c", (values.begin() + 2).value())
        self.assertEqual("a", (values.end() - 3).value())
        copy = values.end().copy()
        copy.decr()
        self.assertEqual("c", copy.value())
        mapping = connect.StrStrMap()
        mapping["k"] = "v"
        self.assertEqual(("k", "v"), (mapping.end() - 1).value())

    def test_iterators_of_different_kinds_are_refused(self):
        vector_iterator = connect.StrVector(["a"]).iterator()
        mapping = connect.StrStrMap()
        mapping["k"] = "v"
        for other in (mapping.iterator(), mapping.key_iterator(), connect.IntVector([1]).iterator()):
            self.assertRaisesText(ValueError, "bad iterator type", vector_iterator.distance, other)
            self.assertRaisesText(ValueError, "bad iterator type", vector_iterator.equal, other)
            # The operators answer NotImplemented for what they refuse, as
            # Python asks of them; they ended the process before.
            self.assertFalse(vector_iterator == other)
            self.assertTrue(vector_iterator != other)
            self.assertIs(NotImplemented, _connect.SwigPyIterator___sub__(vector_iterator, other))

    def test_iterator_outlives_its_vector(self):
        it = connect.StrVector(["kept"] * 3).iterator()
        gc.collect()
        junk = [connect.StrVector(["x" * 64] * 8) for _ in range(20)]
        del junk
        self.assertEqual(["kept"] * 3, list(it))


# Makes two containers a and b of the kind named in argv[1], each of two
# elements, then evaluates each expression of argv[2:] in turn, printing
# "expression => outcome" (the result, or the kind of the exception raised);
# "start" and the expression go out first, so that a hang names it.
DISTANCE_CHILD = """
import sys
from velmora import connect

def filled(kind):
    container = getattr(connect, kind)()
    if kind.endswith("Vector"):
        for number in (1, 2):
            container.append("e%d" % number if kind == "StrVector" else number)
    else:
        values = {"StrStrMap": lambda: "v", "StrCoverageTestResultsMap": connect.CTestCoverageResult,
                  "StrProfilerTestResultsMap": connect.CProfilerTestResult}[kind]
        container["a"] = values()
        container["b"] = values()
    return container

a = filled(sys.argv[1])
b = filled(sys.argv[1])
for expression in sys.argv[2:]:
    sys.stdout.write("start %s\\n" % expression)
    sys.stdout.flush()
    try:
        outcome = str(eval(expression))
    except Exception as error:
        outcome = type(error).__name__
    sys.stdout.write("%s => %s\\n" % (expression, outcome))
    sys.stdout.flush()
"""

# Distances and comparisons between positions of one container in either
# order, of two containers of one kind, and of one position with itself.
DISTANCE_CASES = [
    ("a.end() - a.begin()", "2"),
    ("a.begin() - a.end()", "-2"),
    ("a.begin().distance(a.end())", "2"),
    ("a.end().distance(a.begin())", "-2"),
    ("a.rend().distance(a.rbegin())", "-2"),
    ("a.rbegin() - a.rend()", "-2"),
    ("(a.begin() + 1) - a.end()", "-1"),
    ("a.end() - (a.begin() + 1)", "1"),
    ("a.begin() - b.begin()", "ValueError"),
    ("a.end() - b.begin()", "ValueError"),
    ("b.begin() - a.end()", "ValueError"),
    ("a.begin().distance(b.begin())", "ValueError"),
    ("a.end().distance(b.begin())", "ValueError"),
    ("a.rbegin().distance(b.rend())", "ValueError"),
    ("a.begin() == b.begin()", "False"),
    ("a.end().equal(b.end())", "False"),
    ("a.begin() != b.begin()", "True"),
    ("a.begin() - a.begin()", "0"),
    ("a.end().distance(a.end())", "0"),
    ("a.begin() == a.begin()", "True"),
]
MAP_DISTANCE_CASES = [
    ("a.end() - a.key_iterator()", "2"),
    ("a.key_iterator() - a.end()", "-2"),
    ("a.key_iterator() - a.value_iterator()", "0"),
    ("a.value_iterator().distance(b.key_iterator())", "ValueError"),
    ("a.find('b') - a.end()", "-1"),
    ("a.find('b') - b.find('b')", "ValueError"),
]


class IteratorDistanceTest(unittest.TestCase):
    """Each kind's cases run in a child process with a time-out, as a
    distance that walks past an end never returned."""

    SECONDS = 60

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-py-distance-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_distance_of_positions_in_either_order_and_of_other_containers(self):
        kinds = ["StrStrMap", "StrCoverageTestResultsMap", "StrProfilerTestResultsMap", "StrVector", "IntVector"]
        for kind in kinds:
            cases = DISTANCE_CASES + (MAP_DISTANCE_CASES if "Map" in kind else [])
            output = os.path.join(self.folder, kind + ".txt")
            status = run_python(["-c", DISTANCE_CHILD, kind] + [expression for expression, _ in cases],
                                self.SECONDS, output)
            self.assertEqual(0, status, "%s: %s\n%s" % (kind, "hung" if status is None else "ended", tail(output)))
            with open(output) as lines:
                outcomes = dict(line.rstrip("\n").split(" => ") for line in lines if " => " in line)
            for expression, expected in cases:
                self.assertEqual(expected, outcomes.get(expression), "%s: %s" % (kind, expression))


class DeletedContainerTest(unittest.TestCase):
    """A position taken to a container that a script deleted: refused as
    every method of a deleted object is, before the position is looked at."""

    def test_positions_given_to_a_deleted_container(self):
        def vectors():
            return connect.StrVector(["a"]), connect.StrVector(["b"])

        def maps():
            deleted, other = connect.StrStrMap(), connect.StrStrMap()
            deleted["a"] = "1"
            other["b"] = "2"
            return deleted, other

        cases = [
            (vectors, "StrVector_erase", lambda deleted, it: deleted.erase(it)),
            (vectors, "StrVector_erase", lambda deleted, it: deleted.erase(it, it)),
            (vectors, "StrVector_insert", lambda deleted, it: deleted.insert(it, "x")),
            (vectors, "StrVector_insert", lambda deleted, it: deleted.insert(it, 2, "x")),
            (maps, "StrStrMap_erase", lambda deleted, it: deleted.erase(it)),
            (maps, "StrStrMap_erase", lambda deleted, it: deleted.erase(it, it)),
        ]
        for make, function, call in cases:
            deleted, other = make()
            it = other.begin()
            delete = getattr(_connect, "delete_" + type(deleted).__name__)
            delete(deleted)
            with self.assertRaises(ValueError) as caught:
                call(deleted, it)
            self.assertIn("invalid null reference in method '%s', argument 1 of type" % function,
                          str(caught.exception))
            self.assertEqual(1, len(other))
            self.assertRaises(ValueError, len, deleted)


class IndexAndSliceTest(ContainerErrorsMixin, unittest.TestCase):
    """Any 64-bit index, and slices with any bounds, as Python's lists take
    them."""

    ITEMS = ["a", "b", "c"]
    SLICES = [
        slice(-2 ** 63, 2 ** 63), slice(-2 ** 63, 2 ** 63, -1), slice(2 ** 63, -2 ** 63, -1),
        slice(-2 ** 100, 2 ** 100), slice(None, None, 2 ** 63), slice(None, None, -2 ** 63),
        slice(None, None, 2 ** 100), slice(2 ** 63 - 1, None), slice(-2 ** 63, None, 2),
        slice(3, None), slice(5, None), slice(5, 1), slice(5, None, -1), slice(1, 0),
        slice(-10, -5), slice(None, None, -1), slice(-1, None), slice(None, -10, -1),
        slice(1, None, 2), slice(-1, 0, -2), slice(None), slice(0, 3, 5), slice(2, None, -5),
    ]

    def test_indexes_beyond_the_vector(self):
        vector = connect.StrVector(self.ITEMS)
        for index in (-2 ** 63, -2 ** 63 + 1, 2 ** 63 - 1, -4, 3, -2 ** 62):
            self.assertRaisesText(IndexError, "index out of range", vector.__getitem__, index)
            self.assertRaisesText(IndexError, "index out of range", vector.__setitem__, index, "x")
            self.assertRaisesText(IndexError, "index out of range", vector.__delitem__, index)
        self.assertEqual(("a", "c"), (vector[-3], vector[-1]))
        self.assertEqual(self.ITEMS, list(vector))

    def test_slices_as_lists_take_them(self):
        for bounds in self.SLICES:
            vector = connect.StrVector(self.ITEMS)
            self.assertEqual(self.ITEMS[bounds], list(vector[bounds]), bounds)
            expected = list(self.ITEMS)
            del expected[bounds]
            del vector[bounds]
            self.assertEqual(expected, list(vector), bounds)
            vector = connect.StrVector(self.ITEMS)
            expected = list(self.ITEMS)
            replacement = ["x"] * len(expected[bounds])
            expected[bounds] = replacement
            vector[bounds] = connect.StrVector(replacement)
            self.assertEqual(expected, list(vector), bounds)

    def test_getslice_clamps_its_bounds(self):
        vector = connect.StrVector(self.ITEMS)
        for start, stop in ((5, 10), (3, 4), (-2 ** 63, 2 ** 63 - 1), (2, 1), (-1, 2)):
            expected = self.ITEMS[max(start, 0):max(stop, 0)]
            self.assertEqual(expected, list(vector.__getslice__(start, stop)), (start, stop))

    def test_slices_of_other_types_and_step_zero(self):
        vector = connect.StrVector(self.ITEMS)
        for bounds in (slice(1.5, 2), slice("a", None), slice(None, None, 1.0)):
            self.assertRaises(TypeError, vector.__getitem__, bounds)
            self.assertRaises(TypeError, vector.__delitem__, bounds)
            self.assertRaises(TypeError, vector.__setitem__, bounds, connect.StrVector())
        self.assertRaisesText(ValueError, "slice step cannot be zero", vector.__setitem__, slice(0, 2, 0),
                              connect.StrVector(["x", "y"]))
        self.assertEqual(self.ITEMS, list(vector))


# Deletes extended slices from a long StrVector; prints the lengths left.
LONG_DELETION_CHILD = """
import sys
from velmora import connect
vector = connect.StrVector(["string %d" % n for n in range(int(sys.argv[1]))])
del vector[::2]
sys.stdout.write("%d\\n" % len(vector))
del vector[::-3]
sys.stdout.write("%d\\n" % len(vector))
"""


class SliceDeletionTest(unittest.TestCase):
    """Deleting a slice removes what a list's deletion removes, in every
    vector class, and an extended slice takes linear time."""

    CLASSES = VECTOR_CASES + [("VariableVector", variable, lambda item: item.getName())]
    SLICES = [
        slice(None, None, 2), slice(1, None, 2), slice(None, None, -2), slice(-2, None, -3), slice(8, 2, -2),
        slice(2, 8, 3), slice(3, 3, 2), slice(5, 1, 2), slice(1, 5, -2), slice(20, None, 2), slice(-30, None, 4),
        slice(None, None, 100), slice(None, None, -100), slice(None, -30, -1), slice(1, -1), slice(None, None, -1),
        slice(-1, -20, -4), slice(None, None, 9), slice(9, None, -9), slice(2, 3, 5),
    ]
    # A deletion one element at a time takes minutes for this many strings
    # even in a release build (over 400 s); a linear one well under a
    # second in the sanitized build.
    LONG_LENGTH = 800000
    LONG_SECONDS = 120

    def test_every_vector_class_deletes_what_a_list_deletes(self):
        for class_name, make, key in self.CLASSES:
            kind = getattr(connect, class_name)
            for length in (0, 1, 10):
                for bounds in self.SLICES:
                    vector = kind()
                    for number in range(length):
                        vector.append(make(number))
                    expected = [key(make(number)) for number in range(length)]
                    del expected[bounds]
                    del vector[bounds]
                    self.assertEqual(expected, [key(item) for item in vector], (class_name, length, bounds))

    def test_an_extended_slice_of_a_long_vector(self):
        folder = tempfile.mkdtemp(prefix="velm-py-slices-")
        try:
            output = os.path.join(folder, "out.txt")
            status = run_python(["-c", LONG_DELETION_CHILD, str(self.LONG_LENGTH)], self.LONG_SECONDS, output)
            self.assertEqual(0, status, "%s\n%s" % ("hung" if status is None else "ended", tail(output)))
            with open(output) as lines:
                self.assertEqual(["400000", "266666"], [line.strip() for line in lines][-2:])
        finally:
            shutil.rmtree(folder, ignore_errors=True)


# Takes the allocator of each container class and drops it.
ALLOCATOR_CHILD = """
import gc
import sys
from velmora import connect
for name in sys.argv[1:]:
    allocator = getattr(connect, name)().get_allocator()
    sys.stdout.write("%s %r\\n" % (name, allocator))
    del allocator
    gc.collect()
sys.stdout.write("done\\n")
"""


class AllocatorTest(unittest.TestCase):
    """get_allocator gives a wrapped allocator that goes without a trace."""

    CASES = [
        ("StrVector", "std::allocator< std::string > *"),
        ("IntVector", "std::allocator< int > *"),
        ("VectorDWORD", "std::allocator< unsigned int > *"),
        ("VariableVector", "std::allocator< velm::CVariable > *"),
        ("TestResultsVector", "std::allocator< std::shared_ptr< velm::CTestResult > > *"),
        ("StrStrMap", "std::allocator< std::pair< std::string const,std::string > > *"),
        ("StrCoverageTestResultsMap",
         "std::allocator< std::pair< std::string const,std::shared_ptr< velm::CTestCoverageResult > > > *"),
    ]

    def test_allocators_are_dropped_without_a_leak(self):
        folder = tempfile.mkdtemp(prefix="velm-py-allocator-")
        try:
            output = os.path.join(folder, "out.txt")
            status = run_python(["-c", ALLOCATOR_CHILD] + [name for name, _ in self.CASES], 60, output)
            with open(output) as lines:
                text = lines.read()
            self.assertEqual(0, status, text)
            # The interpreter's output first, then the C library's.
            self.assertNotIn("memory leak", text)
            self.assertTrue(text.endswith("done\n"), text)
            for name, record in self.CASES:
                self.assertIn("%s <Swig Object of type '%s' at 0x" % (name, record), text)
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class StrSetTest(ContainerErrorsMixin, unittest.TestCase):

    def test_functions_are_exactly_the_small_interface(self):
        names = sorted(name for name in dir(_connect) if name.startswith("StrSet_") or name.endswith("_StrSet"))
        self.assertEqual(["StrSet_clear", "StrSet_contains", "StrSet_empty", "StrSet_remove", "StrSet_size",
                          "StrSet_swiginit", "StrSet_swigregister", "StrSet_toString", "delete_StrSet",
                          "new_StrSet"], names)

    def test_record_is_velm_str_set(self):
        for function, native in ((_connect.StrSet_size, "velm::StrSet const *"),
                                 (_connect.StrSet_clear, "velm::StrSet *")):
            with self.assertRaises(TypeError) as caught:
                function(connect.StrVector())
            self.assertTrue(str(caught.exception).endswith("argument 1 of type '%s'" % native),
                            str(caught.exception))

    def filled(self, *keys):
        """A StrSet holding keys, filled the way scripts fill one: as the
        modules of test cases counted by the filter controller."""
        controller = connect.CTestFilterController()
        controller.setDefaultCoreId("c1")
        controller.setDefaultPartition("c1", "app.elf")
        modules = connect.StrStrMap()
        for key in keys:
            modules[key] = key
        controller.setFunctionToModuleMap("c1", modules)
        group = connect.CTestGroup()
        for key in keys:
            spec = connect.CTestSpecification.parseTestSpec("id: t%s\nfunc: [%s]\n" % (key, key))
            controller.filterTestSpec(spec, False, connect.CTestFilter())
            group.addTestOwnerGroup(connect.CTestGroup(group, spec))
        sets = [connect.StrSet(), connect.StrSet(), connect.StrSet()]
        controller.countTestCasesInGroup(group, sets[0], sets[1], sets[2])
        return sets[1]

    def test_empty_set(self):
        keys = connect.StrSet()
        self.assertTrue(keys.empty())
        self.assertEqual("{}", keys.toString())
        self.assertIs(int, type(keys.size()))
        self.assertEqual(0, keys.size())
        self.assertRaisesText(IndexError, "key in set not found", keys.remove, "")

    def test_contains_remove_and_text(self):
        keys = self.filled("b", "a")
        self.assertEqual("{a, b}", keys.toString())
        self.assertFalse(keys.empty())
        self.assertEqual(2, keys.size())
        self.assertTrue(keys.contains("a"))
        self.assertFalse(keys.contains("c"))
        self.assertRaisesText(IndexError, "key in set not found", keys.remove, "c")
        self.assertEqual("{a, b}", keys.toString())
        keys.remove("a")
        self.assertEqual("{b}", keys.toString())
        keys.clear()
        self.assertTrue(keys.empty())
        self.assertRaises(ValueError, keys.contains, None)
        self.assertRaises(TypeError, keys.contains, 1)


class StrStrMapIteratorTest(ContainerErrorsMixin, unittest.TestCase):

    def walk(self, cursor):
        seen = []
        while cursor.isValid():
            seen.append((cursor.key(), cursor.value()))
            cursor.inc()
        return seen

    def make_map(self, **entries):
        mapping = connect.StrStrMap()
        for key, value in entries.items():
            mapping[key] = value
        return mapping

    def test_walks_the_entries_in_key_order(self):
        cursor = connect.StrStrMapIterator(self.make_map(b="2", a="1", c="3"))
        self.assertEqual([("a", "1"), ("b", "2"), ("c", "3")], self.walk(cursor))
        cursor.inc()
        self.assertFalse(cursor.isValid())

    def test_empty_map_and_reads_at_the_end(self):
        cursor = connect.StrStrMapIterator(connect.StrStrMap())
        self.assertFalse(cursor.isValid())
        cursor.inc()
        self.assertFalse(cursor.isValid())
        for read in (cursor.key, cursor.value):
            with self.assertRaises(IndexError) as caught:
                read()
            self.assertTrue(str(caught.exception).startswith(
                "The map iterator is at the end, it has no current entry!"), str(caught.exception))

    def test_keeps_its_map_alive(self):
        cursor = connect.StrStrMapIterator(self.make_map(k="v" * 40))
        gc.collect()
        junk = [self.make_map(x="y" * 40) for _ in range(50)]
        del junk
        self.assertEqual([("k", "v" * 40)], self.walk(cursor))

    def test_map_changed_or_deleted_while_walking(self):
        mapping = self.make_map(a="1", b="2", c="3")
        cursor = connect.StrStrMapIterator(mapping)
        cursor.inc()
        del mapping["b"]
        self.assertEqual([("c", "3")], self.walk(cursor))
        cursor = connect.StrStrMapIterator(mapping)
        _connect.delete_StrStrMap(mapping)
        for call in (cursor.isValid, cursor.inc, cursor.key, cursor.value):
            with self.assertRaises(ValueError) as caught:
                call()
            self.assertTrue(str(caught.exception).endswith("the map of the iterator was deleted"))

    def test_arguments(self):
        self.assertRaises(TypeError, connect.StrStrMapIterator, {"a": "1"})
        self.assertRaises(TypeError, connect.StrStrMapIterator, connect.StrVector())
        with self.assertRaises(ValueError) as caught:
            _connect.new_StrStrMapIterator(None)
        self.assertEqual("invalid null reference in method 'new_StrStrMapIterator', argument 1 of type "
                         "'velm::StrStrMap const &'", str(caught.exception))
        for name in ("isValid", "inc", "key", "value"):
            function = getattr(_connect, "StrStrMapIterator_" + name)
            self.assertRaises(ValueError, function, None)
            self.assertRaises(TypeError, function, connect.StrStrMap())
        with self.assertRaises(TypeError) as caught:
            _connect.StrStrMapIterator_key(connect.StrStrMap())
        self.assertTrue(str(caught.exception).endswith(
            "argument 1 of type 'velm::StdMapIterator< std::string,std::string > const *'"), str(caught.exception))


class UcharArrayTest(ContainerErrorsMixin, unittest.TestCase):

    def test_indexes_are_checked(self):
        array = connect.ucharArray(4)
        self.assertEqual([0, 0, 0, 0], [array[i] for i in range(4)])
        array[3] = 255
        self.assertEqual(255, array[3])
        for index in (4, 5, 1 << 40):
            self.assertRaisesText(IndexError, "index out of range", array.__getitem__, index)
            self.assertRaisesText(IndexError, "index out of range", array.__setitem__, index, 1)
        self.assertRaises(OverflowError, array.__getitem__, -1)
        self.assertRaises(OverflowError, array.__setitem__, 0, 256)
        self.assertRaises(TypeError, array.__setitem__, 0, "a")
        empty = connect.ucharArray(0)
        self.assertRaisesText(IndexError, "index out of range", empty.__getitem__, 0)
        self.assertRaises(ValueError, connect.ucharArray, 1 << 40)
        self.assertRaises(OverflowError, connect.ucharArray, -1)

    def test_cast_and_frompointer_share_the_bytes_and_their_bounds(self):
        array = connect.ucharArray(3)
        pointer = array.cast()
        self.assertIn("unsigned char *", repr(pointer))
        view = connect.ucharArray.frompointer(pointer)
        view[2] = 7
        self.assertEqual(7, array[2])
        self.assertRaisesText(IndexError, "index out of range", view.__getitem__, 3)
        # The view keeps the bytes when the array and the pointer are gone.
        del array, pointer
        gc.collect()
        junk = [connect.ucharArray(3) for _ in range(50)]
        del junk
        self.assertEqual(7, view[2])
        again = connect.ucharArray.frompointer(view.cast())
        self.assertEqual(7, again[2])

    def test_frompointer_of_unknown_length(self):
        for pointer in (None,):
            self.assertRaises(ValueError, connect.ucharArray.frompointer, pointer)
        self.assertRaises(TypeError, connect.ucharArray.frompointer, connect.ucharArray(2))
        self.assertRaises(TypeError, connect.ucharArray.frompointer, "abc")

    def test_delete(self):
        array = connect.ucharArray(2)
        pointer = array.cast()
        _connect.delete_ucharArray(array)
        with self.assertRaises(ValueError):
            array[0]
        with self.assertRaises(ValueError):
            _connect.delete_ucharArray(array)
        # A pointer stands for its array nowhere but in frompointer.
        self.assertRaises(TypeError, _connect.delete_ucharArray, pointer)
        self.assertRaises(TypeError, _connect.ucharArray___getitem__, pointer, 0)
        self.assertEqual(0, connect.ucharArray.frompointer(pointer)[1])

    def test_none_and_wrong_types(self):
        for name, arguments in (("__getitem__", (0,)), ("__setitem__", (0, 1)), ("cast", ())):
            function = getattr(_connect, "ucharArray_" + name)
            self.assertRaises(ValueError, function, None, *arguments)
            self.assertRaises(TypeError, function, connect.StrVector(), *arguments)
        self.assertRaises(TypeError, _connect.new_ucharArray, None)
        self.assertRaises(TypeError, _connect.new_ucharArray, "3")


class BatchRecordDataTest(ContainerErrorsMixin, unittest.TestCase):

    RECORDS = ("SBatchAccessItem", "SBatchAccessItemResult")

    def test_data_array_is_reached_byte_by_byte(self):
        for name in self.RECORDS:
            record = getattr(connect, name)()
            data = connect.ucharArray.frompointer(record.m_abyData)
            data[7] = 0x5A
            self.assertEqual(0x5A, connect.ucharArray.frompointer(record.m_abyData)[7], name)
            self.assertRaisesText(IndexError, "index out of range", data.__getitem__, 8)
            # The array keeps its record alive.
            del record
            gc.collect()
            self.assertEqual(0x5A, data[7], name)

    def test_data_array_of_a_deleted_record(self):
        record = connect.SBatchAccessItem()
        pointer = record.m_abyData
        data = connect.ucharArray.frompointer(pointer)
        _connect.delete_SBatchAccessItem(record)
        self.assertRaises(ValueError, data.__getitem__, 0)
        self.assertRaises(ValueError, connect.ucharArray.frompointer, pointer)

    def test_data_array_takes_only_arrays_large_enough(self):
        record = connect.SBatchAccessItem()
        source = connect.ucharArray(8)
        for index in range(8):
            source[index] = index + 1
        record.m_abyData = source
        self.assertEqual(list(range(1, 9)), [connect.ucharArray.frompointer(record.m_abyData)[i] for i in range(8)])
        other = connect.SBatchAccessItemResult()
        other.m_abyData = record.m_abyData
        self.assertEqual(8, connect.ucharArray.frompointer(other.m_abyData)[7])
        for value in (connect.ucharArray(7), connect.ucharArray(2).cast(), None, "12345678"):
            with self.assertRaises(ValueError) as caught:
                record.m_abyData = value
            self.assertEqual("in method 'SBatchAccessItem_m_abyData_set', argument 2 of type 'BYTE [8]': "
                             "a ucharArray of at least 8 bytes expected", str(caught.exception))
        self.assertEqual(8, connect.ucharArray.frompointer(record.m_abyData)[7])


if __name__ == "__main__":
    unittest.main()
