"""The trace controller as a script drives it: a wizard applied to a trigger
(its options read back), formats and configurations built with chained
setters, the configuration handing its format back as the class it was made
as, an export to a file, and the errors a script sees (None as a wizard
among them)."""
from __future__ import print_function

import os
import unittest

from velmora import _connect
from velmora import connect

import simsupport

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

Ctrl = connect.CTraceController
Config = connect.CTraceExportConfig
Wizard = connect.CTraceConfigWizard
Bin = connect.CTraceBinExportFormat
WIZARD = "/Document/trace.trd/Trigger.Items[%d].HW.Wizard."


class TraceControllerTest(simsupport.SimulatorTestCase):

    def setUp(self):
        simsupport.SimulatorTestCase.setUp(self)
        self.download_program(PROGRAM)
        self.trace = Ctrl(self.cmgr, "trace.trd", "w")

    def tearDown(self):
        del self.trace
        simsupport.SimulatorTestCase.tearDown(self)

    def option(self, trigger, name):
        return self.trace.getIDEController().getOptionStr(WIZARD % trigger + name)

    def test_a_wizard_is_applied_to_a_trigger(self):
        trigger = self.trace.createTrigger("calls")
        self.assertEqual(1, trigger)
        wizard = Wizard.createDataAccessTrigger("counter", False, "", Wizard.EWrite, Wizard.EWidth4, 2, 0xFFFFFFFF)
        wizard.setRecordingContent(Wizard.ERecordProgramFlow, "twice")
        wizard.setRecordingContent(Wizard.ERecordDataAccess, "counter", "", Wizard.ERead)
        wizard.setRecordingAttibutes(Wizard.ESamplesBeforeAndAfter, Wizard.EAllTheTime)
        self.trace.applyTriggerWizard(wizard, trigger)
        self.assertEqual("SimpleEvent", self.option(trigger, "Scenario"))
        self.assertEqual("counter", self.option(trigger, "Events[Simple].VariableAccess.Start"))
        self.assertEqual("4", self.option(trigger, "Events[Simple].VariableAccess.Width"))
        self.assertEqual("Function", self.option(trigger, "Qualifier.Program.Range"))
        self.assertEqual("RD", self.option(trigger, "Qualifier.Data.Access"))
        self.assertEqual("Around", self.option(trigger, "Qualifier.RecordAround.Around"))
        # The other trigger was left alone.
        self.trace.applyTriggerWizard(Wizard.createCodeExecTrigger("main"), 0)
        self.assertEqual("main", self.option(0, "Events[Simple].CodeExecution.Address"))
        self.assertEqual("counter", self.option(trigger, "Events[Simple].VariableAccess.Start"))

    def test_a_run_is_traced_and_exported_with_a_chained_configuration(self):
        self.trace.applyTriggerWizard(Wizard.createImmediateTrigger(), 0)
        self.trace.start()
        connect.CExecutionController(self.cmgr).run(connect.CExecutionController.TOUT_10s)
        self.trace.stop()
        self.assertTrue(self.trace.waitUntilLoaded(3000, 10))

        path = os.path.join(self.folder, "trace.txt")
        config = Config().setFileName(path).setFormatter(connect.CTraceCSVExportFormat().setSeparator(";"))
        self.trace.exportData(config)
        with open(path) as exported:
            self.assertIn(";", exported.read())
        formatter = config.getFormatter()
        self.assertIsInstance(formatter, connect.CTraceCSVExportFormat)
        self.assertEqual(";", formatter.getSeparator())

    def test_an_export_without_a_format_keeps_the_xml_format_it_wrote(self):
        config = Config().setFileName(os.path.join(self.folder, "empty.xml")).setTimeFilter(5, 9)
        self.assertIsNone(config.getFormatter())
        self.trace.exportData(config)
        formatter = config.getFormatter()
        self.assertIsInstance(formatter, connect.CTraceXMLExportFormat)
        self.assertTrue(formatter.isIndex())
        self.assertFalse(formatter.isDasm())
        ide = self.trace.getIDEController()
        self.assertEqual("Entire session", ide.getOptionStr("/Document/trace.trd/TraceExport.TimeScope"))
        self.assertEqual("9", ide.getOptionStr("/Document/trace.trd/TraceExport.TimeTo"))

    def test_errors_reach_the_script_with_their_messages(self):
        with self.assertRaises(ValueError) as raised:
            self.trace.applyTriggerWizard(None, 0)
        self.assertIn("The trace configuration wizard must not be empty!", str(raised.exception))
        with self.assertRaises(ValueError) as raised:
            self.trace.exportData(Config().setTimeScope(7))
        self.assertIn("Invalid time scope value!", str(raised.exception))
        with self.assertRaises(ValueError) as raised:
            self.trace.exportData(Config().setFormatter(Bin().setHeaderVersion(3)))
        self.assertIn("Invalid trace Binary header version!", str(raised.exception))
        with self.assertRaises(ValueError) as raised:
            Wizard.createImmediateTrigger().setRecordingContent(4)
        self.assertIn("Invalid recording type for trace wizard!", str(raised.exception))
        with self.assertRaises(ValueError) as raised:
            Wizard.access2Str(3)
        self.assertIn("Invalid trace access type for data recording!", str(raised.exception))


class TraceFormatTest(unittest.TestCase):

    def test_setters_return_their_own_object(self):
        for format_class, setter, value in ((connect.CTraceTextExportFormat, "setContentLen", 12),
                                            (connect.CTraceCSVExportFormat, "setColumnHeaders", False),
                                            (connect.CTraceXMLExportFormat, "setUseIndent", True),
                                            (Bin, "setNumOfCpuBuses", 2)):
            fmt = format_class()
            self.assertIs(fmt, getattr(fmt, setter)(value))
        config = Config()
        self.assertIs(config, config.setFileName("a b.xml").setLaunchViewer(True).setTimeScope(
            Config.ETimeBetweenMarkers))
        self.assertEqual("CTraceExportConfig:\n  fileName: a b.xml\n  isLaunchViewer: 1\n  timeScope: 1\n"
                         "  startTime: 0\n  endTime: 0", config.toString())

    def test_presence_flags(self):
        fmt = Bin()
        self.assertEqual(0x13F, fmt.getPresenceFlags())
        self.assertEqual("Version2", fmt.getHeaderVersionAsStr())
        fmt.addTraceItem(Bin.EDataItem).removeTraceItem(Bin.EAUXItem)
        self.assertEqual(0x13F, fmt.getPresenceFlags())
        fmt.setTraceItemFlags(0).addTraceItem(Bin.EAUXItem)
        self.assertTrue(fmt.isTraceItem(Bin.EAUXItem))
        self.assertFalse(fmt.isTraceItem(Bin.EDataItem))
        self.assertEqual(Bin.EAUXItem, fmt.getPresenceFlags())
        self.assertEqual(connect.CTraceFormatBase.EFmtBinary, fmt.getExportFormat())
        self.assertEqual("Binary", fmt.getExportFormatAsStr())

    def test_none_is_refused_as_the_object(self):
        # Through the module's functions, as Python 2.7 checks the object of
        # an unbound method itself.
        for wrapper, args in (("CTraceConfigWizard_setRecordingAttibutes", (0, 0)),
                              ("CTraceController_createTrigger", ("t",)),
                              ("CTraceController_exportData", (Config(),)),
                              ("CTraceBinExportFormat_isTraceItem", (1,))):
            with self.assertRaises(ValueError) as raised:
                getattr(_connect, wrapper)(None, *args)
            self.assertIn("invalid null reference in method '%s', argument 1" % wrapper, str(raised.exception))


if __name__ == "__main__":
    unittest.main()
