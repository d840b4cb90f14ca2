"""Code stores through velmora.connect: the download captured in a store,
saved and loaded again as S-record and Intel hex, reports, differences and
item handles that outlive their store."""

import os
import unittest

from velmora import connect

import simsupport

EXAMPLE_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "target", "app.lst")


def items_of(store):
    found = []
    for index in range(store.numItems()):
        item = store.getItem(index)
        data = connect.VectorBYTE()
        item.getData(data)
        found.append((item.getAddress(), list(data)))
    return found


class CodeStoreTest(simsupport.SimulatorTestCase):

    def setUp(self):
        simsupport.SimulatorTestCase.setUp(self)
        loader = connect.CLoaderController(self.cmgr)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.abspath(EXAMPLE_LIST), False, "")
        self.assertEqual(0, loader.download())
        self.data = connect.CDataController(self.cmgr)

    def tearDown(self):
        del self.data
        simsupport.SimulatorTestCase.tearDown(self)

    def test_the_download_saved_as_srecord_and_hex_loads_back_to_the_same_items(self):
        downloaded = self.data.csGetDownloaded(0, os.path.abspath(EXAMPLE_LIST), True)
        self.assertEqual(2, downloaded.numItems())
        self.assertEqual(0x10000, downloaded.getRangeLo())
        saved = [
            ("code.s37", connect.lFormatMotorolaS | connect.lSaveBytes20, connect.sfAddressSize4),
            ("code.hex", connect.lFormatIntelHex, 0),
        ]
        for name, flags, save_flags in saved:
            path = os.path.join(self.folder, name)
            downloaded.save(flags, path, save_flags)
            loaded = connect.CCodeStore(self.cmgr)
            loaded.load(connect.lFormatAuto, path, 0)
            self.assertEqual(items_of(downloaded), items_of(loaded), name)
        with open(os.path.join(self.folder, "code.s37")) as text:
            lines = text.read().splitlines()
        self.assertEqual("S0030000FC", lines[0])
        self.assertTrue(lines[1].startswith("S325000100"), lines[1])
        self.assertEqual("S70500000000FA", lines[-1])

    def test_memory_read_back_and_verified_against_the_download(self):
        code = self.data.csGetDownloaded(0, "", False)
        self.assertEqual(items_of(code), items_of(self.data.csReadMemory(0, code)))
        self.data.writeMemory(connect.DuvalinkDebug.fMonitor, 0, 0x10040, 2, 1, connect.VectorBYTE([1, 2]))
        differs = self.data.csVerifyDownloaded(0, os.path.abspath(EXAMPLE_LIST))
        self.assertEqual(0x10040, differs.getRangeLo())
        self.assertEqual(0x10041, differs.getRangeHi())
        self.assertEqual([(0x10040, [1, 2])], items_of(differs))
        memory = self.data.csReadMemory(0, code)
        dif = self.data.csDif(code, memory)
        original = items_of(code)[0][1][0x40:0x42]
        self.assertEqual([(0x10040, original)], items_of(dif))
        report = os.path.join(self.folder, "report.txt")
        self.assertTrue(dif.reportDif(report, False, "", 0, code, memory))
        with open(report) as text:
            self.assertTrue(text.read().startswith("A:00010040 S:00000002\n  D1:"))

    def test_buffers_constants_and_failures_as_scripts_see_them(self):
        store = connect.CCodeStore(self.cmgr)
        store.insert(0x100, [1, 2, 3])
        buffer = connect.VectorBYTE([0xEE] * 4)
        self.assertEqual(2, store.getBuffer(0x101, buffer))
        self.assertEqual([2, 3, 0xEE, 0xEE], list(buffer))
        self.assertEqual((0, 1, 0xE, 0x60, 8), (connect.cfNoData, connect.cfData, connect.dfReportAllDif,
                                                connect.lSaveBytes80, connect.rfAlign))
        self.assertEqual(-0x7FFC0000, connect.E_OPEN)
        self.assertEqual(connect.E_OPEN + 3, connect.E_ADDRESSRANGE)
        with self.assertRaises(IOError) as missing:
            store.load(connect.lFormatAuto, os.path.join(self.folder, "none.s19"), 0)
        self.assertIn("Can not load file!", str(missing.exception))
        self.assertIn("Cannot open file", str(missing.exception))
        with self.assertRaises(IndexError):
            store.getItem(1)
        with self.assertRaises(AttributeError):
            connect.CCodeStoreItem(self.cmgr).getSize()
        with self.assertRaises(IOError):
            self.data.csGetDownloaded(0, "nosuch.c", False)

    def test_an_item_outlives_its_store(self):
        store = connect.CCodeStore(self.cmgr)
        store.insert(0x200, [9, 8, 7])
        item = store.getItem(0)
        del store
        self.assertEqual((0x200, 0x202, 7), (item.getAddress(), item.getLastAddress(), item.getAt(2)))
        with self.assertRaises(IndexError):
            item.getAt(3)


if __name__ == "__main__":
    unittest.main()
