"""The IDE's script service, files on the IDE's machine and the TLB entries
of an MPC5xxx core through velmora.connect."""

import os
import shutil
import tempfile
import unittest

from velmora import connect

import simsupport

PROGRAM = "int total = 40;\nint main(void)\n{\n    return total;\n}\n"

# The README's example, run as written from the script's folder.
README_SNIPPET = """
files = connect.CRemoteFileController(cmgr)
files.writeToRemote("report.xml", "report.xml")     # local file, then the path on the IDE's machine
print(files.exists("report.xml"))
files.readFromRemote("report.xml", "report-back.xml")
files.remove("report.xml")
"""


class ScriptServiceTest(simsupport.SimulatorTestCase):

    def test_functions_of_the_script_service(self):
        self.download_program(PROGRAM, "tulv.c")
        script = connect.CTULVScript(self.cmgr)
        In = connect.STULV_IN
        self.assertEqual(0, script.service(In.fAPIPrintString, "from Python", "", "", "", 0, 0, 0, 0, 0, 0))
        self.assertEqual("from Python", script.getLastOutputText())
        self.assertEqual(42, script.service(In.fAPIEvaluate, "total + 2", "", "", "", 0, 0, 0, 0, 0, 0))
        self.assertEqual("total + 2 = 42", script.getLastOutputText())
        # A warning of the IDE comes back as text, not as an exception.
        self.assertEqual(0, script.service(In.fAPIReadInt, "", "", "", "", 0x7FFFFFF0, 4, 0, 0, 0, 0))
        self.assertEqual("The target's memory at 0x7FFFFFF0 can not be read. / [0x7FFFFFF0] = ?",
                         script.getLastOutputText())
        with self.assertRaises(IOError) as caught:
            script.service(In.fAPISleep, "", "", "", "", 10, 0, 0, 0, 0, 0)
        self.assertIn("Call to 'velm::CTULVScript::service' failed!", str(caught.exception))
        self.assertRaises(ValueError, script.service, In.fAPIPrintString, "x" * 256, "", "", "", 0, 0, 0, 0, 0, 0)
        del script

    def test_records_and_the_service_id(self):
        self.assertEqual((0, 10, 53, 78, 128, 191),
                         (connect.STULV_IN.fInit, connect.STULV_IN.fAPIPrintString, connect.STULV_IN.fAPIEvaluate,
                          connect.STULV_IN.fAPITerminalConnect, connect.STULV_IN.fAPI_HBRENMOR_First,
                          connect.STULV_IN.fAPI_HBRENMOR_Last))
        request = connect.STULV_IN()
        self.assertEqual((0, "", 0), (request.m_byFunction, request.m_szString1, request.m_lInt8))
        request.m_szString2 = "y" * 255
        self.assertEqual("y" * 255, request.m_szString2)
        # A string that does not fit its field is refused, not cut.
        self.assertRaises(TypeError, setattr, request, "m_szString3", "z" * 256)
        self.assertEqual("", request.m_szString3)
        answer = connect.STULV_OUT()
        self.assertEqual((0, ""), (answer.m_lRetVal, answer.m_szPrint))
        self.assertIn("GUID", repr(connect.cvar.SERVICE_TULV))
        with self.assertRaises(AttributeError):
            connect.cvar.SERVICE_TULV = None


class RemoteFileTest(simsupport.SimulatorTestCase):

    def setUp(self):
        simsupport.SimulatorTestCase.setUp(self)
        self.host = tempfile.mkdtemp(prefix="velm-py-host-")
        self.assertEqual(0, simsupport.set_host_folder(self.lib, self.pid, self.host))

    def tearDown(self):
        shutil.rmtree(self.host, ignore_errors=True)
        simsupport.SimulatorTestCase.tearDown(self)

    def test_a_file_copied_to_the_host_and_back(self):
        local = os.path.join(self.folder, "out.bin")
        contents = bytes(bytearray(range(256))) * 3
        with open(local, "wb") as out:
            out.write(contents)
        files = connect.CRemoteFileController(self.cmgr)
        files.writeToRemote(local, "copy.bin")
        with open(os.path.join(self.host, "copy.bin"), "rb") as copied:
            self.assertEqual(contents, copied.read())
        back = os.path.join(self.folder, "back.bin")
        files.readFromRemote("copy.bin", back)
        with open(back, "rb") as read:
            self.assertEqual(contents, read.read())
        self.assertTrue(files.exists("copy.bin"))
        self.assertTrue(files.remove("copy.bin"))
        self.assertFalse(files.exists("copy.bin"))
        self.assertFalse(files.remove("copy.bin"))
        with self.assertRaises(IOError) as caught:
            files.exists("../outside.txt")
        self.assertIn("leaves the host folder", str(caught.exception))
        del files

    def test_the_readme_example_runs(self):
        here = os.getcwd()
        os.chdir(self.folder)
        try:
            with open("report.xml", "w") as report:
                report.write("<report/>\n")
            exec(README_SNIPPET, {"connect": connect, "cmgr": self.cmgr})
            with open("report-back.xml") as back:
                self.assertEqual("<report/>\n", back.read())
        finally:
            os.chdir(here)
        self.assertEqual([], os.listdir(self.host))


class TLBTest(simsupport.SimulatorTestCase):

    def test_an_entry_written_reads_back(self):
        tlb = connect.CMPC5xxxController(self.cmgr)
        entry = connect.STLBEntry()
        entry.m_dwMAS1 = 0x80000000
        entry.m_dwMAS2 = 0x40000008
        entry.m_dwMAS3 = 0x4000003F
        entry.m_dwMAS4 = 0x100
        entry.m_dwMAS6 = 0xFFFFFFFF
        tlb.setTLB(17, entry)
        back = tlb.getTLB(17)
        self.assertEqual((0x80000000, 0x40000008, 0x4000003F, 0x100, 0xFFFFFFFF),
                         (back.m_dwMAS1, back.m_dwMAS2, back.m_dwMAS3, back.m_dwMAS4, back.m_dwMAS6))
        self.assertEqual(0, tlb.getTLB(16).m_dwMAS1)
        self.assertRaises(IndexError, tlb.getTLB, 256)
        self.assertEqual(5, connect.maTLBPowerPC)
        del tlb

    def test_none_as_the_object_is_refused_before_the_other_arguments(self):
        cases = [
            (connect.CMPC5xxxController.getTLB, (None, None), "CMPC5xxxController_getTLB", "CMPC5xxxController"),
            (connect.CRemoteFileController.exists, (None, None), "CRemoteFileController_exists",
             "CRemoteFileController"),
        ]
        for method, arguments, wrapper, name in cases:
            function = getattr(method, "__func__", method)
            with self.assertRaises(ValueError) as caught:
                function(*arguments)
            self.assertEqual("invalid null reference in method '%s', argument 1 of type 'velm::%s *'" % (wrapper, name),
                             str(caught.exception))


if __name__ == "__main__":
    unittest.main()
