"""Loops over the module's containers, list(), tuple(), len and indexes, as
scripts use them on what operations return: they give what the container's
own iterator and functions give (elements, errors), they run no Python code
of the package per element, their elements outlive the container, and a
container changed or deleted during a loop makes the loop's next step raise
RuntimeError."""
import gc
import sys
import threading
import unittest

from velmora import _connect
from velmora import connect

CHANGED = "the iterator's container was changed or deleted after the iterator was made"


def vector_classes():
    return sorted(name[:-len("_pop_back")] for name in dir(_connect) if name.endswith("_pop_back"))


def map_classes():
    return sorted(name[:-len("_key_iterator")] for name in dir(_connect) if name.endswith("_key_iterator"))


# Vectors with elements that tell them apart: (class, element from a number,
# what a test compares of an element).
def named_variable(number):
    return connect.CVariable("v%d" % number, "", "int", 4, 0)


def result_of(number):
    specification = connect.CTestSpecification()
    specification.setTestId("t%d" % number)
    return connect.CTestResult(specification)


def plain(value):
    return value


DISTINCT_VECTORS = [
    ("StrVector", lambda n: "e%d" % n, plain),
    ("IntVector", lambda n: -n, plain),
    ("VectorBYTE", lambda n: 200 + n, plain),
    ("VectorDWORD", lambda n: 0xFFFFFFF0 + n, plain),
    ("AddressVector", lambda n: 0x80000000 + n, plain),
    ("VariableVector", named_variable, lambda item: item.getName()),
    ("TestResultsVector", result_of, lambda item: item.getTestId()),
]


def distinct_vector(class_name, make, count):
    vector = getattr(connect, class_name)()
    for number in range(count):
        vector.append(make(number))
    return vector


def text_map(count):
    mapping = connect.StrStrMap()
    for number in range(count):
        mapping["k%02d" % number] = "v%d" % number
    return mapping


def same_element(first, second):
    """Whether two elements read from containers are the same value: equal
    numbers and texts, None for None, wrapped objects of the same type."""
    if first is None or second is None or isinstance(first, (int, str)) or type(first).__name__ == "long":
        return type(first) is type(second) and first == second
    return type(first) is type(second) and repr(first.this).split(" at ")[0] == repr(second.this).split(" at ")[0]


def outcome(action):
    """What action gave: its result's type and value (a container as its
    elements), or its exception's type and text."""
    try:
        result = action()
    except Exception as error:
        return type(error).__name__, str(error)
    if isinstance(result, connect.StrVector):
        return "StrVector", list(result)
    return type(result).__name__, result


def package_calls(action):
    """The functions of the package (velmora.connect) that ran during action."""
    names = []

    def note(frame, event, argument):
        if event == "call" and frame.f_globals.get("__name__") == connect.__name__:
            names.append(frame.f_code.co_name)

    sys.setprofile(note)
    try:
        action()
    finally:
        sys.setprofile(None)
    return names


class EveryContainerClassTest(unittest.TestCase):
    """Each container class, filled by its size constructor (maps by their
    keys), read by loops, list(), tuple(), len and every index, against what
    its own iterator and the module's functions give."""

    def test_the_classes_are_found(self):
        for class_name, _, _ in DISTINCT_VECTORS:
            self.assertIn(class_name, vector_classes())
        self.assertEqual(["StrCoverageTestResultsMap", "StrProfilerTestResultsMap", "StrStrMap"], map_classes())

    def test_vectors_read_as_their_own_functions_read_them(self):
        for class_name in vector_classes():
            kind = getattr(connect, class_name)
            for count in (0, 1, 3):
                vector = kind(count)
                through_iterator = list(vector.iterator())
                looped = [item for item in vector]
                self.assertEqual(count, len(looped), class_name)
                self.assertEqual(count, len(vector), class_name)
                self.assertIs(type(_connect.__dict__[class_name + "___len__"](vector)), type(vector.__len__()))
                for read in (looped, list(vector), list(tuple(vector))):
                    self.assertEqual(count, len(read), class_name)
                    self.assertTrue(all(same_element(*pair) for pair in zip(through_iterator, read)), class_name)
                for index in range(-count, count):
                    self.assertTrue(same_element(_connect.__dict__[class_name + "___getitem__"](vector, index),
                                                 vector[index]), (class_name, index))
                for index in (count, -count - 1, 2 ** 63 - 1, -2 ** 63):
                    with self.assertRaises(IndexError) as caught:
                        vector[index]
                    self.assertEqual("index out of range", str(caught.exception), (class_name, index))

    def test_maps_loop_over_their_keys(self):
        for class_name in map_classes():
            mapping = getattr(connect, class_name)()
            value = {"StrStrMap": lambda: "x", "StrCoverageTestResultsMap": connect.CTestCoverageResult,
                     "StrProfilerTestResultsMap": connect.CProfilerTestResult}[class_name]
            for key in ("b", "c", "a"):
                mapping[key] = value()
            self.assertEqual(["a", "b", "c"], [key for key in mapping], class_name)
            self.assertEqual(["a", "b", "c"], list(mapping.key_iterator()), class_name)
            self.assertEqual(("a", "b", "c"), tuple(mapping), class_name)
            self.assertEqual(3, len(mapping), class_name)

    def test_no_python_code_runs_per_element(self):
        for class_name in vector_classes():
            vector = getattr(connect, class_name)(50)
            for action in (lambda: [item for item in vector], lambda: list(vector), lambda: tuple(vector),
                           lambda: len(vector), lambda: vector[-1], lambda: vector[10]):
                self.assertEqual([], package_calls(action), class_name)
        for mapping in (text_map(50), connect.StrCoverageTestResultsMap()):
            for action in (lambda: [key for key in mapping], lambda: list(mapping), lambda: len(mapping)):
                self.assertEqual([], package_calls(action), type(mapping).__name__)


class IndexTest(unittest.TestCase):

    def test_every_index_from_either_end(self):
        for class_name, make, key in DISTINCT_VECTORS:
            vector = distinct_vector(class_name, make, 4)
            expected = [key(make(number)) for number in range(4)]
            self.assertEqual(expected, [key(vector[index]) for index in range(4)], class_name)
            self.assertEqual(expected, [key(vector[index]) for index in range(-4, 0)], class_name)
            self.assertEqual(expected[::-1], [key(item) for item in vector[::-1]], class_name)
            self.assertEqual(expected[1:3], [key(item) for item in vector[1:3]], class_name)
            self.assertEqual(expected[-3:], [key(item) for item in vector[-3:]], class_name)

    def test_indexes_the_c_path_does_not_take(self):
        vector = connect.StrVector(["a", "b", "c"])
        # The vector's own function answers them, as before.
        for index in (True, False, 1.0, "1", None, 2 ** 63, -2 ** 63 - 1, 2 ** 64, 3, -4, slice(1, None)):
            self.assertEqual(outcome(lambda: _connect.StrVector___getitem__(vector, index)),
                             outcome(lambda: vector[index]), index)
        self.assertEqual("b", vector.__getitem__(1))
        self.assertEqual("c", connect.StrVector.__getitem__(vector, -1))
        self.assertRaises(NotImplementedError, vector.__getitem__)
        self.assertRaises(NotImplementedError, vector.__getitem__, 1, 2)

    def test_an_empty_shared_owner_is_none_by_index_and_an_object_in_a_loop(self):
        results = connect.TestResultsVector(2)
        results[1] = result_of(1)
        self.assertIsNone(results[0])
        self.assertEqual("t1", results[-1].getTestId())
        looped = list(results)
        self.assertIsInstance(looped[0], connect.CTestResult)
        self.assertEqual("t1", looped[1].getTestId())

    def test_a_subclass_of_a_container_class(self):
        class Doubled(connect.StrVector):
            def __getitem__(self, index):
                return connect.StrVector.__getitem__(self, index) * 2

        vector = Doubled(["a", "b"])
        self.assertEqual(("aa", "bb"), (vector[0], vector[-1]))
        self.assertEqual(["a", "b"], list(vector))
        self.assertEqual(2, len(vector))


class ElementsKeptTest(unittest.TestCase):

    def test_elements_outlive_their_container(self):
        for class_name, make, key in DISTINCT_VECTORS:
            vector = distinct_vector(class_name, make, 3)
            looped = list(vector)
            first, last = vector[0], vector[-1]
            del vector
            gc.collect()
            junk = [distinct_vector(class_name, make, 3) for _ in range(20)]
            del junk
            self.assertEqual([key(make(number)) for number in range(3)], [key(item) for item in looped], class_name)
            self.assertEqual((key(make(0)), key(make(2))), (key(first), key(last)), class_name)

    def test_a_loop_keeps_a_temporary_container(self):
        iterator = iter(connect.CUtil.split("a,b,c", ","))
        gc.collect()
        junk = [connect.CUtil.split("x" * 40 + ",y", ",") for _ in range(50)]
        del junk
        self.assertEqual(["a", "b", "c"], list(iterator))
        # At its end it stays there.
        self.assertEqual([], list(iterator))
        self.assertRaises(StopIteration, next, iterator)
        self.assertEqual(["c", "b"], [connect.CUtil.split("a,b,c", ",")[index] for index in (-1, 1)])
        self.assertEqual(3, len(connect.CUtil.split("a,b,c", ",")))

    def test_loops_on_two_threads(self):
        vector = connect.StrVector(["e%d" % number for number in range(2000)])
        seen = []

        def loop():
            for _ in range(20):
                seen.append([item for item in vector])

        threads = [threading.Thread(target=loop) for _ in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(40, len(seen))
        self.assertTrue(all(items == list(vector) for items in seen))


# Each changes the vector v (elements from make) so that its elements may
# move or go.
VECTOR_CHANGES = [
    ("append", lambda v, make: v.append(make(9))),
    ("push_back", lambda v, make: v.push_back(make(9))),
    ("pop", lambda v, make: v.pop()),
    ("insert", lambda v, make: v.insert(v.begin(), make(9))),
    ("erase", lambda v, make: v.erase(v.begin())),
    ("clear", lambda v, make: v.clear()),
    ("resize", lambda v, make: v.resize(40)),
    ("reserve", lambda v, make: v.reserve(400)),
    ("swap", lambda v, make: v.swap(type(v)(5))),
    ("del item", lambda v, make: v.__delitem__(0)),
    ("del slice", lambda v, make: v.__delitem__(slice(0, 1))),
    ("slice assignment", lambda v, make: v.__setitem__(slice(0, 1), type(v)(9))),
    ("deleted", lambda v, make: getattr(_connect, "delete_" + type(v).__name__)(v)),
]

MAP_CHANGES = [
    ("clear", lambda m: m.clear()),
    ("erase", lambda m: m.erase("k01")),
    ("del item", lambda m: m.__delitem__("k02")),
    ("swap", lambda m: m.swap(connect.StrStrMap())),
    ("deleted", lambda m: _connect.delete_StrStrMap(m)),
]


class ChangedDuringTheLoopTest(unittest.TestCase):

    def assert_loop_refused(self, container, change, name, key=lambda item: item):
        """The loop's first element, as key shows it before the change."""
        iterator = iter(container)
        first = next(iterator)
        shown = key(first)
        change()
        with self.assertRaises(RuntimeError) as caught:
            next(iterator)
        self.assertTrue(str(caught.exception).endswith(CHANGED), (name, str(caught.exception)))
        # It stays refused.
        self.assertRaises(RuntimeError, next, iterator)
        if hasattr(first, "this") and not first.this.own():
            # The vector's own record, which the change may have moved.
            self.assertRaises(RuntimeError, key, first)
        return shown

    def test_every_change_of_every_vector(self):
        for class_name, make, key in DISTINCT_VECTORS:
            for change_name, change in VECTOR_CHANGES:
                vector = distinct_vector(class_name, make, 3)
                first = self.assert_loop_refused(vector, lambda: change(vector, make), (class_name, change_name), key)
                self.assertEqual(key(make(0)), first)

    def test_every_change_of_a_map(self):
        for change_name, change in MAP_CHANGES:
            mapping = text_map(4)
            self.assertEqual("k00", self.assert_loop_refused(mapping, lambda: change(mapping), change_name))

    def test_appending_in_the_loop(self):
        vector = connect.StrVector(["a", "b"])
        with self.assertRaises(RuntimeError) as caught:
            for item in vector:
                vector.append(item * 2)
        self.assertEqual("in the loop over a StrVector: " + CHANGED, str(caught.exception))
        self.assertEqual(["a", "b", "aa"], list(vector))

    def test_filled_as_an_out_parameter_during_the_loop(self):
        tags = connect.StrVector(["a", "b"])
        iterator = iter(tags)
        next(iterator)
        connect.CTestSpecification.parseTestSpec("id: t\ntags: [x]\n").getTags(tags)
        self.assertRaises(RuntimeError, next, iterator)

    def test_reads_and_element_assignment_keep_the_loop(self):
        vector = connect.StrVector(["a", "b", "c"])
        looped = []
        for item in vector:
            vector[2] = "z"
            looped.append((item, len(vector), vector[-1], list(vector)[0], vector.size()))
        self.assertEqual([("a", 3, "z", "a", 3), ("b", 3, "z", "a", 3), ("z", 3, "z", "a", 3)], looped)

    def test_a_new_key_keeps_the_map_loop(self):
        mapping = text_map(2)
        looped = []
        for key in mapping:
            looped.append(key)
            if len(looped) == 1:
                mapping["a"] = "before the loop's place"
                mapping["k05"] = "after it"
        self.assertEqual(["k00", "k01", "k05"], looped)

    def test_a_loop_after_the_change(self):
        vector = connect.StrVector(["a"])
        iter(vector)
        vector.append("b")
        self.assertEqual(["a", "b"], [item for item in vector])


class RefusedObjectsTest(unittest.TestCase):
    """What the C paths do not take goes to the class's own methods, with
    their errors."""

    def test_a_deleted_container(self):
        for class_name in vector_classes() + map_classes():
            container = getattr(connect, class_name)()
            getattr(_connect, "delete_" + class_name)(container)
            for action in (len, iter, list):
                with self.assertRaises(ValueError) as caught:
                    action(container)
                self.assertIn("invalid null reference in method '%s_" % class_name, str(caught.exception))
            if class_name in vector_classes():
                self.assertRaises(ValueError, container.__getitem__, 0)

    def test_other_objects_in_place_of_the_container(self):
        # What each method gave before for None and for another vector class:
        # the module's errors, or what the proxy's own method did (__iter__
        # called the object's iterator()).
        cases = [("__len__", (), ValueError, TypeError), ("__getitem__", (0,), ValueError, NotImplementedError),
                 ("__iter__", (), AttributeError, None)]
        for method, arguments, none_error, other_error in cases:
            unbound = getattr(connect.StrVector, method)
            if sys.version_info[0] < 3:
                # Python 2 checks the class of an unbound method's object.
                self.assertRaises(TypeError, unbound, None, *arguments)
                self.assertRaises(TypeError, unbound, connect.IntVector(2), *arguments)
                continue
            self.assertRaises(none_error, unbound, None, *arguments)
            if other_error is None:
                self.assertEqual([0, 0], list(unbound(connect.IntVector(2), *arguments)))
            else:
                self.assertRaises(other_error, unbound, connect.IntVector(2), *arguments)
        if sys.version_info[0] >= 3:
            # Another vector class of the same native vector is taken.
            self.assertEqual(2, connect.AddressVector.__len__(connect.VectorDWORD([1, 2])))
            self.assertEqual(2, connect.AddressVector.__getitem__(connect.VectorDWORD([1, 2]), -1))


if __name__ == "__main__":
    unittest.main()
