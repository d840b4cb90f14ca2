"""Reading a profiler export from a script: areas, statistics and contexts,
the time line from the XML and from the binary file through iterators that
keep their data object alive, and the failures."""

import gc
import os
import shutil
import struct
import tempfile
import unittest

from velmora import connect

EXPORT = """<?xml version="1.0" encoding="UTF-8"?>
<DATA>
<MAPPING class="Functions">
<AREA type="Function"><HANDLE>0x10</HANDLE><NAME>main</NAME><FILE>main.c</FILE></AREA>
<AREA type="Function"><HANDLE>0x11</HANDLE><NAME>calc</NAME><FILE>main.c</FILE></AREA>
</MAPPING>
<MAPPING class="Data">
<AREA type="Data"><HANDLE>0x20000030</HANDLE><NAME>counter</NAME><VALUE.TYPE>U32</VALUE.TYPE></AREA>
<AREA type="Data"><HANDLE>0x20000031</HANDLE><NAME>mode</NAME><HANDLE.STATE>0x30000040</HANDLE.STATE></AREA>
<AREA type="State"><HANDLE>0x30000040</HANDLE><NAME>IDLE</NAME><VALUE>0</VALUE>\
<HANDLE.PARENT>0x20000031</HANDLE.PARENT><NAME.PARENT>mode</NAME.PARENT></AREA>
<AREA type="State"><HANDLE>0x30000041</HANDLE><NAME>RUN</NAME><VALUE>2</VALUE>\
<HANDLE.PARENT>0x20000031</HANDLE.PARENT><NAME.PARENT>mode</NAME.PARENT></AREA>
</MAPPING>
<STATISTICS class="Functions">
<CONTEXT>Neutral</CONTEXT>
<AREA><HANDLE>0x10</HANDLE><NAME>main</NAME><COUNT>1</COUNT><T.NET>100</T.NET><T.GROSS>250</T.GROSS></AREA>
<AREA><HANDLE>0x11</HANDLE><NAME>calc</NAME><COUNT>3</COUNT><T.NET>150</T.NET></AREA>
<CONTEXT>Task1</CONTEXT>
<AREA><HANDLE>0x11</HANDLE><NAME>calc</NAME><COUNT>7</COUNT></AREA>
</STATISTICS>
<STATISTICS class="Data">
<AREA><HANDLE>0x20000030</HANDLE><NAME>counter</NAME><COUNT>4</COUNT></AREA>
<AREA><HANDLE>0x30000041</HANDLE><NAME>RUN</NAME><VALUE>2</VALUE><COUNT>1</COUNT></AREA>
</STATISTICS>
<TIMELINE>
<T><HANDLE>0x10</HANDLE><EVENT>E</EVENT><TIME>10</TIME></T>
<T><HANDLE>0x20000030</HANDLE><EVENT>W</EVENT><VALUE>5</VALUE><TIME>20</TIME></T>
<T><HANDLE>0x11</HANDLE><EVENT>E</EVENT><TIME>30</TIME></T>
<T><HANDLE>0x20000030</HANDLE><EVENT>W</EVENT><VALUE>8</VALUE><TIME>40</TIME></T>
<T><HANDLE>0x11</HANDLE><EVENT>X</EVENT><TIME>50</TIME></T>
<T><HANDLE>0x20000030</HANDLE><EVENT>W</EVENT><VALUE>13</VALUE><TIME>60</TIME></T>
<T><HANDLE>0x10</HANDLE><EVENT>X</EVENT><TIME>70</TIME></T>
</TIMELINE>
</DATA>
"""

# The same time line as binary records: raw handle with the event kind,
# value, time.
RECORDS = [(0x03000010, 0, 10), (0x20000030, 5, 20), (0x03000011, 0, 30), (0x20000030, 8, 40),
           (0x00000011, 0, 50), (0x20000030, 13, 60), (0x00000010, 0, 70)]

P = connect.CProfilerArea2
E = connect.CProfilerTimeEvent


class ProfilerDataTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.xml = os.path.join(self.folder, "profile.xml")
        with open(self.xml, "w") as out:
            out.write(EXPORT)
        with open(self.xml + ".BIN", "wb") as out:
            for handle, value, time in RECORDS:
                out.write(struct.pack("<IIq", handle, value, time))

    def tearDown(self):
        shutil.rmtree(self.folder)

    def exports(self):
        return [connect.CProfilerData2.createInstance(self.xml),
                connect.CProfilerData2.createInstance(self.xml, True)]

    def test_areas_through_an_iterator(self):
        data = connect.CProfilerData2.createInstance(self.xml)
        names = []
        it = data.getAreaIterator(P.EFunctions)
        while it.hasNext():
            area = it.next()
            names.append((area.getAreaName(), area.getFileName(), area.getAreaType()))
        self.assertEqual([("main", "main.c", P.EFunctions), ("calc", "main.c", P.EFunctions)], names)
        self.assertRaises(AttributeError, it.next)
        mode = data.getArea(P.EVariables, "mode")
        self.assertTrue(mode.hasStates())
        self.assertEqual(0x30000040, mode.getStateAreaId())
        self.assertEqual("RUN", data.getArea(P.EStateVariables, "mode", 2).getAreaName())
        self.assertEqual(2, data.getArea(P.EStateVariables, "mode", "RUN").getValue())
        self.assertTrue(data.hasArea(P.EVariables, "counter"))
        self.assertFalse(data.hasArea(P.EVariables, "nothing"))

    def test_statistics_and_contexts(self):
        data = connect.CProfilerData2.createInstance(self.xml)
        main = data.getStatistics(P.EFunctions, "main")
        self.assertEqual((1, 100, 250), (main.getNumHits(), main.getNetTotalTime(), main.getGrossTotalTime()))
        self.assertEqual(-1, main.getCallTotalTime())
        self.assertEqual(3, data.getStatistics(0x11).getNumHits())
        self.assertEqual(7, data.getStatisticsForFunction(P.EFunctions, "calc", "Task1").getNumHits())
        self.assertFalse(data.hasStatisticsForFunction(0x10, "Task1"))
        self.assertTrue(data.hasStatisticsForStateArea(P.EStateVariables, "mode", 2))
        self.assertFalse(data.hasStatisticsForStateArea(P.EStateVariables, "mode", 0))
        contexts = connect.StrVector(["stale"])
        data.getContexts(contexts)
        self.assertEqual(["Neutral", "Task1"], list(contexts))
        statistics = connect.ProfilerStatistics2Vector()
        statistics.append(main)
        self.assertEqual("main", statistics[0].getAreaName())

    def test_failures_reach_the_script(self):
        data = connect.CProfilerData2.createInstance(self.xml)
        with self.assertRaises(ValueError) as caught:
            data.getArea(P.EVariables, "nothing")
        self.assertIn("Area with the given name not found in recorded data!", str(caught.exception))
        self.assertRaises(ValueError, data.getArea, 0x20000099)
        self.assertRaises(ValueError, data.getArea, P.EVariables, "mode", 2)
        self.assertRaises(ValueError, data.getStatisticsForFunction, 0x10, "Task9")
        self.assertRaises(ValueError, P.handle2AreaType, 0x60000000)
        while data.getTimelineIterator().hasNext():
            data.popTimeEvent()
        self.assertRaises(AttributeError, data.popTimeEvent)
        self.assertRaises(AttributeError, data.peekTimeEvent)

    def test_time_line_from_xml_and_binary_alike(self):
        lines = []
        for data in self.exports():
            events = []
            it = data.getTimelineIterator()
            while it.hasNext():
                event = it.next()
                events.append((event.getEventType(), event.getHandle(), event.getValue(), event.getTime()))
            self.assertRaises(AttributeError, it.next)
            lines.append(events)
        self.assertEqual(lines[0], lines[1])
        self.assertEqual(7, len(lines[0]))
        self.assertEqual((E.EEvEnter, 0x10, 0, 10), lines[0][0])
        self.assertEqual((E.EEvExit, 0x11, 0, 50), lines[0][4])

    def test_written_values_in_order(self):
        for data in self.exports():
            counter = data.getArea(P.EVariables, "counter").getHandle()
            values = []
            it = data.getTimelineIterator(E.EEvWrite, counter)
            while it.hasNext():
                values.append(it.next().getValue())
            self.assertEqual([5, 8, 13], values)

    def test_filters_share_one_pass(self):
        data = connect.CProfilerData2.createInstance(self.xml, True)
        writes = data.getTimelineIterator(E.EEvWrite)
        enters = data.getTimelineIterator(E.EEvEnter)
        self.assertEqual(5, writes.next().getValue())
        self.assertTrue(enters.hasNext())
        self.assertEqual(30, data.peekTimeEvent().getTime())
        self.assertEqual(30, enters.next().getTime())
        self.assertFalse(enters.hasNext())
        self.assertFalse(writes.hasNext())
        eights = connect.CProfilerData2.createInstance(self.xml).getTimelineIterator(E.EEvWrite, 0x20000030, 8)
        self.assertEqual(40, eights.next().getTime())
        self.assertFalse(eights.hasNext())

    def test_iterators_and_copies_outlive_the_dropped_data(self):
        data = connect.CProfilerData2.createInstance(self.xml, True)
        it = data.getTimelineIterator(E.EEvAny)
        areas = connect.CProfilerAreaIterator(data, P.EVariables)
        self.assertTrue(it.hasNext())
        buffered = data.peekTimeEvent()
        del data
        gc.collect()
        self.assertEqual(10, buffered.getTime())
        self.assertEqual("counter", areas.next().getAreaName())
        times = []
        while it.hasNext():
            times.append(it.next().getTime())
        self.assertEqual([10, 20, 30, 40, 50, 60, 70], times)

    def test_events_and_handles(self):
        self.assertEqual([E.EEvEnter, 0x10000020], list(E.handle2EventType(0x13000020)))
        self.assertEqual([E.EEvWrite, 0x20000030], list(E.handle2EventType(0x21000030)))
        self.assertEqual(P.EStateVariables, P.handle2AreaType(0x30000001))
        event = E()
        event.setEventType("X")
        self.assertEqual(E.EEvExit, event.getEventType())
        self.assertRaises(ValueError, event.setEventType, "Q")
        self.assertEqual(-1, event.getEventSource())
        self.assertTrue(event.toString().startswith("CProfilerTimeEvent:\n  handle: 0\n  eventType: 5"))

    def test_vector_dword(self):
        values = connect.VectorDWORD()
        values.append(0xFFFFFFFF)
        values.append(7)
        self.assertEqual([0xFFFFFFFF, 7], list(values))
        self.assertEqual([1, 2], list(connect.VectorDWORD([1, 2])))
        self.assertEqual(3, len(connect.VectorDWORD(3)))
        self.assertRaises((OverflowError, TypeError), values.append, -1)


if __name__ == "__main__":
    unittest.main()
