"""The names that a Python recording of the SDK's calls uses, so that the
recording replays as written. A recording starts with

    # -*- coding: utf-8 -*-
    from velmora_recording import *

so run it with this folder (examples/) and the velmora package on the path:

    DUVALINK_PATH=build/bin PYTHONPATH=build/python:examples python3 recording.py

Recorded calls name files as the recorded script gave them; the IDE finds a
relative download path from its workspace folder (the current folder when
it has none), so a script that is to replay elsewhere names its files by
their full paths, as breakpoint_example.py does.

Recorded calls name their objects as the SDK's controllers do (connectionMgr,
ideCtrl, execCtrl, ...). Each of them is made here on first use, on the one
connection manager connectionMgr. A recorded connect() carries no arguments:
it attaches to the IDE named by DUVALINK_SHAREDMEM_PID or DUVALINK_TCP_PORT,
or else to the one that the connection library finds or starts (the IDE a
script started from the IDE gets). connectMRUEx(workspace, hostIp) and the
finders findExistingInstance(address), findOrStartInstance() and
startNewInstance() are recorded without their configuration, instance id
and flags, and replay with the defaults. waitUntil keeps the recorded pace,
counted from the import of this module.

Where a recorded line cannot carry what its call needs, the names here
supply it: loaderCtrl.targetDownload(file, options) and the configuration
form of loaderCtrl.addToDownloadList(listType, file, options) replay with a
default download configuration; addrCtrl.getAnySymbolAtAddress replays with
an exact scope and ideCtrl.isAPICompatible() asks about the debug interface;
ideCtrl.getCorvaneCapabilities(), which C++ programs record, reads the
capabilities. A coverage controller is recorded as an analyzer document;
the option lines after its createTrigger line make the trigger, and its
exportData() exports with the export options the document has (written by
the lines before it). A line that is followed by the lines of the request it
makes replays as no call: ideCtrl.serviceCall (its request follows as an
option() line), ideCtrl.commitOptions() and queltCtrl.deletePersistentVariable()
(the inner test case's line follows). So do calls recorded by their name
alone or without what they send (projectCtrl.enumerateProjectOption() and
modifyProjectOption(), dataCtrl.batchAccess() and the code-store calls,
UMICtrl's calls, MPC5xxxCtrl.setTLB(index)).

A call that the SDK or the IDE refused after it was recorded is in the
recording as comments, after one that gives the refusal: it replays as no
call. Recordings made before the recorder did so hold such calls as lines;
those of ideCtrl.getMsgBoxHookMode(), vcFactory.getProfilerCtrl() and a
cancelled saveAsPrompt() replay as no call here too."""

import numbers
import time

import velmora
import velmora.connect
from velmora.connect import *  # noqa: F401,F403 (the recorded constants: DuvalinkDebug.fMonitor, ...)

_START = time.time()


def waitUntil(seconds):
    """Waits until the given seconds have passed since the replay began."""
    remaining = _START + seconds - time.time()
    if remaining > 0:
        time.sleep(remaining)


class _RecordedConnection(velmora.connect.ConnectionMgr):
    """The recording's connection manager."""

    def connect(self, *args):
        if args:
            return super(_RecordedConnection, self).connect(*args)
        # The library reads DUVALINK_SHAREDMEM_PID and DUVALINK_TCP_PORT.
        return self.connectMRU("", "", "", True)

    def connectMRUEx(self, *args):
        if len(args) == 2:
            # (workspace, hostIp): the recorded call passed no instance id on.
            workspace, host = args
            return super(_RecordedConnection, self).connectMRUEx(workspace, True, "", host, True)
        return super(_RecordedConnection, self).connectMRUEx(*args)

    def findExistingInstance(self, address, *config):
        return super(_RecordedConnection, self).findExistingInstance(address, *_configOr(config))

    def findOrStartInstance(self, *config):
        return super(_RecordedConnection, self).findOrStartInstance(*_configOr(config))

    def startNewInstance(self, *config):
        return super(_RecordedConnection, self).startNewInstance(*_configOr(config))


def _configOr(config):
    return config or (velmora.connect.CConnectionConfig(),)


connectionMgr = _RecordedConnection()


class _Controller(object):
    """A controller made on connectionMgr when the recording first uses it."""

    def __init__(self, make):
        self._make = make
        self._controller = None

    def get(self):
        if self._controller is None:
            self._controller = self._make(connectionMgr)
        return self._controller

    def __getattr__(self, name):
        return getattr(self.get(), name)


def _withArguments(name):
    """A method recorded by its name alone: with nothing to send, such a
    line replays as no call."""
    def call(self, *args):
        return getattr(self.get(), name)(*args) if args else None
    return call


class _IDE(_Controller):
    """ideCtrl: getMsgBoxHookMode() is refused by the SDK, after it was
    recorded; the script went on without its answer. getCorvaneCapabilities()
    is recorded by C++ programs. A service call and the commit of a URL are
    followed by the option() line of their request, which makes it."""

    def __init__(self):
        super(_IDE, self).__init__(velmora.connect.CIDEController)

    def getMsgBoxHookMode(self):
        return None

    # Recorded by its name alone: the commit of a URL follows as its option()
    # line; the commit of a destination is not in the line.
    commitOptions = _withArguments("commitOptions")

    def serviceCall(self, *args):
        # The service request follows as its option() line, which calls it.
        return ""

    def isAPICompatible(self, *category):
        # Recorded without its category: a question whose answer the
        # recording does not hold; asked for the debug interface.
        return self.get().isAPICompatible(*(category or (velmora.connect.CIDEController.EDebugAPI,)))

    def getCorvaneCapabilities(self):
        # Recorded by C++ programs; scripts read the same word this way.
        return self.get().getCapabilities()


_ide = _IDE()
_workspace = _Controller(velmora.connect.CWorkspaceController)

ideCtrl = _ide
workspaceCtrl = _workspace
execCtrl = _Controller(velmora.connect.CExecutionController)
breakpointCtrl = _Controller(velmora.connect.CBreakpointController)


class _Data(_Controller):
    """dataCtrl: batchAccess() and the code-store calls are recorded by their
    names alone."""

    def __init__(self):
        super(_Data, self).__init__(velmora.connect.CDataController)

    batchAccess = _withArguments("batchAccess")
    csGetDownloaded = _withArguments("csGetDownloaded")
    csReadMemory = _withArguments("csReadMemory")
    csVerifyDownloaded = _withArguments("csVerifyDownloaded")
    csDif = _withArguments("csDif")


dataCtrl = _Data()


class _Address(_Controller):
    """addrCtrl: getAnySymbolAtAddress (also the line of getSymbolAtAddress)
    is recorded without its scope; it replays with an exact scope, the
    default of getSymbolAtAddress."""

    def __init__(self):
        super(_Address, self).__init__(velmora.connect.CAddressController)

    def getAnySymbolAtAddress(self, symbolTypes, memArea, address, *scope):
        return self.get().getAnySymbolAtAddress(symbolTypes, memArea, address,
                                                *(scope or (velmora.connect.DuvalinkDebug.sScopeExact,)))


addrCtrl = _Address()
hilCtrl = _Controller(velmora.connect.CHILController)


class _TLB(_Controller):
    """MPC5xxxCtrl: setTLB is recorded with the entry's index alone; with no
    entry to write it replays as no call."""

    def __init__(self):
        super(_TLB, self).__init__(velmora.connect.CMPC5xxxController)

    def setTLB(self, index, *entry):
        if entry:
            return self.get().setTLB(index, *entry)


MPC5xxxCtrl = _TLB()


def _isText(value):
    return isinstance(value, (str, type(u"")))


class _Loader(_Controller):
    """loaderCtrl: a download of one file (targetDownload) and the
    configuration form of addToDownloadList are recorded without their
    configuration; they replay with a default one."""

    def __init__(self):
        super(_Loader, self).__init__(velmora.connect.CLoaderController)

    def targetDownload(self, *args):
        if len(args) == 2 and _isText(args[0]):
            return self.get().targetDownload(velmora.connect.CDownloadConfiguration(), *args)
        return self.get().targetDownload(*args)

    def addToDownloadList(self, *args):
        if len(args) == 3:
            return self.get().addToDownloadList(velmora.connect.CDownloadConfiguration(), *args)
        return self.get().addToDownloadList(*args)


loaderCtrl = _Loader()


class _Project(_Controller):
    """projectCtrl: enumerateProjectOption() and modifyProjectOption() are
    recorded by their names alone."""

    def __init__(self):
        super(_Project, self).__init__(velmora.connect.CProjectController)

    enumerateProjectOption = _withArguments("enumerateProjectOption")
    modifyProjectOption = _withArguments("modifyProjectOption")


projectCtrl = _Project()


class _DAQ(_Controller):
    """daqCtrl: some of its recorded lines leave out the vector that a read
    fills or arguments after the first; those replay with defaults."""

    def __init__(self):
        super(_DAQ, self).__init__(velmora.connect.CDAQController)

    def configAdd(self, *args):
        if len(args) == 1 and isinstance(args[0], numbers.Integral):
            # A memory item recorded by its address only: a 32-bit item of
            # the default memory area.
            return self.get().configAdd(4, 0, args[0])
        return self.get().configAdd(*args)

    def configAddAIN(self, channel, *args):
        return self.get().configAddAIN(channel, *(args or (False,)))

    def read(self, *args):
        if args and isinstance(args[0], velmora.connect.DAQSampleVector):
            return self.get().read(*args)
        samples = velmora.connect.DAQSampleVector()
        self.get().read(samples, *args)
        return samples


daqCtrl = _DAQ()

# The connection manager as the creation lines of analyzer documents name it.
cmgr = connectionMgr


class _UMI(object):
    """UMICtrl: every call is recorded by its name alone; with nothing to
    send, such a call replays as no call."""

    def __init__(self, controller):
        self._controller = controller

    def __getattr__(self, name):
        method = getattr(self._controller, name)

        def call(*args):
            return method(*args) if args else None
        return call


class _Prompts(object):
    """saveAsPrompt(): where its dialog was cancelled (the SDK raises on the
    IDE's S_FALSE), the recorded script went on; so does the replay."""

    def saveAsPrompt(self):
        try:
            return super(_Prompts, self).saveAsPrompt()
        except EnvironmentError as failure:
            if "S_FALSE" not in str(failure):
                raise


class _Document(_Prompts, velmora.connect.CDocumentController):
    """A document of the recording."""


class _Factory(object):
    """vcFactory of the recorded creation lines (ideCtrl = vcFactory.getIdeCtrl())."""

    @staticmethod
    def getIdeCtrl():
        return _ide

    @staticmethod
    def getWorkspaceCtrl():
        return _workspace.get()

    @staticmethod
    def getDebugFacade():
        # A debug facade records its making as that of its address
        # controller; its other controllers record under their own names.
        return addrCtrl

    @staticmethod
    def getProjectCtrl():
        return projectCtrl

    @staticmethod
    def getDocumentCtrl(fileName, openMode):
        return _Document(connectionMgr, fileName, openMode)

    @staticmethod
    def getTerminalDocCtrl():
        return velmora.connect.CTerminalDocController(connectionMgr)

    @staticmethod
    def getUMICtrl():
        return _UMI(velmora.connect.CUMIController(connectionMgr))

    @staticmethod
    def getProfilerCtrl():
        # The legacy profiler controller was refused when the script was
        # recorded, which went on without it.
        return None


vcFactory = _Factory()


class _AnalyzerDocument(_Prompts, velmora.connect.CAnalyzerDocController):
    """An analyzer document of the recording. A coverage controller records
    its making as such a document. Its createTrigger(name) is followed by the
    lines of the IDE options that make the trigger, which do the work in a
    replay. Its exportData() is recorded without the export configuration,
    after the lines that write the configuration's export options: it
    exports with the export options the document has."""

    def createTrigger(self, name):
        return None

    def exportData(self):
        fileName = self.getIDEController().getOptionStr(self.getDocumentURL() + "/Coverage.Export.FileName")
        return self.exportAs(0, fileName, 0xFFFFFFFF)


class _Classes(object):
    """vc of the recorded creation lines of analyzer, profiler and coverage
    documents (analyzer_docCtrl_t_trd = vc.CAnalyzerDocCtrl(cmgr, ..., "t.trd", "w"))."""

    @staticmethod
    def CAnalyzerDocCtrl(manager, documentType, fileName, openMode):
        return _AnalyzerDocument(manager, documentType, fileName, openMode)

    @staticmethod
    def CTULVScriptCtrl(manager):
        return velmora.connect.CTULVScript(manager)

    @staticmethod
    def CProfilerController2(manager, fileName, openMode):
        return velmora.connect.CProfilerController2(manager, fileName, openMode)

    @staticmethod
    def CCoverageController(manager, fileName, openMode):
        # The line of a document opened as a coverage document; a
        # CCoverageController2 records itself as an analyzer document.
        return velmora.connect.CAnalyzerDocController(
            manager, velmora.connect.CAnalyzerDocController.CODE_COVERAGE, fileName, openMode)


vc = _Classes()

# The option record that recorded option() calls pass by this name.
optVal = velmora.connect.COptionValue()


class _SystemTest(velmora.connect.CSystemTestController):
    """queltCtrl: deletePersistentVariable() is recorded by its name alone,
    and the inner test case's line that follows it deletes the variable."""

    def deletePersistentVariable(self, *name):
        if name:
            return super(_SystemTest, self).deletePersistentVariable(*name)


class _Names(object):
    """The recording's view of a module: its names, some replaced."""

    def __init__(self, module, **replaced):
        self._module = module
        self._replaced = replaced

    def __getattr__(self, name):
        if name in self._replaced:
            return self._replaced[name]
        return getattr(self._module, name)


# velmora.connect.X of the recorded lines that make objects.
velmora = _Names(velmora, connect=_Names(velmora.connect, CSystemTestController=_SystemTest))
