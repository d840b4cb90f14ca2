"""Data acquisition through velmora.connect: a variable that the running
program increments, sampled at a period and converted to typed values;
inputs of the HIL unit; the failures as scripts see them."""

import unittest

from velmora import connect

import simsupport

PROGRAM = """unsigned int counter;
float ratio;
int main(void)
{
    ratio = 0.5;
    while (1) {
        counter++;
    }
    return 0;
}
"""


class DAQTest(simsupport.SimulatorTestCase):

    def run_program(self):
        execution = connect.CExecutionController(self.cmgr)
        execution.run()
        # Each status query while running advances the target by a slice.
        for _ in range(2):
            execution.getCPUStatus()
        execution.stop()
        del execution

    def test_a_counter_of_the_running_program_sampled_and_converted(self):
        self.download_program(PROGRAM)
        daq = connect.CDAQController(self.cmgr)
        daq.configReset()
        self.assertEqual(8, daq.info().getMaxItemSize())
        index = daq.configAdd("counter", connect.CDAQController.daqSample1ms)
        self.assertEqual(0, index)
        self.assertEqual(1, daq.configAdd("ratio", connect.CDAQController.daqSample10ms))
        daq.enableGlobal(True)
        daq.enableCore(True)
        self.run_program()
        status = daq.status()
        self.assertTrue(status.getGlobalEnable())
        self.assertFalse(status.getOverflow())

        samples = connect.DAQSampleVector()
        daq.read(samples, 200)
        counters = [sample for sample in samples if sample.getIndex() == 0]
        self.assertGreater(len(counters), 3)
        values = [daq.getDataValue(sample).getLong() for sample in counters]
        self.assertEqual(sorted(values), values)
        self.assertLess(values[0], values[-1])
        times = [sample.getTime() for sample in counters]
        self.assertEqual([1000] * (len(times) - 1), [b - a for a, b in zip(times, times[1:])])
        self.assertEqual(4, len(counters[0].getData()))

        ratio = daq.getDataValue([sample for sample in samples if sample.getIndex() == 1][-1])
        self.assertEqual(0.5, ratio.getDouble())
        self.assertEqual(connect.SType.tFloat, ratio.getType().m_byType)

        # A sample kept from the vector outlives it.
        kept = samples[0]
        del samples
        self.assertEqual(0, kept.getIndex())
        del daq

    def test_failures_raise_and_leave_the_interpreter_alive(self):
        self.download_program(PROGRAM)
        daq = connect.CDAQController(self.cmgr)
        with self.assertRaises(ValueError) as caught:
            daq.configAddDIN(0)
        self.assertIn("DAQ Add failed.", str(caught.exception))
        daq.configReset()
        daq.configAddDINMask(3, connect.CDAQController.daqSample10ms)
        stranger = connect.CDAQSample()
        self.assertEqual(0, stranger.getIndex())
        self.assertEqual(0, len(stranger.getData()))
        with self.assertRaises(IOError) as caught:
            daq.getDataValue(connect.CDAQSample(4, 0, connect.VectorBYTE([1]), 0))
        self.assertIn("DAQ getDataValue failed.", str(caught.exception))
        status = connect.CDAQStatus(5, 1, 2, 3, True, False, True)
        self.assertEqual((5, True, False), (status.getTime(), status.getOverflow(), status.getGlobalEnable()))
        del daq


if __name__ == "__main__":
    unittest.main()
