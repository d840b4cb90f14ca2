"""The container classes as scripts use them: the vectors and maps with their
Python protocols and errors, StrSet, the cursor StrStrMapIterator, the byte
array ucharArray (also over the batch records' data arrays) and the
iterators."""
import gc
import unittest

from velmora import _connect
from velmora import connect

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
    item = connect.CVariable()
    item.setName(text_of(number))
    return item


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
