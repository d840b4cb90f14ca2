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
counted from the import of this module."""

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


_ide = _Controller(velmora.connect.CIDEController)
_workspace = _Controller(velmora.connect.CWorkspaceController)

ideCtrl = _ide
workspaceCtrl = _workspace
execCtrl = _Controller(velmora.connect.CExecutionController)
breakpointCtrl = _Controller(velmora.connect.CBreakpointController)
loaderCtrl = _Controller(velmora.connect.CLoaderController)
dataCtrl = _Controller(velmora.connect.CDataController)
addrCtrl = _Controller(velmora.connect.CAddressController)
projectCtrl = _Controller(velmora.connect.CProjectController)
hilCtrl = _Controller(velmora.connect.CHILController)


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


class _Factory(object):
    """vcFactory of the recorded creation lines (ideCtrl = vcFactory.getIdeCtrl())."""

    @staticmethod
    def getIdeCtrl():
        return _ide.get()

    @staticmethod
    def getWorkspaceCtrl():
        return _workspace.get()

    @staticmethod
    def getDebugFacade():
        # A debug facade records its making as that of its address
        # controller; its other controllers record under their own names.
        return addrCtrl.get()

    @staticmethod
    def getProjectCtrl():
        return projectCtrl.get()

    @staticmethod
    def getDocumentCtrl(fileName, openMode):
        return velmora.connect.CDocumentController(connectionMgr, fileName, openMode)

    @staticmethod
    def getTerminalDocCtrl():
        return velmora.connect.CTerminalDocController(connectionMgr)

    @staticmethod
    def getProfilerCtrl():
        # Refuses, as it did when the script was recorded.
        return velmora.connect.CProfilerController(connectionMgr)


vcFactory = _Factory()


class _Classes(object):
    """vc of the recorded creation lines of analyzer, profiler and coverage
    documents (analyzer_docCtrl_t_trd = vc.CAnalyzerDocCtrl(cmgr, ..., "t.trd", "w"))."""

    @staticmethod
    def CAnalyzerDocCtrl(manager, documentType, fileName, openMode):
        return velmora.connect.CAnalyzerDocController(manager, documentType, fileName, openMode)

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
