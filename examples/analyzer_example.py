"""Opens an analyzer document in the simulated IDE, gives it a trigger that
records coverage and profiler data, and records a run of the example C
program (examples/target), printing the document's status in its three
domains before, during and after the recording. The document is discarded
at the end. Then a profiler document profiles a second run and prints each
function's hits and net time, and a trace document traces the calls of
distance and prints the instructions that its first call fetched.
DUVALINK_PATH names the library's folder (the simulator's)."""
from __future__ import print_function

import ctypes
import os
import shutil
import sys
import tempfile

from velmora import connect

HERE = os.path.dirname(os.path.abspath(__file__))
WORKSPACE = os.path.join(HERE, "target", "example.xjrf")


class Simulator(object):
    """The simulator's own control exports: the IDE instance for the demo,
    and how long a document stays busy after a recording stops."""

    def __init__(self):
        self.lib = ctypes.CDLL(os.path.join(os.environ["DUVALINK_PATH"], "Duvalink.dll"))

    def create_instance(self):
        pid = ctypes.c_uint32(0)
        port = ctypes.c_uint16(0)
        self.lib.DuvalinkSim_CreateInstance(WORKSPACE.encode("utf-8"), b"example", None,
                                            ctypes.byref(pid), ctypes.byref(port))
        return pid.value

    def set_document_busy(self, pid, queries):
        self.lib.DuvalinkSim_SetDocumentBusy(ctypes.c_uint32(pid), ctypes.c_uint32(queries))


def print_status(when, document):
    """The analyzer, session and document status of the document."""
    status = document.getStatus()
    session = document.getAnalyzerSessionStatus()
    state = document.getDocumentStatus()
    print("%s:" % when)
    print("  analyzer: return code 0x%X, active %d, busy %d, loading %d, empty %d"
          % (status.getReturnCode(), status.isActive(), status.isBusy(), status.isLoading(),
             status.isDocumentEmpty()))
    print("  session:  recorder idle %d, sampling %d, uploading %d"
          % (session.isRecorderIdle(), session.isRecorderSampling(), session.isUploading()))
    print("  document: empty %d, dirty %d, can start %d"
          % (state.isEmpty(), state.isDirty(), state.isCanStart()))


def print_profile(cmgr, facade):
    """Profiles one run of the program and prints the profile read back
    from the XML export."""
    profiler = connect.CProfilerController2(cmgr, "example_profile.trd", "w")
    trigger = profiler.createTrigger("profiled run")
    for name in ("main", "factorial", "rectanglePerimeter", "perimeter", "distance"):
        profiler.addFunction(trigger, name)
    profiler.select(trigger)
    facade.reset()
    profiler.start()
    facade.run(connect.CExecutionController.TOUT_10s)
    profiler.stop()
    profiler.waitUntilLoaded(2000, 50)
    export = os.path.join(tempfile.mkdtemp(), "profile.xml")
    profiler.exportData(connect.CProfilerExportConfig().setFileName(export))
    data = connect.CProfilerData2.createInstance(export)
    print("profile of the run (times in cycles):")
    functions = data.getAreaIterator(connect.CProfilerArea2.EFunctions)
    while functions.hasNext():
        function = functions.next()
        statistics = data.getStatistics(function.getHandle())
        print("  %-20s %3d hits, net %6d, gross %6d" % (function.getAreaName(), statistics.getNumHits(),
                                                          statistics.getNetTotalTime(),
                                                          statistics.getGrossTotalTime()))
    data.closeParser()
    profiler.closeDiscard()
    shutil.rmtree(os.path.dirname(export))


def print_trace(cmgr, facade):
    """Traces a run from the first call of distance on, recording only the
    instructions fetched inside distance, and prints those of its first call
    read back sample by sample from the XML export."""
    wizard_class = connect.CTraceConfigWizard
    trace = connect.CTraceController(cmgr, "example_trace.trd", "w")
    trigger = trace.createTrigger("distance")
    wizard = wizard_class.createCodeExecTrigger("distance")
    wizard.setRecordingContent(wizard_class.ERecordProgramFlow, "distance")
    wizard.setRecordingAttibutes(wizard_class.ESamplesAfter, wizard_class.EAllTheTime)
    trace.applyTriggerWizard(wizard, trigger)
    trace.select(trigger)
    facade.reset()
    trace.start()
    facade.run(connect.CExecutionController.TOUT_10s)
    trace.stop()
    trace.waitUntilLoaded(2000, 50)
    export = os.path.join(tempfile.mkdtemp(), "trace.xml")
    xml = connect.CTraceXMLExportFormat().setDasm(True)
    trace.exportData(connect.CTraceExportConfig().setFileName(export).setFormatter(xml))
    data = connect.CTraceData.createInstance(export)
    print("fetches of the first call of distance (time in cycles):")
    samples = data.getTimelineIterator()
    entry = None
    while samples.hasNext():
        sample = samples.next()
        # The next call starts again at the function's first instruction.
        if sample.getAddress(0) == entry:
            break
        if entry is None:
            entry = sample.getAddress(0)
        print("  %6d  0x%08X  %-28s %s" % (sample.getTime(), sample.getAddress(0), sample.getDasm(),
                                          sample.getSrc()))
    data.closeParser()
    trace.closeDiscard()
    shutil.rmtree(os.path.dirname(export))


def main():
    simulator = Simulator()
    pid = simulator.create_instance()
    cmgr = connect.ConnectionMgr()
    cmgr.connect(pid)
    facade = connect.CDebugFacade(cmgr)
    loader = facade.getLoaderController()

    primary = connect.CLoaderController.DLIST_PRIMARY
    loader.clearDownloadList(primary)
    loader.addToDownloadList(primary, "app.lst", False, "")
    facade.download()

    analyzer = connect.CAnalyzerDocController(cmgr, connect.CAnalyzerDocController.ANALYZER, "example.trd", "w")
    trigger = analyzer.createTrigger("whole run")
    analyzer.select("whole run")
    analyzer.setAnalysisType(trigger, connect.CAnalyzerDocController.EBoth)
    print("document %s, trigger %d of %d active" % (analyzer.getDocumentURL(), analyzer.getActiveTriggerIndex(),
                                                     analyzer.getNumberOfTriggers()))
    print_status("before the recording", analyzer)

    analyzer.start()
    facade.run(connect.CExecutionController.TOUT_10s)
    print_status("during the recording (the program has run to its end)", analyzer)

    # The simulated IDE takes two status queries to load the recording.
    simulator.set_document_busy(pid, 2)
    analyzer.stop()
    print("loaded:", analyzer.waitUntilLoaded(2000, 50))
    print_status("after the recording", analyzer)

    analyzer.closeDiscard()
    print_profile(cmgr, facade)
    print_trace(cmgr, facade)
    del analyzer, loader, facade
    cmgr.disconnect()
    return 0


if __name__ == "__main__":
    sys.exit(main())
