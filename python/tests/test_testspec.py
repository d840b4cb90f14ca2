"""Records as scripts use them: a record read from YAML text, edited through
adapters (temporaries, chained calls, adapters and elements kept after the
record is dropped, another thread) and written back with its comments."""
import gc
import threading
import unittest

from velmora import connect
import recordtest

# Section ids of the tests' record class.
ID, ENABLED, MODE, ITEMS, PARAMS, MIDDLE, ELEMENTS = range(7)

TEXT = ("id: t1 # the id\n"
        "items:\n"
        "- a # first\n"
        "- b\n"
        "params:\n"
        "  # above k\n"
        "  k: v # after v\n"
        "elements:\n"
        "- id: e1\n")

EDITED = ("id: t2 # the id\n"
          "items:\n"
          "- a # first\n"
          "- b\n"
          "# added\n"
          "- c # at its end\n"
          "params:\n"
          "  # above k\n"
          "  k: v # after v\n"
          "  n: 1\n"
          "elements:\n"
          "- id: e1\n")


def parsed(text=TEXT):
    record = recordtest.makeRecord()
    connect.CYAMLUtil.parseTestBase(text, record)
    return record


class RecordTest(unittest.TestCase):

    def test_edit_through_adapters_and_write_back(self):
        record = parsed()
        self.assertEqual(TEXT, record.toString())
        connect.CMapAdapter(record, PARAMS, False).setValue("n", "1")
        connect.CSequenceAdapter(record, ITEMS, False).add(-1, "c", "added", "at its end")
        connect.CScalarAdapter(record, ID, False).setValue("t2")
        self.assertEqual(EDITED, record.toString())
        self.assertEqual(" # after v\n", connect.CMapAdapter(record, PARAMS, True).getComment(
            connect.CTestBase.END_OF_LINE_COMMENT, "k"))
        self.assertEqual(" # the id\n", record.getComment(
            ID, connect.CTestBase.VALUE, connect.CTestBase.END_OF_LINE_COMMENT))

    def test_chained_calls_on_temporaries(self):
        self.assertEqual("v", connect.CMapAdapter(parsed(), PARAMS, False).getValue("k"))
        self.assertEqual(2, connect.CSequenceAdapter(parsed(), ITEMS, True).size())
        self.assertEqual("e1", parsed().getTestBaseList(ELEMENTS, True).get(0).getTagValue(ID))
        self.assertTrue(parsed().equalsData(connect.CTestBase.cast(parsed().copy())))
        self.assertEqual(connect.CTestObject.ETestBase, parsed().getTestObjType())

    def test_adapters_and_elements_outlive_the_record(self):
        record = parsed()
        params = connect.CMapAdapter(record, PARAMS, False)
        items = connect.CSequenceAdapter(record, ITEMS, False)
        element = record.getTestBaseList(ELEMENTS, False).get(-1)
        elements = record.getTestBaseList(ELEMENTS, False)
        del record
        gc.collect()
        params.setValue("x", "y")
        self.assertEqual(["k", "x"], list(self.keys(params)))
        self.assertEqual("b", items.getValue(1))
        self.assertEqual("e1", element.getTagValue(ID))
        self.assertIsNone(element.getParent())
        self.assertEqual(1, elements.size())

    @staticmethod
    def keys(adapter):
        keys = connect.StrVector()
        adapter.getKeys(keys)
        return keys

    def test_tristate_constants(self):
        record = recordtest.makeRecord()
        self.assertEqual((0, 1, 2), (connect.E_FALSE, connect.E_TRUE, connect.E_DEFAULT))
        self.assertEqual(connect.E_DEFAULT, record.getBoolTagValue(ENABLED))
        record.setBoolTagValue(ENABLED, connect.E_FALSE)
        self.assertEqual(connect.E_FALSE, record.getBoolTagValue(ENABLED))
        self.assertEqual("enabled: false\n", record.toString())

    def test_errors_reach_the_script_as_exceptions(self):
        record = parsed()
        items = connect.CSequenceAdapter(record, ITEMS, False)
        params = connect.CMapAdapter(record, PARAMS, False)
        cases = [
            (ValueError, lambda: record.getTagValue(99)),
            (IndexError, lambda: record.getTestBaseList(ELEMENTS, True).remove(5)),
            (ValueError, lambda: record.getTestBaseList(ELEMENTS, True).get(-2)),
            (IndexError, lambda: params.getKey(7)),
            (ValueError, lambda: items.getValue(9)),
            (ValueError, lambda: params.getValue("none")),
            (ValueError, lambda: items.setValue(-1, items)),
            (ValueError, lambda: params.setValue("self", params)),
            (SyntaxError, lambda: connect.CYAMLUtil.parseTestBase("nokey: 1\n", recordtest.makeRecord())),
            (ValueError, lambda: connect.CYAMLUtil.parseTestBase("id: 1\n", None)),
            (ValueError, lambda: connect.CMapAdapter(None, PARAMS, False)),
            (ValueError, lambda: connect.CTestBaseList(None)),
            (ValueError, lambda: connect.CTestBaseList().add(0, None)),
            (AttributeError, lambda: connect.CScalarAdapter(recordtest.makeRecord(), ID, True).setValue("x")),
        ]
        for kind, action in cases:
            self.assertRaises(kind, action)
        self.assertEqual(TEXT, record.toString())

    def test_a_loop_of_parent_links_raises(self):
        a = recordtest.makeRecord()
        b = recordtest.makeRecord()
        b.setParent(a)
        a.setParent(b)
        self.assertRaises(AttributeError, a.getHierarchyLevel)
        a.setParent(None)
        self.assertEqual(1, b.getHierarchyLevel())

    def test_another_thread(self):
        results = []

        def edit():
            record = parsed()
            connect.CMapAdapter(record, PARAMS, False).setValue("n", "1")
            connect.CSequenceAdapter(record, ITEMS, False).add(-1, "c", "added", "at its end")
            record.setTagValue(ID, "t2")
            results.append(record.toString())

        threads = [threading.Thread(target=edit) for _ in range(3)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual([EDITED] * 3, results)

    def test_standalone_adapters(self):
        mapping = connect.CMapAdapter()
        mapping.parse("# note\na: 1 # one\nb: 2\n")
        section = connect.CMapAdapter(recordtest.makeRecord(), PARAMS, False)
        section.assign(mapping)
        self.assertTrue(section.equalsData(mapping))
        sequence = connect.CSequenceAdapter()
        sequence.add(-1, "x")
        sequence.setValue(-1, mapping)
        self.assertEqual("1", sequence.getMapAdapter(1).getValue("a"))
        self.assertIn("a: 1 # one\n", mapping.serialize())

    def test_adapter_index_errors_and_nested_parse(self):
        sequence = connect.CSequenceAdapter()
        sequence.add(-1, "x")
        for action in (lambda: sequence.getValue(1), lambda: sequence.setValue(3, "v"),
                       lambda: sequence.setComment(1, "# n\n", "")):
            try:
                action()
                self.fail("no exception")
            except ValueError as e:
                self.assertIn("Sequence index to large!", str(e))
        mapping = connect.CMapAdapter()
        mapping.parse("limits: {low: 1, high: 9}\nnames: [a, b]\n")
        self.assertEqual("9", mapping.getMapAdapter("limits").getValue("high"))
        self.assertEqual("b", mapping.getSeqAdapter("names").getValue(1))
        self.assertRaises(ValueError, mapping.parse, "[a, b]\n")

    def test_utilities(self):
        self.assertEqual("x_y,z", connect.CYAMLUtil.join(connect.StrVector(["x y", "z"]), ","))
        self.assertEqual("", connect.CYAMLUtil.verifyTestId("a/b.c", "ID"))
        self.assertRaises(SyntaxError, connect.CYAMLUtil.verifyScalar, "a, b")
        self.assertRaises(ValueError, connect.CYAMLUtil.verifyLimitedScalar, "'a b'", "tag")
        record = recordtest.makeRecord()
        connect.CYAMLUtil.strVector2Sequence(record, ITEMS, connect.StrVector(["p", "q"]))
        self.assertEqual("items:\n- p\n- q\n", record.toString())


if __name__ == "__main__":
    unittest.main()
