"""What the simulator's documents offer Python tests before any document is
open: the busy count of simsupport and the document option destination."""

import unittest

from velmora import connect

import simsupport


class SimDocumentsTest(simsupport.SimulatorTestCase):

    def test_busy_count_is_set_for_a_running_instance_only(self):
        self.assertEqual(0, simsupport.set_document_busy(self.lib, self.pid, 3))
        self.assertEqual(0, simsupport.set_document_busy(self.lib, self.pid, 0))
        self.assertEqual(-1, simsupport.set_document_busy(self.lib, self.pid + 1, 3))

    def test_options_of_a_document_that_is_not_open_are_unknown(self):
        ide = connect.CIDEController(self.cmgr)
        with self.assertRaises(IOError) as raised:
            ide.getOptionStr('/Document/"my trace.trd"/Trigger.Active')
        self.assertIn("Unknown option: /Document/\"my trace.trd\"/Trigger.Active", str(raised.exception))
        ide.closeAllDocuments()
        ide.saveAllDocuments()
        del ide


if __name__ == "__main__":
    unittest.main()
