"""Reading a binary trace export from a script: samples one by one through
an iterator that keeps its data object alive, the reader's working sample,
the format read from the header, on-chip data and AUX channels, and the
failures."""

import gc
import os
import shutil
import struct
import tempfile
import unittest

from velmora import connect

F = connect.CTraceBinExportFormat


def header2(buses, flags, maus, status_bytes):
    return struct.pack("<bbbHbb", 2, 0, buses, flags, maus, status_bytes) + b"\0" * 10


def default_sample(index, time, address, area, data, status):
    """A sample of the default layout (flags 0x13F, one bus, four status bytes)."""
    return struct.pack("<HqHqQHI", 0x13F, index, 0, time, address, area, data) + bytes(bytearray(status))


SAMPLES = [(1, 100, 0x1000, 7, 0xDEADBEEF, [1, 2, 3, 4]),
           (2, 110, 0x1004, 7, 0x12, [0, 0, 0, 0]),
           (3, 125, 0x1008, 8, 0x7, [9, 8, 7, 6])]

# Own flags 0x1C0 (presence flags, on-chip data, AUX): two messages of 12
# and 8 bits, then a digital and a float AUX channel.
OCD_AUX = (struct.pack("<H", 0xC0) + struct.pack("<BBBBBB", 2, 12, 0x12, 0x34, 8, 0xFF) +
           struct.pack("<BbBB", 2, 1, 0x03, 1) + struct.pack("<bBf", 32, 0xCC, 2.5))


class TraceDataTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.trace = os.path.join(self.folder, "trace.bin")
        self.write(self.trace, header2(1, 0x13F, 4, 4) + b"".join(default_sample(*s) for s in SAMPLES))

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, path, data):
        with open(path, "wb") as out:
            out.write(data)

    def test_the_samples_one_by_one(self):
        data = connect.CTraceData.createInstance(self.trace, F())
        samples = data.getTimelineIterator()
        del data
        gc.collect()
        seen = []
        status = connect.VectorBYTE()
        while samples.hasNext():
            sample = samples.next()
            sample.getBusStatus(status)
            self.assertTrue(sample.isTraceItem(F.ETimeStampItem))
            self.assertFalse(sample.isTraceItem(F.EAUXItem))
            seen.append((sample.getSampleIndex(), sample.getTime(), sample.getAddress(0), sample.getMemArea(0),
                         sample.getData(0), list(status)))
        self.assertEqual([tuple(s) for s in SAMPLES], seen)
        self.assertFalse(samples.hasNext())
        self.assertRaises(AttributeError, samples.next)
        self.assertRaises(AttributeError, samples.nextAsSPtr)

    def test_next_as_sptr_hands_out_the_working_sample(self):
        samples = connect.CTraceData.createInstance(self.trace, F()).getTimelineIterator()
        held = samples.nextAsSPtr()
        self.assertEqual(100, held.getTime())
        copy = samples.next()
        self.assertEqual(110, held.getTime())
        self.assertTrue(samples.hasNext())
        self.assertEqual(125, held.getTime())
        self.assertEqual(110, copy.getTime())

    def test_the_format_read_from_the_header(self):
        self.write(self.trace, header2(2, 0x0B, 8, 1) + struct.pack("<qQQII", 5, 0x10, 0x20, 1, 2))
        fmt = F()
        data = connect.CTraceData.createInstance(self.trace, fmt)
        self.assertEqual((2, 0x0B, 8, 1), (fmt.getNumOfCpuBuses(), fmt.getPresenceFlags(), fmt.getNumMAUs(),
                                           fmt.getNumBusStatusBytes()))
        self.assertEqual(2, data.getBinaryExportConfig().getNumOfCpuBuses())
        sample = data.getTimelineIterator().next()
        self.assertEqual([0x10, 0x20, 1, 2], [sample.getAddress(0), sample.getAddress(1), sample.getData(0),
                                              sample.getData(1)])
        with self.assertRaises(IndexError):
            sample.getAddress(2)
        self.assertRaises(IndexError, sample.getData, -1)
        self.assertEqual("", data.getParserWarnings())
        data.closeParser()
        self.assertRaises(AttributeError, data.getBinaryExportConfig)
        self.assertEqual("", data.getParserWarnings())

    def test_on_chip_data_and_aux_channels(self):
        self.write(self.trace, OCD_AUX)
        fmt = F().setHeader(False).setTraceItemFlags(0x1C0)
        sample = connect.CTraceData.createInstance(self.trace, fmt).getTimelineIterator().next()
        on_chip = connect.VectorDWORD()
        sample.getOnChipData(on_chip)
        self.assertEqual([0x12, 0x34, 0xFF], list(on_chip))
        channels = connect.StrVector(["left over"])
        sample.getAuxChannels(channels)
        self.assertEqual(["XAO12", "XDI3"], list(channels))
        self.assertEqual(2.5, sample.getAuxData("XAO12"))
        self.assertEqual(1.0, sample.getAuxData("XDI3"))
        self.assertRaises(ValueError, sample.getAuxData, "XAI0")
        self.assertTrue(sample.toString().endswith("\n  onChipData:\n    12 34 ff \n"
                                                   "  auxData:\n        XAO12: 2.5    XDI3: 1"))

    def test_failures(self):
        self.assertRaises(ValueError, connect.CTraceData.createInstance, self.trace, None)
        self.assertRaises(IOError, connect.CTraceData.createInstance, os.path.join(self.folder, "none.bin"), F())
        # The third sample is cut short: reading stops for good after the failure.
        self.write(self.trace, b"".join(default_sample(*s) for s in SAMPLES)[:-5])
        samples = connect.CTraceData.createInstance(self.trace, F().setHeader(False)).getTimelineIterator()
        samples.next()
        samples.next()
        self.assertRaises(IOError, samples.hasNext)
        self.assertFalse(samples.hasNext())
        self.assertRaises(ValueError, connect.CTraceTimelineIterator, None)
        self.assertEqual(0, connect.CTraceTimeEvent().getTime())


if __name__ == "__main__":
    unittest.main()
