"""The simulator's trace recording as Python tests steer it: the buffer size
that simsupport sets, seen in the samples a saved document keeps."""

import os
import unittest

from velmora import connect

import simsupport

PROGRAM = """int total;
int main(void)
{
    int i;
    for (i = 0; i < 5; i++)
        total += i;
    return total;
}
"""


class TraceRecordingTest(simsupport.SimulatorTestCase):

    def recorded_samples(self):
        """Records a run of the program with a new document's trigger and
        gives the sample lines of the saved document."""
        doc = connect.CAnalyzerDocController(self.cmgr, connect.CAnalyzerDocController.ANALYZER, "t.trd", "w")
        facade = connect.CDebugFacade(self.cmgr)
        facade.reset()
        doc.start()
        facade.run(connect.CExecutionController.TOUT_10s)
        doc.stop()
        doc.save()
        del doc, facade
        with open(os.path.join(self.folder, "t.trd")) as saved:
            return [line for line in saved.read().splitlines() if line.startswith("TraceSample=")]

    def test_the_buffer_size_limits_the_samples_kept(self):
        self.download_program(PROGRAM)
        everything = self.recorded_samples()
        self.assertGreater(len(everything), 20)
        self.assertEqual(-2, simsupport.set_trace_buffer_size(self.lib, 0))
        self.assertEqual(0, simsupport.set_trace_buffer_size(self.lib, 4))
        newest = self.recorded_samples()
        self.assertEqual(everything[-4:], newest)


if __name__ == "__main__":
    unittest.main()
