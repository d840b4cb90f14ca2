"""Every line that a recording writes replays: one row for each method of
the sources that calls the recorder (a method that records and has no row
fails the first test), each recorded on the simulator and replayed as
written in a fresh interpreter with the recording module
(examples/velmora_recording.py) on the path. The replay exits 0, and after
each row's lines the IDE and the target are where they were after that
row's calls when they were recorded. The same rows recorded in Java give
Java statements that declare each variable once."""
from __future__ import print_function

import os
import re
import unittest

from velmora import connect

from simsupport import SimulatorTestCase

TESTS = os.path.dirname(os.path.abspath(__file__))
SOURCES = os.path.join(os.path.dirname(os.path.dirname(TESTS)), "src")
MODULE = os.path.splitext(os.path.basename(__file__))[0]

# The recorder's operations that write a line which runs; comments (logc)
# run nothing.
RECORDER_CALL = re.compile(r"->\s*(log|logf|logNew|logAssign|logPrint|createVar|createSType|createValue|fillVectorBYTE|"
                           r"writeHeader|closeLog)\s*\(")
# A definition starts in the first column: its type, then Class::method.
DEFINITION = re.compile(r"^(?:[A-Za-z_][\w:<>,*& ]*?\s+)?[*&]?((?:\w+::)+~?\w+)\s*\(", re.M)


def recording_places():
    """Class::method of every definition in the sources that calls the
    recorder, outside the recorder itself."""
    places = set()
    for folder, _, names in os.walk(SOURCES):
        for name in names:
            if not name.endswith(".cpp") or name.startswith("clogger"):
                continue
            with open(os.path.join(folder, name)) as source:
                text = source.read()
            definitions = [(match.start(), match.group(1)) for match in DEFINITION.finditer(text)]
            for call in RECORDER_CALL.finditer(text):
                owners = [definition for start, definition in definitions if start < call.start()]
                places.add(owners[-1] if owners else name)
    return places


PROGRAM = """int calls;
int seen;
int ended;
unsigned int counter;
int table[4] = {1, 2, 3, 4};

int sensor(int id)
{
    return id;
}

int reads(int id)
{
    seen = sensor(id) + 1;
    return seen;
}

int twice(int a)
{
    calls++;
    return 2 * a;
}

void spin(void)
{
    while (counter < 100000000) {
        counter++;
    }
}

int main(void)
{
    ended = 1;
    reads(2);
    twice(3);
    spin();
    return 0;
}
"""
LINE_OF_TWICE_BODY = PROGRAM.splitlines().index("    calls++;") + 1
LINE_OF_SPIN_BODY = PROGRAM.splitlines().index("        counter++;") + 1

STACK_START = "/IDE/Debug.StackUsage.Start"
FILES = "/IDE/Debug.DownloadFiles.File"
PRECISION = "/IDE/Debug.Symbols.Format.VagueFloatPrecision"


class Probe(object):
    """Reads the state that rows name through a connection of its own, which
    no recorder watches."""

    def __init__(self, pid, folder):
        self.folder = folder
        self.manager = connect.ConnectionMgr()
        self.manager.connect(pid)
        self.data = connect.CDataController(self.manager)
        self.ide = connect.CIDEController(self.manager)
        self.execution = connect.CExecutionController(self.manager)
        self.loader = connect.CLoaderController(self.manager)

    def read(self, item):
        kind, _, argument = item.partition(":")
        if kind == "pc":
            status = self.execution.getCPUStatus(False)
            return "%s %s" % (status.isStopped(), status.getExecutionPoint())
        if kind == "expr":
            return self.data.evaluate(connect.DuvalinkDebug.fMonitor, argument).getResult()
        if kind == "option":
            return self.ide.getOptionStr(argument)
        if kind == "list":
            return [member.fileName for member in
                    self.loader.getDownloadList(int(argument or connect.CLoaderController.DLIST_PRIMARY), False)]
        if kind == "register":
            return self.data.readRegister(connect.DuvalinkDebug.fMonitor, argument).getResult()
        if kind == "size":
            return self.ide.getDynamicOptionSize(argument)
        if kind == "file":
            return os.path.exists(os.path.join(self.folder, argument))
        raise AssertionError("no such probe: " + item)

    def state(self, items):
        return dict((item, self.read(item)) for item in items)


_replay_probe = []


def report(key, items, folder):
    """Run by the replay after a row's lines: prints the state the row names."""
    if not _replay_probe:
        _replay_probe.append(Probe(int(os.environ["DUVALINK_SHAREDMEM_PID"]), folder))
    print("@@ %s @@ %r" % (key, sorted(_replay_probe[0].state(items).items())))


class Recording(object):
    """The recording side of the table: a manager with a recorder on the
    test's IDE and the controllers rows use, made once."""

    def __init__(self, test, path, language=connect.CLogger.PYTHON):
        self.pid = test.pid
        self.folder = test.folder
        self.path = path
        self.m = connect.ConnectionMgr()
        self.m.initLogger("lines", path, language)
        # The replay keeps no pace: no waits are recorded.
        self.m.getLogger().setIgnorableTimeDiff(1.0e9)
        self.made = {}
        self.kept = {}
        self.program = os.path.join(self.folder, "prog.c")

    def keep(self, name, value):
        self.kept[name] = value

    def __getattr__(self, name):
        makers = {
            "ide": connect.CIDEController, "workspace": connect.CWorkspaceController,
            "execution": connect.CExecutionController, "breakpoints": connect.CBreakpointController,
            "loader": connect.CLoaderController, "data": connect.CDataController,
            "address": connect.CAddressController, "project": connect.CProjectController,
            "hil": connect.CHILController, "daq": connect.CDAQController, "umi": connect.CUMIController,
            "tlb": connect.CMPC5xxxController, "tulv": connect.CTULVScript,
        }
        if name not in makers:
            raise AttributeError(name)
        if name not in self.made:
            self.made[name] = makers[name](self.m)
        return self.made[name]

    def path_of(self, name):
        return os.path.join(self.folder, name)


READ_STRING = connect.DuvalinkIDE3.ofRead | connect.DuvalinkIDE3.ofString


def echo_params():
    params = connect.StrStrMap()
    params["b"] = "2"
    return params


def separated(holder):
    """The holder with its separators named: those the IDE takes for 0."""
    holder.setSeparators(".", ":", "\n")
    return holder


def small_holder():
    holder = connect.COptionValue()
    holder.allocOutputBuffer(64)
    return holder


def cpp_only(objectName, method):
    """The line of a call that only C++ programs make, written by the
    recorder as the place writes it."""
    return lambda r: (r.ide, r.m.getLogger().log(objectName, method))


def refused(call, refusal, *args):
    """A call the SDK refuses after it was recorded; the script goes on."""
    try:
        call(*args)
    except refusal:
        return
    raise AssertionError("not refused")


def int_type():
    made = connect.SType()
    made.m_byBitSize = 32
    made.m_byType = connect.SType.tSigned
    return made


def odd_type():
    made = int_type()
    made.m_byType = 7
    return made


def batch_header():
    header = connect.SBatchAccessHeader()
    header.m_dwNumItems = 1
    header.m_dwNumRuns = 1
    return header


def batch_items(r):
    item = connect.SBatchAccessItem()
    item.m_byFlags = connect.SBatchAccessItem.flRead | connect.SBatchAccessItem.flAccessSize1MAU
    item.m_bySize = 1
    item.m_aAddress = r.kept["table"] + 8
    items = connect.VectorBatchAccessItem()
    items.append(item)
    return items


F = connect.DuvalinkDebug
PC = ["pc"]
LIST = ["list:"]
TARGET_LIST = ["list:%d" % connect.CLoaderController.DLIST_TARGET]


def each(*calls):
    """Calls made one after the other."""
    def run(r):
        for call in calls:
            call(r)
    return run


# Rows of the main recording, in its order: Class::method of the place,
# the calls that record its lines (given the recording side r), the state
# compared after them. A row whose line starts a connection of its own is
# in ALONE below.
ROWS = [
    ("ConnectionMgr::connect", lambda r: r.m.connect(r.pid), ["option:" + STACK_START]),
    ("CIDEController::CIDEController", lambda r: r.ide, []),
    ("CIDEController::setOption", each(
        lambda r: r.ide.setOption(STACK_START, "0x20000000"),
        lambda r: r.ide.setOption("/IDE/Debug.StackUsage.Use", True),
        lambda r: r.ide.setOption("/IDE/Debug.StackUsage.Pattern", 0xAA),
        lambda r: r.ide.setOption(0, "Debug.StackUsage", "End", "0x20000100"),
        lambda r: r.ide.setOption(0, "Debug.StackUsage", "Pattern", 0xBB),
        lambda r: r.ide.setOption(PRECISION, 2.5),
        lambda r: r.ide.setOption(0, "Debug.Symbols.Format", "VagueFloatPrecision", 0.125)),
     ["option:" + STACK_START, "option:/IDE/Debug.StackUsage.Use", "option:/IDE/Debug.StackUsage.Pattern",
      "option:/IDE/Debug.StackUsage.End", "option:" + PRECISION]),
    ("CIDEController::option", each(
        lambda r: r.ide.option(READ_STRING, STACK_START, connect.COptionValue()),
        lambda r: r.ide.option(READ_STRING, "Debug.StackUsage", "End", connect.COptionValue())), []),
    ("CIDEController::recordOptionValue", each(
        lambda r: r.ide.option(connect.DuvalinkIDE3.ofString, STACK_START, connect.COptionValue("0x20000010")),
        lambda r: r.ide.option(connect.DuvalinkIDE3.ofInteger, "Debug.StackUsage", "Pattern",
                               connect.COptionValue(0x5A)),
        lambda r: r.ide.option(connect.DuvalinkIDE3.ofFloat, PRECISION, separated(connect.COptionValue(0.375))),
        lambda r: r.ide.option(READ_STRING, "/IDE/Debug.StackUsage.End", small_holder())),
     ["option:" + STACK_START, "option:/IDE/Debug.StackUsage.Pattern", "option:" + PRECISION]),
    ("CIDEController::getOptionStr", each(lambda r: r.ide.getOptionStr(STACK_START),
                                          lambda r: r.ide.getOptionStr(0, "Debug.StackUsage", "End")), []),
    ("CIDEController::getOptionInt", each(lambda r: r.ide.getOptionInt("/IDE/Debug.StackUsage.Pattern"),
                                          lambda r: r.ide.getOptionInt(0, "Debug.StackUsage", "Pattern")),
     []),
    ("CIDEController::getOptionFloat", each(
        lambda r: r.ide.getOptionFloat("/IDE/Debug.StackUsage.Pattern"),
        lambda r: r.ide.getOptionFloat(0, "Debug.StackUsage", "Pattern")), []),
    ("CIDEController::optionExists", lambda r: r.ide.optionExists(STACK_START), []),
    ("CIDEController::commitOptions", each(lambda r: r.ide.commitOptions("/IDE/Debug"),
                                           lambda r: r.ide.commitOptions(0)), []),
    ("CIDEController::setOptionsMap", lambda r: r.ide.setOptionsMap("/IDE/Debug.StackUsage", "End:0x20000200"),
     ["option:/IDE/Debug.StackUsage.End"]),
    ("CIDEController::getOptionDataDescriptor", lambda r: r.ide.getOptionDataDescriptor(STACK_START), []),
    ("CIDEController::getMenuStructure", lambda r: r.ide.getMenuStructure("/IDE"), []),
    ("CIDEController::serviceCall", each(
        lambda r: r.ide.serviceCall("/IDE/Echo", "a: 1", 256),
        lambda r: r.ide.serviceCall("/IDE/Echo", echo_params(), connect.StrStrMap())), []),
    ("CIDEController::getDynamicOptionSize", each(
        lambda r: r.ide.getDynamicOptionSize(FILES),
        lambda r: r.ide.getDynamicOptionSize(0, "Debug.DownloadFiles", "File")), []),
    ("CIDEController::addDynamicOption", each(
        lambda r: r.ide.addDynamicOption(FILES),
        lambda r: r.ide.addDynamicOption(0, "Debug.DownloadFiles", "File")), ["size:" + FILES]),
    ("CIDEController::addDynamicOptionUrl", lambda r: r.ide.addDynamicOptionUrl(FILES), ["size:" + FILES]),
    ("CIDEController::removeDynamicOption", each(
        lambda r: r.ide.removeDynamicOption(FILES, 0),
        lambda r: r.ide.removeDynamicOption(0, "Debug.DownloadFiles", "File")), ["size:" + FILES]),
    ("CIDEController::activate", lambda r: r.ide.activate(), []),
    ("CIDEController::minimize", lambda r: r.ide.minimize(), []),
    ("CIDEController::maximize", lambda r: r.ide.maximize(), []),
    ("CIDEController::restore", lambda r: r.ide.restore(), []),
    ("CIDEController::move", lambda r: r.ide.move(1, 2, 300, 400), []),
    ("CIDEController::getPID", lambda r: r.ide.getPID(), []),
    ("CIDEController::setMsgBoxHook", lambda r: r.ide.setMsgBoxHook(True), []),
    ("CIDEController::setMsgBoxHookMode", lambda r: r.ide.setMsgBoxHookMode(connect.CIDEController.HOOK_ALL), []),
    ("CIDEController::isMsgBoxHookOn", lambda r: r.ide.isMsgBoxHookOn(), []),
    ("CIDEController::getMsgBoxHookMode", lambda r: refused(r.ide.getMsgBoxHookMode, NotImplementedError), []),
    ("CIDEController::bringCorvaneToTop", lambda r: r.ide.bringCorvaneToTop(), []),
    ("CIDEController::getNumClients", lambda r: r.ide.getNumClients(), []),
    ("CIDEController::getCapabilities", lambda r: r.ide.getCapabilities(), []),
    ("CIDEController::getCorvaneCapabilities", cpp_only("ideCtrl", "getCorvaneCapabilities"), []),
    ("CIDEController::getCorvaneVersion", lambda r: r.ide.getCorvaneVersion(), []),
    ("CIDEController::isAPICompatible", lambda r: r.ide.isAPICompatible(0), []),
    ("CIDEController::getPath", lambda r: r.ide.getPath(0), []),
    ("CIDEController::closeAllDocuments", lambda r: r.ide.closeAllDocuments(), []),
    ("CIDEController::saveAllDocuments", lambda r: r.ide.saveAllDocuments(), []),

    ("CWorkspaceController::CWorkspaceController", lambda r: r.workspace, []),
    ("CWorkspaceController::save", lambda r: r.workspace.save(), ["file:ws.xjrf"]),
    ("CWorkspaceController::saveAs", lambda r: r.workspace.saveAs(r.path_of("other.xjrf")), ["file:other.xjrf"]),
    ("CWorkspaceController::newWS", lambda r: r.workspace.newWS(r.path_of("new.xjrf")), ["file:new.xjrf"]),
    ("CWorkspaceController::close", lambda r: r.workspace.close(), []),
    ("CWorkspaceController::open", lambda r: r.workspace.open(r.path_of("ws.xjrf")),
     ["option:" + STACK_START]),
    ("CWorkspaceController::closeDiscard", each(lambda r: r.workspace.closeDiscard(),
                                                lambda r: r.workspace.open(r.path_of("ws.xjrf"))), []),

    ("CLoaderController::clearDownloadList", lambda r: r.loader.clearDownloadList(0), LIST),
    ("CLoaderController::addToDownloadList", each(
        lambda r: r.loader.addToDownloadList(connect.CDownloadConfiguration(), 1, r.path_of("t.c"), ""),
        lambda r: r.loader.addToDownloadList(0, r.program, False, "")), LIST + TARGET_LIST),
    ("CLoaderController::getDownloadList", lambda r: r.loader.getDownloadList(0, False), LIST),
    ("CLoaderController::removeFromDownloadList", lambda r: r.loader.removeFromDownloadList(1, 0),
     TARGET_LIST),
    ("CLoaderController::downloadCode", each(lambda r: r.loader.downloadWithoutCode(),
                                             lambda r: r.loader.download()), PC + ["expr:table[2]"]),
    ("CLoaderController::downloadFromList", each(lambda r: r.loader.downloadFromList(0, r.program, False),
                                                 lambda r: r.loader.downloadFromList(0, 0, False)), PC),
    ("CLoaderController::targetDownload", each(
        lambda r: r.loader.targetDownload(connect.CDownloadConfiguration(), r.program, ""),
        lambda r: r.loader.targetDownload(connect.CDownloadConfiguration.ftELF, r.program)),
     PC + ["expr:table[3]"]),
    ("CLoaderController::verifyDownload", lambda r: r.loader.verifyDownload(), PC),

    ("CExecutionController::reset", lambda r: r.execution.reset(), PC),
    ("CAddressController::CAddressController", lambda r: r.address, []),
    ("CAddressController::getCodeArea", lambda r: r.keep("area", r.address.getCodeArea(False)), []),
    ("CAddressController::getFunctionAddress", each(
        lambda r: r.keep("sensor", r.address.getFunctionAddress("sensor").getAddress()),
        lambda r: r.keep("table", r.address.getVariableAddress("table").getAddress()),
        lambda r: r.address.getLabelAddress("_start"),
        lambda r: r.address.getExpressionAddress("table[1]")), []),
    # Flags without a name of their own: a sum of named ones.
    ("CAddressController::getSymbolInfo", each(lambda r: r.address.getSymbolInfo(0, "table"),
                                               lambda r: r.address.getSymbolInfo(F.gafVariables | F.gafLabels,
                                                                                 "table")), []),
    ("CAddressController::getAnySymbolAtAddress", each(
        lambda r: r.address.getSymbolAtAddress(F.sFunctions, r.kept["area"], r.kept["sensor"]),
        lambda r: r.address.getSymbolAtAddress(F.sVariables | F.sFunctions, r.kept["area"], r.kept["sensor"])),
     []),
    ("CAddressController::getAddressOfSourceLine", lambda r: r.address.getAddressOfSourceLine(
        r.program, LINE_OF_TWICE_BODY), []),
    ("CAddressController::getSourceLineAtAddress", lambda r: r.address.getSourceLineAtAddress(r.kept["sensor"]),
     []),
    ("CBreakpointController::setBP", each(
        lambda r: r.breakpoints.setBP("twice"),
        lambda r: r.breakpoints.setBP(LINE_OF_SPIN_BODY, r.program),
        lambda r: r.breakpoints.setBP(r.kept["area"], r.kept["sensor"] + 8),
        lambda r: r.execution.run(),
        lambda r: r.execution.waitUntilStopped(0, 20)), PC + ["expr:calls"]),
    ("CExecutionController::waitFor", each(lambda r: r.execution.waitUntilStopped(0, 20),
                                           lambda r: r.execution.waitWhileRunning(100, 20)), PC),
    ("CExecutionController::getCPUStatus", lambda r: r.execution.getCPUStatus(True), PC),
    ("CExecutionController::stepHigh", lambda r: r.execution.stepHigh(), PC + ["expr:calls"]),
    ("CExecutionController::stepInst", lambda r: r.execution.stepInst(), PC),
    ("CExecutionController::stepOverHigh", lambda r: r.execution.stepOverHigh(), PC),
    ("CExecutionController::stepOverInst", lambda r: r.execution.stepOverInst(), PC),
    ("CExecutionController::runUntilReturn", each(lambda r: r.execution.runUntilReturn(),
                                                  lambda r: r.execution.waitUntilStopped(0, 20)), PC),
    ("CExecutionController::run", each(lambda r: r.execution.run(connect.CExecutionController.TOUT_10s),
                                       lambda r: r.execution.run(),
                                       lambda r: r.execution.waitUntilStopped(0, 20)), PC + ["expr:counter"]),
    ("CBreakpointController::setEnabled", each(
        lambda r: r.breakpoints.setEnabled(False, "twice"),
        lambda r: r.breakpoints.setEnabled(False, r.program, LINE_OF_SPIN_BODY),
        lambda r: r.breakpoints.setEnabled(False, r.kept["area"], r.kept["sensor"] + 8),
        lambda r: r.execution.reset(),
        lambda r: r.execution.runUntilAddress(r.kept["area"], r.kept["sensor"]),
        lambda r: r.execution.waitUntilStopped(0, 20)), PC + ["expr:calls"]),
    ("CExecutionController::runUntilAddress", each(
        lambda r: r.execution.reset(),
        lambda r: r.execution.runUntilAddress(r.kept["area"], r.kept["sensor"], connect.CExecutionController.TOUT_10s)),
     PC),
    ("CBreakpointController::setEnabledAll", each(lambda r: r.breakpoints.setEnabledAll(True),
                                                  lambda r: r.execution.reset(),
                                                  lambda r: r.execution.run(),
                                                  lambda r: r.execution.waitUntilStopped(0, 20)), PC),
    ("CBreakpointController::deleteBP", each(
        lambda r: r.breakpoints.deleteBP("twice"),
        lambda r: r.breakpoints.deleteBP(r.program, LINE_OF_SPIN_BODY),
        lambda r: r.breakpoints.deleteBP(r.kept["area"], r.kept["sensor"] + 8),
        lambda r: r.execution.reset(),
        lambda r: r.execution.gotoFunction("sensor")), PC),
    ("CExecutionController::gotoFunction", lambda r: r.execution.gotoFunction("reads"), PC),
    ("CExecutionController::gotoAddress", lambda r: r.execution.gotoAddress(r.kept["area"], r.kept["sensor"]), PC),
    ("CBreakpointController::setHWBP", each(
        lambda r: r.breakpoints.setHWBP(0, 0, 0, r.kept["area"], r.kept["sensor"], 0),
        lambda r: r.breakpoints.setHWBP(F.bHW_accWR, 0, 0, True, "calls", 0),
        lambda r: r.execution.reset(),
        lambda r: r.execution.run(),
        lambda r: r.execution.waitUntilStopped(0, 20)), PC + ["expr:calls"]),
    ("CBreakpointController::setHWEnabled", each(
        lambda r: r.breakpoints.setHWEnabled(False, "calls"),
        lambda r: r.breakpoints.setHWEnabled(False, r.kept["area"], r.kept["sensor"])), []),
    ("CBreakpointController::setHWEnabledAll", lambda r: r.breakpoints.setHWEnabledAll(True), []),
    ("CBreakpointController::deleteHWBP", each(
        lambda r: r.breakpoints.deleteHWBP("calls"),
        lambda r: r.breakpoints.deleteHWBP(r.kept["area"], r.kept["sensor"])), []),
    ("CBreakpointController::deleteAllHWBP", lambda r: r.breakpoints.deleteAllHWBP(), []),
    ("CBreakpointController::reapplyAll", lambda r: r.breakpoints.reapplyAll(), []),
    ("CBreakpointController::deleteAll", each(lambda r: r.breakpoints.setBP("twice"),
                                              lambda r: r.breakpoints.deleteAll(),
                                              lambda r: r.execution.reset(),
                                              lambda r: r.execution.runUntilFunction("reads"),
                                              lambda r: r.execution.waitUntilStopped(0, 20)),
     PC + ["expr:calls"]),
    ("CExecutionController::resetAndRun", each(lambda r: r.breakpoints.setBP("twice"),
                                               lambda r: r.execution.resetAndRun(),
                                               lambda r: r.execution.waitUntilStopped(0, 20),
                                               lambda r: r.breakpoints.deleteAll()), PC),
    ("CExecutionController::setSlowRun", lambda r: r.execution.setSlowRun(False), []),
    ("CExecutionController::setPollingEnabled", lambda r: r.execution.setPollingEnabled(True), []),
    ("CExecutionController::setKestrinTristateStatus", lambda r: r.execution.setKestrinTristateStatus(False),
     []),
    ("CExecutionController::setKestrinTargetConnection", lambda r: r.execution.setKestrinTargetConnection(True),
     []),
    ("CExecutionController::stop", each(lambda r: r.execution.run(), lambda r: r.execution.stop()),
     ["expr:ended"]),

    ("CDataController::readMemory", lambda r: r.data.readMemory(F.fMonitor, 0, r.kept["table"], 4, 1), []),
    ("CDataController::write", each(
        lambda r: r.data.writeMemory(F.fMonitor, 0, r.kept["table"], 2, 1, connect.VectorBYTE([7, 0])),
        lambda r: r.data.writeMemoryNAI(F.fMonitor, 0, r.kept["table"] + 4, 2, 1, connect.VectorBYTE([9, 0]))),
     ["expr:table[0]", "expr:table[1]"]),
    ("CDataController::batchAccess", lambda r: r.data.batchAccess(0, batch_header(), batch_items(r),
                                                                 connect.VectorBatchAccessResult()),
     ["expr:table[2]"]),
    ("CDataController::info2", each(lambda r: r.data.canAccessMemory(), lambda r: r.data.getSystemMemoryAreas(),
                                    lambda r: r.data.getDefaultEndian()), []),
    ("CDataController::getCPUInfo", lambda r: r.data.getCPUInfo(), []),
    ("CDataController::getMemoryAreaBytesPerMAU", lambda r: r.data.getMemoryAreaBytesPerMAU(0), []),
    # A type without a name, which the IDE reads no value of, written by the
    # recorder as readValue writes it; the lines after it still make types.
    ("CDataController::readValue", each(
        lambda r: r.m.getLogger().createSType("oddType", odd_type()),
        lambda r: r.data.readValue(F.fMonitor, 0, r.kept["table"], int_type())), []),
    ("CDataController::writeValue", each(
        lambda r: r.data.writeValue(F.fMonitor, 0, r.kept["table"] + 8, connect.CValueType(int_type(), -5)),
        lambda r: r.data.writeValue(F.fMonitor, True, 0, r.kept["table"] + 12,
                                    connect.CValueType(int_type(), 0x7FFFFFFF))),
     ["expr:table[2]", "expr:table[3]"]),
    # Access and evaluation flags without a name.
    ("CDataController::evaluate", each(lambda r: r.data.evaluate(F.fMonitor, F.efDefaultMemAreaDisplay, "calls"),
                                       lambda r: r.data.evaluate(F.fMonitor, "seen"),
                                       lambda r: r.data.evaluate(2, 0x1000000, "calls")), []),
    ("CDataController::modify", each(
        lambda r: r.data.modify(F.fMonitor, F.efDefaultMemAreaDisplay, "seen", "12"),
        lambda r: r.data.modify(F.fMonitor, F.efDefaultMemAreaDisplay, "calls", connect.CValueType(int_type(), 77))),
     ["expr:seen", "expr:calls"]),
    ("CDataController::readRegister", lambda r: r.data.readRegister(F.fMonitor, "r1"), []),
    ("CDataController::writeRegister", lambda r: r.data.writeRegister(F.fMonitor, "r1",
                                                                       connect.CValueType(int_type(), 1234)),
     ["register:r1"]),
    ("CDataController::csGetDownloaded", lambda r: r.keep("image", r.data.csGetDownloaded(0, r.program, False)),
     []),
    ("CDataController::csReadMemory", lambda r: r.data.csReadMemory(0, r.kept["image"]), []),
    ("CDataController::csVerifyDownloaded", lambda r: r.data.csVerifyDownloaded(0, r.program), []),
    ("CDataController::csDif", lambda r: r.data.csDif(r.kept["image"], r.kept["image"]), []),

    ("CTestCaseController::CTestCaseController", each(
        lambda r: r.keep("reads", connect.CTestCaseController(r.m, "reads", "rv")),
        lambda r: r.keep("same", connect.CTestCaseController(r.m, r.kept["reads"].getTestCaseHandle()))), []),
    ("CTestCaseController::createParameter", lambda r: r.kept["reads"].createParameter(0, "id", "3"), []),
    ("CTestCaseController::createVariable", lambda r: r.kept["reads"].createVariable("extra", "int"), []),
    ("CTestCaseController::createStub", lambda r: r.keep("stub", r.kept["reads"].createStub("sensor")), []),
    ("CTestStubController::createReturnValue", lambda r: r.kept["stub"].createReturnValue("r"), []),
    ("CTestStubController::createParameter", lambda r: r.kept["stub"].createParameter(0, "p"), []),
    ("CTestStubController::CTestStubController", each(
        lambda r: r.keep("named", connect.CTestStubController(r.m, "twice")),
        lambda r: r.keep("later", connect.CTestStubController(r.m))), []),
    ("CTestStubController::create", lambda r: r.kept["later"].create(connect.DuvalinkTest.sfeAutoBreakpoints,
                                                                    "spin"), []),
    ("CTestCaseController::init", lambda r: r.kept["reads"].init(), []),
    ("CTestCaseController::setTestBatchNS", lambda r: r.kept["reads"].setTestBatchNS(False), []),
    ("CTestCaseController::setDebugModeOn", lambda r: r.kept["reads"].setDebugModeOn(), []),
    ("CTestCaseController::run", lambda r: r.kept["reads"].run(), ["expr:seen"]),
    ("CTestCaseController::waitUntilStopped", lambda r: r.kept["reads"].waitUntilStopped(0, 20), []),
    ("CTestCaseController::getStatus", each(lambda r: r.kept["reads"].getStatus(),
                                           lambda r: r.kept["reads"].getStatus(connect.DuvalinkTest.sfTestCase)),
     []),
    ("CTestCaseController::getActiveStub", lambda r: r.kept["reads"].getActiveStub(), []),
    ("CTestCaseController::modify", each(lambda r: r.kept["reads"].modify("r", "40"),
                                         lambda r: r.kept["reads"].run(),
                                         lambda r: r.kept["reads"].waitUntilStopped(0, 20)), ["expr:seen"]),
    ("CTestCaseController::evaluate", lambda r: r.kept["reads"].evaluate("rv"), []),
    ("CTestCaseController::deletePersistentVariable", each(
        lambda r: r.kept["reads"].createPersistentVariable("kept", "int"),
        lambda r: r.kept["reads"].deletePersistentVariable("kept")), []),
    ("CTestCaseController::initPersistentVars", lambda r: r.kept["reads"].initPersistentVars(), []),
    ("CTestCaseController::cleanPersistentVars", lambda r: r.kept["reads"].cleanPersistentVars(), []),
    ("CTestCaseController::clean", lambda r: r.kept["reads"].clean(), []),
    ("CTestCaseController::createUserStub", each(
        lambda r: r.keep("second", connect.CTestCaseController(r.m, "reads", "rv")),
        lambda r: r.kept["second"].createUserStub("twice", "")), []),
    ("CTestCaseController::abort", each(lambda r: r.kept["second"].init(), lambda r: r.kept["second"].abort()),
     []),
    ("CTestCaseController::pause", each(lambda r: r.keep("third", connect.CTestCaseController(r.m, "spin", "")),
                                        lambda r: r.kept["third"].init(), lambda r: r.kept["third"].run(),
                                        lambda r: r.kept["third"].pause()), []),
    ("CTestCaseController::destroy", each(lambda r: r.kept["third"].destroy(),
                                          lambda r: r.kept["second"].destroy()), []),

    ("CSystemTestController::CSystemTestController", lambda r: r.keep("system", connect.CSystemTestController(r.m)),
     []),
    ("CSystemTestController::createPersistentVariable",
     lambda r: r.kept["system"].createPersistentVariable("kept", "int"), []),
    ("CSystemTestController::initPersistentVars", lambda r: r.kept["system"].initPersistentVars(), []),
    ("CSystemTestController::deletePersistentVariable", lambda r: r.kept["system"].deletePersistentVariable("kept"),
     []),
    ("CSystemTestController::commitDeletedVars", lambda r: r.kept["system"].commitDeletedVars(), []),
    ("CSystemTestController::cleanPersistentVars", lambda r: r.kept["system"].cleanPersistentVars(), []),
    ("CSystemTestController::init", each(lambda r: r.execution.reset(), lambda r: r.kept["system"].init()), []),
    ("CSystemTestController::run", lambda r: r.kept["system"].run(), []),
    ("CSystemTestController::stop", lambda r: r.kept["system"].stop(), ["expr:ended"]),
    ("CSystemTestController::destroy", lambda r: r.kept["system"].destroy(), []),
    ("CSystemTestController::clean", each(lambda r: r.kept["system"].init(), lambda r: r.kept["system"].clean()),
     []),

    ("CProjectController::CProjectController", lambda r: r.project, []),
    ("CProjectController::getStatus", lambda r: r.project.getStatus(), []),
    ("CProjectController::isUpToDate", lambda r: r.project.isUpToDate(), []),
    ("CProjectController::build", each(lambda r: r.project.build(), lambda r: r.project.build(True)), []),
    ("CProjectController::make", each(lambda r: r.project.make(), lambda r: r.project.make(False)), []),
    ("CProjectController::link", each(lambda r: r.project.link(), lambda r: r.project.link(True)), []),
    ("CProjectController::compile", lambda r: r.project.compile("prog.c"), []),
    ("CProjectController::dependencies", lambda r: r.project.dependencies(), []),
    ("CProjectController::setTarget", lambda r: r.project.setTarget("Release"), []),
    ("CProjectController::stop", lambda r: r.project.stop(), []),
    ("CProjectController::customOperation", lambda r: r.project.customOperation("Clean", ""), []),
    ("CProjectController::exportProject", lambda r: r.project.exportProject(r.path_of("exported.xml")),
     ["file:exported.xml"]),
    ("CProjectController::importProject", lambda r: r.project.importProject(r.path_of("exported.xml")), []),
    ("CProjectController::options", lambda r: r.keep("options", r.project.options()), []),
    ("CBuildOptions::change", each(lambda r: r.kept["options"].set("Release", "Defines", "A=1"),
                                   lambda r: r.kept["options"].add("Release", "IncludePaths", "inc"),
                                   lambda r: r.kept["options"].move("Release", "IncludePaths", "inc")), []),
    ("CBuildOptions::get", each(lambda r: r.kept["options"].get("Release", "Defines"),
                                lambda r: r.kept["options"].get(0, "Release", "IncludePaths")), []),
    ("CBuildOptions::remove", lambda r: r.kept["options"].remove("Release", "Defines"), []),
    ("CProjectController::enumerateProjectOption",
     lambda r: r.project.enumerateProjectOption("Release", "IncludePaths", 0, False), []),
    ("CProjectController::modifyProjectOption",
     lambda r: r.project.modifyProjectOption(connect.DuvalinkProject.ofaGet, 0, "Release", "IncludePaths", ""), []),

    ("CHILController::getDescriptors", lambda r: r.hil.getDescriptors(), []),
    ("CHILController::write", lambda r: r.hil.write("HIL.DOUT.DOUT0:1"), ["expr:*(unsigned int *)0x40000308"]),
    ("CHILController::read", lambda r: r.hil.read("HIL.DOUT.DOUT0"), []),
    ("CDAQController::record", each(lambda r: r.daq.configReset(), lambda r: r.daq.info(),
                                    lambda r: r.daq.status()), []),
    ("CDAQController::configAdd", each(lambda r: r.daq.configAdd("counter"),
                                       lambda r: r.daq.configAdd(4, 0, r.kept["table"])), []),
    ("CDAQController::configAddDIN", lambda r: r.daq.configAddDIN(1), []),
    ("CDAQController::configAddDINMask", lambda r: r.daq.configAddDINMask(6), []),
    ("CDAQController::configAddAIN", lambda r: r.daq.configAddAIN(0, False), []),
    ("CDAQController::enableGlobal", lambda r: r.daq.enableGlobal(True), []),
    ("CDAQController::enableCore", lambda r: r.daq.enableCore(False), []),
    ("CDAQController::read", lambda r: r.daq.read(connect.DAQSampleVector(), 10), []),
    ("CUMIController::CUMIController", lambda r: r.umi, []),
    ("CUMIController::record", lambda r: r.umi.verify(0), []),
    ("CMPC5xxxController::getTLB", lambda r: r.keep("entry", r.tlb.getTLB(3)), []),
    ("CMPC5xxxController::setTLB", lambda r: r.tlb.setTLB(3, r.kept["entry"]), []),
    ("CTULVScript::CTULVScript", lambda r: r.tulv, []),

    ("CAnalyzerDocController::CAnalyzerDocController", each(
        lambda r: r.keep("analyzer", connect.CAnalyzerDocController(
            r.m, connect.CAnalyzerDocController.ANALYZER, r.path_of("run.trd"), "w")),
        lambda r: r.keep("coverage", connect.CCoverageController2(r.m, r.path_of("cov.trd"), "w"))), []),
    ("CCoverageController2::createTrigger", lambda r: r.keep("trigger", r.kept["coverage"].createTrigger("run")),
     []),
    ("CAnalyzerDocController::select", lambda r: r.kept["coverage"].select("run"), []),
    ("CAnalyzerDocController::setDirty", lambda r: r.kept["analyzer"].setDirty(False), []),
    ("CAnalyzerDocController::getStatus", lambda r: r.kept["analyzer"].getStatus(), []),
    ("CAnalyzerDocController::getAnalyzerSessionStatus", lambda r: r.kept["analyzer"].getAnalyzerSessionStatus(),
     []),
    ("CAnalyzerDocController::getDocumentStatus", lambda r: r.kept["analyzer"].getDocumentStatus(), []),
    ("CDocumentController::start", each(lambda r: r.execution.reset(), lambda r: r.kept["coverage"].start(),
                                        lambda r: r.execution.runUntilFunction("spin"),
                                        lambda r: r.execution.waitUntilStopped(0, 20)), []),
    ("CDocumentController::stop", lambda r: r.kept["coverage"].stop(), []),
    ("CAnalyzerDocController::waitUntilLoaded", lambda r: r.kept["coverage"].waitUntilLoaded(0, 20), []),
    ("CCoverageController2::exportData", lambda r: r.kept["coverage"].exportData(
        connect.CCoverageExportConfig().setFileName(r.path_of("cov.xml"))), ["file:cov.xml"]),
    ("CAnalyzerDocController::setExportFormat", lambda r: r.kept["coverage"].setExportFormat("XML"), []),
    ("CAnalyzerDocController::exportAs", each(
        lambda r: r.kept["coverage"].exportAs(0, r.path_of("as.xml"), 0xFFFFFFFF),
        lambda r: r.kept["coverage"].exportAs(0, r.path_of("as2.xml"), "XML")), ["file:as.xml", "file:as2.xml"]),
    ("CAnalyzerDocController::exportAsAndLaunchViewer",
     lambda r: r.kept["coverage"].exportAsAndLaunchViewer(0, r.path_of("viewed.xml"), 0xFFFFFFFF),
     ["file:viewed.xml"]),
    ("CDocumentController::start1", lambda r: r.kept["analyzer"].start1(), []),
    ("CAnalyzerDocController::stopWith", each(lambda r: r.kept["analyzer"].stopSampling(),
                                              lambda r: r.kept["analyzer"].stopUploading(),
                                              lambda r: r.kept["analyzer"].stopAnalyzing(),
                                              lambda r: r.kept["analyzer"].stopLoadingOrSaving()), []),
    ("CDocumentController::resume", lambda r: r.kept["analyzer"].resume(), []),
    ("CAnalyzerDocController::abort", lambda r: r.kept["analyzer"].abort(), []),
    ("CDocumentController::reset", lambda r: r.kept["analyzer"].reset(connect.DuvalinkIDE.drContent), []),
    ("CDocumentController::CDocumentController", lambda r: r.keep("doc", connect.CDocumentController(
        r.m, r.path_of("run.trd"), "u")), []),
    ("CDocumentController::setMarker", lambda r: r.kept["doc"].setMarker(3), []),
    ("CDocumentController::clearMarker", lambda r: r.kept["doc"].clearMarker(), []),
    ("CDocumentController::setFocus", lambda r: r.kept["doc"].setFocus(1), []),
    ("CDocumentController::save", lambda r: r.kept["doc"].save(), ["file:run.trd"]),
    ("CDocumentController::saveAs", lambda r: r.kept["doc"].saveAs(r.path_of("copy.trd"), True), ["file:copy.trd"]),
    ("CDocumentController::saveCopy", lambda r: r.kept["doc"].saveCopy(r.path_of("copy2.trd")), ["file:copy2.trd"]),
    # The simulated user cancels the dialog.
    ("CDocumentController::saveAsPrompt", lambda r: refused(r.kept["doc"].saveAsPrompt, EnvironmentError), []),
    ("CDocumentController::close", lambda r: r.kept["doc"].close(), []),
    ("CDocumentController::closeDiscard", lambda r: r.kept["coverage"].closeDiscard(), []),
    ("CDocumentController::closeAll", lambda r: r.kept["analyzer"].closeAll(), []),
    ("CTerminalDocController::CTerminalDocController", lambda r: r.keep("terminal",
                                                                       connect.CTerminalDocController(r.m)), []),
    ("CTerminalDocController::start", lambda r: r.kept["terminal"].start(), []),
    ("CTerminalDocController::stop", lambda r: r.kept["terminal"].stop(), []),
    ("CTerminalDocController::reset", lambda r: r.kept["terminal"].reset(), []),
    ("CTerminalDocController::saveAs", lambda r: r.kept["terminal"].saveAs(r.path_of("terminal.txt")),
     ["file:terminal.txt"]),
    ("CTerminalDocController::close", lambda r: r.kept["terminal"].close(), []),
    ("CProfilerController::CProfilerController",
     lambda r: refused(connect.CProfilerController, AttributeError, r.m), []),

    ("ConnectionMgr::isCoreLaunched", lambda r: r.m.isCoreLaunched(0), []),
    ("ConnectionMgr::launchCore", lambda r: r.m.launchCore(0), []),
    ("CIDEController::kadroDisconnect", lambda r: r.ide.kadroDisconnect(), []),
    ("ConnectionMgr::inProcessDisconnect", lambda r: r.m.inProcessDisconnect(),
     []),
    ("ConnectionMgr::disconnect", lambda r: r.m.disconnect(), ["option:" + STACK_START]),
]

def connected(test, manager):
    os.environ["DUVALINK_SHAREDMEM_PID"] = str(test.pid)
    return manager


def primary_core(test, path):
    os.environ["DUVALINK_SHAREDMEM_PID"] = str(test.pid)
    cores = connect.CMulticoreConnectionMgr()
    cores.connectPrimaryCore(connect.StrVector([path, "cores"]), os.path.join(test.folder, "ws.xjrf"), False, "",
                             "primary")
    cores.disconnectAll()


def alone(calls):
    """Calls made on a manager of their own that records into path."""
    def record(test, path):
        manager = connect.ConnectionMgr()
        manager.initLogger("alone", path, connect.CLogger.PYTHON)
        calls(test, manager)
        manager.disconnect()
    return record


# A text of the lines of a row whose place does not write its own name: a
# helper that records the methods calling it, a constructor.
WRITTEN = {
    "CIDEController::recordOptionValue": "optVal = velmora.connect.COptionValue(",
    "CIDEController::addDynamicOptionUrl": "ideCtrl.addDynamicOption(",
    "CAddressController::getFunctionAddress": "addrCtrl.getFunctionAddress(",
    "CIDEController::CIDEController": "ideCtrl = ",
    "CWorkspaceController::CWorkspaceController": "workspaceCtrl = ",
    "CAddressController::CAddressController": "addrCtrl = ",
    "CLoaderController::downloadCode": "loaderCtrl.download",
    "CExecutionController::waitFor": "execCtrl.wait",
    "CDataController::write": "dataCtrl.writeMemory",
    "CDataController::info2": "dataCtrl.",
    "CTestCaseController::CTestCaseController": "testCaseCtrl_reads = ",
    "CTestStubController::CTestStubController": "testStub",
    "CSystemTestController::CSystemTestController": "queltCtrl = ",
    "CProjectController::CProjectController": "projectCtrl = ",
    "CBuildOptions::change": "buildOptions.",
    "CDAQController::record": "daqCtrl.",
    "CUMIController::CUMIController": "UMICtrl = ",
    "CUMIController::record": "UMICtrl.",
    "CTULVScript::CTULVScript": "tulvScriptCtrl = ",
    "CAnalyzerDocController::CAnalyzerDocController": "vc.CAnalyzerDocCtrl(",
    "CAnalyzerDocController::stopWith": ".stop",
    "CDocumentController::CDocumentController": "vcFactory.getDocumentCtrl(",
    "CTerminalDocController::CTerminalDocController": "terminalDocCtrl = ",
    "CProfilerController::CProfilerController": "profilerCtrl = ",
}

# Rows recorded by a connection of their own, each in its recording, since
# their lines make the connection: Class::method, the calls that record into
# a path (given the test), the state compared at the end, a text of a line
# that the place writes.
ALONE = [
    ("ConnectionMgr::connectMRU", alone(lambda t, m: connected(t, m).connectMRU(
        os.path.join(t.folder, "ws.xjrf"), "", "", True)), ["option:" + STACK_START], "connectMRU("),
    ("ConnectionMgr::connectMRUEx", alone(lambda t, m: connected(t, m).connectMRUEx(
        os.path.join(t.folder, "ws.xjrf"), True, "", "", True)), ["option:" + STACK_START], "connectMRUEx("),
    ("ConnectionMgr::findExistingInstance", alone(lambda t, m: (m.findExistingInstance("", connect.CConnectionConfig()),
                                                                m.connect(t.pid))), [],
     "findExistingInstance("),
    ("ConnectionMgr::findOrStartInstance", alone(lambda t, m: (m.findOrStartInstance(connect.CConnectionConfig()),
                                                               m.connect(t.pid))), [],
     "findOrStartInstance("),
    ("ConnectionMgr::startNewInstance", alone(lambda t, m: (m.startNewInstance(connect.CConnectionConfig()),
                                                            m.connect(t.pid))), [],
     "startNewInstance("),
    # Its recording starts with a header line.
    ("CMulticoreConnectionMgr::connectPrimaryCore", primary_core, [], "#!python"),
]


class EveryRecordedLineTest(unittest.TestCase):

    def test_every_place_that_records_a_line_has_a_row(self):
        places = recording_places()
        self.assertIn("CLoaderController::targetDownload", places)
        rows = set(row[0] for row in ROWS) | set(row[0] for row in ALONE)
        self.assertEqual([], sorted(places - rows))
        self.assertEqual([], sorted(rows - places))


def replay(test, script):
    """Runs the script in a fresh interpreter like this one, as replay.py
    does; its output."""
    from test_recording import run_fresh
    return run_fresh(test.folder, ["recording", os.path.join(test.folder, "ws.xjrf"), script])


class RecordedLinesReplayTest(SimulatorTestCase):

    def path_of(self, name):
        return os.path.join(self.folder, name)

    def test_each_row_replays_to_the_state_it_recorded(self):
        with open(os.path.join(self.folder, "prog.c"), "w") as out:
            out.write(PROGRAM)
        recording = os.path.join(self.folder, "lines.rec")
        # The target has a second core, which a row launches.
        self.lib.DuvalinkSim_SetCoreCount(self.pid, 2)
        r = Recording(self, recording)
        probe = Probe(self.pid, self.folder)
        marks = []
        recorded = {}
        lines_before = 0
        for key, calls, items in ROWS:
            calls(r)
            with open(recording) as text:
                lines = text.read().splitlines()
            self.assertTrue(len(lines) > lines_before, (key, "recorded nothing"))
            written = WRITTEN.get(key, key.split("::")[-1])
            self.assertTrue([line for line in lines[lines_before:] if written in line], (key, lines[lines_before:]))
            lines_before = len(lines)
            marks.append((len(lines), key, items))
            recorded[key] = repr(sorted(probe.state(items).items()))
        r.made.clear()
        r.m.disconnect()
        del r
        with open(recording) as text:
            lines = text.read().splitlines()
        # The replay's IDE gets the same target.
        script = lines[:2] + ["import ctypes, os; ctypes.CDLL(os.path.join(os.environ['DUVALINK_PATH'], "
                              "'Duvalink.dll')).DuvalinkSim_SetCoreCount(int(os.environ['DUVALINK_SHAREDMEM_PID']), 2)"]
        position = 2
        for end, key, items in marks:
            script.extend(lines[position:end])
            script.append("import sys; sys.path.insert(0, %r); import %s as _rows; _rows.report(%r, %r, %r)"
                          % (TESTS, MODULE, key, items, self.folder))
            position = end
        script.extend(lines[position:])
        path = os.path.join(self.folder, "replayed.py")
        with open(path, "w") as out:
            out.write("\n".join(script) + "\n")
        # The files that rows write are written again by the replay.
        for _, _, items in marks:
            for item in items:
                if item.startswith("file:") and os.path.exists(self.path_of(item[len("file:"):])):
                    os.remove(self.path_of(item[len("file:"):]))
        output = replay(self, path)
        replayed = dict(re.findall(r"^@@ (\S+) @@ (.*)$", output, re.M))
        for _, key, _ in marks:
            self.assertEqual(recorded[key], replayed.get(key), key)

    def test_each_row_that_connects_replays_alone(self):
        probe = Probe(self.pid, self.folder)
        for key, record, items, written in ALONE:
            recording = os.path.join(self.folder, "alone.rec")
            try:
                record(self, recording)
            finally:
                os.environ.pop("DUVALINK_SHAREDMEM_PID", None)
            recorded = repr(sorted(probe.state(items).items()))
            with open(recording) as text:
                lines = text.read().splitlines()
            self.assertTrue([line for line in lines if written in line], (key, lines))
            path = os.path.join(self.folder, "replayed.py")
            with open(path, "w") as out:
                out.write("\n".join(lines + [
                    "import sys; sys.path.insert(0, %r); import %s as _rows; _rows.report(%r, %r, %r)"
                    % (TESTS, MODULE, key, items, self.folder)]) + "\n")
            output = replay(self, path)
            replayed = dict(re.findall(r"^@@ (\S+) @@ (.*)$", output, re.M))
            self.assertEqual(recorded, replayed.get(key), key)


# The lines that the recorder writes in Python form also in a Java recording,
# as its helpers of a type descriptor and a byte vector do.
PYTHON_FORM_HELPER = re.compile(r"^\w+ = velmora\.connect\.SType\(\)$|^\w+\.m_by(BitSize|Type) = [^;]*$")
VECTOR_START = re.compile(r"^\w+ = velmora\.connect\.VectorBYTE\(\[")
DECLARATION = re.compile(r"^([A-Z]\w*) (\w+) = ")
ASSIGNMENT = re.compile(r"^(\w+) = ")


def java_faults(lines):
    """(fault, line) of each line of a Java recording that is no Java
    statement, declares a variable declared before or assigns one that is
    not declared."""
    declared = set()
    faults = []
    in_vector = False
    for line in lines:
        code = line.strip().split("   // ")[0]
        if in_vector:
            in_vector = not code.endswith("])")
            continue
        if not code or code.startswith("//") or PYTHON_FORM_HELPER.match(code):
            continue
        if VECTOR_START.match(code):
            in_vector = not code.endswith("])")
            continue
        if not code.endswith(";"):
            faults.append(("no Java statement", line))
            continue
        declaration = DECLARATION.match(code)
        if declaration:
            if declaration.group(2) in declared:
                faults.append(("declared again", line))
            declared.add(declaration.group(2))
        elif ASSIGNMENT.match(code) and ASSIGNMENT.match(code).group(1) not in declared:
            faults.append(("assigned undeclared", line))
    return faults


class JavaCheckTest(unittest.TestCase):

    def test_the_check_finds_each_fault(self):
        self.assertEqual([], java_faults([
            "CIDEController ideCtrl = vcFactory.getIdeCtrl();", "ideCtrl.activate();",
            "ideCtrl = vcFactory.getIdeCtrl();", "// addrCtrl = x", "t = velmora.connect.SType()",
            "t.m_byType = velmora.connect.SType.tSigned", "b = velmora.connect.VectorBYTE([1, ", "2, ])",
            "   x.m(1);   // DuvalinkDebug.ESymbolFlags = 5"]))
        self.assertEqual([("no Java statement", "addrCtrl = vcFactory.getDebugFacade()"),
                          ("declared again", "CTestCaseController t = new CTestCaseController(connectionMgr, 0);"),
                          ("assigned undeclared", "u = new CTestStubController(connectionMgr);")],
                         java_faults(["addrCtrl = vcFactory.getDebugFacade()",
                                      "CTestCaseController t = new CTestCaseController(connectionMgr, 0);",
                                      "CTestCaseController t = new CTestCaseController(connectionMgr, 0);",
                                      "u = new CTestStubController(connectionMgr);"]))

class JavaRecordingTest(SimulatorTestCase):

    def test_every_row_records_java_statements_that_declare_each_variable_once(self):
        with open(os.path.join(self.folder, "prog.c"), "w") as out:
            out.write(PROGRAM)
        recording = os.path.join(self.folder, "lines.java")
        self.lib.DuvalinkSim_SetCoreCount(self.pid, 2)
        r = Recording(self, recording, connect.CLogger.JAVA)
        for _, calls, _ in ROWS:
            calls(r)
        r.made.clear()
        r.m.disconnect()
        del r
        with open(recording) as text:
            lines = text.read().splitlines()
        self.assertIn("CDebugFacade addrCtrl = vcFactory.getDebugFacade();", lines)
        self.assertEqual([], java_faults(lines))


if __name__ == "__main__":
    unittest.main()
