"""The retired profiler controller refuses to be built without harming the
interpreter; the older profiler's value classes and records, and the status
values of analyzer documents, are made, read and printed by scripts."""

import os
import unittest

from velmora import connect

from simsupport import SimulatorTestCase

REFUSAL = ("Functionlity of this class is no longer supported. "
           "Please use CProfilerController2 and CProfilerData instead.")

CONTROLLER_OPERATIONS = (
    "getDuvalinkProfiler", "getCapabilities", "startConfiguration", "addFunction", "addVariable", "addRegion",
    "addRoutine", "getNumAreas", "getAreaProperties", "start", "stop", "getStatus", "getStatisticsAll",
    "getStatisticsForHandle", "getStatisticsForTask", "getStatisticsForValue", "getHistoryAll",
    "getHistoryForHandle", "getHistoryForTask", "getHistoryForValue", "waitUntilLoaded")

STATUS_OPERATIONS = (
    "getNoOfSamples", "isMustInit", "isIdle", "isWaiting", "isActive", "isErrorInBuffer", "isBufferOverrun",
    "isRecordingError", "isError", "isLoading", "getAnalysisError", "toString")


class LegacyProfilerControllerTest(SimulatorTestCase):

    def recorded_since(self, path, offset):
        with open(path, "rb") as script:
            script.seek(offset)
            return script.read().decode("utf-8")

    def test_construction_records_its_line_and_raises(self):
        recording = os.path.join(self.folder, "profiler.py")
        manager = connect.ConnectionMgr()
        manager.initLogger("profiler", recording, connect.CLogger.PYTHON)
        manager.connect(self.pid)
        before = os.path.getsize(recording)
        refusals = []
        for attempt in range(2):
            with self.assertRaises(AttributeError) as caught:
                connect.CProfilerController(manager)
            self.assertIn(REFUSAL, str(caught.exception))
            refusals.append(str(caught.exception))
        # The refused construction replays as no call.
        self.assertEqual("".join("# Refused when recorded: %s\n# profilerCtrl = vcFactory.getProfilerCtrl()\n" % refusal
                                 for refusal in refusals),
                         self.recorded_since(recording, before))
        manager.disconnect()

    def test_a_null_connection_fails_first(self):
        with self.assertRaises(ValueError) as caught:
            connect.CProfilerController(None)
        self.assertIn("It is not allowed to initialize velmora.connect class with null connection!",
                      str(caught.exception))

    def test_operations_keep_their_names(self):
        for name in CONTROLLER_OPERATIONS:
            self.assertTrue(callable(getattr(connect.CProfilerController, name, None)), name)
        for name in STATUS_OPERATIONS:
            self.assertTrue(callable(getattr(connect.CProfilerStatus, name, None)), name)

    def test_a_profiler_status_cannot_be_made(self):
        self.assertRaises((AttributeError, TypeError), connect.CProfilerStatus)


class LegacyProfilerValuesTest(unittest.TestCase):

    def test_area_properties(self):
        area = connect.CAreaProperties("main", 7, 4096)
        self.assertEqual(("main", 7, 4096), (area.getName(), area.getHandle(), area.getAddress()))
        self.assertEqual("CAreaProperties:\n  areaName: main\n  handle: 7\n  address: 4096", area.toString())
        self.assertEqual("CAreaProperties:\n  areaName: \n  handle: 0\n  address: 0",
                         connect.CAreaProperties().toString())
        self.assertEqual(0xFFFFFFFF, connect.CAreaProperties("x", 0xFFFFFFFF, 0).getHandle())
        # No variant takes a negative handle.
        self.assertRaises(NotImplementedError, connect.CAreaProperties, "x", -1, 0)

    def test_history_records_are_read_and_written(self):
        record = connect.SProfilerHistory()
        self.assertEqual((0, 0, 0), (record.m_dwHandle, record.m_dwValue, record.m_qwTime))
        record.m_dwHandle = 0x10000002
        record.m_qwTime = 0xFFFFFFFFFFFFFFFF
        for value, active in ((0, False), (1, True), (2, False), (3, True)):
            record.m_dwValue = value
            history = connect.CProfilerHistory(record)
            self.assertEqual(active, history.isActive(), value)
            self.assertEqual(not active, history.isInactive(), value)
            self.assertEqual("CProfilerHistory:\n  handle: 268435458\n  hitTime: 18446744073709551615\n"
                             "  value: %d\n  isActive: %d\n  isInactive: %d" % (value, active, not active),
                             history.toString())
        copy = history.getSProfilerHistory()
        copy.m_dwHandle = 9
        self.assertEqual(0x10000002, history.getHandle())
        self.assertEqual(0xFFFFFFFFFFFFFFFF, history.getHitTime())
        self.assertEqual(0, connect.CProfilerHistory().getValue())

    def test_starting_point_fields(self):
        point = connect.SProfilerStartingPoint()
        self.assertEqual((0, 0), (point.m_byMemArea, point.m_aAddress))
        point.m_byMemArea = 2
        point.m_aAddress = 0x8000
        self.assertEqual((2, 0x8000), (point.m_byMemArea, point.m_aAddress))

    def test_script_made_statistics_and_capabilities_hold_zeros(self):
        self.assertEqual("CProfilerStatistic:\n  handle: 0\n  numHits: 0\n  value: 0\n  maxTime: 0\n"
                         "  minTime: 0\n  totalTime: 0", connect.CProfilerStatistic().toString())
        capabilities = connect.CProfilerCapabilities()
        self.assertEqual("CProfilerCapabilities:\n  numExecAreas: 0\n  numDataAreas: 0\n  singleDataWidth: 0\n"
                         "  isAvailable: 0\n  canUseStartingPoint: 0\n  canProfileExec: 0\n"
                         "  canProfileFuncLines: 0\n  canProfileData: 0\n  isSingleData: 0\n"
                         "  isSingleDataAddress: 0\n  isSingleDataSize: 0", capabilities.toString())
        self.assertFalse(capabilities.canProfileFuncLines())
        self.assertEqual(0, capabilities.getSingleDataWidth())

    def test_vectors_hold_copies(self):
        statistics = connect.ProfilerStatisticVector()
        statistics.append(connect.CProfilerStatistic())
        self.assertEqual(1, len(statistics))
        self.assertEqual(0, statistics[0].getNumHits())
        record = connect.SProfilerHistory()
        record.m_dwValue = 3
        histories = connect.ProfilerHistoryVector()
        histories.append(connect.CProfilerHistory(record))
        first = histories[0]
        for i in range(100):
            histories.append(connect.CProfilerHistory())
        # The vector's own element, which the appends moved.
        self.assertRaises(RuntimeError, first.isActive)
        first = histories[0]
        record.m_dwValue = 4
        self.assertTrue(first.isActive())
        self.assertEqual(3, first.getValue())

    def test_profiler_interface_constants(self):
        self.assertTrue(issubclass(connect.DuvalinkProfiler2, connect.DuvalinkProfiler))
        self.assertEqual(0x1, connect.DuvalinkProfiler.cfExecution)
        self.assertEqual(0x30, connect.DuvalinkProfiler.cfStartAtStartingPoint)
        self.assertEqual(0x1, connect.DuvalinkProfiler.gsUpload)
        self.assertEqual(0x4, connect.DuvalinkProfiler2.pcExecution)


class StatusValuesTest(unittest.TestCase):

    def test_analyzer_status(self):
        status = connect.CAnalyzerStatus(0x40001 | 0x0400)
        self.assertEqual(0x40001, status.getReturnCode())
        self.assertEqual((True, False, True), (status.isBusy(), status.isActive(), status.isLoading()))
        self.assertEqual("CAnalyzerStatus:\n  isLoading: 1\n  isActive: 0\n  isBusy: 1\n  isErrorInBuffer: 0\n"
                         "  isBufferOverrun: 0\n  isRecordingError: 0\n  returnCode: 262145\n  statusBits: 1024",
                         status.toString())
        self.assertTrue(connect.CAnalyzerStatus(1).isActive())
        self.assertFalse(connect.CAnalyzerStatus(0).isBusy())
        self.assertEqual(0xFFFF00FF, connect.CAnalyzerStatus(0xFFFFFFFF).getReturnCode())
        self.assertRaises((OverflowError, TypeError), connect.CAnalyzerStatus, -1)

    def test_session_status(self):
        analyzing = connect.CAnalyzerSessionStatus(0x0800)
        self.assertTrue(analyzing.isRecorderIdle())
        self.assertTrue(analyzing.isAnalyzing())
        self.assertTrue(connect.CAnalyzerSessionStatus(0x8000).isError())
        self.assertEqual("CAnalyzerSessionStatus:\n  isRecorderIdle: 1\n  isRecorderWaiting: 0\n"
                         "  isRecorderSampling: 0\n  isUploading: 0\n  isAnalyzing: 1\n  isErrorInTraceStream: 0\n"
                         "  isBufferOverrun: 0\n  statusBits: 2048", analyzing.toString())

    def test_document_status(self):
        status = connect.CDocumentStatus(0x0C00)
        self.assertEqual((True, True), (status.isDirty(), status.isCanStart()))
        self.assertEqual("CDocumentStatus:\n  isSerializing: 0\n  isEmpty: 0\n  isDirty: 1\n  statusBits: 3072",
                         status.toString())


if __name__ == "__main__":
    unittest.main()
