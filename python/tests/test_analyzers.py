"""Analyzer documents through velmora.connect: a recording around a run of the
example program with a trigger, waiting and the three status values; the
document call's constants; the terminal; temporaries, chained calls and
another thread."""

import gc
import os
import threading
import unittest

from velmora import _connect
from velmora import connect

from simsupport import SimulatorTestCase, set_document_busy

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "target")
A = connect.CAnalyzerDocController


class AnalyzerDocumentTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-analyzer-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.execution = connect.CExecutionController(self.cmgr)

    def tearDown(self):
        del self.execution
        gc.collect()
        SimulatorTestCase.tearDown(self)

    def download_example(self):
        loader = connect.CLoaderController(self.cmgr)
        for name in ("main.c", "geometry.c", "mathx.c"):
            loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY,
                                     os.path.abspath(os.path.join(EXAMPLE, name)), False, "")
        self.assertEqual(0, loader.download())

    def test_a_recording_around_a_run_of_the_example_program(self):
        self.download_example()
        doc = connect.CAnalyzerDocController(self.cmgr, A.ANALYZER, "run.trd", "w")
        self.assertEqual(1, doc.createTrigger("run"))
        doc.select("run")
        doc.setAnalysisType(1, A.EBoth)
        self.assertEqual(1, doc.getActiveTriggerIndex())
        self.assertEqual("1", doc.getTriggerOption(1, "EnableProfiler"))
        self.assertEqual(0, doc.getStatus().getReturnCode())

        doc.start()
        self.assertTrue(doc.isActive())
        self.assertEqual(0, self.execution.run(connect.CExecutionController.TOUT_10s))
        set_document_busy(self.lib, self.pid, 3)
        doc.stop()
        status = doc.getStatus()
        self.assertTrue(status.isBusy())
        self.assertFalse(status.isActive())
        self.assertTrue(status.isLoading())
        self.assertEqual(0x40001, status.getReturnCode())
        self.assertTrue(doc.waitUntilLoaded(2000, 10))

        status = doc.getStatus()
        session = doc.getAnalyzerSessionStatus()
        document = doc.getDocumentStatus()
        self.assertIsInstance(status, connect.CAnalyzerStatus)
        self.assertIsInstance(session, connect.CAnalyzerSessionStatus)
        self.assertIsInstance(document, connect.CDocumentStatus)
        self.assertEqual(0, status.getReturnCode())
        self.assertFalse(status.isDocumentEmpty())
        self.assertTrue(session.isRecorderIdle())
        self.assertTrue(document.isCanStart())
        self.assertFalse(document.isEmpty())
        doc.save()
        doc.close()
        self.assertTrue(os.path.isfile(os.path.join(self.folder, "run.trd")))

    def test_the_flag_word_constants_and_the_export_format_names(self):
        self.assertEqual(13, connect.DuvalinkIDE.ffOpenOrNew)
        self.assertEqual(15, _connect.DuvalinkIDE_ffIsOpen)
        self.assertEqual(0x10, connect.DuvalinkIDE.ffCreateObjectOnly)
        self.assertEqual(0x10000000, _connect.DuvalinkIDE_daStart)
        self.assertEqual(0xF0000000, connect.DuvalinkIDE.daMask)
        self.assertEqual(0xC0000000, connect.DuvalinkIDE.daAbort)
        self.assertEqual(0xFF000000, connect.DuvalinkIDE.drItemMask)
        self.assertEqual(1, _connect.DuvalinkIDE_drContent)
        self.assertEqual(4, connect.DuvalinkIDE.dsDomainDocument)
        self.assertEqual(4, connect.DuvalinkIDE.asSerializing)
        self.assertEqual(0x8000, connect.DuvalinkIDE.sfasError)
        self.assertEqual(0x800, connect.DuvalinkIDE.sfadCanStart)
        self.assertEqual(0x1000000, connect.DuvalinkIDE.dwTerminal)
        names = {
            "exportCCAsHTML": "HTML", "exportCCAsText": "Text", "exportCCAsXML": "XML", "exportCCAsCSV": "CSV",
            "exportCCAsGCOV": "GCOV", "exportCCAsXML2": "XML2", "exportCCAsReviewHTML": "Review (HTML)",
            "exportCCAsReviewText": "Review (Text)", "exportTrcAsText": "Text", "exportTrcAsCSV": "CSV",
            "exportTrcAsBinary": "Binary", "exportTrcAsXML": "XML", "exportProfilerAsText": "Text",
            "exportProfilerAsXML": "XML", "exportProfilerAsCSV": "CSV", "exportProfilerAsText1": "Text1",
            "exportProfilerAsBTF": "BTF", "exportProfilerAsBinary": "Binary",
        }
        for name, value in names.items():
            self.assertEqual(value, getattr(connect.cvar, "CAnalyzerDocController_" + name), name)
        with self.assertRaises(AttributeError):
            connect.cvar.CAnalyzerDocController_exportCCAsXML = "HTML"
        self.assertEqual("XML", connect.cvar.CAnalyzerDocController_exportCCAsXML)

    def test_document_operations_take_the_constants_and_report_failures(self):
        doc = connect.CDocumentController(self.cmgr, "notes.txt", "a")
        doc.setFocus(1)
        doc.saveAs("renamed.txt", True)
        doc.close()
        with self.assertRaises(IOError):
            doc.close()
        with self.assertRaises(ValueError):
            connect.CDocumentController(self.cmgr, "notes.txt", "c")
        self.assertEqual('/Document/"my notes.txt"', connect.CDocumentController.getDocumentOptionURL("my notes.txt"))
        analyzer = connect.CAnalyzerDocController(self.cmgr, A.PROFILER, "p.trd", "a", True)
        analyzer.setExportFormat(A.exportProfilerAsXML)
        analyzer.reset(connect.DuvalinkIDE.drContent)
        analyzer.start()
        analyzer.stopAnalyzing()
        # Exports need a writer the simulator does not have yet.
        with self.assertRaises(NotImplementedError):
            analyzer.exportAs(connect.DuvalinkIDE.deScopeAll, "out.xml", "XML")
        with self.assertRaises(ValueError):
            analyzer.setAnalysisType(0, 7)
        with self.assertRaises(ValueError):
            connect.CAnalyzerDocController(self.cmgr, A.ANALYZER, "p.trd", "x")
        with self.assertRaises(IOError):
            connect.CAnalyzerDocController(self.cmgr, 3, "p.trd", "u")
        self.assertIsNotNone(analyzer.getDuvalinkIDE())

    def test_the_terminal_collects_nothing_of_the_base_class(self):
        terminal = connect.CTerminalDocController(self.cmgr)
        terminal.start()
        terminal.stop()
        terminal.reset()
        terminal.saveAs(os.path.join(self.folder, "uart.txt"))
        terminal.close()
        self.assertFalse(hasattr(terminal, "save"))
        self.assertFalse(hasattr(terminal, "setFocus"))

    def test_temporaries_chained_calls_and_another_thread(self):
        # The IDE controller of a temporary document keeps the document alive.
        ide = connect.CAnalyzerDocController(self.cmgr, A.ANALYZER, "tmp.trd", "w").getIDEController()
        gc.collect()
        self.assertEqual(1, ide.getDynamicOptionSize("/Document/tmp.trd/Trigger.Items"))
        self.assertEqual(0, connect.CAnalyzerDocController(self.cmgr, A.ANALYZER, "tmp.trd", "c")
                         .getStatus().getReturnCode())
        self.assertTrue(connect.CAnalyzerDocController(self.cmgr, A.ANALYZER, "tmp.trd", "u")
                        .getDocumentStatus().isCanStart())
        del ide
        gc.collect()

        doc = connect.CAnalyzerDocController(self.cmgr, A.ANALYZER, "thread.trd", "w")
        set_document_busy(self.lib, self.pid, 2)
        doc.start()
        doc.stopSampling()
        results = []
        errors = []

        def wait():
            try:
                results.append(doc.waitUntilLoaded(0, 5))
                results.append(doc.isBusy())
            except Exception as e:  # noqa: B902 (reported below)
                errors.append(e)

        worker = threading.Thread(target=wait)
        worker.start()
        worker.join(30)
        self.assertFalse(worker.is_alive())
        self.assertEqual([], errors)
        self.assertEqual([True, False], results)

    def test_waiting_on_a_document_kept_busy(self):
        doc = connect.CAnalyzerDocController(self.cmgr, A.ANALYZER, "busy.trd", "w")
        set_document_busy(self.lib, self.pid, 100000)
        doc.start()
        doc.stop()
        self.assertFalse(doc.waitUntilLoaded(50, 10))
        with self.assertRaises(Exception) as raised:
            doc.waitUntilLoaded(50, 10, True)
        self.assertIn("Timeout in analyzer waitUntilLoaded()!", str(raised.exception))
        self.assertIn("__isThrow__: 1", str(raised.exception))


if __name__ == "__main__":
    unittest.main()
