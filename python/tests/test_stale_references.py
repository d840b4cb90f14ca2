"""What a script keeps after it changed or deleted what that points into: an
iterator whose container changed (or was deleted) refuses with RuntimeError,
and so does a field read in place from a record deleted since; a cursor is
freed once; an enum parameter takes its enumerators and their combinations.

These mistakes read freed memory before, so every snippet runs in one child
interpreter that prints the outcome of each: a crash fails the test with the
snippet that caused it instead of ending the runner."""
import subprocess
import sys
import textwrap
import unittest

# Runs in the child: SNIPPETS is a list of (name, code); each code ends by
# assigning `result`. One line per snippet: name, outcome, text.
CHILD = r'''
import gc, sys
from velmora import _connect, connect

def outcome(code):
    scope = {"connect": connect, "_connect": _connect, "gc": gc}
    try:
        exec(code, scope)
    except Exception as error:
        return type(error).__name__, str(error)
    return "ok", repr(scope.get("result"))

for name, code in SNIPPETS:
    kind, text = outcome(code)
    sys.stdout.write("%s\t%s\t%s\n" % (name, kind, text.replace("\n", " ")))
    sys.stdout.flush()
    gc.collect()
'''


def run_in_child(snippets):
    """{name: (outcome, text)} of each snippet, run in order in one child."""
    script = "SNIPPETS = %r\n%s" % ([(name, textwrap.dedent(code)) for name, code in snippets], CHILD)
    # Through the child's input: the snippets may be longer than an argument can be.
    child = subprocess.Popen([sys.executable, "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    out, err = child.communicate(script.encode("utf-8"))
    results = {}
    for line in out.decode("utf-8").splitlines():
        name, kind, text = line.split("\t", 2)
        results[name] = (kind, text)
    if child.returncode != 0:
        done = [name for name, _ in snippets if name in results]
        raise AssertionError("the child ended with %d after %r:\n%s"
                             % (child.returncode, done[-1:] or "nothing", err.decode("utf-8", "replace")[-2000:]))
    return results


# Vector classes with two elements made from numbers (a record, a shared
# owner and plain values among them).
VECTORS = [
    ("StrVector", "lambda n: 'e%d' % n"),
    ("IntVector", "lambda n: n"),
    ("VectorBYTE", "lambda n: n"),
    ("VectorDWORD", "lambda n: 0xFFFFFFF0 + n"),
    ("AddressVector", "lambda n: 0x80000000 + n"),
    ("VariableVector", "lambda n: connect.CVariable()"),
    ("DAQSampleVector", "lambda n: connect.CDAQSample(n, 1, connect.VectorBYTE([n]), 1000 + n)"),
    ("TestResultsVector", "lambda n: connect.CTestResult(connect.CTestSpecification())"),
    ("TestFilterVector", "lambda n: connect.CTestFilter()"),
]

# Each changes the vector v, whose elements come from make, so that its
# elements may move or go.
VECTOR_CHANGES = [
    ("assign", "v.assign(1, make(5))"),
    ("append", "v.append(make(5))"),
    ("push_back", "v.push_back(make(5))"),
    ("pop", "v.pop()"),
    ("pop_back", "v.pop_back()"),
    ("insert", "v.insert(v.begin(), make(5))"),
    ("erase", "v.erase(v.begin())"),
    ("clear", "v.clear()"),
    ("resize", "v.resize(40)"),
    ("reserve", "v.reserve(400)"),
    ("swap", "v.swap(type(v)([make(5)] * 3))"),
    ("del item", "del v[0]"),
    ("del slice", "del v[0:1]"),
    ("__delslice__", "v.__delslice__(0, 1)"),
    ("__setslice__", "v.__setslice__(0, 2, type(v)([make(5)] * 9))"),
    ("slice assignment", "v[0:1] = type(v)([make(5)] * 9)"),
]

VECTOR_ITERATORS = ["v.begin()", "v.iterator()", "v.rbegin()", "v.end()"]

VECTOR_SNIPPET = """
make = %(make)s
v = connect.%(kind)s([make(1), make(2)])
it = %(iterator)s
%(change)s
result = it.%(use)s()
"""

MAP_SNIPPET = """
m = connect.%(kind)s()
m["a"], m["b"] = %(value)s, %(value)s
it = %(iterator)s
%(change)s
result = it.%(use)s()
"""

MAPS = [
    ("StrStrMap", "'1'"),
    ("StrCoverageTestResultsMap", "connect.CTestCoverageResult()"),
    ("StrProfilerTestResultsMap", "connect.CProfilerTestResult()"),
]

MAP_CHANGES = [
    ("clear", "m.clear()"),
    ("erase key", "m.erase('a')"),
    ("erase position", "m.erase(m.begin())"),
    ("del item", "del m['a']"),
    ("swap", "m.swap(type(m)())"),
]

MAP_ITERATORS = ["m.begin()", "m.iterator()", "m.key_iterator()", "m.value_iterator()", "m.find('a')", "m.rbegin()"]

CHANGED = "the iterator's container was changed or deleted after the iterator was made"


class ChangedContainerTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        snippets = []
        for kind, make in VECTORS:
            for change_name, change in VECTOR_CHANGES:
                for index, iterator in enumerate(VECTOR_ITERATORS):
                    # value reads the element; previous steps back from the end.
                    use = "previous" if iterator == "v.end()" else "value"
                    snippets.append(("vector %s %s %d" % (kind, change_name, index),
                                     VECTOR_SNIPPET % dict(kind=kind, make=make, iterator=iterator, change=change,
                                                           use=use)))
        for kind, value in MAPS:
            for change_name, change in MAP_CHANGES:
                for index, iterator in enumerate(MAP_ITERATORS):
                    snippets.append(("map %s %s %d" % (kind, change_name, index),
                                     MAP_SNIPPET % dict(kind=kind, value=value, iterator=iterator, change=change,
                                                        use="value")))
            snippets.append(("map %s end previous" % kind,
                             MAP_SNIPPET % dict(kind=kind, value=value, iterator="m.end()", change="m.clear()",
                                                use="previous")))
        snippets += [
            ("for loop appending", """
                v = connect.StrVector(["a", "b"])
                for item in v:
                    v.append(item * 40)
                result = len(v)
                """),
            ("filled as an out-parameter", """
                spec = connect.CTestSpecification.parseTestSpec("id: t\\ntags: [x, y, z]\\n")
                tags = connect.StrVector(["a"])
                it = tags.begin()
                spec.getTags(tags)
                result = it.value()
                """),
            ("changed through another object of the same vector", """
                v = connect.IntVector([1, 2])
                it = v.begin()
                connect.IntVector(3).swap(v)
                result = it.value()
                """),
            ("as an argument of erase", """
                v = connect.StrVector(["a", "b"])
                it = v.begin()
                v.push_back("c")
                result = v.erase(it)
                """),
            ("as an argument of distance", """
                v = connect.StrVector(["a", "b"])
                it = v.begin()
                v.clear()
                result = v.begin().distance(it)
                """),
            ("compared", """
                v = connect.StrVector(["a", "b"])
                it = v.begin()
                v.clear()
                result = it == v.begin()
                """),
            ("moved with +", """
                v = connect.StrVector(["a", "b"])
                it = v.begin()
                v.clear()
                result = it + 1
                """),
            ("subtracted", """
                v = connect.StrVector(["a", "b"])
                it = v.begin()
                v.clear()
                result = v.end() - it
                """),
            ("element assignment keeps the iterator", """
                v = connect.StrVector(["a", "b"])
                it = v.begin()
                v[0] = "c"
                result = it.value(), list(v)
                """),
            ("a new key keeps the map's iterator", """
                m = connect.StrStrMap()
                m["b"] = "2"
                it = m.begin()
                m["a"] = "1"
                m["b"] = "3"
                result = it.value()
                """),
            ("reads keep the iterator", """
                v = connect.StrVector(["a", "b"])
                it = v.begin()
                v[0], v[-1], v[0:1], len(v), v.front(), v.back(), v.size(), list(v)
                result = it.next(), it.next()
                """),
            ("the copy of an iterator before the change", """
                v = connect.StrVector(["a", "b"])
                copy = v.begin().copy()
                v.append("c")
                result = copy.value()
                """),
            ("an iterator made after the change", """
                v = connect.StrVector(["a", "b"])
                v.begin()
                v.append("c")
                result = (v.begin() + 2).value()
                """),
            ("deleting a changed iterator", """
                v = connect.StrVector(["a"])
                it = v.begin()
                v.clear()
                result = _connect.delete_SwigPyIterator(it)
                """),
        ]
        cls.results = run_in_child(snippets)

    def assert_refused(self, names):
        wrong = [(name, self.results[name]) for name in names if self.results[name][0] != "RuntimeError"
                 or not self.results[name][1].endswith(CHANGED)]
        self.assertEqual([], wrong)

    def test_every_change_of_every_vector_class(self):
        names = [name for name in self.results if name.startswith("vector ")]
        self.assertEqual(len(VECTORS) * len(VECTOR_CHANGES) * len(VECTOR_ITERATORS), len(names))
        self.assert_refused(names)
        self.assertEqual(("RuntimeError", "in method 'SwigPyIterator_value', argument 1: " + CHANGED),
                         self.results["vector StrVector assign 0"])

    def test_every_change_of_every_map_class(self):
        names = [name for name in self.results if name.startswith("map ")]
        self.assert_refused(names)
        self.assertEqual(("RuntimeError", "in method 'SwigPyIterator_previous', argument 1: " + CHANGED),
                         self.results["map StrStrMap end previous"])

    def test_loops_out_parameters_and_other_objects_of_the_vector(self):
        self.assert_refused(["for loop appending", "filled as an out-parameter",
                             "changed through another object of the same vector", "compared", "moved with +",
                             "subtracted"])

    def test_a_changed_iterator_as_an_argument(self):
        self.assert_refused(["as an argument of erase", "as an argument of distance"])
        self.assertEqual("in method 'StrVector_erase', argument 2: " + CHANGED,
                         self.results["as an argument of erase"][1])
        self.assertEqual("in method 'SwigPyIterator_distance', argument 2: " + CHANGED,
                         self.results["as an argument of distance"][1])

    def test_what_keeps_an_iterator_valid(self):
        self.assertEqual(("ok", "('a', 'b')"), self.results["reads keep the iterator"])
        self.assertEqual(("ok", "('c', ['c', 'b'])"), self.results["element assignment keeps the iterator"])
        self.assertEqual(("ok", "('b', '3')"), self.results["a new key keeps the map's iterator"])
        self.assertEqual(("ok", "'c'"), self.results["an iterator made after the change"])
        self.assertEqual(("ok", "None"), self.results["deleting a changed iterator"])
        self.assert_refused(["the copy of an iterator before the change"])


MOVED = "the element's vector was changed or deleted after the element was taken"

# Vectors of records: (class, element from a number, a read of the element
# e, a write to it).
ELEMENT_VECTORS = [
    ("VectorBatchAccessItem", "lambda n: connect.SBatchAccessItem()", "e.m_bySize", "e.m_bySize = 4"),
    ("DownloadListVector", "lambda n: connect.DownloadListMember()", "e.fileName", "e.fileName = 'a.c'"),
    ("VariableVector", "lambda n: connect.CVariable('v%d' % n, '', 'int', 4, 0)", "e.getName()", None),
    ("DAQSampleVector", "lambda n: connect.CDAQSample(n, 1, connect.VectorBYTE([n]), 1000 + n)", "int(e.getIndex())",
     None),
]

ELEMENT_SNIPPET = """
make = %(make)s
v = connect.%(kind)s([make(1), make(2)])
e = %(take)s
%(change)s
result = %(use)s
"""

ELEMENT_TAKEN = ["v[0]", "v.front()", "v.back()", "list(v)[0]", "v.iterator().value()"]

# What keeps an element: reads, assigning an element, and the vector going
# out of the script's hands.
ELEMENT_KEPT = [
    ("reads", "len(v), v[0], v[-1], list(v), v.front(), v.size(), v[0:1]"),
    ("element assigned", "v[1] = make(5)"),
    ("vector dropped", "del v; gc.collect(); [connect.StrVector(['x' * 64] * 8) for _ in range(50)]"),
    ("iterator made and used up", "list(v.iterator())"),
]


class ElementOfAChangedVectorTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        snippets = []
        for kind, make, read, write in ELEMENT_VECTORS:
            uses = [("read", read), ("argument", "connect.%s().append(e)" % kind),
                    ("overloaded argument", "connect.%s(1)[0] = e" % kind)]
            if write:
                uses.append(("write", write))
            changes = VECTOR_CHANGES + [("deleted", "_connect.delete_%s(v)" % kind),
                                        ("swapped by another vector", "type(v)(3).swap(v)")]
            for change_name, change in changes:
                for use_name, use in uses:
                    for index, take in enumerate(ELEMENT_TAKEN):
                        snippets.append(("changed %s %s %s %d" % (kind, change_name, use_name, index),
                                         ELEMENT_SNIPPET % dict(kind=kind, make=make, take=take, change=change,
                                                                use=use)))
                # In a Python list given where a vector is taken, whose
                # conversion refuses it with its reason and its place.
                snippets.append(("listed %s %s" % (kind, change_name),
                                 ELEMENT_SNIPPET % dict(kind=kind, make=make, take="v[0]", change=change,
                                                        use="connect.%s([make(3), e])" % kind)))
            for kept_name, kept in ELEMENT_KEPT:
                for use_name, use in uses:
                    snippets.append(("kept %s %s %s" % (kind, kept_name, use_name),
                                     ELEMENT_SNIPPET % dict(kind=kind, make=make, take="v[0]", change=kept, use=use)))
        cls.results = run_in_child(snippets)

    def test_every_change_refuses_every_use(self):
        names = [name for name in self.results if name.startswith("changed ")]
        wrong = [(name, self.results[name]) for name in names
                 if self.results[name][0] != "RuntimeError" or not self.results[name][1].endswith(": " + MOVED)]
        self.assertEqual([], wrong)
        self.assertEqual(("RuntimeError", "in method 'SBatchAccessItem_m_bySize_get', argument 1 of type "
                                          "'SBatchAccessItem *': " + MOVED),
                         self.results["changed VectorBatchAccessItem append read 0"])
        self.assertEqual(("RuntimeError", "in method 'VariableVector_append', argument 2 of type "
                                          "'std::vector< velm::CVariable >::value_type const &': " + MOVED),
                         self.results["changed VariableVector pop argument 2"])

    def test_a_list_holding_a_changed_element_is_refused(self):
        for name in [name for name in self.results if name.startswith("listed ")]:
            kind, text = self.results[name]
            self.assertEqual("RuntimeError", kind, (name, text))
            self.assertTrue(text.startswith("in method 'new_%s', argument 1 of type " % name.split()[1])
                            and text.endswith("': in sequence element 1: " + MOVED), text)

    def test_what_keeps_an_element(self):
        wrong = [(name, self.results[name]) for name in self.results
                 if name.startswith("kept ") and self.results[name][0] != "ok"]
        self.assertEqual([], wrong)
        self.assertEqual(("ok", "'v1'"), self.results["kept VariableVector vector dropped read"])
        self.assertEqual(("ok", "1"), self.results["kept DAQSampleVector element assigned read"])


HOLDER_GONE = "the record holding it was deleted"


class DeletedHolderTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.results = run_in_child([
            ("address read", """
                record = connect.SValue()
                address = record.m_aAddress
                _connect.delete_SValue(record)
                result = address.m_iArea
                """),
            ("address written", """
                record = connect.SValue()
                address = record.m_aAddress
                _connect.delete_SValue(record)
                address.m_aAddress = 5
                result = address.m_aAddress
                """),
            ("address copied into another record", """
                record = connect.SValue()
                address = record.m_aAddress
                _connect.delete_SValue(record)
                connect.SValue().m_aAddress = address
                """),
            ("type read", """
                info = connect.SRegisterInfo()
                kind = info.m_Type
                _connect.delete_SRegisterInfo(info)
                result = kind.m_byBitSize
                """),
            ("vector iterator", """
                v = connect.StrVector(["a" * 50, "b"])
                it = v.begin()
                _connect.delete_StrVector(v)
                result = it.value()
                """),
            ("map iterator", """
                m = connect.StrStrMap()
                m["a"] = "1"
                it = m.end()
                _connect.delete_StrStrMap(m)
                result = it.previous()
                """),
            ("field of a record that lives", """
                record = connect.SValue()
                address = record.m_aAddress
                address.m_iArea = 7
                result = int(record.m_aAddress.m_iArea)
                """),
            ("a record of its own", """
                address = connect.CAddress()
                address.m_iArea = 3
                record = connect.SValue()
                record.m_aAddress = address
                _connect.delete_SValue(record)
                result = int(address.m_iArea)
                """),
            ("cursor deleted, then collected", """
                m = connect.StrStrMap()
                m["k"] = "v"
                cursor = connect.StrStrMapIterator(m)
                _connect.delete_StrStrMapIterator(cursor)
                del cursor
                gc.collect()
                result = len(connect.StrVector(["x" * 64] * 50))
                """),
            ("cursor deleted twice", """
                cursor = connect.StrStrMapIterator(connect.StrStrMap())
                _connect.delete_StrStrMapIterator(cursor)
                _connect.delete_StrStrMapIterator(cursor)
                """),
        ])

    def test_a_field_of_a_deleted_record_is_refused(self):
        for name, start in (("address read", "in method 'CAddress_m_iArea_get', argument 1 "),
                            ("address written", "in method 'CAddress_m_aAddress_set', argument 1 "),
                            ("address copied into another record", "in method 'SValue_m_aAddress_set', argument 2 "),
                            ("type read", "in method 'SType_m_byBitSize_get', argument 1 ")):
            kind, text = self.results[name]
            self.assertEqual("RuntimeError", kind, (name, text))
            self.assertTrue(text.startswith(start) and text.endswith(HOLDER_GONE), (name, text))

    def test_an_iterator_of_a_deleted_container_is_refused(self):
        for name, method in (("vector iterator", "value"), ("map iterator", "previous")):
            self.assertEqual(("RuntimeError", "in method 'SwigPyIterator_%s', argument 1: %s" % (method, CHANGED)),
                             self.results[name])

    def test_what_lives_stays_usable(self):
        self.assertEqual(("ok", "7"), self.results["field of a record that lives"])
        self.assertEqual(("ok", "3"), self.results["a record of its own"])

    def test_a_cursor_is_freed_once(self):
        self.assertEqual(("ok", "50"), self.results["cursor deleted, then collected"])
        self.assertEqual(("ValueError", "in method 'delete_StrStrMapIterator': the object was already deleted"),
                         self.results["cursor deleted twice"])


class EnumParameterTest(unittest.TestCase):
    """Every enumerator, and combinations of flags, pass the conversion (any
    other number too: see test_enum_parameters)."""

    @classmethod
    def setUpClass(cls):
        cls.results = run_in_child([
            ("every enumerator", """
                result = [connect.CCoverageStatistic2.areaType2Str(value)
                          for value in range(connect.CCoverageStatistic2.ERanges + 1)][-1]
                """),
            ("last section", """
                result = connect.CTestSpecification().isInheritSection(connect.CTestSpecification.E_SECTION_EXPECT)
                """),
            ("access and evaluation flags combined", """
                f = connect.DuvalinkDebug
                result = _connect.CDataController_evaluate(None, f.fRealTime | f.fCacheStop | f.fNoRefresh,
                                                           f.efNoMemAreaDisplay | f.efType2 | f.fRealTime, "x")
                """),
            ("trace items combined", """
                f = connect.CTraceBinExportFormat
                binary = f()
                binary.removeTraceItem(f.EDataItem)
                binary.addTraceItem(f.EAddressItem | f.ETimeStampItem | f.EAUXItem)
                result = [binary.isTraceItem(item) for item in (f.EAddressItem, f.ETimeStampItem, f.EAUXItem,
                                                                 f.EDataItem)]
                """),
        ])

    def test_the_enumerators_pass(self):
        self.assertEqual(("ok", "'ranges'"), self.results["every enumerator"])
        self.assertEqual(("ok", "False"), self.results["last section"])

    def test_flags_take_combinations(self):
        kind, text = self.results["access and evaluation flags combined"]
        # Past every conversion: only the missing object is refused.
        self.assertEqual("ValueError", kind)
        self.assertTrue(text.startswith("invalid null reference in method 'CDataController_evaluate', argument 1 "),
                        text)
        self.assertEqual(("ok", "[True, True, True, False]"), self.results["trace items combined"])


class IteratorOperatorArgumentsTest(unittest.TestCase):
    """Too many arguments for an iterator's operator left its TypeError
    pending: Python 3 then failed with SystemError, Python 2.7 raised it later
    in unrelated code."""

    def test_too_many_arguments_raise_at_once(self):
        results = run_in_child([
            ("%s %d" % (name, count), """
                it = connect.StrVector(["a", "b"]).begin()
                try:
                    _connect.SwigPyIterator_%s(*([it] * %d))
                except TypeError as error:
                    result = "TypeError"
                else:
                    result = "answered"
                result = result, [x for x in range(2)]
                """ % (name, count))
            for name in ("__sub__", "__add__", "__eq__", "__ne__") for count in (3, 12)])
        self.assertEqual({("ok", "('TypeError', [0, 1])")}, set(results.values()))
        self.assertEqual(8, len(results))


if __name__ == "__main__":
    unittest.main()
