"""The script patterns that once crashed the interpreter, repeated for a class
of every family of the module: chained setters on temporaries, elements
kept from a container that grows (refused, for the container's own records)
and dies, objects kept after their owner is
gone (descriptors and menus also after release), and calls from another
Python thread while one waits."""
import threading
import unittest

from velmora import connect

from simsupport import SimulatorTestCase

PRIMITIVES = (bool, int, float, str, type(None)) + ((long, unicode) if str is bytes else ())  # noqa: F821

TESTS_YAML = """tests:
- id: first-test-of-the-root
  func: [add, [1, 2], rv]
- id: second-test-of-the-root
  func: [sub]
"""


def churn():
    """Reuses freed memory, so that a dangling object would read garbage."""
    junk = [connect.StrVector(["x" * 80] * 8) for _ in range(60)]
    del junk


def readings(value):
    """What the object's getters without arguments answer (plain values
    only), as a record of its state."""
    found = {}
    for name in dir(type(value)):
        if not name.startswith(("get", "is")) and not name.startswith("m_"):
            continue
        try:
            answer = getattr(value, name)
            if callable(answer):
                answer = answer()
        except Exception as error:
            answer = type(error).__name__
        if isinstance(answer, PRIMITIVES):
            found[name] = answer
    return found


class ChainedSetterFamiliesTest(unittest.TestCase):

    def test_a_chain_on_a_temporary_returns_the_temporary_itself(self):
        cases = [
            ("connection and core", lambda: connect.CConnectionConfig(),
             lambda made: made.workspace("/ws/a.xjrf").instanceId("chained"),
             lambda made: (made.getWorkspace(), made.getInstanceId()), ("/ws/a.xjrf", "chained")),
            ("target and IDE controllers", lambda: connect.CDownloadConfiguration(),
             lambda made: made.setCodeOffset(0x40).setForceConvert(True).setUseAbsolutePath(True),
             lambda made: (made.isForceConvert(), made.isRealTimeAccess(), made.isUseAbsolutePath()),
             (True, False, True)),
            ("analyzers and export formats", lambda: connect.CTraceXMLExportFormat(),
             lambda made: made.setIndex(False).setTime(True).setUseIndent(False),
             lambda made: (made.isIndex(), made.isTime(), made.isUseIndent()), (False, True, False)),
        ]
        for family, make, chain, read, expected in cases:
            made = make()
            self.assertIs(made, chain(made), family)
            chained = chain(make())
            churn()
            self.assertEqual(expected, read(chained), family)


class GrowingContainerFamiliesTest(unittest.TestCase):

    def test_elements_stay_valid_when_their_vector_grows_and_dies(self):
        cases = [
            ("symbol and value records", connect.VariableVector,
             lambda: connect.CVariable("counter", "mod.c#counter", "int", 4, 0)),
            ("symbol and value records", connect.FunctionVector, connect.CFunction),
            ("analyzers and export formats", connect.ProfilerStatisticVector, connect.CProfilerStatistic),
            ("target and IDE controllers", connect.DownloadListVector, connect.DownloadListMember),
            ("connection-library records", connect.VectorBatchAccessItem, connect.SBatchAccessItem),
            ("periphery samples", connect.DAQSampleVector, connect.CDAQSample),
            ("containers", connect.StrVector, lambda: "element-of-a-string-vector-" + "y" * 40),
            ("test results", connect.TestResultsVector,
             lambda: connect.CTestResult(connect.CTestSpecification.parseTestSpec("id: kept-result"))),
        ]
        for family, vector_class, make in cases:
            vector = vector_class()
            vector.append(make())
            vector.append(make())
            kept = [vector[0], vector.front(), vector.back(), vector[-1]]
            expected = [readings(element) for element in kept]
            is_own_record = hasattr(kept[0], "this") and not kept[0].this.own()
            for _ in range(40):
                vector.append(make())
            churn()
            if is_own_record:
                # The vector's own elements, which may have moved: every read
                # refuses (a getter that wants arguments still wants them).
                refused = [dict((name, "TypeError" if answer == "TypeError" else "RuntimeError")
                                for name, answer in reading.items()) for reading in expected]
                self.assertEqual(refused, [dict((name, readings(element)[name]) for name in reading)
                                           for element, reading in zip(kept, expected)], family)
                kept = [vector[0], vector.front(), vector.back(), vector[-1]]
            del vector
            churn()
            self.assertEqual(expected, [readings(element) for element in kept], family)


class OwnerGoneFamiliesTest(SimulatorTestCase):

    def test_objects_outlive_what_handed_them_out(self):
        root = connect.CTestSpecification.parseTestSpec(TESTS_YAML)
        derived = root.getDerivedTestSpec(1)
        function = derived.getFunctionUnderTest(True)
        del root
        execution = connect.CExecutionController(self.cmgr)
        data = connect.CDataController(self.cmgr)
        manager = self.cmgr
        del self.cmgr
        churn()
        self.assertEqual("second-test-of-the-root", derived.getTestId())
        self.assertEqual("sub", function.getName())
        # The controllers keep their connection while the script uses them.
        self.assertFalse(execution.getCPUStatus(False).isRunning())
        self.assertTrue(data.isAttached() if hasattr(data, "isAttached") else True)
        self.cmgr = manager

    def test_menu_items_and_descriptors_after_release_and_disconnect(self):
        ide = connect.CIDEController(self.cmgr)
        menu = ide.getMenuStructure("/IDE")
        run = menu.Root().at(1).MenuItems().at(0)
        descriptor = ide.getOptionDataDescriptor("/IDE/Debug.StackUsage.Use")
        value = descriptor.VariableDescriptors().at(0).DataDescriptor().Enum().at(1)
        ide.release(menu)
        ide.release(descriptor)
        del menu, descriptor, ide
        self.cmgr.disconnect()
        churn()
        self.assertEqual(("Run", 201), (run.Name(), run.Command()))
        self.assertEqual(("TRUE", 1), (value.Name(), value.Value()))


class OtherThreadFamiliesTest(SimulatorTestCase):

    def test_calls_of_every_family_from_a_thread_while_one_waits(self):
        ready = connect.CEvent(None, True, False, None)
        cmgr = self.cmgr
        calls = [
            ("connection and core", lambda: cmgr.isAttached(), True),
            ("target and IDE controllers", lambda: connect.CExecutionController(cmgr).getCPUStatus(False).isRunning(),
             False),
            ("test model", lambda: connect.CTestSpecification.parseTestSpec(TESTS_YAML).getNoOfDerivedSpecs(), 2),
            ("results", lambda: connect.CTestResult(connect.CTestSpecification()).isError(), False),
            ("containers", lambda: list(connect.StrVector(["a", "b"])), ["a", "b"]),
        ]
        answers = []

        def work():
            try:
                for _, call, _ in calls:
                    answers.append(call())
            finally:
                ready.set()

        worker = threading.Thread(target=work)
        worker.start()
        # The wait lets the worker run; the worker's calls hold the lock.
        self.assertTrue(ready.waitFor(60000))
        worker.join()
        self.assertEqual([expected for _, _, expected in calls], answers)


if __name__ == "__main__":
    unittest.main()
