"""Device programming and the debug port's flash service through
velmora.connect: the target's flash programmed, read back and verified,
erased, secured and unsecured, and the unit's failures as scripts see
them."""

import unittest

from velmora import _connect
from velmora import connect

import simsupport

FLASH = 0x08000000
SECTOR = 0x1000


class FlashTest(simsupport.SimulatorTestCase):

    def test_programmed_bytes_read_back_and_verify_until_erased(self):
        umi = connect.CUMIController(self.cmgr)
        umi.write(0, connect.DuvalinkUMI.wProgDevice, FLASH + 4, FLASH + 7, connect.VectorBYTE([1, 2, 3, 250]))
        back = connect.VectorBYTE(5, 0xEE)
        umi.read(0, FLASH + 4, FLASH + 7, back)
        self.assertEqual([1, 2, 3, 250, 0xEE], list(back))
        umi.verify(0, FLASH + 4, FLASH + 7)
        data = connect.CDataController(self.cmgr)
        self.assertEqual([0xFF, 1, 2], list(data.readMemory(connect.DuvalinkDebug.fMonitor, 0, FLASH + 3, 3, 1))[:3])

        data.eraseFlash()
        umi.blankCheck(0)
        with self.assertRaises(RuntimeError) as caught:
            umi.verify(0)
        self.assertIn("CUMIController::verify() failed! ", str(caught.exception))
        self.assertEqual("Verify compare failed!", umi.getLastError())
        del umi, data

    def test_an_intel_hex_file_programs_the_flash(self):
        image = self.write_source("image.hex", ":020000040800F2\n:03002000A1B2C3C7\n:00000001FF\n")
        umi = connect.CUMIController(self.cmgr)
        umi.write(0, connect.DuvalinkUMI.wProgDevice, connect.DuvalinkUMI.wFileFormatHex, 0, image)
        back = connect.VectorBYTE(3)
        umi.read(0, FLASH + 0x20, FLASH + 0x22, back)
        self.assertEqual([0xA1, 0xB2, 0xC3], list(back))
        with self.assertRaises(RuntimeError):
            umi.write(0, 0, connect.DuvalinkUMI.wFileFormatHex, 0, image + ".missing")
        self.assertEqual("File does not exist! (%s.missing)" % image, umi.getLastError())
        del umi

    def test_the_cache_reaches_the_flash_with_flush(self):
        umi = connect.CUMIController(self.cmgr)
        umi.write(0, connect.DuvalinkUMI.wProgCache, FLASH, FLASH + 1, connect.VectorBYTE([0x11, 0x22]))
        umi.blankCheck(0, FLASH, FLASH + 1)
        umi.flush(0)
        states = connect.VectorBYTE(3)
        umi.readState(0, 0, FLASH, 3, states)
        self.assertEqual([1, 1, 0], list(states))
        hash = connect.VectorBYTE(connect.DuvalinkUMI.HASH_SIZE)
        umi.readHash(0, 0, FLASH, FLASH + 1, hash)
        self.assertEqual(4, len(hash))
        del umi

    def test_secured_flash_refuses_reading_until_unsecured(self):
        umi = connect.CUMIController(self.cmgr)
        umi.write(0, 0, FLASH + SECTOR, FLASH + SECTOR, connect.VectorBYTE([7]))
        data = connect.CDataController(self.cmgr)
        data.secureFlash(1)
        back = connect.VectorBYTE(1)
        self.assertRaises(RuntimeError, umi.read, 0, FLASH + SECTOR, FLASH + SECTOR, back)
        data.unsecureFlash()
        umi.read(0, FLASH + SECTOR, FLASH + SECTOR, back)
        self.assertEqual([0xFF], list(back))
        with self.assertRaises(IOError) as caught:
            data.eraseFlash(64)
        self.assertIn("Erasing of flash failed!", str(caught.exception))
        del umi, data

    def test_bad_vectors_raise_before_anything_is_sent(self):
        umi = connect.CUMIController(self.cmgr)
        with self.assertRaises(RuntimeError) as caught:
            umi.readHash(0, connect.VectorBYTE(3))
        self.assertIn("Monitor buffer is too small for a required read size!", str(caught.exception))
        self.assertRaises(RuntimeError, umi.write, 0, 0, FLASH, FLASH + 3, connect.VectorBYTE([1]))
        self.assertRaises(RuntimeError, umi.read, 0, FLASH + 1, FLASH, connect.VectorBYTE(4))
        self.assertRaises(ValueError, umi.read, 0, FLASH, FLASH, None)
        del umi

    def test_the_units_constants(self):
        self.assertEqual(0x300, connect.DuvalinkUMI.wOpErase)
        self.assertEqual(0x5300, connect.DuvalinkUMI.wOpErase | connect.DuvalinkUMI.wScopeDevice
                         | connect.DuvalinkUMI.wProgCache)
        self.assertEqual(0x30000, connect.DuvalinkUMI.wFileFormatHex)
        self.assertEqual(4, connect.DuvalinkUMI.HASH_SIZE)
        self.assertEqual(0xB00, _connect.DuvalinkUMI_wOpGetLastError)
        self.assertEqual(4, _connect.DuvalinkUMI_HASH_SIZE)


if __name__ == "__main__":
    unittest.main()
