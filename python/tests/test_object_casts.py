"""Casts of the test object model as scripts use them: what copy() gives (a
test object) turned into a record or a list with CYAMLUtil.cto2ctb and
cto2ctbl and asked with isInstanceOfCtb and isInstanceOfCtbList, and a
record turned back into its own class with that class's cast, results
among them; what createInstance gives likewise. Every record class that a
script can make is read from the module."""
import gc
import os
import unittest

from velmora import _connect
from velmora import connect

from simsupport import README, readme_block

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "registered_classes.txt")
with open(FIXTURE) as fixture:
    CLASSES = [line.strip() for line in fixture if line.strip() and not line.startswith("#")]

Util = connect.CYAMLUtil

SPEC = "id: base\ndesc: cast me\nstubs:\n- stubbedFunc: f\n"


def spec():
    return connect.CTestSpecification.parseTestSpec(SPEC)


def stubs():
    return spec().getTestBaseList(connect.CTestSpecification.E_SECTION_STUBS, False)


def record_classes():
    """The proxy classes of the module's records that a script can make, by name."""
    return dict((name, getattr(connect, name)) for name in CLASSES
                if isinstance(getattr(connect, name), type) and issubclass(getattr(connect, name), connect.CTestBase)
                and hasattr(_connect, "new_" + name))


def made(cls):
    """A new object of the record class cls, as a script makes one."""
    try:
        return cls()
    except (TypeError, NotImplementedError):
        return cls(None)


class TestObjectCastsTest(unittest.TestCase):

    def test_the_casts_are_functions_of_cyamlutil(self):
        for name in ("cto2ctb", "cto2ctbl", "isInstanceOfCtb", "isInstanceOfCtbList"):
            self.assertTrue(callable(getattr(_connect, "CYAMLUtil_" + name, None)), name)
            self.assertTrue(callable(getattr(Util, name, None)), name)
        # The cast to a YAML value stays in the library with the YAML values.
        self.assertFalse(hasattr(_connect, "CYAMLUtil_cto2cyo"))

    def test_what_each_cast_and_test_answers(self):
        # (object, cto2ctb gives a record, cto2ctbl gives a list); a refused
        # cast raises AttributeError with its message.
        cases = (
            ("a record", spec, True, False),
            ("a record's copy", lambda: spec().copy(), True, False),
            ("a result's copy", lambda: connect.CTestResult(None, "").copy(), True, False),
            ("a list", stubs, False, True),
            ("a list's copy", lambda: stubs().copy(), False, True),
        )
        for name, make, is_record, is_list in cases:
            self.assertEqual(is_record, Util.isInstanceOfCtb(make()), name)
            self.assertEqual(is_list, Util.isInstanceOfCtbList(make()), name)
            if is_record:
                self.assertIsInstance(Util.cto2ctb(make()), connect.CTestBase, name)
                self.assertEqual(make().toString(), Util.cto2ctb(make()).toString(), name)
            else:
                with self.assertRaises(AttributeError) as refused:
                    Util.cto2ctb(make())
                self.assertIn("dynamic_pointer_cast 'cto2ctb()' failed!", str(refused.exception), name)
            if is_list:
                self.assertIsInstance(Util.cto2ctbl(make()), connect.CTestBaseList, name)
                self.assertEqual(1, Util.cto2ctbl(make()).size(), name)
            else:
                with self.assertRaises(AttributeError) as refused:
                    Util.cto2ctbl(make())
                self.assertIn("dynamic_pointer_cast 'cto2ctbl()' failed!", str(refused.exception), name)

    def test_an_empty_pointer_passes_every_cast(self):
        self.assertIsNone(Util.cto2ctb(None))
        self.assertIsNone(Util.cto2ctbl(None))
        self.assertTrue(Util.isInstanceOfCtb(None))
        self.assertTrue(Util.isInstanceOfCtbList(None))

    def test_what_is_no_test_object_is_refused(self):
        for function in (Util.cto2ctb, Util.cto2ctbl, Util.isInstanceOfCtb, Util.isInstanceOfCtbList):
            for wrong in ("x", 1, connect.StrVector()):
                self.assertRaises(TypeError, function, wrong)

    def test_a_cast_shares_the_object(self):
        original = spec()
        record = connect.CTestSpecification.cast(Util.cto2ctb(original))
        record.setTestId("renamed")
        self.assertEqual("renamed", original.getTestId())
        # The cast of a temporary keeps the object alive.
        kept = Util.cto2ctbl(stubs())
        gc.collect()
        self.assertEqual(1, kept.size())
        self.assertEqual("f", connect.CTestStub.cast(kept.get(0)).getFunctionName())

    def test_a_result_copy_and_a_new_instance_are_cast_back_into_results(self):
        original = connect.CTestResult(spec(), "")
        original.setResultComment("checked")
        for back in (connect.CTestResult.cast(Util.cto2ctb(original.copy())),
                     connect.CTestResult.cast(connect.CTestBase.cast(original.copy()))):
            self.assertIs(connect.CTestResult, type(back))
            self.assertEqual("checked", back.getResultComment())
            # A copy has no specification and is an exception result.
            self.assertTrue(back.isException())
            self.assertEqual("Empty test result instantiated in velm::CTestResult::createInstance",
                             back.getExceptionString())
        instance = connect.CTestResult.cast(original.createInstance(spec()))
        self.assertEqual("base", instance.getTestId())
        self.assertEqual("", instance.getResultComment())
        # All in one chain of temporaries.
        self.assertEqual("checked", connect.CTestResult.cast(Util.cto2ctb(original.copy())).getResultComment())

    def test_the_readmes_line_keeps_a_result_as_a_result(self):
        result = connect.CTestResult(spec(), "")
        result.appendScriptError("initFunc", "bad")
        names = {"connect": connect, "result": result}
        exec(compile(readme_block("CYAMLUtil.cto2ctb"), README, "exec"), names)
        self.assertIs(connect.CTestResult, type(names["kept"]))
        self.assertEqual("bad", names["kept"].getScriptError("initFunc"))

    def test_a_group_result_copy_is_cast_back(self):
        original = connect.CTestGroupResult(None, "broke")
        back = connect.CTestGroupResult.cast(Util.cto2ctb(original.copy()))
        self.assertIs(connect.CTestGroupResult, type(back))
        self.assertEqual(original.toString(), back.toString())

    def test_a_result_cast_refuses_another_record_and_passes_none(self):
        self.assertIsNone(connect.CTestResult.cast(None))
        with self.assertRaises(ValueError) as refused:
            connect.CTestResult.cast(Util.cto2ctb(spec().copy()))
        self.assertIn("Can not cast CTestBase to CTestResult.", str(refused.exception))

    def test_every_record_class_a_script_makes_is_cast_back_from_its_copy_and_new_instance(self):
        classes = record_classes()
        self.assertIn("CTestResult", classes)
        lacking = sorted(name for name, cls in classes.items() if not callable(getattr(cls, "cast", None)))
        self.assertEqual([], lacking)
        for name, cls in sorted(classes.items()):
            original = made(cls)
            back = cls.cast(Util.cto2ctb(original.copy()))
            self.assertIs(cls, type(back), name)
            self.assertIs(cls, type(cls.cast(original.createInstance(None))), name)


if __name__ == "__main__":
    unittest.main()
