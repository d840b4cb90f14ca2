"""A script sets what a test file's load refuses (the IDs, tags and
parameters of a test, the old and new forms of the configurations): saving
the test specification or the test file, also appending, raises the load's
error with the test's ID and place before anything is written, and the file
stays as it was; mended, the same file is saved and loads."""
import os
import shutil
import tempfile
import threading
import unittest

from velmora import connect

S = connect.CTestSpecification
B = connect.CTestBench
ENV = connect.CTestEnvironmentConfig
REPORT = connect.CTestReportConfig

ONLY_SUBSET = "Only subset of all characters is allowed: letters, numbers, and symbols: _-./:"
BOTH_PARAMS = "Parameters may not be assigned in both the 'func' section and 'params' section."


def new_bench():
    """A bench whose root holds the tests t1 and t2, built in chained calls."""
    bench = B()
    for test_id in ("t1", "t2"):
        test = S()
        test.setTestId(test_id)
        test.getFunctionUnderTest(False).setName("f")
        bench.getTestSpecification(False).addDerivedTestSpec(-1, test)
    return bench


def second(bench):
    return bench.getTestSpecification(False).getDerivedTestSpec(1)


def both_params(bench):
    test = second(bench)
    test.getFunctionUnderTest(False).setPositionParameters(["1"])
    test.setTagValue(S.E_SECTION_PARAMS_PRIVATE, -1, "2")


# What a script sets, the error its save raises (kind, message, data items
# after the load's own), and the mend. In a test: the place below t2.
IN_TEST = [
    ("a test ID with a blank", lambda b: second(b).setTestId("t 2"), ValueError, ONLY_SUBSET,
     ["__description__: Test ID may not contain spaces and some symbols.", "__invalidString__: t 2",
      "__forbiddenChar__: ' '", "__testId__: t 2"],
     lambda b: second(b).setTestId("t_2")),
    ("a tag with a colon", lambda b: second(b).setTags(["fast", "x:y"]), ValueError, ONLY_SUBSET,
     ["__invalidString__: x:y", "__forbiddenChar__: ':'", "__testId__: t2"],
     lambda b: second(b).setTags(["fast", "x-y"])),
    ("a base ID with a blank", lambda b: second(b).setBaseId("t 1"), ValueError, ONLY_SUBSET,
     ["__description__: Test base ID may not contain spaces and some symbols.", "__invalidString__: t 1",
      "__testId__: t2"],
     lambda b: second(b).setBaseId("t1")),
    ("parameters in 'func' and in 'params'", both_params, IOError, BOTH_PARAMS,
     ["__func__: f", "__testSpec__: t2", "__testId__: t2"],
     lambda b: second(b).setTagValue(S.E_SECTION_PARAMS_PRIVATE, "[]")),
]


def old_and_new_links(bench):
    report = bench.getTestReportConfig(False)
    report.setTagValue(REPORT.E_SECTION_IS_ABS_PATHS_FOR_LINK_TYPO, "true")
    report.setTagValue(REPORT.E_SECTION_IS_ABS_PATHS_FOR_LINK, "false")


def old_and_new_init(bench):
    env = bench.getTestEnvironmentConfig(False)
    env.setTagValue(ENV.E_SECTION_IS_RESET_ON_INIT, "true")
    action = connect.CInitSequenceAction(env)
    action.setAction(connect.CInitSequenceAction.EIADownload)
    env.getTestBaseList(ENV.E_SECTION_INIT_SEQUENCE, False).add(-1, action)


# Only a test file holds these; the place is the file's.
IN_FILE = [
    ("the old key of absolute link paths beside the new one", old_and_new_links, AttributeError,
     "Both deprecated and new tags are defined. Please remove the deprecated one!",
     ["__deprecated__: iaAbsPathForLinks", "__place__: /reportConfig"],
     lambda b: b.getTestReportConfig(False).setTagValue(REPORT.E_SECTION_IS_ABS_PATHS_FOR_LINK_TYPO, "")),
    ("old initialisation keys beside the init sequence", old_and_new_init, ValueError,
     "It is not allowed to have both old style sections and section init sequence defined",
     ["__place__: /env"],
     lambda b: b.getTestEnvironmentConfig(False).setTagValue(ENV.E_SECTION_IS_RESET_ON_INIT, "")),
]

EARLIER_SPEC = "id: earlier\n"
EARLIER_FILE = "testCases:\n  tests:\n  - id: earlier\n"

# How the file is saved, what it held before, the place of t2 in it, and how
# the saved t2 is loaded back.
SAVES = [
    ("test specification saved", lambda b, p: b.getTestSpecification(False).save(p), EARLIER_SPEC, "/tests[1]",
     lambda p: S.load(p).getDerivedTestSpec(1)),
    ("test specification appended", lambda b, p: b.getTestSpecification(False).save(p, True), EARLIER_SPEC,
     "/tests[1]", lambda p: S.load(p, len(EARLIER_SPEC)).getDerivedTestSpec(1)),
    ("test file saved", lambda b, p: b.save(p), EARLIER_FILE, "/testCases/tests[1]",
     lambda p: B.load(p).getTestSpecification(True).getDerivedTestSpec(1)),
    ("test file appended", lambda b, p: b.save(p, True), EARLIER_FILE, "/testCases/tests[1]",
     lambda p: B.load(p, len(EARLIER_FILE)).getTestSpecification(True).getDerivedTestSpec(1)),
]


class UnloadableSavesTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-unloadable-")
        self.path = os.path.join(self.folder, "tests.yaml")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def write(self, text):
        with open(self.path, "w") as out:
            out.write(text)

    def read(self):
        with open(self.path) as source:
            return source.read()

    def check_refused(self, row, how, is_in_test):
        what, spoil, kind, message, items, mend = row
        save_name, save, earlier, place, load = how
        self.write(earlier)
        bench = new_bench()
        spoil(bench)
        with self.assertRaises(kind) as raised:
            save(bench, self.path)
        text = str(raised.exception)
        self.assertTrue(text.startswith(message), text)
        for item in items:
            self.assertIn("    " + item + "\n", text)
        if is_in_test:
            self.assertIn("    __place__: " + place + "\n", text)
        self.assertEqual(earlier, self.read())
        self.assertEqual(["tests.yaml"], os.listdir(self.folder))

        mend(bench)
        save(bench, self.path)
        self.assertEqual(second(bench).getTestId(), load(self.path).getTestId())

    def test_every_save_refuses_what_its_load_refuses(self):
        for row in IN_TEST:
            for how in SAVES:
                with self.subTest(what=row[0], save=how[0]) if hasattr(self, "subTest") else _Nothing():
                    self.check_refused(row, how, True)
        for row in IN_FILE:
            for how in SAVES[2:]:
                with self.subTest(what=row[0], save=how[0]) if hasattr(self, "subTest") else _Nothing():
                    self.check_refused(row, how, False)

    def test_a_test_kept_after_its_bench_is_gone(self):
        bench = new_bench()
        test = second(bench)
        root = bench.getTestSpecification(False)
        del bench
        test.setTestId("a:b")
        self.write(EARLIER_SPEC)
        with self.assertRaises(ValueError) as raised:
            root.save(self.path, True)
        self.assertIn("    __testId__: a:b\n", str(raised.exception))
        self.assertEqual(EARLIER_SPEC, self.read())
        test.setTestId("a.b")
        root.save(self.path, True)
        self.assertEqual("a.b", S.load(self.path, len(EARLIER_SPEC)).getDerivedTestSpec(1).getTestId())

    def test_another_thread(self):
        bench = new_bench()
        second(bench).setTags(["two words"])
        self.write(EARLIER_FILE)
        outcome = []

        def save():
            try:
                bench.save(self.path)
                outcome.append("saved")
            except ValueError as error:
                outcome.append(str(error))

        worker = threading.Thread(target=save)
        worker.start()
        worker.join(600)
        self.assertFalse(worker.is_alive())
        self.assertEqual(1, len(outcome))
        self.assertTrue(outcome[0].startswith(ONLY_SUBSET), outcome[0])
        self.assertEqual(EARLIER_FILE, self.read())


class _Nothing(object):
    """Python 2.7 has no subTest: the rows run without it."""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


if __name__ == "__main__":
    unittest.main()
