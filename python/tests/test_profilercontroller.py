"""The profiler controller as a script drives it: the areas and settings of
a trigger, one profiled run exported with a chained export configuration,
the Text1 options, the errors a script sees; and the shared-pointer
factory, whose plain objects outlive the shared pointers a script drops."""
from __future__ import print_function

import gc
import os
import unittest

from velmora import connect

import simsupport

TESTS = os.path.dirname(os.path.abspath(__file__))
COVERAGE_FIXTURE = os.path.join(os.path.dirname(os.path.dirname(TESTS)), "tests", "fixtures", "analyzers",
                                "coverage", "tree.xml")
PROFILER_FIXTURE = os.path.join(os.path.dirname(os.path.dirname(TESTS)), "tests", "fixtures", "analyzers",
                                "profiler", "vocabulary.xml")

PROGRAM = """int counter;
int twice(int x)
{
    counter = counter + 1;
    return x + x;
}
int main(void)
{
    int sum = 0;
    for (int i = 0; i < 3; i++) {
        sum = sum + twice(i);
    }
    return sum;
}
"""

Ctrl = connect.CProfilerController2
Config = connect.CProfilerExportConfig


class ProfilerControllerTest(simsupport.SimulatorTestCase):

    def setUp(self):
        simsupport.SimulatorTestCase.setUp(self)
        self.download_program(PROGRAM)
        self.profiler = Ctrl(self.cmgr, "prof.trd", "w")

    def tearDown(self):
        del self.profiler
        simsupport.SimulatorTestCase.tearDown(self)

    def test_a_run_is_profiled_and_exported_with_a_chained_configuration(self):
        trigger = self.profiler.createTrigger("run")
        self.profiler.select("run")
        self.profiler.setProfilingSections(trigger, True, True, False, False)
        self.assertEqual(0, self.profiler.addFunction(trigger, "twice"))
        self.profiler.addFunctions(trigger, ["main", "twice"])
        self.assertEqual(0, self.profiler.addVariable(trigger, "counter", Ctrl.EDATRegular))
        self.profiler.setSessionDuration(trigger, 500)
        self.assertEqual(500, self.profiler.getSessionDuration(trigger))
        self.profiler.start()
        connect.CExecutionController(self.cmgr).run(connect.CExecutionController.TOUT_10s)
        self.profiler.stop()
        self.assertTrue(self.profiler.waitUntilLoaded(3000, 10))

        path = os.path.join(self.folder, "profile.xml")
        config = Config().setFileName(path).setSaveTimeline(True).setFormatter(
            connect.CProfilerXMLExportFormat().setTimelineBinary(True))
        self.profiler.exportData(config)
        with open(path) as exported:
            self.assertIn("twice", exported.read())
        self.assertTrue(os.path.isfile(path + ".BIN"))
        # The configuration hands its format back as the class it was made as.
        formatter = config.getFormatter()
        self.assertIsInstance(formatter, connect.CProfilerXMLExportFormat)
        self.assertTrue(formatter.isTimelineBinary())

    def test_an_export_without_a_format_keeps_the_xml_format_it_wrote(self):
        config = Config().setFileName(os.path.join(self.folder, "empty.xml"))
        self.assertIsNone(config.getFormatter())
        self.profiler.exportData(config)
        formatter = config.getFormatter()
        self.assertIsInstance(formatter, connect.CProfilerXMLExportFormat)
        self.assertFalse(formatter.isTimelineBinary())
        self.assertEqual(connect.CProfilerFormatBase.EFmtXML, formatter.getExportFormat())

    def test_lists_and_settings_read_back(self):
        self.profiler.addFunctions(0, ["a", "b", "a"])
        self.assertEqual(-1, self.profiler.removeFunction(0, "none"))
        self.assertEqual(0, self.profiler.removeFunction(0, "b"))
        self.assertEqual(0, self.profiler.addStateVariable(0, "mode", Ctrl.EStateDefEnum, "modes.h"))
        self.assertEqual(0, self.profiler.addAuxVariable(0, "signal", Ctrl.EDATZeroExitEntry))
        ide = self.profiler.getIDEController()
        items = "/Document/prof.trd/Trigger.Items[0].Profiler."
        self.assertEqual(["a", "a"], list(self.names(ide, items + "ExecArea")))
        self.assertEqual("enum", ide.getOptionStr(items + "DataArea[0].Definition"))
        self.assertEqual("Zero_Exit_Entry", ide.getOptionStr(items + "AuxArea[0].Type"))
        self.profiler.setSessionDuration(0, 0)
        self.assertEqual(0, self.profiler.getSessionDuration(0))
        self.profiler.setFunctionTrigger(0, "")
        self.assertEqual("Anything", self.profiler.getTriggerOption(0, "Profiler.StartAt.Event"))
        self.assertEqual("LSB_Exit_Entry", Ctrl.dataAreaType2Str(Ctrl.EDATLsbExitEntry))

    @staticmethod
    def names(ide, url):
        values = connect.StrVector()
        ide.getDynamicOptions(url, "Name", values)
        return values

    def test_errors_reach_the_script_with_their_messages(self):
        with self.assertRaises(ValueError) as raised:
            self.profiler.addFunction(0, "main", True)
        self.assertIn("Profiler line info is no longer available", str(raised.exception))
        with self.assertRaises(ValueError) as raised:
            Ctrl.traceMsgDef2Str(7)
        self.assertIn("Invalid value for trace message type!", str(raised.exception))
        with self.assertRaises(ValueError) as raised:
            Config().setAreaExportSections(True, True, True, True)
        self.assertIn("isExportLines", str(raised.exception))
        with self.assertRaises(ValueError) as raised:
            Config().setContextScope(7).toString()
        self.assertIn("Invalid enum value for save context!", str(raised.exception))

    def test_an_export_of_a_busy_profiler_times_out_naming_its_configuration(self):
        simsupport.set_document_busy(self.lib, self.pid, 1000)
        self.profiler.start()
        self.profiler.stop()
        config = Config().setFileName("late.csv").setFormatter(connect.CProfilerCSVExportFormat().setDelimiter(";"))
        with self.assertRaises(Exception) as raised:
            self.profiler.exportData(config)
        message = str(raised.exception)
        self.assertIn("Profiler is still busy.", message)
        self.assertIn("fileName: late.csv", message)
        self.assertIn("exportFormat: CSV", message)

    def test_text1_options_go_through_the_controller(self):
        text1 = connect.CProfilerText1ExportFormat()
        self.assertIs(text1, text1.setOption(self.profiler, "Columns", "Name,Hits"))
        self.assertEqual("Name,Hits", text1.getOption(self.profiler, "Columns"))
        config = Config().setFormatter(text1)
        self.assertIn("exportFormat: Text1", config.toString())


class SPtrFactoryTest(simsupport.SimulatorTestCase):

    def test_a_plain_manager_outlives_its_dropped_shared_pointer(self):
        factory = connect.SPtrFactory()
        manager = factory.newConnectionMgr()
        plain = factory.getConnectionMgr(manager)
        del manager
        del factory
        gc.collect()
        plain.connect(self.pid)
        self.assertTrue(plain.isConnected())
        plain.disconnect()

    def test_a_plain_coverage_reader_outlives_its_dropped_shared_pointer(self):
        data = connect.CCoverageData2.createInstance(COVERAGE_FIXTURE, True)
        expected = data.getParserWarnings()
        plain = connect.SPtrFactory.cCoverageData2(data)
        del data
        gc.collect()
        self.assertEqual(expected, plain.getParserWarnings())

    def test_empty_pointers_give_none(self):
        factory = connect.SPtrFactory()
        self.assertIsNone(factory.getConnectionMgr(None))
        self.assertIsNone(connect.SPtrFactory.cCoverageData2(None))

    def test_an_empty_profiler_data_pointer_gives_none(self):
        self.assertIsNone(connect.SPtrFactory.cProfilerData2(None))

    def test_a_plain_profiler_reader_outlives_its_dropped_shared_pointer(self):
        data = connect.CProfilerData2.createInstance(PROFILER_FIXTURE)
        expected = data.getParserWarnings()
        plain = connect.SPtrFactory.cProfilerData2(data)
        del data
        gc.collect()
        self.assertEqual(expected, plain.getParserWarnings())
        self.assertTrue(plain.hasArea(connect.CProfilerArea2.EFunctions, "main"))


if __name__ == "__main__":
    unittest.main()
