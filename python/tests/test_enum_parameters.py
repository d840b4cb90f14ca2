"""Every enum parameter of _connect takes any 32-bit int, and the operation
answers a value outside its enumeration itself: its own exception with its
data item, or the value carried on. The parameters are found in the module's
wrapper, so that a new one without an entry here fails the test.

Each call runs in one child interpreter that prints its outcome; an abort
(a sanitizer's report, a crash) fails the test with the call that caused it."""
import json
import os
import re
import subprocess
import sys
import textwrap
import unittest

from velmora import _connect

from simsupport import CONNECT_PRIVATE_COPY, simulator_path

WRAPPER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(_connect.__file__))), "connect_wrap.cxx")

ARGUMENT_FAILURE = re.compile(r'"in method \'" "(\w+)" "\', argument " "(\d+)"" of type \'" "(.*?)""\'"')
ENUM_CONVERSION = re.compile(r"velm_EnumFromInt< (.*?) >\(")


def enum_parameters():
    """{(function, argument): [native enum types]} of every enum parameter of
    the module's functions, overloads gathered under their function."""
    with open(WRAPPER) as wrapper:
        text = wrapper.read()
    found = {}
    for body in text.split("\nSWIGINTERN PyObject *_wrap_")[1:]:
        failures = list(ARGUMENT_FAILURE.finditer(body))
        for conversion in ENUM_CONVERSION.finditer(body):
            before = [failure for failure in failures if failure.start() < conversion.start()]
            function, argument, native = before[-1].groups()
            if native != conversion.group(1):
                raise AssertionError("%s: the conversion of %s follows the failure text of %s"
                                     % (function, conversion.group(1), native))
            types = found.setdefault((function, int(argument)), [])
            if native not in types:
                types.append(native)
    return found


# The rest of the child's world after CONNECT_PRIVATE_COPY: a program
# downloaded, and exported files to read.
SETUP = r'''
import gc, json, sys
from velmora import _connect

program = os.path.join(folder, "prog.c")
with open(program, "w") as out:
    out.write("int counter;\nint twice(int a) { return 2 * a; }\nint sensor(int id) { return id; }\n"
              "int reads(int id) { return sensor(id) + 1; }\n"
              "int main(void) { while (1) { counter++; reads(counter); } return 0; }\n")
loader = connect.CLoaderController(mgr)
loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, program, False, "")
assert loader.download() == 0

profile = os.path.join(folder, "profile.xml")
with open(profile, "w") as out:
    out.write("""<?xml version="1.0" encoding="UTF-8"?>
<DATA>
<MAPPING class="Functions">
<AREA type="Function"><HANDLE>0x10</HANDLE><NAME>main</NAME><FILE>main.c</FILE></AREA>
</MAPPING>
<STATISTICS class="Functions">
<AREA><HANDLE>0x10</HANDLE><NAME>main</NAME><COUNT>1</COUNT><T.NET>100</T.NET></AREA>
</STATISTICS>
<TIMELINE>
<T><HANDLE>0x10</HANDLE><EVENT>E</EVENT><TIME>10</TIME></T>
</TIMELINE>
</DATA>
""")
coverage = COVERAGE

u32 = connect.SType()
u32.m_byType = connect.SType.tUnsigned
u32.m_byBitSize = 32


def stopped():
    """The execution controller with the CPU reset and stopped, a breakpoint
    on sensor only."""
    exe = connect.CExecutionController(mgr)
    exe.stop()
    exe.reset()
    breakpoints = connect.CBreakpointController(mgr)
    breakpoints.deleteAll()
    breakpoints.setBP("sensor")
    return exe


bases = []


def derived():
    """A test specification derived from a base (kept), which imports no
    section."""
    bases.append(connect.CTestSpecification.parseTestSpec("id: base\ntests:\n- id: child\n"))
    return bases[-1].getDerivedTestSpec(0)


COMMENTED = "options:\n  # above\n  /a: b\ntags:\n# above\n- a\n"

def outcome(function, code):
    scope = {"connect": connect, "_connect": _connect, "F": getattr(_connect, function), "mgr": mgr, "os": os,
             "folder": folder, "program": program, "profile": profile, "coverage": coverage, "pid": pid.value,
             "u32": u32, "stopped": stopped, "derived": derived,
             "COMMENTED": COMMENTED}
    try:
        exec(code, scope)
    except Exception as error:
        return [type(error).__name__, str(error), scope.get("then")]
    return ["ok", scope.get("result"), scope.get("then")]

for name, function, code in CALLS:
    sys.stdout.write(name + "\t" + json.dumps(outcome(function, code), default=repr) + "\n")
    sys.stdout.flush()
    gc.collect()
mgr.disconnect()
'''


class Raises(object):
    """The operation's own exception: its Python kind, the start of its text
    and its data items (name: value as text)."""

    def __init__(self, kind, text, **data):
        self.kind = kind
        self.text = text
        self.data = data

    def differences(self, outcome):
        kind, text = outcome[0], outcome[1]
        # IOError is OSError under Python 3, and is named so there.
        if kind not in (self.kind.__name__, "OSError" if self.kind is IOError else None):
            return "%s instead of %s" % (outcome[:2], self.kind.__name__)
        if not text.startswith(self.text + "  ["):
            return "text %r instead of %r" % (text, self.text)
        missing = ["%s: %s" % item for item in sorted(self.data.items())
                   if "__%s__: %s\n" % item not in text]
        return "data items %s missing in %r" % (missing, text) if missing else None


class Returns(object):
    """The call returns this value."""

    def __init__(self, value):
        self.value = value

    def differences(self, outcome):
        return None if ["ok", self.value] == outcome[:2] else "%s instead of %r" % (outcome[:2], self.value)


# (function, argument) -> (the call, with F the module's function, setting
# `result` and optionally `then` to what the call left; the answer; what
# `then` must be). One value outside the enumeration each.
CALLS = {
    # Addresses and symbols: the scope and kind flags go to the IDE as given.
    ("CAddressController_getAnySymbolAtAddress", 5): ("""
        ctrl = connect.CAddressController(mgr)
        result = F(ctrl, 4, 0, ctrl.getFunctionAddress("twice").getAddress(), 0x10000)
        """, Returns('twice')),
    ("CAddressController_getSymbolAtAddress", 2): ("""
        ctrl = connect.CAddressController(mgr)
        result = F(ctrl, 0x10000, 0, ctrl.getFunctionAddress("twice").getAddress())
        """, Returns('')),
    ("CAddressController_getSymbolAtAddress", 5): ("""
        ctrl = connect.CAddressController(mgr)
        result = F(ctrl, 4, 0, ctrl.getFunctionAddress("twice").getAddress(), 0x10000)
        """, Returns('twice')),
    ("CDebugFacade_getSymbolAtAddress", 2): ("""
        facade = connect.CDebugFacade(mgr)
        result = F(facade, 0x10000, 0, facade.getFunctionAddress("twice").getAddress())
        """, Returns('')),
    ("CDebugFacade_getSymbolAtAddress", 5): ("""
        facade = connect.CDebugFacade(mgr)
        result = F(facade, 4, 0, facade.getFunctionAddress("twice").getAddress(), 0x10000)
        """, Returns('twice')),

    # Analyzer documents.
    ("CAnalyzerDocController_setAnalysisType", 3): ("""
        result = F(connect.CAnalyzerDocController(mgr, connect.CAnalyzerDocController.ANALYZER, "a.trd", "w"), 0, 7)
        """, Raises(ValueError, 'Unknown enum value for analysis type!', triggerIdx='0', analysisType='7')),
    ("new_CAnalyzerDocController", 2): ("""
        result = connect.CAnalyzerDocController(mgr, 7, "a.trd", "w")
        """, Raises(IOError, 'Invalid value for document type: 7')),
    ("CCoverageController2_addArea", 3): ("""
        result = F(connect.CCoverageController2(mgr, "c.trd", "w"), 0, 5, "twice")
        """, Raises(ValueError, 'Invalid value for coverage area type!', areaType='5')),
    ("CCoverageController2_areaType2Str", 1): ("""
        result = F(5)
        """, Raises(ValueError, 'Invalid value for coverage area type!', areaType='5')),
    ("CCoverageController2_getAreas", 3): ("""
        areas = connect.StrVector(["x"])
        try:
            F(connect.CCoverageController2(mgr, "c.trd", "w"), 0, 5, areas)
        finally:
            then = list(areas)
        """, Raises(ValueError, 'Invalid value for coverage area type!', areaType='5'), ['x']),
    ("CCoverageController2_removeArea", 3): ("""
        result = F(connect.CCoverageController2(mgr, "c.trd", "w"), 0, 5, "twice")
        """, Returns(-1)),
    ("CCoverageController2_scope2Str", 1): ("""
        result = F(3)
        """, Raises(ValueError, 'Invalid value for coverage scope!', scope='3')),
    ("CCoverageController2_setScope", 3): ("""
        result = F(connect.CCoverageController2(mgr, "c.trd", "w"), 0, 3)
        """, Raises(ValueError, 'Invalid value for coverage scope!', scope='3')),
    ("CProfilerController2_addAuxVariable", 4): ("""
        result = F(connect.CProfilerController2(mgr, "p.trd", "w"), 0, "counter", 9)
        """, Raises(ValueError, 'Invalid value for data area type!', dataAreaType='9')),
    ("CProfilerController2_addStateVariable", 4): ("""
        result = F(connect.CProfilerController2(mgr, "p.trd", "w"), 0, "counter", 3, "")
        """, Raises(ValueError, 'Invalid value for state var definition type!', stateVarDef='3')),
    ("CProfilerController2_addTraceMessage", 4): ("""
        result = F(connect.CProfilerController2(mgr, "p.trd", "w"), 0, "counter", 9, 0)
        """, Raises(ValueError, 'Invalid value for data area type!', dataAreaType='9')),
    ("CProfilerController2_addTraceMessage", 5): ("""
        result = F(connect.CProfilerController2(mgr, "p.trd", "w"), 0, "counter", 3, 2)
        """, Raises(ValueError, 'Invalid value for trace message type!', traceMsgType='2')),
    ("CProfilerController2_addVariable", 4): ("""
        result = F(connect.CProfilerController2(mgr, "p.trd", "w"), 0, "counter", 9)
        """, Raises(ValueError, 'Invalid value for data area type!', dataAreaType='9')),
    ("CProfilerController2_dataAreaType2Str", 1): ("""
        result = F(9)
        """, Raises(ValueError, 'Invalid value for data area type!', dataAreaType='9')),
    ("CProfilerController2_stateVarDef2Str", 1): ("""
        result = F(3)
        """, Raises(ValueError, 'Invalid value for state var definition type!', stateVarDef='3')),
    ("CProfilerController2_traceMsgDef2Str", 1): ("""
        result = F(2)
        """, Raises(ValueError, 'Invalid value for trace message type!', traceMsgType='2')),
    ("CProfilerController_getStatus", 2): ("""
        result = F(connect.CProfilerController(mgr), 0x100).toString()
        """, Raises(AttributeError, 'Functionlity of this class is no longer supported. Please use CProfilerController2 and CProfilerData instead.')),
    ("CProfilerController_startConfiguration", 2): ("""
        result = F(connect.CProfilerController(mgr), 0x100)
        """, Raises(AttributeError, 'Functionlity of this class is no longer supported. Please use CProfilerController2 and CProfilerData instead.')),

    # Coverage data.
    ("CCoverageData2_getIterator", 2): ("""
        result = F(connect.CCoverageData2.createInstance(coverage, True), 10).hasNext()
        """, Returns(False)),
    ("CCoverageData2_getStatistic", 2): ("""
        result = F(connect.CCoverageData2.createInstance(coverage, True), 10, "main")
        """, Returns(None)),
    ("CCoverageStatistic2_areaType2Str", 1): ("""
        result = F(10)
        """, Returns('unknown')),
    ("new_CCoverageStatistic2", 1): ("""
        statistic = connect.CCoverageStatistic2(65536)
        result = statistic.getAreaType(), connect.CCoverageStatistic2.areaType2Str(statistic.getAreaType())
        """, Returns([65536, 'unknown'])),
    ("new_CCoverageStatIterator", 2): ("""
        data = connect.CCoverageData2.createInstance(coverage, True)
        iterator = connect.CCoverageStatIterator(data, 10, data.getRoot())
        result = iterator.hasNext()
        """, Returns(False)),
    ("new_CCoverageFormatBase", 1): ("""
        result = connect.CCoverageFormatBase(5).getExportFormatAsStr()
        """, Raises(ValueError, 'Invalid export format enum value!', exportFmtEnum='5')),

    # Data acquisition: the sampling period adds nothing to the flags.
    ("CDAQController_configAdd", 3): ("""
        daq = connect.CDAQController(mgr)
        daq.configReset()
        result = F(daq, "counter", 9)
        """, Returns(0)),
    ("CDAQController_configAdd", 5): ("""
        daq = connect.CDAQController(mgr)
        daq.configReset()
        result = F(daq, 4, 0, connect.CAddressController(mgr).getVariableAddress("counter").getAddress(), 9)
        """, Returns(0)),
    ("CDAQController_configAddAIN", 4): ("""
        daq = connect.CDAQController(mgr)
        daq.configReset()
        result = F(daq, 0, False, 9)
        """, Returns(0)),
    ("CDAQController_configAddDIN", 3): ("""
        daq = connect.CDAQController(mgr)
        daq.configReset()
        result = F(daq, 0, 9)
        """, Returns(0)),
    ("CDAQController_configAddDINMask", 3): ("""
        daq = connect.CDAQController(mgr)
        daq.configReset()
        result = F(daq, 1, 9)
        """, Returns(0)),

    # Access flags and evaluation flags go to the IDE as given.
    ("CDataController2_evaluateComposite", 2): ("""
        result = F(connect.CDataController2(mgr), 0x100, "counter", True, 0).getValue().getResult()
        """, Returns('0')),
    ("CDataController_evaluate", 2): ("""
        result = F(connect.CDataController(mgr), 0x100, "counter").getResult()
        """, Returns('0')),
    ("CDataController_evaluate", 3): ("""
        result = F(connect.CDataController(mgr), 0, 0x40000000, "counter").getResult()
        """, Returns('0')),
    ("CDataController_modify", 2): ("""
        result = F(connect.CDataController(mgr), 0x100, "counter", "5")
        """, Returns('5')),
    ("CDataController_modify", 3): ("""
        result = F(connect.CDataController(mgr), 0, 0x40000000, "counter", "5")
        """, Returns('5')),
    ("CDataController_readMemory", 2): ("""
        data = connect.CDataController(mgr)
        result = list(F(data, 0x100, 0, connect.CAddressController(mgr).getVariableAddress("counter").getAddress(), 4, 1))
        """, Returns([5, 0, 0, 0, 0, 0, 0, 0])),
    ("CDataController_readRegister", 2): ("""
        result = F(connect.CDataController(mgr), 0x100, "r4").getResult()
        """, Returns('0')),
    ("CDataController_readValue", 2): ("""
        result = F(connect.CDataController(mgr), 0x100, 0,
                   connect.CAddressController(mgr).getVariableAddress("counter").getAddress(), u32).getResult()
        """, Returns('5')),
    ("CDataController_writeMemory", 2): ("""
        result = list(F(connect.CDataController(mgr), 0x100, 0,
                        connect.CAddressController(mgr).getVariableAddress("counter").getAddress(), 1, 1,
                        connect.VectorBYTE([5])))
        """, Returns([0])),
    ("CDataController_writeMemoryNAI", 2): ("""
        result = F(connect.CDataController(mgr), 0x100, 0,
                   connect.CAddressController(mgr).getVariableAddress("counter").getAddress(), 1, 1,
                   connect.VectorBYTE([5]))
        """, Returns(None)),
    ("CDataController_writeRegister", 2): ("""
        data = connect.CDataController(mgr)
        F(data, 0x100, "r4", connect.CValueType(u32, 77))
        result = data.readRegister(0, "r4").getResult()
        """, Returns('77')),
    ("CDataController_writeValue", 2): ("""
        data = connect.CDataController(mgr)
        F(data, 0x100, 0, connect.CAddressController(mgr).getVariableAddress("counter").getAddress(),
          connect.CValueType(u32, 6))
        result = data.evaluate(0, "counter").getResult()
        """, Returns('6')),
    ("CDataController_getSymbols", 2): ("""
        symbols = connect.StrVector(["x"])
        try:
            F(connect.CDataController(mgr), 3, symbols)
        finally:
            then = list(symbols)
        """, Raises(ValueError, 'Invalid symbol type!', symbolsType='3'), []),
    ("CDebugFacade_evaluate", 2): ("""
        result = F(connect.CDebugFacade(mgr), 0x100, "counter").getResult()
        """, Returns('6')),
    ("CDebugFacade_evaluate", 3): ("""
        result = F(connect.CDebugFacade(mgr), 0, 0x40000000, "counter").getResult()
        """, Returns('6')),
    ("CDebugFacade_modify", 2): ("""
        result = F(connect.CDebugFacade(mgr), 0x100, "counter", "5")
        """, Returns('5')),
    ("CDebugFacade_modify", 3): ("""
        result = F(connect.CDebugFacade(mgr), 0, 0x40000000, "counter", "5")
        """, Returns('5')),
    ("CDebugFacade_readMemory", 2): ("""
        facade = connect.CDebugFacade(mgr)
        result = list(F(facade, 0x100, 0, facade.getVariableAddress("counter").getAddress(), 4, 1))
        """, Returns([5, 0, 0, 0, 0, 0, 0, 0])),
    ("CDebugFacade_readRegister", 2): ("""
        result = F(connect.CDebugFacade(mgr), 0x100, "r4").getResult()
        """, Returns('77')),
    ("CDebugFacade_readValue", 2): ("""
        facade = connect.CDebugFacade(mgr)
        result = F(facade, 0x100, 0, facade.getVariableAddress("counter").getAddress(), u32).getResult()
        """, Returns('5')),
    ("CDebugFacade_writeMemory", 2): ("""
        facade = connect.CDebugFacade(mgr)
        result = list(F(facade, 0x100, 0, facade.getVariableAddress("counter").getAddress(), 1, 1,
                        connect.VectorBYTE([5])))
        """, Returns([0])),
    ("CDebugFacade_writeRegister", 2): ("""
        facade = connect.CDebugFacade(mgr)
        F(facade, 0x100, "r4", connect.CValueType(u32, 78))
        result = facade.readRegister(0, "r4").getResult()
        """, Returns('78')),
    ("CDebugFacade_writeValue", 2): ("""
        facade = connect.CDebugFacade(mgr)
        F(facade, 0x100, 0, facade.getVariableAddress("counter").getAddress(), connect.CValueType(u32, 7))
        result = facade.evaluate(0, "counter").getResult()
        """, Returns('7')),

    # Run control: a time-out mode outside the table waits as TOUT_10s (a
    # breakpoint on twice stops the program's loop), not at all as TOUT_NONE.
    ("CDebugFacade_run", 2): ("""
        exe = stopped()
        result = F(connect.CDebugFacade(mgr), 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(0), True),
    ("CDebugFacade_runUntilAddress", 4): ("""
        exe = stopped()
        result = F(connect.CDebugFacade(mgr), 0, connect.CAddressController(mgr).getFunctionAddress("sensor").getAddress(), 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(0), True),
    ("CDebugFacade_runUntilExpression", 3): ("""
        exe = stopped()
        result = F(connect.CDebugFacade(mgr), "sensor", 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(0), True),
    ("CDebugFacade_runUntilFunction", 3): ("""
        exe = stopped()
        result = F(connect.CDebugFacade(mgr), "sensor", 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(0), True),
    ("CDebugFacade_runUntilReturn", 2): ("""
        exe = stopped()
        exe.runUntilFunction("sensor", connect.CExecutionController.TOUT_10s)
        result = F(connect.CDebugFacade(mgr), 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(0), True),
    ("CDebugFacade_stepHigh", 2): ("""
        exe = stopped()
        result = F(connect.CDebugFacade(mgr), 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(0), True),
    ("CDebugFacade_stepInst", 2): ("""
        exe = stopped()
        result = F(connect.CDebugFacade(mgr), 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(0), True),
    ("CDebugFacade_stepOverHigh", 2): ("""
        exe = stopped()
        result = F(connect.CDebugFacade(mgr), 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(0), True),
    ("CDebugFacade_stepOverInst", 2): ("""
        exe = stopped()
        result = F(connect.CDebugFacade(mgr), 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(0), True),
    ("CExecutionController_reset", 2): ("""
        exe = connect.CExecutionController(mgr)
        exe.run()
        result = F(exe, 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(None), True),
    ("CExecutionController_resetAndRun", 2): ("""
        exe = stopped()
        result = F(exe, 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(0), True),
    ("CExecutionController_run", 2): ("""
        exe = stopped()
        result = F(exe, 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(0), True),
    ("CExecutionController_runUntilAddress", 4): ("""
        exe = stopped()
        result = F(exe, 0, connect.CAddressController(mgr).getFunctionAddress("sensor").getAddress(), 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(0), True),
    ("CExecutionController_runUntilFunction", 3): ("""
        exe = stopped()
        result = F(exe, "sensor", 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(0), True),
    ("CExecutionController_runUntilReturn", 2): ("""
        exe = stopped()
        exe.runUntilFunction("sensor", connect.CExecutionController.TOUT_10s)
        result = F(exe, 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(0), True),
    ("CExecutionController_stepHigh", 2): ("""
        exe = stopped()
        result = F(exe, 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(0), True),
    ("CExecutionController_stepInst", 2): ("""
        exe = stopped()
        result = F(exe, 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(0), True),
    ("CExecutionController_stepOverHigh", 2): ("""
        exe = stopped()
        result = F(exe, 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(0), True),
    ("CExecutionController_stepOverInst", 2): ("""
        exe = stopped()
        result = F(exe, 9)
        then = exe.getCPUStatus().isStopped()
        """, Returns(0), True),

    # The IDE.
    ("CIDEController_getPath", 2): ("""
        result = F(connect.CIDEController(mgr), 3)
        """, Raises(ValueError, 'Invalid path type!', pathType='3')),
    ("CIDEController_isAPICompatible", 2): ("""
        result = F(connect.CIDEController(mgr), 3)
        """, Returns(True)),
    ("CIDEController_setMsgBoxHookMode", 2): ("""
        result = F(connect.CIDEController(mgr), 3)
        """, Returns(None)),
    ("CTestBench_configureBreakpointsMode", 2): ("""
        result = F(connect.CIDEController(mgr), 7, 0, 0)
        """, Raises(ValueError, 'Invalid breakpoints type!', breakpointsType='7')),
    ("CProjectController_modifyProjectOption", 2): ("""
        result = F(connect.CProjectController(mgr), 0x1000000, 0, "", "Name", "x")
        """, Raises(IOError, 'velm::CProjectController::modifyProjectOption failed!E_INVALIDARG: Invalid parameter. / Unknown option action flags 0x1000000.')),

    # Download.
    ("CDownloadConfiguration_setDownloadFileFormat", 2): ("""
        config = connect.CDownloadConfiguration()
        loader = connect.CLoaderController(mgr)
        loader.clearDownloadList(connect.CLoaderController.DLIST_TARGET)
        loader.addToDownloadList(F(config, 0x1FF), connect.CLoaderController.DLIST_TARGET, program, "")
        result = [os.path.basename(member.fileName)
                  for member in loader.getDownloadList(connect.CLoaderController.DLIST_TARGET, False)]
        """, Returns(['prog.c'])),
    ("CLoaderController_addToDownloadList", 2): ("""
        result = F(connect.CLoaderController(mgr), 2, program, False, "")
        """, Raises(IOError, "The 'listType' parameter contains invalid value!", listType='2')),
    ("CLoaderController_addToDownloadList", 3): ("""
        result = F(connect.CLoaderController(mgr), connect.CDownloadConfiguration(), 2, program, "")
        """, Raises(IOError, "The 'listType' parameter contains invalid value!", listType='2')),
    ("CLoaderController_clearDownloadList", 2): ("""
        result = F(connect.CLoaderController(mgr), 2)
        """, Raises(IOError, "The 'listType' parameter contains invalid value!", listType='2')),
    ("CLoaderController_downloadFromList", 2): ("""
        result = F(connect.CLoaderController(mgr), 2, 0, False)
        """, Raises(IOError, "The 'listType' parameter contains invalid value!", listType='2')),
    ("CLoaderController_enum2dlFlags", 1): ("""
        result = F(2)
        """, Raises(IOError, "The 'listType' parameter contains invalid value!", listType='2')),
    ("CLoaderController_getDownloadList", 2): ("""
        result = len(F(connect.CLoaderController(mgr), 2, False))
        """, Raises(IOError, "The 'listType' parameter contains invalid value!", listType='2')),
    ("CLoaderController_removeFromDownloadList", 2): ("""
        result = F(connect.CLoaderController(mgr), 2, 0)
        """, Raises(IOError, "The 'listType' parameter contains invalid value!", listType='2')),
    ("CLoaderController_targetDownload", 2): ("""
        result = F(connect.CLoaderController(mgr), 99, program)
        """, Returns(0)),

    # Line descriptions and test locations.
    ("new_CLineDescription", 1): ("""
        location = connect.CLineDescription(5, "prog.c", 1, False, 0, 0, 0, "", 0)
        result = connect.CAddressController(mgr).getSourceLocation(location).toString()
        """, Raises(ValueError, 'Invalid resource type for location!', resourceType='5')),
    ("new_CLineDescription", 6): ("""
        location = connect.CLineDescription(connect.CLineDescription.E_RESOURCE_FILE, program, 1, True, 2, 5, 0,
                                            "twice", 0)
        result = connect.CAddressController(mgr).getSourceLocation(location, "tp").toString()
        """, Raises(AttributeError, 'Invalid line search context for test point!', testPointId='tp', searchContext='5')),
    ("new_CLineDescription", 7): ("""
        location = connect.CLineDescription(connect.CLineDescription.E_RESOURCE_FILE, program, 1, True, 2, 0, 5,
                                            "twice", 0)
        result = connect.CAddressController(mgr).getSourceLocation(location, "tp").toString()
        """, Raises(AttributeError, 'Invalid pattern matching type for test point!', testPointId='tp', matchingType='5')),
    ("new_CLineDescription", 10): ("""
        location = connect.CLineDescription(connect.CLineDescription.E_RESOURCE_FILE, program, 1, True, 2, 0, 0,
                                            "twice", 0, 5)
        result = connect.CAddressController(mgr).getSourceLocation(location, "tp").toString()
        """, Raises(ValueError, 'Unsupported source location!', sourceLocation='5')),
    ("CTestLocation_setMatchingType", 2): ("""
        location = connect.CTestLocation()
        F(location, 5)
        result = location.getMatchingType()
        """, Raises(IndexError, 'Enum index out of range!', index='5', tableSize='3')),
    ("CTestLocation_setResourceType", 2): ("""
        location = connect.CTestLocation()
        F(location, 5)
        result = location.getResourceType()
        """, Raises(IndexError, 'Enum index out of range!', index='5', tableSize='3')),
    ("CTestLocation_setSearch", 2): ("""
        result = F(connect.CTestLocation(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestLocation', section='4', value='3')),
    ("CTestLocation_setSearchContext", 2): ("""
        location = connect.CTestLocation()
        F(location, 5)
        result = location.getSearchContext()
        """, Raises(IndexError, 'Enum index out of range!', index='5', tableSize='3')),
    ("CTestLocation_setSrcFileLocation", 2): ("""
        location = connect.CTestLocation()
        F(location, 5)
        result = location.getSrcFileLocation()
        """, Raises(IndexError, 'Enum index out of range!', index='5', tableSize='2')),

    # Recording.
    ("CLogger_escapeString", 2): ("""
        result = F("a'b", 7)
        """, Returns("a'b")),
    ("CLogger_lang2str", 1): ("""
        result = F(7)
        """, Returns('7')),
    ("new_CLogger", 2): ("""
        path = os.path.join(folder, "log.py")
        try:
            result = connect.CLogger(path, 7)
        finally:
            then = os.path.exists(path)
        """, Raises(IOError, 'Invalid output language selected for log file: 7'), False),
    ("ConnectionMgr_initLogger", 4): ("""
        path = os.path.join(folder, "log.py")
        try:
            result = F(mgr, "mgr", path, 7)
        finally:
            then = os.path.exists(path)
        """, Raises(IOError, 'Invalid output language selected for log file: 7'), False),
    ("new_ConnectionMgr", 1): ("""
        other = connect.ConnectionMgr(7)
        other.connect(pid)
        result = other.isConnected()
        other.disconnect()
        """, Returns(True)),

    # Profiler data.
    ("CProfilerData2_createInstance", 6): ("""
        profiler = connect.CProfilerController2(mgr, "p.trd", "w")
        data = F(profiler, os.path.join(folder, "export.xml"), False, "", "", 7)
        result = data.hasArea(connect.CProfilerArea2.EFunctions, "twice")
        """, Raises(ValueError, 'Invalid enum value for export partition name mode!', exportPartitionNameMode='7')),
    ("CProfilerData2_getArea", 2): ("""
        result = F(connect.CProfilerData2.createInstance(profile), 6, "main")
        """, Raises(ValueError, 'Invalid profiler area type!', areaType='6')),
    ("CProfilerData2_getAreaIterator", 2): ("""
        result = F(connect.CProfilerData2.createInstance(profile), 6)
        """, Raises(ValueError, 'Invalid profiler area type!', areaType='6')),
    ("CProfilerData2_getStatistics", 2): ("""
        result = F(connect.CProfilerData2.createInstance(profile), 6, "main")
        """, Raises(ValueError, 'Invalid profiler area type!', areaType='6')),
    ("CProfilerData2_getStatisticsForFunction", 2): ("""
        result = F(connect.CProfilerData2.createInstance(profile), 6, "main", "main")
        """, Raises(ValueError, 'Invalid profiler area type!', areaType='6')),
    ("CProfilerData2_getTimelineIterator", 2): ("""
        iterator = F(connect.CProfilerData2.createInstance(profile), 9)
        result = iterator.hasNext()
        """, Returns(False)),
    ("CProfilerData2_hasArea", 2): ("""
        result = F(connect.CProfilerData2.createInstance(profile), 6, "main")
        """, Raises(ValueError, 'Invalid profiler area type!', areaType='6')),
    ("CProfilerData2_hasStatisticsForArea", 2): ("""
        result = F(connect.CProfilerData2.createInstance(profile), 6, "main")
        """, Raises(ValueError, 'Invalid profiler area type!', areaType='6')),
    ("CProfilerData2_hasStatisticsForFunction", 2): ("""
        result = F(connect.CProfilerData2.createInstance(profile), 6, "main", "main")
        """, Raises(ValueError, 'Invalid profiler area type!', areaType='6')),
    ("CProfilerData2_hasStatisticsForStateArea", 2): ("""
        result = F(connect.CProfilerData2.createInstance(profile), 6, "main", 0)
        """, Raises(ValueError, 'Invalid profiler area type!', areaType='6')),
    ("new_CProfilerAreaIterator", 2): ("""
        result = connect.CProfilerAreaIterator(connect.CProfilerData2.createInstance(profile), 6)
        """, Raises(ValueError, 'Invalid profiler area type!', areaType='6')),
    ("new_CProfilerTimelineIterator", 2): ("""
        iterator = connect.CProfilerTimelineIterator(connect.CProfilerData2.createInstance(profile), 9, 0, 0, 0)
        result = iterator.hasNext()
        """, Returns(False)),
    ("new_CProfilerTimelineIterator", 5): ("""
        iterator = connect.CProfilerTimelineIterator(connect.CProfilerData2.createInstance(profile), 0, 0x10, 0, 3)
        result = iterator.hasNext()
        """, Returns(True)),
    ("CProfilerTimeEvent_setEventType", 2): ("""
        event = connect.CProfilerTimeEvent()
        F(event, 9)
        result = event.getEventType(), event.toString()
        """, Returns([9, 'CProfilerTimeEvent:\n  handle: 0\n  eventType: 9\n  value: 0\n  valueUnit: \n  floatValue: 0\n  time: 0\n  eventSource: -1'])),
    ("CProfilerStatistics2_getAverageTime", 2): ("""
        result = F(connect.CProfilerStatistics2(), 7)
        """, Raises(ValueError, 'Invalid time type in profiler statistics!', timeType='7')),
    ("CProfilerStatistics2_getMaxEndTime", 2): ("""
        result = F(connect.CProfilerStatistics2(), 7)
        """, Raises(ValueError, 'Invalid time type in profiler statistics!', timeType='7')),
    ("CProfilerStatistics2_getMaxStartTime", 2): ("""
        result = F(connect.CProfilerStatistics2(), 7)
        """, Raises(ValueError, 'Invalid time type in profiler statistics!', timeType='7')),
    ("CProfilerStatistics2_getMaxTime", 2): ("""
        result = F(connect.CProfilerStatistics2(), 7)
        """, Raises(ValueError, 'Invalid time type in profiler statistics!', timeType='7')),
    ("CProfilerStatistics2_getMinEndTime", 2): ("""
        result = F(connect.CProfilerStatistics2(), 7)
        """, Raises(ValueError, 'Invalid time type in profiler statistics!', timeType='7')),
    ("CProfilerStatistics2_getMinStartTime", 2): ("""
        result = F(connect.CProfilerStatistics2(), 7)
        """, Raises(ValueError, 'Invalid time type in profiler statistics!', timeType='7')),
    ("CProfilerStatistics2_getMinTime", 2): ("""
        result = F(connect.CProfilerStatistics2(), 7)
        """, Raises(ValueError, 'Invalid time type in profiler statistics!', timeType='7')),
    ("CProfilerStatistics2_getTotalTime", 2): ("""
        result = F(connect.CProfilerStatistics2(), 7)
        """, Raises(ValueError, 'Invalid time type in profiler statistics!', timeType='7')),

    # Export configurations.
    ("CProfilerExportConfig_setAreaScope", 2): ("""
        result = F(connect.CProfilerExportConfig(), 2).toString()
        """, Raises(ValueError, 'Invalid area scope value!', profilerAreaScope='2')),
    ("CProfilerExportConfig_setContextScope", 2): ("""
        result = F(connect.CProfilerExportConfig(), 7).toString()
        """, Raises(ValueError, 'Invalid enum value for save context!', exportContextScope='7')),
    ("CProfilerExportConfig_setExportPartitionNameMode", 2): ("""
        result = F(connect.CProfilerExportConfig(), 7).toString()
        """, Raises(ValueError, 'Invalid enum value for export partition name mode!', exportPartitionNameMode='7')),
    ("CProfilerExportConfig_setTimeScope", 2): ("""
        result = F(connect.CProfilerExportConfig(), 2).toString()
        """, Raises(ValueError, 'Invalid time scope value!', profilerTimeScope='2')),
    ("CTraceExportConfig_setTimeScope", 2): ("""
        result = F(connect.CTraceExportConfig(), 7).toString()
        """, Returns('CTraceExportConfig:\n  fileName: \n  isLaunchViewer: 0\n  timeScope: 7\n  startTime: 0\n  endTime: 0')),
    ("CTraceBinExportFormat_addTraceItem", 2): ("""
        binary = connect.CTraceBinExportFormat()
        F(binary, 0x400)
        result = binary.isTraceItem(0x400)
        """, Returns(True)),
    ("CTraceBinExportFormat_isTraceItem", 2): ("""
        result = F(connect.CTraceBinExportFormat(), 0x400)
        """, Returns(False)),
    ("CTraceBinExportFormat_removeTraceItem", 2): ("""
        binary = connect.CTraceBinExportFormat()
        binary.addTraceItem(0x400 | connect.CTraceBinExportFormat.EDataItem)
        F(binary, 0x400)
        result = binary.isTraceItem(0x400), binary.isTraceItem(connect.CTraceBinExportFormat.EDataItem)
        """, Returns([False, True])),
    ("CTraceBinExportFormat_setHeaderVersion", 2): ("""
        result = F(connect.CTraceBinExportFormat(), 3).getHeaderVersionAsStr()
        """, Raises(ValueError, 'Invalid trace Binary header version!', headerVersion='3')),
    ("CTraceTimeEvent_isTraceItem", 2): ("""
        result = F(connect.CTraceTimeEvent(), 0x400)
        """, Returns(False)),

    # The trace configuration wizard.
    ("CTraceConfigWizard_access2Str", 1): ("""
        result = F(3)
        """, Raises(ValueError, 'Invalid trace access type for data recording!', accessType='3')),
    ("CTraceConfigWizard_createAUXEdgeTrigger", 1): ("""
        connect.CTraceController(mgr, "t.trd", "w").applyTriggerWizard(F(3, 0), 0)
        """, Raises(ValueError, 'Invalid edge type for trace trigger!', edgeType='3')),
    ("CTraceConfigWizard_createDataAccessTrigger", 4): ("""
        connect.CTraceController(mgr, "t.trd", "w").applyTriggerWizard(F("counter", True, "", 3), 0)
        """, Raises(ValueError, 'Invalid trace access type for data recording!', accessType='3')),
    ("CTraceConfigWizard_createDataAccessTrigger", 5): ("""
        connect.CTraceController(mgr, "t.trd", "w").applyTriggerWizard(F("counter", True, "", 0, 4, 0, 0), 0)
        """, Raises(ValueError, 'Invalid trace data trigger width type!', widthType='4')),
    ("CTraceConfigWizard_edgeType2Str", 1): ("""
        result = F(3)
        """, Raises(ValueError, 'Invalid edge type for trace trigger!', edgeType='3')),
    ("CTraceConfigWizard_setRecordingAttibutes", 2): ("""
        wizard = connect.CTraceConfigWizard.createImmediateTrigger()
        F(wizard, 3, 0)
        connect.CTraceController(mgr, "t.trd", "w").applyTriggerWizard(wizard, 0)
        """, Raises(ValueError, 'Invalid trace samples offset type!', offsetType='3')),
    ("CTraceConfigWizard_setRecordingAttibutes", 3): ("""
        wizard = connect.CTraceConfigWizard.createImmediateTrigger()
        F(wizard, 0, 2)
        connect.CTraceController(mgr, "t.trd", "w").applyTriggerWizard(wizard, 0)
        """, Raises(ValueError, 'Invalid trace recording duration type!', offsetType='2')),
    ("CTraceConfigWizard_setRecordingContent", 2): ("""
        wizard = connect.CTraceConfigWizard.createImmediateTrigger()
        F(wizard, 4)
        connect.CTraceController(mgr, "t.trd", "w").applyTriggerWizard(wizard, 0)
        """, Raises(ValueError, 'Invalid recording type for trace wizard!', recordingType='4')),
    ("CTraceConfigWizard_setRecordingContent", 5): ("""
        wizard = connect.CTraceConfigWizard.createImmediateTrigger()
        F(wizard, connect.CTraceConfigWizard.ERecordDataAccess, "counter", "", 3)
        connect.CTraceController(mgr, "t.trd", "w").applyTriggerWizard(wizard, 0)
        """, Raises(ValueError, 'Invalid trace access type for data recording!', accessType='3')),
    ("CTraceConfigWizard_width2Str", 1): ("""
        result = F(4)
        """, Raises(ValueError, 'Invalid trace data trigger width type!', widthType='4')),

    # The test case on the target.
    ("CTestCaseController_createStub", 2): ("""
        ctrl = connect.CTestCaseController(mgr, "reads", "ret")
        result = type(F(ctrl, 2, "sensor")).__name__
        """, Returns('CTestStubController')),
    ("CTestCaseController_createVariable", 4): ("""
        ctrl = connect.CTestCaseController(mgr, "twice", "ret")
        result = F(ctrl, "v", "int", 4)
        """, Raises(IOError, 'Test variable controller creation failed!', duvalinkError='Unknown variable kind 4.', handle='0', objId='v')),
    ("CTestCaseController_stubState2str", 2): ("""
        result = F(connect.CTestCaseController(mgr, "twice", "ret"), 3)
        """, Returns('3')),
    ("CTestCaseController_testState2str", 1): ("""
        result = F(14)
        """, Returns('14')),
    ("CTestStubController_create", 2): ("""
        ctrl = connect.CTestCaseController(mgr, "reads", "ret")
        stub = connect.CTestStubController(mgr)
        result = F(stub, 2, "sensor")
        """, Returns(None)),
    ("CSystemTestController_createStub", 2): ("""
        result = type(F(connect.CSystemTestController(mgr), 2, "sensor")).__name__
        """, Returns('CTestStubController')),
    ("ITestCaseController_createStub", 2): ("""
        result = type(F(connect.CTestCaseController(mgr, "reads", "ret"), 2, "sensor")).__name__
        """, Returns('CTestStubController')),

    # Values.
    ("CValueType_getResult", 2): ("""
        result = F(connect.CValueType(u32, 65), 3)
        """, Returns('65')),
    ("new_CVariable", 5): ("""
        result = connect.CVariable("v", "int", "int", 4, 9).getType()
        """, Returns('int')),
    ("new_CVariable", 6): ("""
        result = connect.CVariable("v", "int", "int", 4, 1, 9, "prog.c", 2).getType()
        """, Returns('int')),

    # Emitters.
    ("IEmitter_mapStart", 2): ("""
        stream = connect.CStringStream()
        emitter = connect.EmitterFactory.createYamlEmitter(stream)
        emitter.startStream()
        emitter.startDocument(True)
        F(emitter, 7)
        emitter.writeMappingPair("a", "b")
        emitter.mapEnd()
        emitter.endDocument(True)
        emitter.endStream()
        result = stream.getString()
        """, Returns('a: b\n')),
    ("IEmitter_sequenceStart", 2): ("""
        stream = connect.CStringStream()
        emitter = connect.EmitterFactory.createYamlEmitter(stream)
        emitter.startStream()
        emitter.startDocument(True)
        F(emitter, 7)
        emitter.writeString("a")
        emitter.sequenceEnd()
        emitter.endDocument(True)
        emitter.endStream()
        result = stream.getString()
        """, Returns('- a\n')),
    ("CTestBase_setMainMapStyle", 2): ("""
        spec = connect.CTestSpecification()
        F(spec, 7)
        spec.setTestId("t")
        result = spec.toString()
        """, Returns('id: t\n')),
    ("CTestBench_setMainMapStyle", 2): ("""
        bench = connect.CTestBench()
        F(bench, 7)
        result = bench.toString()
        """, Returns('{}\n')),
    ("CTestEnvironmentConfig_setMainMapStyle", 2): ("""
        env = connect.CTestEnvironmentConfig(None)
        F(env, 7)
        result = env.toString()
        """, Returns('{}\n')),
    ("CTestSpecification_setMainMapStyle", 2): ("""
        spec = connect.CTestSpecification()
        F(spec, 7)
        spec.setTestId("t")
        result = spec.toString()
        """, Returns('id: t\n')),

    # Comments of test objects: 1 selects the end-of-line comment, every
    # other value the new-line comment.
    ("CMapAdapter_getComment", 2): ("""
        adapter = connect.CMapAdapter(connect.CTestSpecification.parseTestSpec(COMMENTED),
                                      connect.CTestSpecification.E_SECTION_OPTIONS, False)
        result = F(adapter, 7, "/a")
        """, Returns('  # above\n')),
    ("CScalarAdapter_getComment", 2): ("""
        spec = connect.CTestSpecification()
        spec.setTestId("t")
        adapter = connect.CScalarAdapter(spec, connect.CTestSpecification.E_SECTION_ID, False)
        adapter.setComment(connect.CTestBase.NEW_LINE_COMMENT, "# above")
        result = F(adapter, 7)
        """, Returns('# above\n')),
    ("CScalarAdapter_setComment", 2): ("""
        spec = connect.CTestSpecification()
        spec.setTestId("t")
        adapter = connect.CScalarAdapter(spec, connect.CTestSpecification.E_SECTION_ID, False)
        F(adapter, 7, "# above")
        result = adapter.getComment(connect.CTestBase.NEW_LINE_COMMENT)
        """, Returns('# above\n')),
    ("CSequenceAdapter_getComment", 2): ("""
        adapter = connect.CSequenceAdapter(connect.CTestSpecification.parseTestSpec(COMMENTED),
                                           connect.CTestSpecification.E_SECTION_TAGS, False)
        result = F(adapter, 7, 0)
        """, Returns('# above\n')),
    ("CTestBase_getComment", 3): ("""
        spec = connect.CTestSpecification()
        spec.setTestId("t")
        result = F(spec, connect.CTestSpecification.E_SECTION_ID, 7, connect.CTestBase.NEW_LINE_COMMENT)
        """, Returns('')),
    ("CTestBase_getComment", 4): ("""
        spec = connect.CTestSpecification()
        spec.setTestId("t")
        spec.setComment(connect.CTestSpecification.E_SECTION_ID, connect.CTestBase.KEY,
                        connect.CTestBase.NEW_LINE_COMMENT, "# above")
        result = F(spec, connect.CTestSpecification.E_SECTION_ID, connect.CTestBase.KEY, 7)
        """, Returns('# above\n')),
    ("CTestBase_getCommentForSeqElement", 4): ("""
        result = F(connect.CTestSpecification.parseTestSpec(COMMENTED), connect.CTestSpecification.E_SECTION_TAGS,
                   0, 7)
        """, Returns('# above\n')),
    ("CTestBase_setComment", 3): ("""
        spec = connect.CTestSpecification()
        spec.setTestId("t")
        F(spec, connect.CTestSpecification.E_SECTION_ID, 7, connect.CTestBase.NEW_LINE_COMMENT, "# above")
        result = spec.toString()
        """, Returns('id:\n# above\n  t\n')),
    ("CTestBase_setComment", 4): ("""
        spec = connect.CTestSpecification()
        spec.setTestId("t")
        F(spec, connect.CTestSpecification.E_SECTION_ID, connect.CTestBase.KEY, 7, "# above")
        result = spec.getComment(connect.CTestSpecification.E_SECTION_ID, connect.CTestBase.KEY,
                                 connect.CTestBase.NEW_LINE_COMMENT)
        """, Returns('# above\n')),
    ("CTestBase_setBoolTagValue", 3): ("""
        result = F(connect.CTestSpecification(), connect.CTestSpecification.E_SECTION_RUN, 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestSpecification', section='3', value='3')),

    # Test specifications and their sections.
    ("CTestSpecification_getInheritRule", 2): ("""
        result = F(derived(), 37)
        """, Returns(2)),
    ("CTestSpecification_isInheritSection", 2): ("""
        result = F(derived(), 37)
        """, Returns(False)),
    ("CTestSpecification_isSectionMerged", 2): ("""
        result = F(derived(), 37)
        """, Returns(False)),
    ("CTestSpecification_mergeTestBaseListSection", 3): ("""
        result = F(derived(), connect.CTestSpecification(), 37)
        """, Returns(None)),
    ("CTestSpecification_mergeTestBaseSection", 3): ("""
        result = F(derived(), connect.CTestSpecification(), 37)
        """, Returns(None)),
    ("CTestSpecification_mergeYAMLSection", 3): ("""
        result = F(derived(), connect.CTestSpecification(), 37)
        """, Returns(None)),
    ("CTestSpecification_serializeMember", 3): ("""
        stream = connect.CStringStream()
        result = F(connect.CTestSpecification(), connect.EmitterFactory.createYamlEmitter(stream), 37)
        """, Returns(None)),
    ("CTestSpecification_setRunFlag", 2): ("""
        result = F(connect.CTestSpecification(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestSpecification', section='3', value='3')),
    ("CTestSpecification_setTestScope", 2): ("""
        spec = connect.CTestSpecification()
        F(spec, 2)
        result = spec.getTestScope()
        """, Raises(ValueError, 'Enum value out of bounds!', section='1', enumValue='2', className='velm::CTestSpecification')),
    ("CTestStopCondition_setStopType", 2): ("""
        condition = connect.CTestStopCondition()
        F(condition, 4)
        result = condition.getStopType()
        """, Raises(IndexError, 'Enum index out of range!', index='4', tableSize='4')),
    ("CTestAnalyzerCoverage_setActive", 2): ("""
        result = F(connect.CTestAnalyzerCoverage(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzerCoverage', section='0', value='3')),
    ("CTestAnalyzerCoverage_setAssemblyInfo", 2): ("""
        result = F(connect.CTestAnalyzerCoverage(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzerCoverage', section='8', value='3')),
    ("CTestAnalyzerCoverage_setExportAsm", 2): ("""
        result = F(connect.CTestAnalyzerCoverage(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzerCoverage', section='13', value='3')),
    ("CTestAnalyzerCoverage_setExportFormat", 2): ("""
        coverage = connect.CTestAnalyzerCoverage()
        F(coverage, 9)
        result = coverage.getExportFormat()
        """, Raises(ValueError, 'Enum value out of bounds!', section='5', enumValue='9', className='velm::CTestAnalyzerCoverage')),
    ("CTestAnalyzerCoverage_setExportFunctionLines", 2): ("""
        result = F(connect.CTestAnalyzerCoverage(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzerCoverage', section='12', value='3')),
    ("CTestAnalyzerCoverage_setExportModuleLines", 2): ("""
        result = F(connect.CTestAnalyzerCoverage(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzerCoverage', section='10', value='3')),
    ("CTestAnalyzerCoverage_setExportRanges", 2): ("""
        result = F(connect.CTestAnalyzerCoverage(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzerCoverage', section='14', value='3')),
    ("CTestAnalyzerCoverage_setExportSources", 2): ("""
        result = F(connect.CTestAnalyzerCoverage(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzerCoverage', section='11', value='3')),
    ("CTestAnalyzerCoverage_setLaunchViewer", 2): ("""
        result = F(connect.CTestAnalyzerCoverage(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzerCoverage', section='9', value='3')),
    ("CTestAnalyzerCoverage_setMeasureAllFunctions", 2): ("""
        result = F(connect.CTestAnalyzerCoverage(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzerCoverage', section='1', value='3')),
    ("CTestAnalyzerProfiler_findArea", 2): ("""
        result = F(connect.CTestAnalyzerProfiler(), 2, "twice")
        """, Raises(ValueError, 'Invalid profiler area type given as parameter!', areaType='2')),
    ("CTestAnalyzerProfiler_getArea", 2): ("""
        result = F(connect.CTestAnalyzerProfiler(), 2, 0)
        """, Raises(ValueError, 'Invalid profiler area type given as parameter!', areaType='2')),
    ("CTestAnalyzerProfiler_getAreas", 2): ("""
        result = F(connect.CTestAnalyzerProfiler(), 2, True)
        """, Raises(ValueError, 'Invalid profiler area type given as parameter!', areaType='2')),
    ("CTestAnalyzerProfiler_swapAreas", 2): ("""
        result = F(connect.CTestAnalyzerProfiler(), 2, 0, 1)
        """, Raises(ValueError, 'Invalid profiler area type given as parameter!', areaType='2')),
    ("CTestAnalyzerProfiler_setActive", 2): ("""
        result = F(connect.CTestAnalyzerProfiler(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzerProfiler', section='0', value='3')),
    ("CTestAnalyzerProfiler_setExportActiveAreasOnly", 2): ("""
        result = F(connect.CTestAnalyzerProfiler(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzerProfiler', section='4', value='3')),
    ("CTestAnalyzerProfiler_setExportFormat", 2): ("""
        profiler = connect.CTestAnalyzerProfiler()
        F(profiler, 9)
        result = profiler.getExportFormat()
        """, Raises(ValueError, 'Enum value out of bounds!', section='2', enumValue='9', className='velm::CTestAnalyzerProfiler')),
    ("CTestAnalyzerProfiler_setMeasureAllFunctions", 2): ("""
        result = F(connect.CTestAnalyzerProfiler(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzerProfiler', section='1', value='3')),
    ("CTestAnalyzerProfiler_setProfileAUX", 2): ("""
        result = F(connect.CTestAnalyzerProfiler(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzerProfiler', section='5', value='3')),
    ("CTestAnalyzerProfiler_setSaveHistory", 2): ("""
        result = F(connect.CTestAnalyzerProfiler(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzerProfiler', section='6', value='3')),
    ("CTestAnalyzerTrace_setActive", 2): ("""
        result = F(connect.CTestAnalyzerTrace(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzerTrace', section='0', value='3')),
    ("CTestAnalyzerTrace_setExportFormat", 2): ("""
        trace = connect.CTestAnalyzerTrace(None)
        F(trace, 9)
        result = trace.getExportFormat()
        """, Raises(ValueError, 'Enum value out of bounds!', section='1', enumValue='9', className='velm::CTestAnalyzerTrace')),
    ("CTestAnalyzer_setCloseAfterTest", 2): ("""
        result = F(connect.CTestAnalyzer(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzer', section='7', value='3')),
    ("CTestAnalyzer_setOpenMode", 2): ("""
        analyzer = connect.CTestAnalyzer(None)
        F(analyzer, 3)
        result = analyzer.getOpenMode()
        """, Raises(ValueError, 'Enum value out of bounds!', section='2', enumValue='3', className='velm::CTestAnalyzer')),
    ("CTestAnalyzer_setPredefinedTrigger", 2): ("""
        result = F(connect.CTestAnalyzer(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzer', section='5', value='3')),
    ("CTestAnalyzer_setRunMode", 2): ("""
        analyzer = connect.CTestAnalyzer(None)
        F(analyzer, 2)
        result = analyzer.getRunMode()
        """, Raises(ValueError, 'Enum value out of bounds!', section='0', enumValue='2', className='velm::CTestAnalyzer')),
    ("CTestAnalyzer_setSaveAfterTest", 2): ("""
        result = F(connect.CTestAnalyzer(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzer', section='6', value='3')),
    ("CTestAnalyzer_setSlowRun", 2): ("""
        result = F(connect.CTestAnalyzer(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAnalyzer', section='3', value='3')),
    ("CTestAssert_setExpectException", 2): ("""
        result = F(connect.CTestAssert(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestAssert', section='0', value='3')),
    ("CTestCaseTargetInitConfig_setDownloadOnTCInit", 2): ("""
        result = F(connect.CTestCaseTargetInitConfig(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestCaseTargetInitConfig', section='0', value='3')),
    ("CTestCaseTargetInitConfig_setResetOnTCInit", 2): ("""
        result = F(connect.CTestCaseTargetInitConfig(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestCaseTargetInitConfig', section='1', value='3')),
    ("CTestCaseTargetInitConfig_setRunOnTCInit", 2): ("""
        result = F(connect.CTestCaseTargetInitConfig(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestCaseTargetInitConfig', section='2', value='3')),
    ("CTestDryRun_setUpdateCoverage", 2): ("""
        result = F(connect.CTestDryRun(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestDryRun', section='1', value='3')),
    ("CTestDryRun_setUpdateProfiler", 2): ("""
        result = F(connect.CTestDryRun(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestDryRun', section='2', value='3')),
    ("CTestImportSources_setInheritance", 2): ("""
        result = F(connect.CTestImportSources(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestImportSources', section='0', value='3')),
    ("CTestPersistentVars_setDeleteAll", 2): ("""
        result = F(connect.CTestPersistentVars(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestPersistentVars', section='2', value='3')),
    ("CTestPoint_setActive", 2): ("""
        result = F(connect.CTestPoint(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestPoint', section='1', value='3')),
    ("CTestPoint_setCustomActivation", 2): ("""
        result = F(connect.CTestPoint(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestPoint', section='2', value='3')),
    ("CTestStub_setActive", 2): ("""
        result = F(connect.CTestStub(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestStub', section='1', value='3')),
    ("CTestStub_setCustomActivation", 2): ("""
        result = F(connect.CTestStub(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestStub', section='2', value='3')),
    ("CTestUserStub_setActive", 2): ("""
        result = F(connect.CTestUserStub(), 3)
        """, Raises(ValueError, 'Unknown enum value for section isActive in user stub!', value='3')),
    ("CTestLog_getExpressions", 2): ("""
        result = F(connect.CTestLog(), 2, True)
        """, Raises(ValueError, 'Can not get section value - invalid section ID: 2', className='velm::CTestLog')),
    ("CTestProfilerStatistics_getTime", 2): ("""
        result = F(connect.CTestProfilerStatistics(), 37, True)
        """, Raises(ValueError, 'Can not get section object - invalid section ID: 37', className='velm::CTestProfilerStatistics')),
    ("CTestProfilerTime_getTime", 2): ("""
        result = F(connect.CTestProfilerTime(), 9, 0)
        """, Raises(ValueError, 'Can not get section value - invalid section ID: 9', className='velm::CTestProfilerTime')),
    ("CTestProfilerTime_setTime", 2): ("""
        result = F(connect.CTestProfilerTime(), 9, "5", 0)
        """, Raises(ValueError, 'Can not get section value - invalid section ID: 9', className='velm::CTestProfilerTime')),

    # Environment, evaluator, tools, stack usage, init sequence.
    ("CEvaluatorConfig_addressDisplayEnum2Str", 1): ("""
        result = F(2)
        """, Raises(ValueError, 'Enum value out of bounds!', enum='EAddressDisplay', enumValue='2')),
    ("CEvaluatorConfig_binaryDisplayEnum2Str", 1): ("""
        result = F(2)
        """, Raises(ValueError, 'Enum value out of bounds!', enum='EBinaryDisplay', enumValue='2')),
    ("CEvaluatorConfig_charDisplayEnum2Str", 1): ("""
        result = F(3)
        """, Raises(ValueError, 'Enum value out of bounds!', enum='ECharDisplay', enumValue='3')),
    ("CEvaluatorConfig_enumDisplayEnum2Str", 1): ("""
        result = F(3)
        """, Raises(ValueError, 'Enum value out of bounds!', enum='EEnumDisplay', enumValue='3')),
    ("CEvaluatorConfig_setAddressDisplay", 2): ("""
        result = F(connect.CEvaluatorConfig(None), 2)
        """, Raises(IndexError, 'Enum index out of range!', index='2', tableSize='2')),
    ("CEvaluatorConfig_setBinaryDisplay", 2): ("""
        result = F(connect.CEvaluatorConfig(None), 2)
        """, Raises(IndexError, 'Enum index out of range!', index='2', tableSize='2')),
    ("CEvaluatorConfig_setCharDisplay", 2): ("""
        result = F(connect.CEvaluatorConfig(None), 3)
        """, Raises(IndexError, 'Enum index out of range!', index='3', tableSize='3')),
    ("CEvaluatorConfig_setEnumDisplay", 2): ("""
        result = F(connect.CEvaluatorConfig(None), 3)
        """, Raises(IndexError, 'Enum index out of range!', index='3', tableSize='3')),
    ("CEvaluatorConfig_setAnsi", 2): ("""
        result = F(connect.CEvaluatorConfig(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CEvaluatorConfig', section='2', value='3')),
    ("CEvaluatorConfig_setCharArrayAsString", 2): ("""
        result = F(connect.CEvaluatorConfig(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CEvaluatorConfig', section='6', value='3')),
    ("CEvaluatorConfig_setDereferenceStringPointers", 2): ("""
        result = F(connect.CEvaluatorConfig(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CEvaluatorConfig', section='7', value='3')),
    ("CEvaluatorConfig_setDisplayCollapsedArrayStruct", 2): ("""
        result = F(connect.CEvaluatorConfig(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CEvaluatorConfig', section='10', value='3')),
    ("CEvaluatorConfig_setDisplayPointerMemArea", 2): ("""
        result = F(connect.CEvaluatorConfig(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CEvaluatorConfig', section='5', value='3')),
    ("CEvaluatorConfig_setHex", 2): ("""
        result = F(connect.CEvaluatorConfig(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CEvaluatorConfig', section='3', value='3')),
    ("CEvaluatorConfig_setOverrideCorvaneSettings", 2): ("""
        result = F(connect.CEvaluatorConfig(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CEvaluatorConfig', section='0', value='3')),
    ("CTestEnvironmentConfig_setAlwaysRunInitSeqBeforeRun", 2): ("""
        result = F(connect.CTestEnvironmentConfig(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestEnvironmentConfig', section='10', value='3')),
    ("CTestEnvironmentConfig_setAutoConnectToCorvane", 2): ("""
        result = F(connect.CTestEnvironmentConfig(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestEnvironmentConfig', section='6', value='3')),
    ("CTestEnvironmentConfig_setBreakpointsType", 2): ("""
        result = F(connect.CTestEnvironmentConfig(None), 7)
        """, Raises(IndexError, 'Enum index out of range!', index='7', tableSize='4')),
    ("CTestEnvironmentConfig_setCheckTargetStateBeforeRun", 2): ("""
        result = F(connect.CTestEnvironmentConfig(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestEnvironmentConfig', section='20', value='3')),
    ("CTestEnvironmentConfig_setDeleteAllBPsOnInit", 2): ("""
        result = F(connect.CTestEnvironmentConfig(None), 3)
        """, Returns(None)),
    ("CTestEnvironmentConfig_setDisableInterrupts", 2): ("""
        result = F(connect.CTestEnvironmentConfig(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestEnvironmentConfig', section='11', value='3')),
    ("CTestEnvironmentConfig_setDownloadOnInit", 2): ("""
        result = F(connect.CTestEnvironmentConfig(None), 3)
        """, Returns(None)),
    ("CTestEnvironmentConfig_setResetOnInit", 2): ("""
        result = F(connect.CTestEnvironmentConfig(None), 3)
        """, Returns(None)),
    ("CTestEnvironmentConfig_setRunOnInit", 2): ("""
        result = F(connect.CTestEnvironmentConfig(None), 3)
        """, Returns(None)),
    ("CTestEnvironmentConfig_setVerifySymbolsBeforeRun", 2): ("""
        result = F(connect.CTestEnvironmentConfig(None), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CTestEnvironmentConfig', section='21', value='3')),
    ("CToolsConfig_setAutoSetAnalyzerFName", 2): ("""
        result = F(connect.CToolsConfig(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CToolsConfig', section='0', value='3')),
    ("CStackUsageConfig_setActive", 2): ("""
        result = F(connect.CStackUsageConfig(), 3)
        """, Raises(ValueError, 'Unknown enum value for section of type bool!', className='velm::CStackUsageConfig', section='1', value='3')),
    ("CInitSequenceAction_setAction", 2): ("""
        action = connect.CInitSequenceAction(None)
        F(action, 9)
        result = action.getAction()
        """, Raises(IndexError, 'Enum index out of range!', index='9', tableSize='9')),
    ("CTestFilter_setFilterType", 2): ("""
        test_filter = connect.CTestFilter()
        F(test_filter, 2)
        result = test_filter.getFilterType()
        """, Raises(IndexError, 'Enum index out of range!', index='2', tableSize='2')),
    ("CTestReportConfig_setOutputFormat", 2): ("""
        config = connect.CTestReportConfig()
        F(config, 7)
        result = config.getOutputFormat()
        """, Raises(IndexError, 'Enum index out of range!', index='7', tableSize='5')),
    ("CTestReportConfig_setReportContents", 2): ("""
        config = connect.CTestReportConfig()
        F(config, 2)
        result = config.getReportContents()
        """, Raises(IndexError, 'Enum index out of range!', index='2', tableSize='2')),

    # Results.
    ("CLogResult_add", 4): ("""
        result = F(connect.CLogResult(None), "counter", "5", 2)
        """, Raises(ValueError, 'Can not get section value - invalid section ID: 2', className='velm::CLogResult')),
    ("CLogResult_getLog", 4): ("""
        names = connect.StrVector(["x"])
        values = connect.StrVector(["y"])
        try:
            result = F(connect.CLogResult(None), names, values, 2)
        finally:
            then = [list(names), list(values)]
        """, Raises(ValueError, 'Can not get section value - invalid section ID: 2', className='velm::CLogResult'), [['x'], ['y']]),
    ("CProfilerTestResult_errCode2Str", 1): ("""
        result = F(4)
        """, Raises(ValueError, 'Unknown profiler error code!', errCode='4')),
    ("CProfilerTestResult_getMeasuredTime", 2): ("""
        result = F(connect.CProfilerTestResult(), 37, 0)
        """, Returns('/')),
    ("CProfilerTestResult_getMeasuredTime", 3): ("""
        result = F(connect.CProfilerTestResult(), connect.CTestProfilerStatistics.E_SECTION_NET_TIME, 9)
        """, Returns('/')),
    ("CProfilerTestResult_getMeasuredValue", 2): ("""
        result = F(connect.CProfilerTestResult(), 37, 0)
        """, Raises(AttributeError, 'Can not return measured value, because there was no results for this profiler area!', areaName='', areaValue='')),
    ("CProfilerTestResult_getMeasuredValue", 3): ("""
        result = F(connect.CProfilerTestResult(), connect.CTestProfilerStatistics.E_SECTION_NET_TIME, 9)
        """, Raises(AttributeError, 'Can not return measured value, because there was no results for this profiler area!', areaName='', areaValue='')),
    ("CProfilerTestResult_validateAllTimes", 2): ("""
        result = F(connect.CProfilerTestResult(), 4)
        """, Raises(AttributeError, 'Can not return measured value, because there was no results for this profiler area!', areaName='', areaValue='')),
    ("CProfilerTestResult_validateError", 2): ("""
        result = F(connect.CProfilerTestResult(), 37, 0)
        """, Raises(AttributeError, 'Can not return measured value, because there was no results for this profiler area!', areaName='', areaValue='')),
    ("CProfilerTestResult_validateError", 3): ("""
        result = F(connect.CProfilerTestResult(), connect.CTestProfilerStatistics.E_SECTION_NET_TIME, 9)
        """, Raises(AttributeError, 'Can not return measured value, because there was no results for this profiler area!', areaName='', areaValue='')),
    ("CProfilerTestResult_validateTimeScopeForAllTimeTypes", 2): ("""
        result = F(connect.CProfilerTestResult(), 37)
        """, Raises(AttributeError, 'Can not return measured value, because there was no results for this profiler area!', areaName='', areaValue='')),
    ("CProfilerTestResult_validateTimeTypeForAllScopes", 2): ("""
        result = F(connect.CProfilerTestResult(), 9)
        """, Raises(AttributeError, 'Can not return measured value, because there was no results for this profiler area!', areaName='', areaValue='')),
    ("CTestCoverageResult_getMeasured", 2): ("""
        result = F(connect.CTestCoverageResult(), 37)
        """, Raises(ValueError, 'Can not get section value - invalid section ID: 37', className='velm::CTestCoverageResult')),
    ("CTestCoverageResult_setMeasured", 2): ("""
        result = F(connect.CTestCoverageResult(), 37, 5)
        """, Raises(ValueError, 'Can not get section value - invalid section ID: 37', className='velm::CTestCoverageResult')),
    ("CTestGroupResult_getIntValue", 2): ("""
        result = F(connect.CTestGroupResult(), 99)
        """, Raises(ValueError, 'Can not get section value - invalid section ID: 99', className='velm::CTestGroupResult')),
    ("CTestGroup_getScriptFunction", 2): ("""
        result = F(connect.CTestGroup(), 99, True)
        """, Raises(ValueError, 'Can not get section object - invalid section ID: 99', className='velm::CTestGroup')),
    ("CTestGrpFuncStat_getCoverage", 2): ("""
        result = F(connect.CTestGrpFuncStat(), 99)
        """, Raises(ValueError, 'Invalid section value for coverage statistics item!', section='99')),
    ("CTestPointResult_setExecStatus", 2): ("""
        point = connect.CTestPointResult()
        F(point, 3)
        result = point.getExecStatus()
        """, Raises(IndexError, 'Enum index out of range!', index='3', tableSize='3')),
    ("CTestResult_addExprResult", 2): ("""
        result = F(connect.CTestResult(connect.CTestSpecification()), 99, connect.CTestExprResult())
        """, Raises(ValueError, 'Expression results belong to the precondition or the assert section only!', section='99')),
    ("CTestResult_diffsToUIString", 2): ("""
        result = F(connect.CTestResult(connect.CTestSpecification()), 99)
        """, Raises(ValueError, 'Expression results belong to the precondition or the assert section only!', section='99')),
}


def run_call_table(script):
    """Runs script in a child interpreter; it prints a line per call: the
    call's name, a tab and its outcome as JSON. ({name: outcome}, the
    child's exit status, its standard error)."""
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = child.communicate()
    results = {}
    for line in out.decode("utf-8").splitlines():
        name, text = line.split("\t", 1)
        results[name] = json.loads(text)
    return results, child.returncode, err.decode("utf-8", "replace")


class CallTableChildMixin(object):
    """The child of run_call_table ended by itself, without a sanitizer's
    report; setUpClass sets results, returncode, stderr and order, the
    calls' names in the order they ran."""

    def test_the_child_ends_without_a_report(self):
        done = [name for name in self.order if name in self.results]
        self.assertEqual(0, self.returncode, "the child ended with %d after %r:\n%s"
                         % (self.returncode, done[-1:] or "nothing", self.stderr[-3000:]))
        self.assertNotIn("runtime error", self.stderr)
        self.assertNotIn("AddressSanitizer", self.stderr)


class EnumParameterTest(CallTableChildMixin, unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.found = enum_parameters()
        calls = [("%s %d" % key, key[0], textwrap.dedent(CALLS[key][0])) for key in sorted(CALLS)
                 if key in cls.found]
        coverage = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures",
                                "analyzers", "coverage", "tree.xml")
        script = "SIMULATOR = %r\n%sCOVERAGE = %r\nCALLS = %r\n%s" % (
            simulator_path(), CONNECT_PRIVATE_COPY, coverage, calls, SETUP)
        cls.results, cls.returncode, cls.stderr = run_call_table(script)
        cls.order = [name for name, _, _ in calls]

    def test_every_enum_parameter_has_its_call(self):
        self.assertIn(("CCoverageStatistic2_areaType2Str", 1), self.found)
        missing = sorted(key for key in self.found if key not in CALLS)
        self.assertEqual([], missing, "enum parameters without an entry")
        unknown = sorted(key for key in CALLS if key not in self.found)
        self.assertEqual([], unknown, "entries that name no enum parameter")

    def test_each_call_answers_as_its_operation(self):
        wrong = []
        for key in sorted(CALLS):
            name = "%s %d" % key
            if name not in self.results:
                wrong.append("%s: not run" % name)
                continue
            outcome = self.results[name]
            difference = CALLS[key][1].differences(outcome)
            if difference is None and len(CALLS[key]) > 2 and CALLS[key][2] != outcome[2]:
                difference = "left %r instead of %r" % (outcome[2], CALLS[key][2])
            if difference is not None:
                wrong.append("%s: %s" % (name, difference))
        self.assertEqual([], wrong)


if __name__ == "__main__":
    unittest.main()
