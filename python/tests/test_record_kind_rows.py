"""Each way a script fills a test specification's record or record list,
given a record of another kind: the rows of
tests/fixtures/recordkinds/rows.txt, which the C++ test runs too
(tests/testspec/recordkinds_rows_test.cpp). The filling is refused with
ValueError, the test is left as it was, and a save afterwards replaces the
file with the test as it was, which a load reads back."""
import os
import shutil
import tempfile
import unittest

from velmora import connect

from test_object_casts import made

S = connect.CTestSpecification
FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "recordkinds")


def rows():
    found = []
    with open(os.path.join(FOLDER, "rows.txt")) as table:
        for line, text in enumerate(table, 1):
            if not text.strip() or text.lstrip().startswith("#"):
                continue
            cells = [cell.strip() for cell in text.split("|")]
            assert len(cells) == 4, "rows.txt:%d" % line
            found.append((line,) + tuple(cells))
    return found


def record_of(cell):
    """"CTestPoint {tpId: other}": a record of the class, filled from the YAML."""
    name, text = cell.split(" ", 1)
    record = made(getattr(connect, name))
    connect.CYAMLUtil.parseTestBase(text, record)
    return record


def list_holding(record):
    held = connect.CTestBaseList()
    held.add(-1, record)
    return held


def way_of(way, test, section, cell, record):
    """What the way does, and the test it checks afterwards (a copy for a
    way that fills a copy). What a way fills is taken first: a getter for
    writing makes it."""
    held = test.getTestBaseList(section, False) if test.getSectionType(section) == connect.CTestObject.ETestBaseList \
        else None
    if way == "add":
        return lambda: held.add(-1, record), test
    if way == "insert":
        return lambda: held.add(0, record), test
    if way == "move":
        return lambda: held.moveElements(list_holding(record)), test
    if way == "assign list":
        return lambda: held.assign(list_holding(record)), test
    if way == "set list":
        return lambda: test.setSectionValue(section, list_holding(record)), test
    if way == "set record":
        return lambda: test.setSectionValue(section, record), test
    if way == "assign record":
        assigned = test.getTestBase(section, False)
        return lambda: assigned.assign(record), test
    if way == "add child":
        return lambda: test.addChildAndSetParent(-1, record), test
    if way == "add to a copy":
        copy = S.cast(connect.CYAMLUtil.cto2ctb(test.copy()))
        copied = copy.getTestBaseList(section, False)
        return lambda: copied.add(-1, record), copy
    if way == "set other list":
        own = test.getTestBaseList(test.getSectionId(cell), False)
        return lambda: test.setSectionValue(section, own), test
    raise AssertionError("no way " + way)


def set_sections(test):
    ids = connect.IntVector()
    test.getSectionIds(ids)
    return [test.isSectionSet(section) for section in ids]


class RecordKindRowsTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.path = os.path.join(self.folder, "tests.yaml")
        with open(os.path.join(FOLDER, "test.yaml")) as text:
            self.text = text.read()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def read(self):
        with open(self.path) as saved:
            return saved.read()

    def test_every_way_of_filling_refuses_another_kind_and_the_save_writes_the_test_as_it_was(self):
        table = rows()
        self.assertLessEqual(20, len(table))
        for line, way, key, cell, message in table:
            place = "rows.txt:%d: %s %s" % (line, way, key)
            test = S.parseTestSpec(self.text)
            record = record_of(cell) if " " in cell else None
            fill, checked = way_of(way, test, test.getSectionId(key), cell, record)
            checked.save(self.path)
            saved = self.read()
            before = checked.toString()
            sections = set_sections(checked)

            with self.assertRaises(ValueError) as refused:
                fill()
            self.assertIn(message, str(refused.exception), place)
            self.assertEqual(before, checked.toString(), place)
            self.assertEqual(sections, set_sections(checked), place)
            if record is not None:
                self.assertIsNone(record.getParent(), place)

            checked.save(self.path)
            self.assertEqual(saved, self.read(), place)
            self.assertEqual(before, S.load(self.path).toString(), place)

    def test_a_refused_record_is_taken_where_its_kind_belongs(self):
        # The record that one list refused, chained from a temporary test,
        # fills the list of its kind and is saved there.
        point = record_of("CTestPoint {tpId: other}")
        test = S.parseTestSpec(self.text)
        with self.assertRaises(ValueError):
            test.getStubs(False).add(-1, point)
        test.getTestPoints(False).add(-1, point)
        test.save(self.path)
        points = S.load(self.path).getTestPoints(True)
        self.assertEqual(["tp", "other"], [connect.CTestPoint.cast(points.get(k)).getId() for k in range(2)])

    def test_delete_derived_test_spec_out_of_range(self):
        base = S.parseTestSpec("id: b\ntests:\n- id: x\n- id: y\n")
        for index in (2, 7, -3):
            with self.assertRaises(ValueError) as refused:
                base.deleteDerivedTestSpec(index)
            message = str(refused.exception)
            self.assertIn("Can not delete derived test spec - index out of range!", message)
            self.assertIn("__index__: %d" % index, message)
            self.assertIn("__sizeOfDerived__: 2", message)
            self.assertIn("__baseTestId__: b", message)
        self.assertEqual(2, base.getNoOfDerivedSpecs())
        empty = S.parseTestSpec("id: e\n")
        with self.assertRaises(ValueError) as refused:
            empty.deleteDerivedTestSpec(0)
        self.assertIn("__sizeOfDerived__: 0", str(refused.exception))
        self.assertIn("__baseTestId__: e", str(refused.exception))
        # A negative index on no derived tests has the list's own error.
        with self.assertRaises(AttributeError) as refused:
            empty.deleteDerivedTestSpec(-1)
        self.assertIn("Can not remove element from empty list!", str(refused.exception))
        base.deleteDerivedTestSpec(-1)
        self.assertEqual("x", base.getDerivedTestSpec(0).getTestId())


if __name__ == "__main__":
    unittest.main()
