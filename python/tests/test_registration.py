"""What loading the module and its proxy set up: the registered classes and
their order, the forms of the function names, the constants (class-scoped
ones at load, module-level ones only through their _swigconstant function),
the read-only variables of cvar and a second module on the same registry.

The lists of the module's classes and cvar's variables are fixtures."""
import ctypes
import os
import struct
import sys
import types
import unittest

from velmora import _connect

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def read_fixture(name):
    with open(os.path.join(FIXTURES, name)) as fixture:
        return [line.strip() for line in fixture if line.strip() and not line.startswith("#")]


CLASSES = read_fixture("registered_classes.txt")
CVAR_NAMES = read_fixture("cvar_names.txt")
WITHOUT_CONSTRUCTOR = read_fixture("classes_without_constructor.txt")
FREE_FUNCTIONS = ("exceptionsTest", "putStrStrMap", "getModuleVersion", "readChar", "getUID", "BitFieldSize",
                  "BitFieldOffs", "PathSeparator", "ValueSeparator", "OptionSeparator", "Scan_IN_Size",
                  "Scan_OUT_Size")
SWIGREGISTER = "_swigregister"
SWIGCONSTANT = "_swigconstant"
# Longest first, so that CTestResultBase_x is not taken for CTestResult's.
CLASS_PREFIXES = tuple(sorted((name + "_" for name in CLASSES), key=len, reverse=True))

try:
    LONG = long
except NameError:
    LONG = int


def module_functions():
    return [name for name in dir(_connect) if isinstance(getattr(_connect, name), types.BuiltinFunctionType)]


def class_of(function_name):
    for prefix in CLASS_PREFIXES:
        if function_name.startswith(prefix) and len(function_name) > len(prefix):
            return prefix[:-1]
    return None


def watch_proxy_import():
    """Imports the proxy with every registration and constant-installing
    function of the module replaced by one that notes its call first; gives
    the calls in order, and what the module held before the proxy ran."""
    calls = []
    originals = {}

    def noting(name, function):
        def call(*arguments):
            calls.append(name)
            return function(*arguments)
        return call

    for name in module_functions():
        if name.endswith(SWIGREGISTER) or name.endswith(SWIGCONSTANT):
            originals[name] = getattr(_connect, name)
            setattr(_connect, name, noting(name, originals[name]))
    before = set(dir(_connect))
    try:
        from velmora import connect
    finally:
        for name, function in originals.items():
            setattr(_connect, name, function)
    return connect, calls, before


# Before anything else imports the proxy.
connect, PROXY_CALLS, BEFORE_PROXY = watch_proxy_import()
import recordtest  # noqa: E402 (the second module, after the first)


def assert_same_names(test, expected, actual):
    """The names first, then their order, each failure told in a few words."""
    missing = [name for name in expected if name not in actual]
    extra = [name for name in actual if name not in expected]
    test.assertTrue(not missing and not extra, "missing: %s; not in the list: %s" % (missing, extra))
    misplaced = [(index, name, actual[index]) for index, name in enumerate(expected) if actual[index] != name]
    test.assertTrue(not misplaced, "first out of order (index, expected, actual): %s" % (misplaced[:1],))
    test.assertEqual(len(expected), len(actual))


class RegistrationTest(unittest.TestCase):
    maxDiff = None

    def test_the_module_has_a_swigregister_function_for_exactly_the_listed_classes(self):
        registered = sorted(name[:-len(SWIGREGISTER)] for name in module_functions() if name.endswith(SWIGREGISTER))
        self.assertEqual(296, len(CLASSES))
        assert_same_names(self, sorted(CLASSES), registered)

    def test_the_proxy_registers_the_classes_in_the_lists_order_and_nothing_else(self):
        order = [name[:-len(SWIGREGISTER)] for name in PROXY_CALLS if name.endswith(SWIGREGISTER)]
        assert_same_names(self, CLASSES, order)

    def test_each_class_is_registered_with_its_proxy_class(self):
        # The first object of a class made after the import comes back as
        # an instance of the proxy class of that name.
        self.assertIs(connect.StrVector, type(connect.StrVector()))
        self.assertIs(connect.CTestSpecification, type(connect.CTestSpecification()))
        self.assertIsInstance(connect.StrVector().iterator(), connect.SwigPyIterator)

    def test_each_class_has_one_delete_function(self):
        functions = set(module_functions())
        missing = [name for name in CLASSES if "delete_" + name not in functions]
        self.assertEqual([], missing)

    def test_new_functions_exist_exactly_for_the_classes_with_a_public_constructor(self):
        functions = set(module_functions())
        unknown = [name for name in WITHOUT_CONSTRUCTOR if name not in CLASSES]
        self.assertEqual([], unknown)
        lacking = [name for name in CLASSES if name not in WITHOUT_CONSTRUCTOR and "new_" + name not in functions]
        self.assertEqual([], lacking)
        unexpected = [name for name in WITHOUT_CONSTRUCTOR if "new_" + name in functions]
        self.assertEqual([], unexpected)
        strays = [name for name in functions if name.startswith("new_") and name[4:] not in CLASSES]
        self.assertEqual([], strays)

    def test_every_function_has_one_of_the_forms_of_the_names(self):
        strays = []
        for name in module_functions():
            if name in FREE_FUNCTIONS:
                continue
            if name.endswith(SWIGCONSTANT):
                # A constant of a class is installed at load, never by a function.
                if class_of(name) is None:
                    continue
            elif name.startswith("new_") or name.startswith("delete_"):
                if name.split("_", 1)[1] in CLASSES:
                    continue
            elif class_of(name) is not None:
                continue
            strays.append(name)
        self.assertEqual([], strays)

    def test_the_twelve_free_functions_exist(self):
        self.assertEqual([], [name for name in FREE_FUNCTIONS if not callable(getattr(_connect, name, None))])

    def test_a_wrong_argument_count_raises_type_error_naming_the_function(self):
        cases = (
            ("CTestCoverageResult_isError", ()),
            ("CTestCoverageResult_isError", (None, None)),
            ("CTestSpecification_swigregister", ()),
            ("E_TRUE_swigconstant", ()),
            ("E_TRUE_swigconstant", (_connect, _connect)),
            ("getUID", (1,)),
        )
        for name, arguments in cases:
            function = getattr(_connect, name)
            with self.assertRaises(TypeError) as raised:
                function(*arguments)
            # The generator names the registration and constant functions by
            # their short names; every other function by its own.
            expected = name.rsplit("_", 1)[1] if name.endswith((SWIGREGISTER, SWIGCONSTANT)) else name
            self.assertIn(expected, str(raised.exception), name)


def module_constant_names():
    return sorted(name[:-len(SWIGCONSTANT)] for name in module_functions() if name.endswith(SWIGCONSTANT))


class ConstantTest(unittest.TestCase):

    def test_module_level_constants_are_not_installed_at_load(self):
        names = module_constant_names()
        self.assertIn("E_TRUE", names)
        self.assertIn("JTAG_flIgnoreTDI", names)
        self.assertIn("maTLBPowerPC", names)
        self.assertEqual([], [name for name in names if name in BEFORE_PROXY])

    def test_the_proxy_installs_each_module_level_constant_once_before_reading_it(self):
        installs = [name[:-len(SWIGCONSTANT)] for name in PROXY_CALLS if name.endswith(SWIGCONSTANT)]
        self.assertEqual(module_constant_names(), sorted(installs))
        for name in installs:
            self.assertEqual(getattr(_connect, name), getattr(connect, name), name)
        self.assertEqual((0, 1, 2), (connect.E_FALSE, connect.E_TRUE, connect.E_DEFAULT))
        self.assertEqual(5, connect.maTLBPowerPC)

    def test_the_result_codes_of_the_connection_library(self):
        # Signed, as the interfaces answer them.
        codes = [("S_OK", 0), ("S_FALSE", 1), ("E_FAIL", 0x80004005), ("DUVALINK_S_MSG_FAIL", 0x40000),
                 ("DUVALINK_S_MSG_WARN", 0x40009), ("DUVALINK_S_SIZE", 0x4000B), ("DUVALINK_E_MSG_FAIL", 0x40010),
                 ("DUVALINK_S_STATUS_1", 0x40001), ("DUVALINK_S_STATUS_2", 0x40002),
                 ("DUVALINK_S_STATUS_3", 0x40003), ("DUVALINK_S_STATUS_4", 0x40004),
                 ("DUVALINK_S_STATUS_FLAGSMASK", 0xFF00), ("DUVALINK_E_CONNECT_FAILED", 0x80040000),
                 ("DUVALINK_E_VERSION_CONFLICT", 0x80040001), ("DUVALINK_E_ALREADY_CONNECTED", 0x80040002),
                 ("DUVALINK_E_NOT_CONNECTED", 0x80040003), ("DUVALINK_E_FILE_NOT_FOUND", 0x80040004),
                 ("DUVALINK_E_CAN_NOT_ACCESS", 0x80040005), ("DUVALINK_E_BAD_ID", 0x80040006),
                 ("DUVALINK_E_NOT_SIMPLE_TYPE", 0x80040007), ("DUVALINK_E_ERROR", 0x80040008),
                 ("DUVALINK_E_NO_BREAKPOINT", 0x80040009), ("DUVALINK_E_NOT_AVAILABLE", 0x8004000A),
                 ("DUVALINK_E_SIZE", 0x8004000B), ("DUVALINK_E_ALREADY_EXISTS", 0x8004000C),
                 ("DUVALINK_E_TIMEOUT", 0x8004000D), ("DUVALINK_E_BUSY", 0x8004000F),
                 ("DUVALINK_E_ROUTING", 0x80040011), ("DUVALINK_E_UMI_FAIL", 0x80050000)]
        names = module_constant_names()
        for name, value in codes:
            self.assertIn(name, names)
            self.assertNotIn(name, BEFORE_PROXY)
            signed = value - (1 << 32) if value & 0x80000000 else value
            self.assertEqual((signed, int), (getattr(connect, name), type(getattr(connect, name))), name)
        every = [name for name in names if name.startswith(("DUVALINK_S_", "DUVALINK_E_"))]
        self.assertEqual(sorted(name for name, _ in codes if name.startswith("DUVALINK_")), sorted(every))

    def test_swigconstant_stores_the_constant_in_the_module_given_and_returns_none(self):
        scratch = types.ModuleType("scratch")
        self.assertIsNone(_connect.E_TRUE_swigconstant(scratch))
        self.assertEqual(1, scratch.E_TRUE)
        self.assertEqual(["E_TRUE"], [name for name in vars(scratch) if not name.startswith("__")])
        del _connect.E_TRUE
        self.assertIsNone(_connect.E_TRUE_swigconstant(_connect))
        self.assertEqual(1, _connect.E_TRUE)

    def test_swigconstant_refuses_what_is_not_a_module(self):
        for argument in (None, 1, "module", {}):
            with self.assertRaises(TypeError):
                _connect.E_TRUE_swigconstant(argument)

    def test_class_scoped_constants_are_installed_at_load(self):
        cases = (
            ("CTestCoverageResult_E_SECTION_BYTES_ALL", 0),
            ("CTestCoverageResult_E_SECTION_COVERAGE_STATS_MEASURED", 4),
            ("ConnectionMgr_EVersionIgnore", 0),
            ("CExecutionController_TOUT_INF", 4),
            ("CDataController_PARTITION_DEFAULT", -1),
            ("CIDEController_DEFAULT_OPTION_BUFFER_SIZE", 4096),
            ("IHILChannel_mc_fl_Available", 0x80000000),
            ("SInstruction_flRead", 64),
            ("CUtil_MODULE_GRP_IDX", 3),
            ("CTestHostVars_LIST_SEPARATOR", "-"),
            ("CTestReportConfig_DYNAMIC_PREFIX", "_"),
            ("DuvalinkHIL_cPathSeparator", "."),
            ("DuvalinkHIL_cValueSeparator", ":"),
            ("DuvalinkHIL_cPathValuePairSeparator", "\n"),
        )
        for name, value in cases:
            self.assertIn(name, BEFORE_PROXY)
            self.assertEqual(value, getattr(_connect, name), name)


def cvar_names_newest_first():
    text = str(_connect.cvar)
    return text[1:-1].split(", ") if text != "()" else []


class CvarTest(unittest.TestCase):

    def test_cvar_holds_exactly_the_listed_variables_added_in_the_lists_order(self):
        # cvar lists its variables newest first.
        added = list(reversed(cvar_names_newest_first()))
        self.assertEqual(114, len(CVAR_NAMES))
        assert_same_names(self, CVAR_NAMES, added)

    def test_every_variable_reads(self):
        unreadable = []
        for name in CVAR_NAMES:
            try:
                getattr(_connect.cvar, name)
            except AttributeError:
                unreadable.append(name)
        self.assertEqual([], unreadable)

    def test_interface_identifiers_are_wrapped_guid_pointers(self):
        names = [name for name in CVAR_NAMES if name.startswith(("IID_", "SERVICE_"))]
        self.assertEqual(12, len(names))
        for name in names:
            self.assertIn("'GUID *'", repr(getattr(_connect.cvar, name)), name)
        # Each points at its own identifier: the first field of the GUID.
        first_fields = (("IID_DuvalinkProfiler2", 0x1A85132E), ("IID_DuvalinkProject", 0x81F4CB25),
                        ("IID_DuvalinkCoverage", 0xCB0AE30B), ("IID_DuvalinkTest", 0xEAD2BA24),
                        ("IID_DuvalinkHIL", 0x16A10111), ("IID_DuvalinkAnalyzer", 0x8BA81EB0),
                        ("IID_DuvalinkUMI", 0xAC7B37B2), ("IID_DuvalinkEclipse", 0xEAAE96BB),
                        ("IID_IDescriptor", 0x3F0C2A51))
        for name, first_field in first_fields:
            address = int(getattr(_connect.cvar, name))
            self.assertEqual(first_field, struct.unpack("<I", ctypes.string_at(address, 4))[0], name)

    def test_the_numbers_of_cvar(self):
        cases = (("sName", 1, LONG), ("iBitsPerMAU", 1, LONG), ("iStart", 2, LONG), ("iEnd", 3, LONG),
                 ("CUtil_MODULE_GRP_IDX", _connect.CUtil_MODULE_GRP_IDX, int),
                 ("CUtil_SYM_NAME_GRP_IDX", _connect.CUtil_SYM_NAME_GRP_IDX, int),
                 ("CUtil_SIGNATURE_GRP_IDX", _connect.CUtil_SIGNATURE_GRP_IDX, int),
                 ("CUtil_DOWNLOAD_FILE_GRP_IDX", _connect.CUtil_DOWNLOAD_FILE_GRP_IDX, int))
        for name, value, kind in cases:
            read = getattr(_connect.cvar, name)
            self.assertEqual(value, read, name)
            self.assertIs(kind, type(read), name)

    def test_a_variable_is_read_only(self):
        before = _connect.cvar.OPT_VAL_TRUE
        for value in ("x", None, 1):
            with self.assertRaises(AttributeError) as raised:
                _connect.cvar.OPT_VAL_TRUE = value
            self.assertEqual("Variable OPT_VAL_TRUE is read-only.", str(raised.exception))
        self.assertEqual(before, _connect.cvar.OPT_VAL_TRUE)
        with self.assertRaises(AttributeError) as raised:
            _connect.cvar.sName = 2
        self.assertEqual("Variable sName is read-only.", str(raised.exception))
        self.assertEqual(1, _connect.cvar.sName)

    def test_an_unknown_name_is_refused_on_reading_and_writing(self):
        with self.assertRaises(AttributeError) as raised:
            _connect.cvar.x
        self.assertEqual("Unknown C global variable 'x'", str(raised.exception))
        with self.assertRaises(AttributeError) as raised:
            _connect.cvar.x = 1
        self.assertEqual("Unknown C global variable 'x'", str(raised.exception))
        # A name of a variable that is not cvar's, which cvar once held.
        with self.assertRaises(AttributeError):
            _connect.cvar.CMapAdapter_MSG_PARSE_NOT_A_MAP

    def test_repr(self):
        self.assertEqual("<Swig global variables>", repr(_connect.cvar))


class SharedRegistryTest(unittest.TestCase):

    def test_the_second_module_joins_the_published_registry(self):
        runtime = sys.modules.get("swig_runtime_data4")
        self.assertIsNotNone(runtime)
        self.assertTrue(hasattr(runtime, "type_pointer_capsule"))

    def test_objects_of_either_module_are_taken_by_the_other(self):
        record = recordtest.makeRecord()
        # The other module's record arrives as the class that velmora.connect
        # registered for it, and _connect's functions take it.
        self.assertIsInstance(record, connect.CTestBase)
        self.assertTrue(record.isEmpty())
        self.assertTrue(recordtest.isTestRecord(record))
        self.assertFalse(recordtest.isTestRecord(connect.CTestSpecification()))
        self.assertFalse(recordtest.isTestRecord(None))
        with self.assertRaises(TypeError):
            recordtest.isTestRecord(connect.StrVector())


if __name__ == "__main__":
    unittest.main()
