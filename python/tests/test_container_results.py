"""A container that an operation returns (by value or by constant reference)
comes back as the module's container object owning a copy: size() works on
it, iteration, len and indexing as on a sequence, its elements outlive it,
and it passes wherever the container is taken, also by a reference that the
operation fills. The functions are found in the module's wrapper, so that a
new one without a row here fails the test."""
import ctypes
import gc
import os
import re
import unittest
import weakref

from velmora import _connect
from velmora import connect

from simsupport import SimulatorTestCase

WRAPPER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(_connect.__file__))), "connect_wrap.cxx")

# The wrapper's result conversions: a copy in a container object, or SWIG's
# own conversion of a standard container into a tuple (a dict for a map).
AS_CONTAINER = re.compile(r"resultobj = velm_(?:containerResult\(new |movedContainerResult\(std::move)")
AS_TUPLE = re.compile(r"resultobj = swig::from\(static_cast< std::(?:vector|map|set)<")


def container_results():
    """{function: set of 'container' and 'tuple'} of every function of the
    module that returns a container, overload variants under their
    function."""
    with open(WRAPPER) as wrapper:
        text = wrapper.read()
    found = {}
    for body in text.split("\nSWIGINTERN PyObject *_wrap_")[1:]:
        function = re.sub(r"__SWIG_\d+$", "", body.split("(", 1)[0])
        if AS_CONTAINER.search(body):
            found.setdefault(function, set()).add("container")
        if AS_TUPLE.search(body):
            found.setdefault(function, set()).add("tuple")
    return found


MONITOR = connect.DuvalinkDebug.fMonitor

# scale's locals are on lines 4 and 5.
PROGRAM = """int table[4] = {1, 2, 3, 4};
int scale(int factor, int offset)
{
    int product = factor * table[0];
    int shifted = product + offset;
    return shifted;
}
int main(void)
{
    return scale(2, 3);
}
"""
LINE = 4


def byte_array(values):
    array = connect.ucharArray(len(values))
    for index, value in enumerate(values):
        array[index] = value
    return array


def element(value):
    """What a test compares of an element: a record by its name."""
    return value.getName() if hasattr(value, "getName") else value


# Each row: how a script gets the container (t is the test, with a
# connection to the program), its class, and its elements as element()
# shows them.
ROWS = {
    "CUtil_split": (lambda t: connect.CUtil.split("a,,b", ","), connect.StrVector, ["a", "", "b"]),
    "CTestHIL_getHILParamKeys": (
        lambda t: t.parsed(connect.CTestHIL(None), "params:\n  DOUT.0: 1\n  AIN: 2.5\n").getHILParamKeys(),
        connect.StrVector, ["DOUT.0", "AIN"]),
    "CTestSpecification_getInitKeys": (
        lambda t: connect.CTestSpecification.parseTestSpec("init:\n  b: 1\n  a: 2\n").getInitKeys(),
        connect.StrVector, ["b", "a"]),
    "CTestSpecification_getOptionKeys": (
        lambda t: connect.CTestSpecification.parseTestSpec("options:\n  /IDE/x: '1'\n").getOptionKeys(),
        connect.StrVector, ["/IDE/x"]),
    "CMulticoreConnectionMgr_getConnectedCoreIDs": (
        lambda t: t.two_cores().getConnectedCoreIDs(), connect.StrVector, ["c1", "main"]),
    "CFunction_getParameters": (lambda t: t.scale().getParameters(), connect.VariableVector, ["factor", "offset"]),
    "CFunction_getLocalVars": (lambda t: t.scale().getLocalVars(), connect.VariableVector, ["product", "shifted"]),
    "CAddressController_getAddressOfSourceLine": (
        lambda t: connect.CAddressController(t.cmgr).getAddressOfSourceLine(t.source, LINE),
        connect.AddressVector, [lambda t: t.line_address]),
    "CDebugFacade_getAddressOfSourceLine": (
        lambda t: connect.CDebugFacade(t.cmgr).getAddressOfSourceLine(t.source, LINE, False),
        connect.AddressVector, [lambda t: t.line_address]),
    "CDataController_readMemory": (
        lambda t: connect.CDataController(t.cmgr).readMemory(MONITOR, 0, t.table, 4, 1),
        connect.VectorBYTE, [1, 0, 0, 0, 0, 0, 0, 0]),
    "CDebugFacade_readMemory": (
        lambda t: connect.CDebugFacade(t.cmgr).readMemory(MONITOR, 0, t.table + 4, 2, 1),
        connect.VectorBYTE, [2, 0, 0, 0]),
    "CDataController_writeMemory": (
        lambda t: connect.CDataController(t.cmgr).writeMemory(MONITOR, 0, t.table + 12, 2, 1,
                                                              connect.VectorBYTE([9, 0])),
        connect.VectorBYTE, [0, 0]),
    "CDebugFacade_writeMemory": (
        lambda t: connect.CDebugFacade(t.cmgr).writeMemory(MONITOR, 0, t.table + 12, 3, 1,
                                                           connect.VectorBYTE([7, 0, 0])),
        connect.VectorBYTE, [0, 0, 0]),
    "CDataController_byteArrayToVector": (
        lambda t: connect.CDataController.byteArrayToVector(byte_array([7, 8, 9]).cast(), 3),
        connect.VectorBYTE, [7, 8, 9]),
    "CDAQSample_getData": (
        lambda t: connect.CDAQSample(1, 0, connect.VectorBYTE([5, 6]), 10).getData(), connect.VectorBYTE, [5, 6]),
}

# Functions of a class that no script can make an object of: the retired
# profiler controller refuses to be built.
UNREACHABLE = {
    "CProfilerController_getStatisticsAll", "CProfilerController_getStatisticsForHandle",
    "CProfilerController_getStatisticsForTask", "CProfilerController_getStatisticsForValue",
    "CProfilerController_getHistoryAll", "CProfilerController_getHistoryForHandle",
    "CProfilerController_getHistoryForTask", "CProfilerController_getHistoryForValue",
}


def strings_back(test, texts, expected):
    test.assertEqual(", ".join(expected), connect.CYAMLUtil.strVector2Str(texts))
    connect.CUtil.split("x;y", ";", texts)
    test.assertEqual(expected + ["x", "y"], list(texts))


def bytes_back(test, data, expected):
    test.assertEqual(expected, list(connect.CDAQSample(1, 0, data, 10).getData()))
    array = connect.ucharArray(len(expected))
    connect.CDataController.vectorToByteArray(data, array.cast(), len(expected))
    test.assertEqual(expected, [array[index] for index in range(len(expected))])


def addresses_back(test, addresses, expected):
    names, kinds = connect.StrVector(), connect.IntVector()
    connect.CAddressController(test.cmgr).getFunctionNames(addresses, names, kinds)
    test.assertEqual(["scale"] * len(expected), list(names))
    function = connect.CFunction("f", "f", "", "int", 0, connect.VariableVector(), connect.VariableVector(),
                                 addresses, connect.AddressVector([4]))
    function.getCallsFromFunction(addresses)
    test.assertEqual([4], list(addresses))


def variables_back(test, variables, expected):
    function = connect.CFunction("f", "f", "", "int", 0, variables, variables, connect.AddressVector(),
                                 connect.AddressVector())
    test.assertEqual(expected, [v.getName() for v in function.getLocalVars()])
    connect.CDataController(test.cmgr).getVariables(0, variables)
    test.assertEqual(["table"], [v.getName() for v in variables])


# Where each container is taken: first by constant reference, then by a
# reference that the operation fills (where a tuple is refused).
PASS_BACK = {connect.StrVector: strings_back, connect.VectorBYTE: bytes_back,
             connect.AddressVector: addresses_back, connect.VariableVector: variables_back}


class ContainerResultsInTheWrapperTest(unittest.TestCase):

    def test_no_function_gives_a_container_as_a_tuple(self):
        found = container_results()
        self.assertEqual([], sorted(name for name, kinds in found.items() if "tuple" in kinds))

    def test_every_function_returning_a_container_has_a_row(self):
        found = set(container_results())
        self.assertEqual(sorted(found), sorted(set(ROWS) | UNREACHABLE))


class ContainerResultsTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-containers-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.source = self.download_program(PROGRAM)
        data = connect.CDataController(self.cmgr)
        self.table = data.evaluate(MONITOR, "&table[0]").getAddress().m_aAddress
        self.line_address = connect.CAddressController(self.cmgr).getAddressOfSourceLine(self.source, LINE)[0]
        self.multicore = None

    def tearDown(self):
        if self.multicore is not None:
            self.multicore.disconnectAll()
        self.multicore = None
        gc.collect()
        SimulatorTestCase.tearDown(self)

    def parsed(self, record, yaml):
        connect.CYAMLUtil.parseTestBase(yaml, record)
        return record

    def scale(self):
        functions = connect.FunctionVector()
        connect.CDataController(self.cmgr).getFunctions(0, functions)
        return [function for function in functions if function.getName() == "scale"][0]

    def two_cores(self):
        """The test's manager of two connected cores, made on first use."""
        if self.multicore is None:
            self.assertEqual(0, self.lib.DuvalinkSim_SetCoreCount(ctypes.c_uint32(self.pid), ctypes.c_uint32(2)))
            self.multicore = connect.CMulticoreConnectionMgr()
            self.multicore.connectPrimaryCore([], os.path.join(self.folder, "ws.xjrf"), True, "py", "main")
            self.multicore.connectCore(1, "c1")
        return self.multicore

    def expected(self, name):
        return [value(self) if callable(value) else value for value in ROWS[name][2]]

    def test_the_result_is_the_container_and_reads_as_a_sequence(self):
        for name in sorted(ROWS):
            make, kind, _ = ROWS[name]
            expected = self.expected(name)
            result = make(self)
            self.assertIs(kind, type(result), name)
            self.assertEqual(len(expected), result.size(), name)
            self.assertEqual(len(expected), len(result), name)
            self.assertEqual(expected, [element(value) for value in result], name)
            self.assertEqual(tuple(expected), tuple(element(value) for value in result), name)
            self.assertEqual(expected[-1], element(result[-1]), name)
            self.assertEqual(bool(expected), bool(result), name)
            # A temporary container: its size and an element in one chain.
            self.assertEqual(len(expected), make(self).size(), name)
            self.assertEqual(expected[0], element(make(self)[0]), name)

    def test_elements_outlive_their_container(self):
        for name in sorted(ROWS):
            make = ROWS[name][0]
            expected = self.expected(name)
            result = make(self)
            first, last = result[0], result[len(result) - 1]
            del result
            gc.collect()
            self.assertEqual((expected[0], expected[-1]), (element(first), element(last)), name)

    def test_the_result_owns_a_copy(self):
        for name in sorted(ROWS):
            make = ROWS[name][0]
            expected = self.expected(name)
            result = make(self)
            self.assertTrue(result.thisown, name)
            result.append(result[0])
            result.pop()
            self.assertEqual(expected, [element(value) for value in make(self)], name)
            self.assertEqual(expected, [element(value) for value in result], name)

    def test_the_result_passes_where_its_container_is_taken(self):
        for name in sorted(ROWS):
            make, kind, _ = ROWS[name]
            PASS_BACK[kind](self, make(self), self.expected(name))

    def test_the_functions_without_a_row_cannot_be_reached(self):
        with self.assertRaises(AttributeError) as refused:
            connect.CProfilerController(self.cmgr)
        self.assertIn("no longer supported", str(refused.exception))
        self.assertEqual(["CProfilerController"], sorted(set(name.split("_")[0] for name in UNREACHABLE)))

    def test_a_block_read_changed_and_written_back(self):
        data = connect.CDataController(self.cmgr)
        block = data.readMemory(MONITOR, 0, self.table + 8, 4, 1)
        block[0] = 42
        status = data.writeMemory(MONITOR, 0, self.table + 8, 4, 1, block)
        self.assertEqual([0, 0, 0, 0], list(status))
        self.assertEqual("42", data.evaluate(MONITOR, "table[2],d").getResult())


class VectorBYTEOfTheScript(connect.VectorBYTE):
    pass


def disowned(result):
    result.thisown = False


def given_a_note(result):
    result.note = "the script's"


def of_another_class(result):
    result.__class__ = VectorBYTEOfTheScript


# What a script does with a small result before it drops its name: (what the
# row keeps of it, its check that no later result is that object or came
# out of it).
OBJECT_STILL_IN_USE = [
    ("kept by a name", lambda result: result,
     lambda test, kept, later: test.assertTrue(all(kept is not other for other in later))),
    ("its native part kept", lambda result: result.this,
     lambda test, kept, later: test.assertTrue(all(kept is not other.this for other in later))),
    ("a loop over it running", iter,
     lambda test, kept, later: test.assertEqual(TABLE_0, list(kept))),
    ("a weak reference to it", weakref.ref,
     lambda test, kept, later: test.assertTrue(all(kept() is not other for other in later))),
    ("disowned", disowned,
     lambda test, kept, later: test.assertTrue(all(other.thisown for other in later))),
    ("given an attribute", given_a_note,
     lambda test, kept, later: test.assertFalse(any(hasattr(other, "note") for other in later))),
    ("of another class", of_another_class,
     lambda test, kept, later: test.assertFalse(any(isinstance(other, VectorBYTEOfTheScript) for other in later))),
]

# table[0] and table[1], their four bytes and the status byte of each.
TABLE_0 = [1, 0, 0, 0, 0, 0, 0, 0]
TABLE_1 = [2, 0, 0, 0, 0, 0, 0, 0]


class SmallResultTakenAgainTest(SimulatorTestCase):
    """A small byte read's object that nobody holds goes back to the script
    with the next read's bytes; one that is still in use in any way never
    does."""

    FOLDER_PREFIX = "velm-py-small-results-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.download_program(PROGRAM)
        self.data = connect.CDataController(self.cmgr)
        self.table = self.data.evaluate(MONITOR, "&table[0]").getAddress().m_aAddress

    def tearDown(self):
        del self.data
        gc.collect()
        SimulatorTestCase.tearDown(self)

    def read(self, index, count=4):
        return self.data.readMemory(MONITOR, 0, self.table + 4 * index, count, 1)

    def test_a_dropped_result_comes_back_with_the_next_bytes(self):
        first = self.read(0)
        self.assertEqual(TABLE_0, list(first))
        dropped = id(first)
        del first
        # The dropped object is alive until taken again: its id is its own.
        second = self.read(1)
        self.assertEqual(dropped, id(second))
        self.assertEqual(TABLE_1, list(second))
        self.assertEqual(8, len(second))
        self.assertTrue(second.thisown)
        # Rebinding one name in a loop takes the objects in turns.
        values = []
        for index in range(6):
            second = self.read(index % 2)
            values.append(list(second))
        self.assertEqual([TABLE_0, TABLE_1] * 3, values)

    def test_a_result_in_use_is_never_taken_again(self):
        for name, use, check in OBJECT_STILL_IN_USE:
            result = self.read(0)
            kept = use(result)
            del result
            # More reads than the objects kept for taking again, all held,
            # so that every kept object is offered.
            later = [self.read(1) for _ in range(6)]
            self.assertEqual([TABLE_1] * 6, [list(other) for other in later], name)
            check(self, kept, later)
            if name == "disowned":
                continue
            if name == "kept by a name":
                self.assertEqual(TABLE_0, list(kept), name)
            del kept, later
            gc.collect()

    def test_a_large_result_is_not_kept(self):
        large = self.read(0, 2000)
        gone = weakref.ref(large)
        del large
        gc.collect()
        self.assertIsNone(gone())


if __name__ == "__main__":
    unittest.main()
