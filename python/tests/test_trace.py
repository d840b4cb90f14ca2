"""Trace as a script uses it: one function of a small program traced with a
code-execution trigger and a program-flow range, exported as XML and as
binary, and its samples walked one by one from both files."""
from __future__ import print_function

import os
import unittest

from velmora import connect

import simsupport

TESTS = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.path.join(os.path.dirname(os.path.dirname(TESTS)), "tests", "fixtures", "analyzers", "trace",
                       "program.c")

Wizard = getattr(connect, "CTraceConfigWizard", None)
Binary = getattr(connect, "CTraceBinExportFormat", None)


class TraceTest(simsupport.SimulatorTestCase):

    def setUp(self):
        simsupport.SimulatorTestCase.setUp(self)
        with open(PROGRAM) as source:
            self.download_program(source.read())
        self.trace = connect.CTraceController(self.cmgr, "trace.trd", "w")
        trigger = self.trace.createTrigger("accumulate")
        wizard = Wizard.createCodeExecTrigger("accumulate")
        wizard.setRecordingContent(Wizard.ERecordProgramFlow, "accumulate")
        wizard.setRecordingAttibutes(Wizard.ESamplesAfter, Wizard.EAllTheTime)
        self.trace.applyTriggerWizard(wizard, trigger)
        self.trace.select(trigger)
        execution = connect.CExecutionController(self.cmgr)
        execution.reset()
        self.trace.start()
        execution.run(connect.CExecutionController.TOUT_10s)
        self.trace.stop()
        self.assertTrue(self.trace.waitUntilLoaded(3000, 10))

    def tearDown(self):
        del self.trace
        simsupport.SimulatorTestCase.tearDown(self)

    def export(self, name, formatter):
        path = os.path.join(self.folder, name)
        self.trace.exportData(connect.CTraceExportConfig().setFileName(path).setFormatter(formatter))
        return path

    def walk(self, data):
        """Index, time, address, data and bus status of every sample."""
        samples = []
        iterator = data.getTimelineIterator()
        while iterator.hasNext():
            sample = iterator.next()
            status = connect.VectorBYTE()
            sample.getBusStatus(status)
            samples.append((sample.getSampleIndex(), sample.getTime(), sample.getAddress(0), sample.getData(0),
                            list(status)))
        return samples

    def test_the_fetches_of_the_function_come_from_xml_and_binary(self):
        xml = connect.CTraceXMLExportFormat().setFunction(True).setDasm(True)
        data = connect.CTraceData.createInstance(self.export("trace.xml", xml))
        start = connect.CAddressController(self.cmgr).getFunctionAddress("accumulate").getAddress()
        functions = []
        iterator = data.getTimelineIterator()
        while iterator.hasNext():
            sample = iterator.next()
            print("%4d %6d 0x%08X %-24s %s" % (sample.getSampleIndex(), sample.getTime(), sample.getAddress(0),
                                                sample.getDasm(), sample.getSrc()))
            functions.append(sample.getFunc())
        data.closeParser()
        self.assertGreater(len(functions), 20)
        self.assertEqual(["accumulate"], sorted(set(functions)))

        from_xml = self.walk(connect.CTraceData.createInstance(self.export("again.xml",
                                                                           connect.CTraceXMLExportFormat())))
        binary = Binary()
        from_binary = self.walk(connect.CTraceData.createInstance(self.export("trace.bin", binary), binary))
        self.assertEqual(from_xml, from_binary)
        # The trigger's sample comes first: the function's first instruction.
        self.assertEqual(start, from_xml[0][2])
        self.assertEqual([1, 8, 1, 0], from_xml[0][4])
        self.assertEqual(set([1]), set(status[0] for _, _, _, _, status in from_xml))

    def test_a_sample_taken_as_shared_pointer_changes_with_the_next_read(self):
        data = connect.CTraceData.createInstance(self.export("trace.xml", connect.CTraceXMLExportFormat()))
        iterator = data.getTimelineIterator()
        held = iterator.nextAsSPtr()
        copy = iterator.next()
        self.assertEqual(copy.getSampleIndex(), held.getSampleIndex())
        self.assertNotEqual(0, copy.getSampleIndex())
        del data, iterator
        self.assertEqual(copy.getAddress(0), held.getAddress(0))


if __name__ == "__main__":
    unittest.main()
