"""The connection library's interfaces through velmora.connect: their
constants, their operations against the simulator with out-numbers in a
VectorDWORD and text buffers in a ucharArray, the interfaces reached with
QueryInterface, interfaces kept after a disconnect, and the records that are
empty shells."""

import ctypes
import unittest

from velmora import _connect
from velmora import connect

from simsupport import SimulatorTestCase

PROGRAM = """int level = 3;

int twice(int a) { return 2 * a; }
int sensor(int id) { return id * 100; }
int reads(int id) { return sensor(id) + 1; }
int main(void) { while (1) { level++; } return 0; }
"""

NOT_CONNECTED = 0x80040003 - (1 << 32)
INFO_VARIABLES = 2


def text_of(array, size):
    """The text in the first size bytes of a ucharArray, up to its first zero."""
    chars = []
    for index in range(size):
        if array[index] == 0:
            break
        chars.append(chr(array[index]))
    return "".join(chars)


def filled_array(size, byte):
    array = connect.ucharArray(size)
    for index in range(size):
        array[index] = byte
    return array


class ConstantsAndShellsTest(unittest.TestCase):

    def test_constants_of_the_interfaces(self):
        cases = [
            ("Duvalink_lfStartIfRequired", 1),
            ("Duvalink_lfUseIPCDiscovery", 0x80),
            ("Duvalink_lfShowHidden", 0x300),
            ("Duvalink_lfSLaunch1_1_1", 0x1000),
            ("Duvalink_dfCloseServerUnconditional", 2),
            ("Duvalink_dfCloseAutoSaveMask", 0x30),
            ("DuvalinkIDE2_sfiDebug", 0x10000000),
            ("DuvalinkIDE2_sfiIDE", 0x30000000),
            ("DuvalinkIDE3_ofInteger", 2),
            ("DuvalinkIDE3_ofMenuStructure", 0x400000),
            ("DuvalinkIDE3_ofDataDescriptor", 0x20000000),
            ("DuvalinkIDE3_ofRead", 0x80000000),
            ("DuvalinkDebug_rRun", 5),
            ("DuvalinkDebug_rSlowRunOn", 21),
            ("DuvalinkDebug_rRunMask", 0x3F),
            ("DuvalinkDebug_rWaitForStop", 0x80),
            ("DuvalinkDebug_rWaitTimeoutInf", 0xC00),
            ("DuvalinkDebug_rPollingOn", 0x200),
            ("DuvalinkDebug_rTristateMask", 0x3000),
            ("DuvalinkDebug_rTargetHWConnectOn", 0x8000),
            ("DuvalinkDebug_rRefresh", 0x10),
            ("DuvalinkDebug_sWantStopReason", 0x100),
            ("DuvalinkDebug_sReportSize", 4),
            ("DuvalinkDebug_gafType2", 0x10000),
            ("DuvalinkDebug2_daDownload", 0x100),
            ("DuvalinkDebug2_daRemoveAll", 0x600),
            ("DuvalinkDebug2_dListTarget", 0x1000),
            ("DuvalinkDebug2_dForceConvert", 0x4000),
            ("DuvalinkDebug2_dAbsolutePath", 0x20000),
        ]
        for name, value in cases:
            self.assertEqual(value, getattr(_connect, name), name)
        # The proxies carry them as class attributes, also those inherited.
        self.assertEqual(0x80000000, connect.DuvalinkIDE3.ofRead)
        self.assertEqual(connect.DuvalinkIDE.ffSave, connect.DuvalinkIDE3.ffSave)
        self.assertEqual(connect.DuvalinkDebug.rStop, connect.DuvalinkDebug2.rStop)

    def test_interfaces_are_registered_without_constructors_and_with_destructors(self):
        interfaces = ["Duvalink", "DuvalinkIDE", "DuvalinkIDE2", "DuvalinkIDE3", "DuvalinkDebug", "DuvalinkDebug2",
                      "DuvalinkProfiler", "DuvalinkProfiler2", "DuvalinkProject", "DuvalinkCoverage", "DuvalinkTest",
                      "DuvalinkHIL", "DuvalinkUMI", "DuvalinkEclipse"]
        for name in ["IHILInfo", "ICodeCache"]:
            self.assertTrue(hasattr(_connect, "delete_" + name), name)
        for name in interfaces:
            self.assertTrue(hasattr(_connect, name + "_swigregister"), name)
            self.assertTrue(hasattr(_connect, "delete_" + name), name)
            self.assertFalse(hasattr(_connect, "new_" + name), name)
            self.assertTrue(hasattr(_connect, name + "_QueryInterface"), name)

    def test_empty_shell_records(self):
        for name in ["SProcessID", "CMMUInfo", "SCoverageRange", "SStartingPoint", "SProfilerEncode"]:
            record = getattr(connect, name)()
            self.assertEqual([], [member for member in dir(_connect)
                                  if member.startswith(name + "_") and member not in
                                  (name + "_swigregister", name + "_swiginit")], name)
            del record

    def test_coverage_ranges_kept_in_a_vector(self):
        ranges = connect.CoverageRangeVector()
        first = connect.SCoverageRange()
        ranges.append(first)
        ranges.push_back(connect.SCoverageRange())
        self.assertEqual(2, len(ranges))
        element = ranges[0]
        for _ in range(100):
            ranges.append(connect.SCoverageRange())
        self.assertIsInstance(element, connect.SCoverageRange)
        del ranges
        self.assertIsInstance(element, connect.SCoverageRange)


class InterfacesTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-duvalink-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.download_program(PROGRAM)
        self.execution = connect.CExecutionController(self.cmgr)
        self.debug = self.execution.getDuvalinkDebug()
        self.test = self.debug.QueryInterface(connect.cvar.IID_DuvalinkTest)

    def tearDown(self):
        del self.test
        del self.debug
        del self.execution
        SimulatorTestCase.tearDown(self)

    def test_query_interface_gives_each_interface_as_its_class(self):
        cases = [
            ("IID_DuvalinkTest", connect.DuvalinkTest),
            ("IID_DuvalinkHIL", connect.DuvalinkHIL),
            ("IID_DuvalinkUMI", connect.DuvalinkUMI),
            ("IID_DuvalinkCoverage", connect.DuvalinkCoverage),
            ("IID_DuvalinkProject", connect.DuvalinkProject),
            ("IID_DuvalinkProfiler2", connect.DuvalinkProfiler2),
            ("IID_DuvalinkEclipse", connect.DuvalinkEclipse),
        ]
        for iid, expected in cases:
            for source in (self.debug, self.test):
                self.assertIsInstance(source.QueryInterface(getattr(connect.cvar, iid)), expected, iid)
        # The analyzer interface is the library's, but the module has no class for it.
        with self.assertRaises(ValueError) as raised:
            self.debug.QueryInterface(connect.cvar.IID_DuvalinkAnalyzer)
        self.assertTrue(str(raised.exception).startswith("No class of the module is known for this interface id!"))
        # A service id is no interface.
        with self.assertRaises(ValueError):
            self.debug.QueryInterface(connect.cvar.SERVICE_Scan)
        with self.assertRaises(ValueError):
            self.debug.QueryInterface(None)
        with self.assertRaises(TypeError):
            self.debug.QueryInterface("IID_DuvalinkTest")

    def test_a_script_drives_a_test_case_through_the_scripts_only_operations(self):
        handle = connect.VectorDWORD(1)
        self.assertEqual(0, self.test.CreateTestCase(handle, "reads"))
        self.assertNotEqual(0, handle[0])
        variable = connect.VectorDWORD(1)
        self.assertEqual(0, self.test.CreateVariable(variable, "scratch", "int"))
        self.assertNotEqual(0, variable[0])

        count = connect.VectorDWORD([77])
        buffer = filled_array(200, 0x55)
        self.assertEqual(0, self.test.GetInfo(INFO_VARIABLES, count, buffer, 200))
        self.assertEqual(1, count[0])
        self.assertEqual("scratch: int", text_of(buffer, 200))

        stub = connect.VectorDWORD(1)
        self.assertEqual(0, self.test.CreateStub(stub, "sensor"))
        self.assertEqual(0, self.test.DestroyStub(stub[0]))
        self.assertNotEqual(0, self.test.DestroyStub(stub[0]))
        realtime = connect.VectorDWORD(1)
        self.assertEqual(0, self.test.CreateRealtimeStub(realtime, "sensor"))

        self.assertEqual(0, self.test.DestroyVariable(variable[0]))
        self.assertEqual(0, self.test.GetInfo(INFO_VARIABLES, count, buffer, 200))
        self.assertEqual(0, count[0])
        self.assertEqual("", text_of(buffer, 200))

        # A failed call leaves its reason with GetLastError.
        self.assertNotEqual(0, self.test.DestroyVariable(variable[0]))
        code = connect.VectorDWORD(1)
        message = connect.ucharArray(1000)
        self.assertEqual(0, self.test.GetLastError(0, code, message, 1000))
        self.assertEqual(connect.DuvalinkTest.errorInvalidTestCase, code[0])
        self.assertIn(str(variable[0]), text_of(message, 1000))

    def test_a_test_case_runs_to_its_end_through_the_interface(self):
        handle = connect.VectorDWORD(1)
        self.assertEqual(0, self.test.CreateTestCase(handle, "twice"))
        self.assertEqual(0, self.test.CreateParameter(handle[0], 0, "p0", "21"))
        self.assertEqual(0, self.test.CreateReturnValue(handle[0], "ret"))
        self.assertEqual(0, self.test.Control(connect.DuvalinkTest.controlTestCaseInit, handle[0]))
        self.assertEqual(0, self.test.Control(connect.DuvalinkTest.controlTestCaseRun, handle[0]))
        state = connect.VectorDWORD(1)
        self.assertEqual(0, self.test.GetStatus(connect.DuvalinkTest.sfTestCase, handle[0], state))
        self.assertEqual(connect.DuvalinkTest.stateEnded, state[0])
        result = connect.ucharArray(64)
        self.assertEqual(0, self.test.EvaluateExpression(0, "ret", result, 64))
        self.assertEqual("42", text_of(result, 64))
        self.assertEqual(0, self.test.DestroyTestCase(handle[0]))

    def test_a_text_buffer_larger_than_its_array_is_refused_before_the_call(self):
        count = connect.VectorDWORD(1)
        buffer = filled_array(8, 0x55)
        self.lib.DuvalinkSim_ClearJournal()
        with self.assertRaises(ValueError) as raised:
            self.test.GetInfo(INFO_VARIABLES, count, buffer, 9)
        self.assertEqual("in method 'DuvalinkTest_GetInfo', argument 5: the size is larger than the ucharArray "
                         "before it", str(raised.exception))
        with self.assertRaises(ValueError):
            self.test.EvaluateExpression(0, "level", buffer, 1 << 31)
        self.assertEqual([0x55] * 8, [buffer[i] for i in range(8)])
        # Nothing reached the library.
        self.lib.DuvalinkSim_Journal.restype = ctypes.c_char_p
        self.assertNotIn(b"DuvalinkTest::", self.lib.DuvalinkSim_Journal())

        # A smaller size leaves the rest of the array as it was.
        self.assertEqual(0, self.test.EvaluateExpression(0, "level * 1000", buffer, 3))
        self.assertEqual("30", text_of(buffer, 3))
        self.assertEqual([0x55] * 5, [buffer[i] for i in range(3, 8)])

    def test_out_numbers_and_buffers_refuse_what_is_not_their_container(self):
        cases = [
            (lambda: self.test.CreateVariable(connect.VectorDWORD(), "v", "int"), ValueError,
             "in method 'DuvalinkTest_CreateVariable', argument 2: the VectorDWORD for the out-number is empty"),
            (lambda: self.test.CreateVariable(None, "v", "int"), ValueError,
             "invalid null reference in method 'DuvalinkTest_CreateVariable', argument 2 of type 'VectorDWORD &'"),
            (lambda: self.test.CreateVariable(connect.StrVector(["1"]), "v", "int"), TypeError,
             "in method 'DuvalinkTest_CreateVariable', argument 2 of type 'VectorDWORD &'"),
            (lambda: self.test.CreateVariable([0], "v", "int"), TypeError,
             "in method 'DuvalinkTest_CreateVariable', argument 2 of type 'VectorDWORD &'"),
            (lambda: self.test.GetInfo(INFO_VARIABLES, connect.VectorDWORD(1), None, 0), ValueError,
             "invalid null reference in method 'DuvalinkTest_GetInfo', argument 4 of type 'ucharArray *'"),
            (lambda: self.test.GetInfo(INFO_VARIABLES, connect.VectorDWORD(1), connect.VectorBYTE(8), 8), TypeError,
             "in method 'DuvalinkTest_GetInfo', argument 4 of type 'ucharArray *'"),
            (lambda: self.test.GetInfo(INFO_VARIABLES, connect.VectorDWORD(1), connect.ucharArray(8), -1),
             OverflowError, "in method 'DuvalinkTest_GetInfo', argument 5 of type 'DWORD'"),
            (lambda: self.debug.GetAddress(0, "level", connect.VectorDWORD(1), connect.VectorDWORD(1),
                                           connect.VectorDWORD(1), connect.SType2()), TypeError,
             "in method 'DuvalinkDebug_GetAddress', argument 4 of type 'VectorBYTE &'"),
            (lambda: self.debug.Evaluate(0, "level", connect.ucharArray(8), 8, connect.SValue(), connect.SType()),
             TypeError, "in method 'DuvalinkDebug_Evaluate', argument 7 of type 'solvane::SType2 *'"),
        ]
        for call, kind, text in cases:
            with self.assertRaises(kind) as raised:
                call()
            self.assertEqual(text, str(raised.exception))

    def test_an_operation_of_each_interface(self):
        info = connect.CCPUInfo()
        self.assertEqual(0, self.debug.GetInfo(info))
        self.assertNotEqual(0, info.m_wCPU)

        area = connect.VectorBYTE([9])
        address = connect.VectorDWORD(1)
        size = connect.VectorDWORD(1)
        kind = connect.SType2()
        self.assertEqual(0, self.debug.GetAddress(connect.DuvalinkDebug.gafVariables | connect.DuvalinkDebug.gafType2,
                                                  "level", area, address, size, kind))
        self.assertEqual(4, size[0])
        self.assertNotEqual(0, address[0])
        self.assertNotEqual(9, area[0])
        self.assertEqual(32, kind.m_byBitSize)

        text = connect.ucharArray(64)
        value = connect.SValue()
        self.assertEqual(0, self.debug.Evaluate(0, "level + 4", text, 64, value, kind))
        self.assertEqual("7", text_of(text, 64))
        self.assertEqual(7, value.m_iValue)
        self.assertEqual(0, self.debug.RunControl(connect.DuvalinkDebug.rReset, 0, 0))

        sfrs = self.debug.QueryInterface(connect.cvar.IID_DuvalinkEclipse)
        general = connect.SInfo()
        self.assertEqual(0, sfrs.GetInfo(0, general))
        self.assertNotEqual(0, general.m_dwNumRegisters)

        ide = connect.CWorkspaceController(self.cmgr).getDuvalinkIDE()
        self.assertEqual(0, ide.Workspace(connect.DuvalinkIDE.ffSave, None))

        project = self.debug.QueryInterface(connect.cvar.IID_DuvalinkProject)
        self.assertIsInstance(project.Operation(connect.DuvalinkProject.ofIsUpToDate, None, None), int)

        hil = self.debug.QueryInterface(connect.cvar.IID_DuvalinkHIL)
        values = connect.ucharArray(256)
        self.assertIsInstance(hil.Read(0, 0, "nothing", values, 256), int)

    def test_interfaces_stay_valid_after_a_disconnect_and_after_their_manager(self):
        hil = self.debug.QueryInterface(connect.cvar.IID_DuvalinkHIL)
        ide = connect.CWorkspaceController(self.cmgr).getDuvalinkIDE()
        del self.execution
        self.cmgr.disconnect()
        for _ in range(2):
            self.assertEqual(NOT_CONNECTED, self.debug.RunControl(connect.DuvalinkDebug.rStop, 0, 0))
            self.assertEqual(NOT_CONNECTED, self.test.Control(connect.DuvalinkTest.controlReset, 0))
            self.assertEqual(NOT_CONNECTED, hil.Write(0, 0, "a:1"))
            self.assertEqual(NOT_CONNECTED, ide.Workspace(connect.DuvalinkIDE.ffSave, None))
            self.assertIsInstance(self.test.QueryInterface(connect.cvar.IID_DuvalinkUMI), connect.DuvalinkUMI)
            # The manager, and with it its connection's client, goes.
            self.cmgr = connect.ConnectionMgr()
        # Connected again, the interfaces handed out are new ones.
        self.cmgr.connect(self.pid)
        self.execution = connect.CExecutionController(self.cmgr)
        self.assertEqual(NOT_CONNECTED, self.debug.RunControl(connect.DuvalinkDebug.rStop, 0, 0))
        self.assertEqual(0, self.execution.getDuvalinkDebug().RunControl(connect.DuvalinkDebug.rStop, 0, 0))
        # As a script tells the answers apart: by the module's result codes.
        self.assertEqual(connect.DUVALINK_E_NOT_CONNECTED, self.debug.RunControl(connect.DuvalinkDebug.rStop, 0, 0))
        self.assertEqual(connect.S_OK, self.execution.getDuvalinkDebug().RunControl(connect.DuvalinkDebug.rStop, 0, 0))
        # A disconnected manager hands out nothing.
        self.cmgr.disconnect()
        with self.assertRaises(IOError):
            self.execution.getDuvalinkDebug()
        self.cmgr.connect(self.pid)

    def test_none_and_wrong_types_in_every_position_never_crash(self):
        eclipse = self.debug.QueryInterface(connect.cvar.IID_DuvalinkEclipse)
        project = self.debug.QueryInterface(connect.cvar.IID_DuvalinkProject)
        hil = self.debug.QueryInterface(connect.cvar.IID_DuvalinkHIL)
        ide = connect.CWorkspaceController(self.cmgr).getDuvalinkIDE()
        one = lambda: connect.VectorDWORD(1)
        text = lambda: connect.ucharArray(16)
        calls = [
            (self.test, "GetLastError", lambda: [0, one(), text(), 16]),
            (self.test, "CreateTestCase", lambda: [one(), "twice"]),
            (self.test, "DestroyTestCase", lambda: [1]),
            (self.test, "CreateParameter", lambda: [1, 0, "p", "1"]),
            (self.test, "CreateReturnValue", lambda: [1, "r"]),
            (self.test, "CreateVariable", lambda: [one(), "v", "int"]),
            (self.test, "DestroyVariable", lambda: [1]),
            (self.test, "CreateStub", lambda: [one(), "sensor"]),
            (self.test, "DestroyStub", lambda: [1]),
            (self.test, "CreateStubParameter", lambda: [1, 0, "s"]),
            (self.test, "CreateStubReturnValue", lambda: [1, "s"]),
            (self.test, "EvaluateExpression", lambda: [0, "level", text(), 16]),
            (self.test, "ModifyExpression", lambda: [0, "level", text(), 16, "4"]),
            (self.test, "Control", lambda: [connect.DuvalinkTest.controlTestBatchEnd, 0]),
            (self.test, "GetStatus", lambda: [connect.DuvalinkTest.sfTestCase, 1, one()]),
            (self.test, "CreateRealtimeStub", lambda: [one(), "sensor"]),
            (self.test, "CreateUserStub", lambda: [one(), "sensor", "twice"]),
            (self.test, "GetInfo", lambda: [INFO_VARIABLES, one(), text(), 16]),
            (self.test, "CreateVariableEx", lambda: [1, one(), "w", "int"]),
            (self.test, "DeleteVariableEx", lambda: [2, "w"]),
            (self.test, "SetTestCaseTimeOut", lambda: [1000]),
            (self.test, "CreateStubEx", lambda: [0, "sensor", one()]),
            (self.test, "QueryInterface", lambda: [connect.cvar.IID_DuvalinkUMI]),
            (self.debug, "GetInfo", lambda: [connect.CCPUInfo()]),
            (self.debug, "GetAddress", lambda: [0, "level", connect.VectorBYTE(1), one(), one(), connect.SType2()]),
            (self.debug, "GetSymbol", lambda: [connect.DuvalinkDebug.sVariables, 0, 0, text(), 16]),
            (self.debug, "GetAddressSource", lambda: [0, 0, text(), 16, one()]),
            (self.debug, "ReadRegister", lambda: [0, "PC", connect.SValue(), connect.SType()]),
            (self.debug, "WriteRegister", lambda: [0, "R1", connect.SValue(), connect.SType()]),
            (self.debug, "ReadValue", lambda: [0, 0, 0, connect.SValue(), connect.SType()]),
            (self.debug, "WriteValue", lambda: [0, 0, 0, connect.SValue(), connect.SType()]),
            (self.debug, "Evaluate", lambda: [0, "level", text(), 16, connect.SValue(), connect.SType2()]),
            (self.debug, "Modify", lambda: [0, "level", text(), 16, connect.SValue(), connect.SType2()]),
            (self.debug, "SetBreakpoint", lambda: [connect.DuvalinkDebug.bSymbol, 0, 0, "sensor", 0]),
            (self.debug, "RunControl", lambda: [connect.DuvalinkDebug.rStop, 0, 0]),
            (self.debug, "WriteRunWaitRead", lambda: [0, 0, 0, 0]),
            (self.debug, "Core", lambda: [2, 0, text(), 16]),
            (self.debug, "SetBreakpointCond", lambda: [connect.DuvalinkDebug.bSymbol, 0, 0, "sensor", 0, 1, "id > 1"]),
            (eclipse, "SFRValue", lambda: [connect.DuvalinkEclipse.svRead, 1, connect.SValue()]),
            (eclipse, "SFRValue", lambda: [connect.DuvalinkEclipse.svRead, 1, connect.SValue(), text(), 16]),
            (eclipse, "GetRegisterInfo", lambda: [0, 0, connect.SRegisterInfo()]),
            (eclipse, "SetStackFrameContext", lambda: [0, 0]),
            (eclipse, "GetInfo", lambda: [0, connect.SInfo()]),
            (ide, "Document", lambda: [connect.DuvalinkIDE.ffIsOpen, "prog.c", None, 0]),
            (ide, "Workspace", lambda: [connect.DuvalinkIDE.ffSave, None]),
            (project, "Operation", lambda: [connect.DuvalinkProject.ofIsUpToDate, None, None]),
            (project, "Option", lambda: [connect.DuvalinkProject.ofaGet, "", "Name", text(), 16]),
            (hil, "Read", lambda: [0, 0, "x", text(), 16]),
            (hil, "Write", lambda: [0, 0, "x:1"]),
            (hil, "Action", lambda: [connect.DuvalinkHIL.afNone, connect.DuvalinkHIL.aSnapshot, None]),
        ]
        for interface, name, arguments in calls:
            function = getattr(_connect, type(interface).__name__ + "_" + name, None)
            if function is None:
                function = getattr(_connect, [base.__name__ for base in type(interface).__mro__
                                              if hasattr(_connect, base.__name__ + "_" + name)][0] + "_" + name)
            self.assertIsInstance(function(interface, *arguments()), (int, connect.DuvalinkUMI), name)
            for position in range(len(arguments())):
                for wrong in (None, object(), 1.5):
                    given = arguments()
                    given[position] = wrong
                    try:
                        function(interface, *given)
                    except (TypeError, ValueError, OverflowError, NotImplementedError):
                        pass
            for wrong in (None, object(), self.cmgr):
                # An overloaded operation reports a wrong object as no variant matching.
                with self.assertRaises((TypeError, ValueError, NotImplementedError)):
                    function(wrong, *arguments())


if __name__ == "__main__":
    unittest.main()
