"""The HIL controller through velmora.connect, written the way scripts use
it: temporaries, elements kept from containers after their owners went,
calls from another thread, a program on the target that meets the script at
the channels."""

import os
import threading
import unittest

from velmora import connect

import simsupport

# A program for the default HIL unit: it reads the digital and analog
# outputs a script wrote and sets inputs from them.
PROGRAM = """unsigned int seen;
float level;
int main(void)
{
    seen = *(unsigned int *)0x40000308;
    level = *(float *)0x40000314;
    *(unsigned int *)0x40000304 = seen;
    *(float *)0x40000310 = level / 2;
    return 0;
}
"""

AVAILABLE = 0x80000000
EXAMPLE_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "target", "app.lst")


class HILTest(simsupport.SimulatorTestCase):

    def test_a_script_and_the_program_meet_at_the_channels(self):
        self.download_program(PROGRAM)
        connect.CHILController(self.cmgr).write("HIL.DOUT.DOUT0:1\nAOUT0:4.5")
        execution = connect.CExecutionController(self.cmgr)
        execution.run(connect.CExecutionController.TOUT_10s)
        self.assertEqual(1, connect.CDataController(self.cmgr).evaluate(connect.DuvalinkDebug.fMonitor, "seen").getInt())
        hil = connect.CHILController(self.cmgr)
        self.assertEqual("DIN1:1\nHIL.AIN.AIN0:2.25", hil.read("DIN1\nHIL.AIN.AIN0"))
        separator = connect.DuvalinkHIL.cPathValuePairSeparator
        self.assertEqual(["DIN0:0", "DIN1:1"], hil.read("DIN0" + separator + "DIN1", 64).split(separator))
        del execution, hil

    def test_the_example_program_mirrors_an_output_onto_inputs(self):
        loader = connect.CLoaderController(self.cmgr)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.abspath(EXAMPLE_LIST), False, "")
        self.assertEqual(0, loader.download())
        hil = connect.CHILController(self.cmgr)
        execution = connect.CExecutionController(self.cmgr)
        for level in ("1", "0"):
            hil.write("HIL.DOUT.DOUT0:" + level)
            self.assertEqual(level, execution.call("hilMirror"))
            self.assertEqual("DIN0:%d\nDIN1:%s" % (1 - int(level), level), hil.read("DIN0\nDIN1"))
        del loader, hil, execution

    def test_channels_outlive_their_vector_controller_and_connection(self):
        simsupport.set_hil_channels(self.lib, self.pid, [
            ("Start", "Rig.Keys.Start", None, connect.IHILChannel.mc_cit_DIN, AVAILABLE, 0.0, 0.0),
            ("Heater", "Rig.Power.Heater", "W", connect.IHILChannel.mc_cit_AOUT, AVAILABLE | 1, 0.0, 250.0),
            ("Spare", None, None, connect.IHILChannel.mc_cit_DOUT, 0x7FFFFFFF, 0.0, 0.0)])
        channels = connect.HILChannelVector()
        connect.CHILController(self.cmgr).getChannels(channels)
        kept = channels[1]
        described = connect.CHILController(self.cmgr).getDescriptors()
        del channels
        self.cmgr.disconnect()
        # The IDE goes too, with every object it handed out.
        self.lib.DuvalinkSim_Reset()
        self.assertEqual(("Heater", 3, 0, True, "W", "Rig.Power.Heater", 0.0, 250.0),
                         (kept.getName(), kept.getType(), kept.getIndex(), kept.isAvailable(), kept.getUnit(),
                          kept.getQualifiedName(), kept.getAMin(), kept.getAMax()))
        self.assertEqual(3, len(described))
        heater = described[1]
        del described
        self.assertEqual(("Heater", AVAILABLE | 1, 3, 0), (heater.Name(), heater.Flags(), heater.Type(),
                                                          heater.Index()))
        self.assertEqual("Rig.Power.Heater", heater.PropertyStr(connect.IHILChannel.psQualifiedName))
        self.assertEqual("W", heater.PropertyStr(connect.IHILChannel.psUnit))
        self.assertEqual(None, heater.PropertyStr(7))
        self.assertEqual(250.0, heater.PropertyFlt(connect.IHILChannel.pfAMax))
        self.assertEqual(0, heater.PropertyInt(connect.IHILChannel.piDefault))
        self.assertFalse(connect.CHILChannel("Spare", 1, 0, 0x7FFFFFFF).isAvailable())
        self.assertEqual("", connect.CHILChannel().getName())

    def test_the_constants_of_the_connection_library(self):
        self.assertEqual(0x80000000, connect.IHILChannel.mc_fl_Available)
        self.assertEqual((0, 1, 2, 3), (connect.IHILChannel.mc_cit_DIN, connect.IHILChannel.mc_cit_DOUT,
                                        connect.IHILChannel.mc_cit_AIN, connect.IHILChannel.mc_cit_AOUT))
        self.assertEqual((0, 1, 0, 0, 1), (connect.IHILChannel.psUnit, connect.IHILChannel.psQualifiedName,
                                           connect.IHILChannel.piDefault, connect.IHILChannel.pfAMin,
                                           connect.IHILChannel.pfAMax))
        self.assertEqual((".", ":", "\n"), (connect.DuvalinkHIL.cPathSeparator, connect.DuvalinkHIL.cValueSeparator,
                                            connect.DuvalinkHIL.cPathValuePairSeparator))
        self.assertEqual((0, 1, 0, 1), (connect.DuvalinkHIL.afNone, connect.DuvalinkHIL.afActionString,
                                        connect.DuvalinkHIL.aSnapshot, connect.DuvalinkHIL.aCommit))
        self.assertTrue(hasattr(connect, "IHILInfo"))
        self.assertEqual(4096, connect.CHILController.DEFAULT_READ_BUFFER_SIZE)

    def test_failures_are_exceptions(self):
        hil = connect.CHILController(self.cmgr)
        self.assertRaises(ValueError, hil.read, "DIN0", 0)
        self.assertRaises(ValueError, hil.read, "DIN0", 5)
        self.assertRaises(IOError, hil.write, "DIN0:1")
        self.assertEqual(0, simsupport.set_hil_channels(self.lib, self.pid, []))
        self.assertRaises(IOError, hil.getDescriptors)
        self.assertEqual(0, simsupport.set_hil_channels(self.lib, self.pid, None))
        self.assertRaises(ValueError, hil.getDescriptors)
        channels = connect.HILChannelVector()
        self.assertRaises(IOError, hil.getChannels, channels)
        self.assertEqual(0, len(channels))
        del hil

    def test_another_thread_reads_and_writes(self):
        def work(hil, answers):
            answers.append((hil.write("DOUT1:1"), hil.read("DOUT1")))

        hil = connect.CHILController(self.cmgr)
        answers = []
        worker = threading.Thread(target=work, args=(hil, answers))
        worker.start()
        worker.join()
        self.assertEqual([(None, "DOUT1:1")], answers)
        del hil


if __name__ == "__main__":
    unittest.main()
