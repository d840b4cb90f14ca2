"""The profiler as a script uses it: one run of a small program profiled,
exported as XML, each function's hits and net time printed, and the values
written to one variable read in order through a time-line iterator, from
the XML and from the binary time line beside it."""
from __future__ import print_function

import os
import unittest

from velmora import connect

import simsupport

TESTS = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.path.join(os.path.dirname(os.path.dirname(TESTS)), "tests", "fixtures", "analyzers", "profiler",
                       "program.c")

Area = getattr(connect, "CProfilerArea2", None)
Event = getattr(connect, "CProfilerTimeEvent", None)


class ProfilerTest(simsupport.SimulatorTestCase):

    def setUp(self):
        simsupport.SimulatorTestCase.setUp(self)
        with open(PROGRAM) as source:
            self.download_program(source.read())
        self.profiler = connect.CProfilerController2(self.cmgr, "profile.trd", "w")
        trigger = self.profiler.createTrigger("one run")
        self.profiler.setProfilingSections(trigger, True, True, False, False)
        for name in ("main", "step", "square"):
            self.profiler.addFunction(trigger, name)
        self.profiler.addVariable(trigger, "level", connect.CProfilerController2.EDATRegular)
        self.profiler.select(trigger)
        self.profiler.start()
        connect.CExecutionController(self.cmgr).run(connect.CExecutionController.TOUT_10s)
        self.profiler.stop()
        self.assertTrue(self.profiler.waitUntilLoaded(3000, 10))

    def tearDown(self):
        del self.profiler
        simsupport.SimulatorTestCase.tearDown(self)

    def export(self, name, binary):
        path = os.path.join(self.folder, name)
        xml = connect.CProfilerXMLExportFormat().setTimelineBinary(binary)
        config = connect.CProfilerExportConfig().setFileName(path).setFormatter(xml).setSaveTimeline(True)
        self.profiler.exportData(config)
        return path

    def written_values(self, data, variable):
        handle = data.getArea(Area.EVariables, variable).getHandle()
        values = []
        events = data.getTimelineIterator(Event.EEvWrite, handle)
        while events.hasNext():
            values.append(events.next().getValue())
        return values

    def test_each_function_has_its_hits_and_net_time(self):
        data = connect.CProfilerData2.createInstance(self.export("profile.xml", False))
        hits = {}
        functions = data.getAreaIterator(Area.EFunctions)
        while functions.hasNext():
            function = functions.next()
            statistics = data.getStatistics(function.getHandle())
            print(function.getAreaName(), statistics.getNumHits(), "hits,", statistics.getNetTotalTime(),
                  "cycles net")
            self.assertGreater(statistics.getNetTotalTime(), 0)
            self.assertGreaterEqual(statistics.getGrossTotalTime(), statistics.getNetTotalTime())
            hits[function.getAreaName()] = statistics.getNumHits()
        self.assertEqual({"main": 1, "step": 3, "square": 3}, hits)
        step = data.getStatistics(Area.EFunctions, "step")
        square = data.getStatistics(Area.EFunctions, "square")
        self.assertEqual(step.getGrossTotalTime() - square.getGrossTotalTime(), step.getNetTotalTime())

    def test_the_written_values_come_in_order_from_xml_and_binary(self):
        from_xml = connect.CProfilerData2.createInstance(self.export("inline.xml", False))
        from_binary = connect.CProfilerData2.createInstance(self.export("binary.xml", True), True)
        self.assertTrue(os.path.isfile(os.path.join(self.folder, "binary.xml.BIN")))
        self.assertEqual([2, 5, 10], self.written_values(from_xml, "level"))
        self.assertEqual([2, 5, 10], self.written_values(from_binary, "level"))

    def test_a_dropped_data_object_stays_alive_in_its_iterator(self):
        data = connect.CProfilerData2.createInstance(self.export("profile.xml", False))
        events = data.getTimelineIterator()
        del data
        kinds = []
        while events.hasNext():
            kinds.append(events.next().getEventType())
        self.assertEqual(3, kinds.count(Event.EEvWrite))
        self.assertEqual(7, kinds.count(Event.EEvEnter))
        self.assertEqual(7, kinds.count(Event.EEvExit))


if __name__ == "__main__":
    unittest.main()
