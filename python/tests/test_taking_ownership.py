"""A script takes ownership of an object (this.own(True), this.acquire(),
thisown = True) only where Python owned it and a script disowned it since.
Memory of another owner (an element inside a vector, a field inside a
record, an item of the IDE's lists, a byte pointer into an array, the
containers' one allocator) is refused with ValueError, as its delete_ is,
and stays usable, as does its owner: taken, Python would free it inside that
owner when the object went. Objects that Python owns keep their round trip
(own(False), then own(True))."""
import gc
import unittest

from velmora import _connect
from velmora import connect

from simsupport import SimulatorTestCase

NOT_OWNED = "the object is not owned by Python and cannot be acquired"

PRIMITIVES = (int, float, str) + ((long, unicode) if str is bytes else ())  # noqa: F821


def part(obj):
    """The wrapped part of a proxy, or the object itself (a byte pointer has
    no proxy)."""
    return obj.this if hasattr(obj, "this") else obj


# Every way a script takes ownership: (name, the way, the method that
# refuses it). thisown is a proxy's only.
TAKINGS = [
    ("this.own(True)", lambda o: part(o).own(True), "own"),
    ("this.own(1)", lambda o: part(o).own(1), "own"),
    ("this.acquire()", lambda o: part(o).acquire(), "acquire"),
    ("the type's own", lambda o: type(part(o)).own(part(o), True), "own"),
    ("the type's acquire", lambda o: type(part(o)).acquire(part(o)), "acquire"),
    ("thisown = True", lambda o: setattr(o, "thisown", True), "own"),
    ("thisown = 1", lambda o: setattr(o, "thisown", 1), "own"),
]

# Every way a script gives it up.
DISOWNINGS = [
    ("this.own(False)", lambda o: part(o).own(False)),
    ("this.disown()", lambda o: part(o).disown()),
    ("thisown = False", lambda o: setattr(o, "thisown", False)),
    ("thisown = 0", lambda o: setattr(o, "thisown", 0)),
]


def takings_of(obj):
    return [taking for taking in TAKINGS if hasattr(obj, "thisown") or "thisown" not in taking[0]]


def owned(obj):
    return part(obj).own()


def churn():
    """Reuses freed memory, so that a dangling object would read garbage."""
    junk = [connect.StrVector(["x" * 64] * 8) for _ in range(50)]
    del junk
    gc.collect()


def vector_classes():
    return sorted(name[:-len("_pop_back")] for name in dir(_connect) if name.endswith("_pop_back"))


def record_vector_classes():
    """The vector classes whose elements are records (an element of a vector
    of shared owners is None in a new vector)."""
    found = []
    for name in vector_classes():
        element = getattr(connect, name)(1)[0]
        if element is not None and not isinstance(element, PRIMITIVES):
            found.append(name)
    return found


def writable_fields(record):
    """{field: a value other than the record's} of the record's number and
    text fields that a script can write."""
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


# Each way a script takes an element of a vector of two: (name, the way,
# the index it gives).
ELEMENT_WAYS = [
    ("index", lambda v: v[0], 0),
    ("negative index", lambda v: v[-1], 1),
    ("front", lambda v: v.front(), 0),
    ("back", lambda v: v.back(), 1),
    ("for loop", lambda v: [item for item in v][1], 1),
    ("iterator", lambda v: v.iterator().value(), 0),
    ("rbegin", lambda v: v.rbegin().value(), 1),
    ("__getitem__", lambda v: type(v).__getitem__(v, 1), 1),
]


class RefusalCase(unittest.TestCase):

    def assert_refused(self, taking, method, obj, context):
        with self.assertRaises(ValueError) as raised:
            taking(obj)
        self.assertEqual("in method '%s': %s" % (method, NOT_OWNED), str(raised.exception), context)
        self.assertFalse(owned(obj), context)


class VectorElementTest(RefusalCase):

    def test_the_walk_finds_the_vectors_of_records(self):
        self.assertTrue({"VectorBatchAccessItem", "VectorBatchAccessResult", "DownloadListVector", "VariableVector",
                         "DAQSampleVector", "CoverageRangeVector", "ProfilerStatistics2Vector"}
                        <= set(record_vector_classes()))

    def test_an_element_is_not_taken_and_it_and_its_vector_stay_usable(self):
        for class_name in record_vector_classes():
            kind = getattr(connect, class_name)
            for way_name, way, index in ELEMENT_WAYS:
                for taking_name, taking, method in TAKINGS:
                    context = (class_name, way_name, taking_name)
                    vector = kind(2)
                    element = way(vector)
                    self.assert_refused(taking, method, element, context)
                    # Still the vector's own element: a write reaches it.
                    self.assertEqual(int(vector[index].this), int(element.this), context)
                    for field, value in writable_fields(element).items():
                        setattr(element, field, value)
                        self.assertEqual(value, getattr(vector[index], field), context + (field,))
                    kind().append(element)
                    # The element goes first, then its vector: neither
                    # frees the other's memory.
                    del element
                    churn()
                    vector.append(vector[0])
                    self.assertEqual(3, len(vector), context)
                    del vector
                    churn()

    def test_an_element_a_script_disowned_is_not_taken_either(self):
        for class_name in record_vector_classes():
            vector = getattr(connect, class_name)(2)
            for disowning_name, disown in DISOWNINGS:
                for taking_name, taking, method in TAKINGS:
                    element = vector[1]
                    disown(element)
                    self.assert_refused(taking, method, element, (class_name, disowning_name, taking_name))
            del element
            churn()
            self.assertEqual(2, len(list(vector)), class_name)

    def test_an_element_that_outlives_its_vector_is_not_taken(self):
        for class_name in record_vector_classes():
            element = getattr(connect, class_name)(2)[1]
            churn()
            for taking_name, taking, method in TAKINGS:
                self.assert_refused(taking, method, element, (class_name, taking_name))
            getattr(connect, class_name)().append(element)


class OtherOwnersTest(RefusalCase):

    # (name, a maker of (the owner, the object inside it), a check that both
    # are still usable)
    CASES = [
        ("a record's field", lambda: (lambda v: (v, v.m_aAddress))(connect.SValue()),
         lambda test, value, field: (setattr(field, "m_iArea", 3), test.assertEqual(3, value.m_aAddress.m_iArea))),
        ("a record's record field", lambda: (lambda r: (r, r.m_Type))(connect.SRegisterInfo()),
         lambda test, info, field: (setattr(field, "m_byBitSize", 32), test.assertEqual(32, info.m_Type.m_byBitSize))),
        ("an element of a grown vector",
         lambda: (lambda v: (v, (v[0], v.append(v[0]))[0]))(connect.DAQSampleVector(1)),
         lambda test, vector, element: (test.assertRaises(RuntimeError, element.getIndex),
                                        test.assertEqual(2, len(vector)))),
        ("the allocator of a vector", lambda: (lambda v: (v, v.get_allocator()))(connect.VariableVector(1)),
         lambda test, vector, allocator: test.assertEqual(1, len(vector))),
        ("a byte pointer into an array", lambda: (lambda a: (a, a.cast()))(connect.ucharArray(4)),
         lambda test, array, pointer: (connect.ucharArray.frompointer(pointer).__setitem__(3, 7),
                                       test.assertEqual(7, array[3]))),
        ("a byte pointer into a vector's element",
         lambda: (lambda v: (v, v[0].m_abyData))(connect.VectorBatchAccessItem(1)),
         lambda test, items, pointer: (connect.ucharArray.frompointer(pointer).__setitem__(3, 7),
                                       test.assertEqual(7, connect.ucharArray.frompointer(items[0].m_abyData)[3]))),
    ]

    def test_an_object_inside_another_owner_is_not_taken(self):
        for name, make, check in self.CASES:
            for taking_name, taking, method in TAKINGS:
                owner, inside = make()
                if not hasattr(inside, "thisown") and "thisown" in taking_name:
                    continue
                self.assert_refused(taking, method, inside, (name, taking_name))
                check(self, owner, inside)
                del inside
                churn()
                del owner
                churn()

    def test_a_deleted_object_is_not_taken(self):
        for taking_name, taking, method in TAKINGS:
            value = connect.SValue()
            _connect.delete_SValue(value)
            with self.assertRaises(ValueError) as raised:
                taking(value)
            self.assertEqual("in method '%s': the object was already deleted" % method, str(raised.exception),
                             taking_name)
            self.assertFalse(owned(value), taking_name)
            del value
            churn()

    def test_a_disowned_object_that_went_lends_its_place_to_no_other(self):
        # Wrapped parts that go are made again at their places: one made
        # there for an element must not be taken for the disowned one.
        for taking_name, taking, method in TAKINGS:
            vector = connect.VariableVector(2)
            disowned = [connect.CVariable() for _ in range(32)]
            for each in disowned:
                each.this.disown()
            del disowned, each
            elements = [vector[index % 2] for index in range(64)]
            for element in elements:
                self.assert_refused(taking, method, element, taking_name)
            del elements, element
            churn()
            self.assertEqual(2, len(vector))


class OwnedObjectTest(unittest.TestCase):

    # (name, a maker of an object Python owns, its delete_, a use)
    CASES = [
        ("a record", connect.SValue, _connect.delete_SValue, lambda o: o.m_aAddress.m_iArea),
        ("a vector", lambda: connect.StrVector(["a"]), _connect.delete_StrVector, lambda o: o.size()),
        ("an object of a shared class", connect.CTestSpecification, _connect.delete_CTestSpecification,
         lambda o: o.getTestId()),
    ]

    def test_taking_what_python_owns_changes_nothing(self):
        for name, make, delete, use in self.CASES:
            for taking_name, taking, _ in TAKINGS:
                obj = make()
                taking(obj)
                self.assertTrue(owned(obj), (name, taking_name))
                use(obj)
                self.assertIsNone(delete(obj), (name, taking_name))

    def test_a_round_trip_gives_python_its_object_back(self):
        for name, make, delete, use in self.CASES:
            for disowning_name, disown in DISOWNINGS:
                for taking_name, taking, _ in TAKINGS:
                    context = (name, disowning_name, taking_name)
                    obj = make()
                    disown(obj)
                    self.assertFalse(owned(obj), context)
                    with self.assertRaises(ValueError) as raised:
                        delete(obj)
                    self.assertTrue(str(raised.exception).endswith(
                        "the object is not owned by Python and is not freed"), context)
                    taking(obj)
                    self.assertTrue(owned(obj), context)
                    use(obj)
                    # Python's again, and freed once.
                    self.assertIsNone(delete(obj), context)
                    self.assertRaises(ValueError, delete, obj)

    def test_a_round_trip_twice_and_own_telling_the_former_state(self):
        for name, make, delete, use in self.CASES:
            obj = make()
            self.assertTrue(obj.this.own(False), name)
            self.assertFalse(obj.this.own(False), name)
            self.assertFalse(obj.this.own(True), name)
            self.assertTrue(obj.this.own(True), name)
            obj.thisown = False
            obj.this.acquire()
            self.assertTrue(obj.thisown, name)
            use(obj)
            # Collected as Python's.
            del obj
            churn()

    def test_an_element_of_a_vector_of_shared_owners_is_python_s_own_owner(self):
        vectors = [
            ("TestFilterVector", connect.TestFilterVector([connect.CTestFilter()])),
            ("TestResultsVector", connect.TestResultsVector([connect.CTestResult(connect.CTestSpecification())])),
        ]
        for class_name, vector in vectors:
            for disowning_name, disown in DISOWNINGS:
                for taking_name, taking, _ in TAKINGS:
                    element = vector[0]
                    self.assertTrue(owned(element), class_name)
                    disown(element)
                    taking(element)
                    self.assertTrue(owned(element), (class_name, disowning_name, taking_name))
                    del element
                    churn()
            self.assertEqual(1, len(list(vector)), class_name)


class IDEListTest(SimulatorTestCase, RefusalCase):

    FOLDER_PREFIX = "velm-py-taking-"

    def test_an_item_of_an_ide_list_and_the_list_are_not_taken(self):
        ide = connect.CIDEController(self.cmgr)
        menu = ide.getMenuStructure("/IDE")
        for taking_name, taking, method in TAKINGS:
            items = menu.Root()
            item = items.at(0)
            for name, inside in (("list", items), ("item", item)):
                self.assert_refused(taking, method, inside, (name, taking_name))
            del items, item
            churn()
            self.assertEqual(menu.Root().at(0).Name(), menu.Root().at(0).Name())
        ide.release(menu)
        del menu, ide
        churn()


if __name__ == "__main__":
    unittest.main()
