"""Emitters and their output streams as scripts use them: string and file
streams, events written through the flat functions and the proxy classes,
temporaries, chained calls, and streams and emitters dropped in any order."""
import gc
import os
import shutil
import sys
import tempfile
import threading
import unittest
import xml.dom.minidom

from velmora import connect
from velmora import _connect


def emit_record(emitter):
    emitter.startDocument(True)
    emitter.mapStart(connect.IEmitter.EYAML_BLOCK_STYLE, False)
    emitter.writeString("testResult")
    emitter.mapStart()
    emitter.writeMappingPair("testId", "t<1>")
    emitter.writeMappingPair("passed", True)
    emitter.writeMappingPair("steps", 3)
    emitter.writeMappingPair("offset", -2)
    emitter.writeMappingPair("time", 0.5)
    emitter.writeString("errors")
    emitter.sequenceStart()
    emitter.writeString('say "no"')
    emitter.writeString("R&D")
    emitter.sequenceEnd()
    emitter.mapEnd()
    emitter.mapEnd()
    emitter.endDocument(True)


XML_RECORD = ("<testResult>\n"
              "  <testId>t&lt;1&gt;</testId>\n"
              "  <passed>1</passed>\n"
              "  <steps>3</steps>\n"
              "  <offset>-2</offset>\n"
              "  <time>0.5</time>\n"
              "  <errors>\n"
              "    <item>say &quot;no&quot;</item>\n"
              "    <item>R&amp;D</item>\n"
              "  </errors>\n"
              "</testResult>\n")
XML_DECLARATION = '<?xml version="1.0" encoding="UTF-8" ?>\n'
CSV_TABLE = ('"testId";"passed";"steps";"offset";"time";"errors";\n'
             '"t<1>";"true";"3";"-2";"0.5";"say \'no\'\nR&D"\n')


class FlatNamesTest(unittest.TestCase):

    def test_emitter_classes_have_the_contract_names(self):
        names = [
            "IStream_write", "IStream_close", "delete_IStream", "IStream_swigregister",
            "new_CStringStream", "CStringStream_getString", "delete_CStringStream",
            "CStringStream_swigregister",
            "new_CFileStream", "delete_CFileStream", "CFileStream_swigregister",
            "IEmitter_startStream", "IEmitter_endStream", "IEmitter_startDocument",
            "IEmitter_endDocument", "IEmitter_mapStart", "IEmitter_mapEnd", "IEmitter_writeMapEnd",
            "IEmitter_sequenceStart", "IEmitter_sequenceEnd", "IEmitter_writeSequenceEnd",
            "IEmitter_writeString", "IEmitter_writeText", "IEmitter_writeMappingPair",
            "IEmitter_getRow", "IEmitter_getLineNumber", "IEmitter_setLineNumber",
            "IEmitter_getIndent", "IEmitter_setIndent", "IEmitter_escapeSpecialChars",
            "IEmitter_flush", "delete_IEmitter", "IEmitter_swigregister",
            "EmitterFactory_createYamlEmitter", "EmitterFactory_createXMLEmitter",
            "EmitterFactory_createCSVEmitter",
            "EmitterFactory_swigregister",
        ]
        missing = [name for name in names if not hasattr(_connect, name)]
        self.assertEqual([], missing)
        self.assertFalse(hasattr(_connect, "new_IEmitter"))
        self.assertFalse(hasattr(_connect, "new_IStream"))

    def test_class_constants(self):
        self.assertEqual((0, 1, 2), (_connect.IEmitter_EYAML_ANY_STYLE, _connect.IEmitter_EYAML_FLOW_STYLE,
                                     _connect.IEmitter_EYAML_BLOCK_STYLE))
        self.assertEqual((0, 1, 2), (_connect.IEmitter_ETestReportConfig,
                                     _connect.IEmitter_ETestReportStatistics, _connect.IEmitter_ETestReport))
        self.assertEqual(-1, _connect.IEmitter_LINE_NUM_NOT_SET)


class StringStreamTest(unittest.TestCase):

    def test_xml_of_a_record(self):
        stream = connect.CStringStream()
        emitter = connect.EmitterFactory.createXMLEmitter(stream)
        emitter.startStream()
        emit_record(emitter)
        emitter.endStream()
        self.assertEqual(XML_DECLARATION + XML_RECORD, stream.getString())

    def test_csv_of_a_record(self):
        stream = connect.CStringStream()
        emitter = connect.EmitterFactory.createCSVEmitter(stream, ";", True)
        emit_record(emitter)
        emitter.endStream()
        self.assertEqual(CSV_TABLE, stream.getString())

    def test_yaml_of_a_record(self):
        stream = connect.CStringStream()
        emitter = connect.EmitterFactory.createYamlEmitter(stream)
        emitter.startStream()
        emit_record(emitter)
        emitter.endStream()
        self.assertEqual("testResult:\n"
                         "  testId: t<1>\n"
                         "  passed: true\n"
                         "  steps: 3\n"
                         "  offset: -2\n"
                         "  time: 0.5\n"
                         "  errors:\n"
                         "  - say \"no\"\n"
                         "  - R&D\n", stream.getString())

    def test_csv_without_stream_keeps_rows(self):
        emitter = connect.EmitterFactory.createCSVEmitter(None, ",", True)
        emit_record(emitter)
        emitter.endStream()
        self.assertEqual(1, emitter.getLineNumber())
        row = connect.StrVector()
        emitter.getRow(row, -1)
        self.assertEqual(("testId", "passed", "steps", "offset", "time", "errors"), tuple(row))
        emitter.getRow(row, 0)
        self.assertEqual("say 'no'\nR&D", row[5])
        self.assertRaises(IndexError, emitter.getRow, row, 1)

    def test_pair_format_with_collection_values_is_well_formed(self):
        stream = connect.CStringStream()
        emitter = connect.EmitterFactory.createXMLEmitter(stream)
        emitter.startStream()
        emitter.mapStart(connect.IEmitter.EYAML_ANY_STYLE, True)
        emitter.writeString("list")
        emitter.sequenceStart()
        emitter.writeString("a\x01b")
        emitter.sequenceEnd()
        emitter.writeString("map")
        emitter.mapStart(connect.IEmitter.EYAML_ANY_STYLE, True)
        emitter.writeMappingPair("k", "&amp;")
        emitter.mapEnd()
        emitter.mapEnd()
        document = xml.dom.minidom.parseString(
            (stream.getString() + "").replace(XML_DECLARATION, XML_DECLARATION + "<r>") + "</r>")
        values = [node.firstChild.data for node in document.getElementsByTagName("value")
                  if node.firstChild.nodeType == node.TEXT_NODE and node.firstChild.data.strip()]
        self.assertEqual([u"&amp;"], values)
        self.assertEqual(u"a\ufffdb", document.getElementsByTagName("item")[0].firstChild.data)

    def test_misplaced_events_raise(self):
        stream = connect.CStringStream()
        emitter = connect.EmitterFactory.createXMLEmitter(stream)
        self.assertRaises(AttributeError, emitter.mapEnd)
        emitter.mapStart()
        try:
            emitter.mapStart()
            self.fail("a map was taken as key")
        except Exception as e:
            self.assertTrue(str(e).startswith("Mapping is not allowed as mapping key!"), str(e))
        self.assertRaises(NotImplementedError, emitter.getRow, connect.StrVector(), 0)
        self.assertRaises(ValueError, connect.EmitterFactory.createXMLEmitter, None)
        csv = connect.EmitterFactory.createCSVEmitter(None, ",", True)
        csv.mapStart()
        csv.writeString("early")
        self.assertRaises(AttributeError, csv.writeString, "value")

    def test_indent_and_line_number(self):
        emitter = connect.EmitterFactory.createXMLEmitter(connect.CStringStream())
        self.assertEqual(-1, emitter.getLineNumber())
        emitter.setLineNumber(4)
        emitter.setIndent("  ")
        self.assertEqual((4, "  "), (emitter.getLineNumber(), emitter.getIndent()))


class OwnershipTest(unittest.TestCase):

    def test_emitter_keeps_a_temporary_stream_alive(self):
        emitter = connect.EmitterFactory.createXMLEmitter(connect.CStringStream())
        gc.collect()
        for _ in range(100):
            emitter.writeString("kept")
        emitter.flush()
        self.assertEqual(-1, emitter.getLineNumber())

    def test_stream_outlives_its_emitter(self):
        stream = connect.CStringStream()
        emitter = connect.EmitterFactory.createXMLEmitter(stream)
        emitter.writeString("x")
        del emitter
        stream.write("y")
        stream.close()
        self.assertEqual("xy", stream.getString())

    def test_emitter_outlives_the_scripts_stream(self):
        stream = connect.CStringStream()
        emitter = connect.EmitterFactory.createCSVEmitter(stream, ",", False)
        del stream
        emit_record(emitter)
        emitter.writeText("")
        emitter.endStream()
        del emitter

    def test_chained_calls(self):
        stream = connect.CStringStream()
        connect.EmitterFactory.createXMLEmitter(stream).writeString("a<b")
        self.assertEqual("a&lt;b", stream.getString())
        self.assertEqual("&quot;", connect.EmitterFactory.createXMLEmitter(stream).escapeSpecialChars('"'))

    def test_emitters_in_other_threads(self):
        results = {}

        def work(index):
            stream = connect.CStringStream()
            emitter = connect.EmitterFactory.createCSVEmitter(stream, ";", True)
            emit_record(emitter)
            emitter.endStream()
            results[index] = stream.getString()

        threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual([CSV_TABLE] * 4, [results[i] for i in range(4)])


class FileStreamTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def read(self, name):
        with open(os.path.join(self.folder, name)) as f:
            return f.read()

    def test_write_append_and_close(self):
        path = os.path.join(self.folder, "out.txt")
        stream = connect.CFileStream(path)
        stream.write("a\n")
        stream.close()
        stream = connect.CFileStream(path, True)
        stream.write("b\n")
        stream.close()
        self.assertEqual("a\nb\n", self.read("out.txt"))
        self.assertRaises(IOError, stream.write, "c")

    def test_xml_report_into_file_after_the_script_dropped_the_stream(self):
        path = os.path.join(self.folder, "report.xml")
        emitter = connect.EmitterFactory.createXMLEmitter(connect.CFileStream(path))
        emitter.startStream()
        emit_record(emitter)
        emitter.endStream()
        del emitter  # the last owner of the stream closes the file
        self.assertEqual(XML_DECLARATION + XML_RECORD, self.read("report.xml"))

    def test_unwritable_file_raises(self):
        path = os.path.join(self.folder, "missing", "out.txt")
        try:
            connect.CFileStream(path)
            self.fail("opened " + path)
        except IOError as e:
            self.assertTrue(str(e).startswith("Can not open file for writing!"), str(e))

    def test_full_disk_raises(self):
        stream = connect.CFileStream("/dev/full")
        emitter = connect.EmitterFactory.createCSVEmitter(stream, ",", True)
        emit_record(emitter)
        self.assertRaises(IOError, emitter.endStream)
        stream = connect.CFileStream("/dev/full")
        stream.write("x")
        self.assertRaises(IOError, stream.close)

    def test_emitter_over_closed_file_raises(self):
        stream = connect.CFileStream(os.path.join(self.folder, "closed.xml"))
        stream.close()
        emitter = connect.EmitterFactory.createXMLEmitter(stream)
        self.assertRaises(IOError, emitter.startStream)
        del stream
        self.assertRaises(IOError, emitter.writeString, "x")


class YamlValuesTest(unittest.TestCase):
    """The root of the test model and the YAML utilities as scripts see
    them: registered names, kind constants, temporaries and threads."""

    def test_registered_names(self):
        present = ["new_CYAMLUtil", "delete_CYAMLUtil", "CYAMLUtil_swigregister",
                   "delete_CTestObject", "CTestObject_swigregister", "CTestObject_getTestObjType",
                   "CTestObject_copy", "CTestObject_isEmpty", "CTestObject_toString",
                   "CTestObject_assign", "CTestObject_setConst", "CTestObject_checkConst"]
        self.assertEqual([], [name for name in present if not hasattr(_connect, name)])
        # The root is abstract, and the cast to a YAML value stays in the
        # library with the YAML values (the record and list casts are
        # offered: test_object_casts).
        for absent in ["new_CTestObject", "CYAMLUtil_cto2cyo",
                       "CYAMLUtil_emitterToEngineStyle", "emitterToEngineStyle"]:
            self.assertFalse(hasattr(_connect, absent), absent)

    def test_kind_constants(self):
        kinds = [connect.CTestObject.EYAMLScalar, connect.CTestObject.EYAMLBool,
                 connect.CTestObject.EYAMLEnum, connect.CTestObject.EYAMLSeqence,
                 connect.CTestObject.EYAMLMap, connect.CTestObject.ETestBase,
                 connect.CTestObject.ETestBaseList]
        self.assertEqual(list(range(7)), kinds)
        self.assertEqual(4, _connect.CTestObject_EYAMLMap)

    def test_root_cannot_be_made_by_a_script(self):
        self.assertRaises((AttributeError, TypeError, RuntimeError), connect.CTestObject)

    def test_utilities_as_temporaries_and_from_threads(self):
        # Made and dropped at once, kept in a list, dropped in any order.
        connect.CYAMLUtil()
        kept = [connect.CYAMLUtil() for _ in range(20)]
        del kept[::2]
        gc.collect()
        errors = []

        def work():
            try:
                for _ in range(200):
                    connect.CYAMLUtil()
            except Exception as e:  # pragma: no cover - reported below
                errors.append(e)

        threads = [threading.Thread(target=work) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual([], errors)
        self.assertEqual(10, len(kept))


if __name__ == "__main__":
    unittest.main()
