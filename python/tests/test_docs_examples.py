"""The user documentation's examples do what it says: the test cases of
docs/test-file-format.md run on the example program, its test point names
the line the example's does, and the README's recording of the breakpoint
example replays from the repository root."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import velmora
from velmora import connect

from simsupport import SimulatorTestCase, simulator_path

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
GUIDE = os.path.join(ROOT, "docs", "test-file-format.md")
EXAMPLE_TARGET = os.path.join(ROOT, "examples", "target")
S = connect.CTestSpecification


def guide_tests():
    """The guide's test cases by ID, from its YAML examples that are lists of
    test cases; the first example of an ID wins, and one that does not parse
    gives none."""
    with open(GUIDE) as guide:
        text = guide.read()
    tests = {}
    for block in re.findall(r"```yaml\n(.*?)```", text, re.S):
        if not block.startswith("- id:"):
            continue
        indented = "".join("  " + line + "\n" for line in block.split("\n"))
        try:
            root = S.parseTestSpec("tests:\n" + indented)
        except SyntaxError:
            continue
        for i in range(root.getNoOfDerivedSpecs()):
            spec = root.getDerivedTestSpec(i)
            tests.setdefault(spec.getTestId(), spec)
    return tests


def point_results(results):
    return [connect.CTestPointResult.cast(results.get(i)) for i in range(results.size())]


def sum_loop_line(spec):
    return spec.getTestPoint("sumLoop").getLocation(True).getLine()


class GuideExamplesTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-docs-"

    def test_examples_run_as_the_guide_says(self):
        tests = guide_tests()
        loader = connect.CLoaderController(self.cmgr)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.join(EXAMPLE_TARGET, "app.lst"),
                                 False, "")
        self.assertEqual(0, loader.download())
        runner = connect.CTestCase(self.cmgr)
        # In the guide's order: use-seven reads what keep-seven left.
        checked = ("factorial-host-vars", "factorial-of-sum", "keep-seven", "use-seven", "factorial-of-kept",
                   "perimeter-steps", "perimeter-alternating", "perimeter-from-100")
        runs = {}
        for test_id in checked:
            self.assertIn(test_id, tests)
            runner.runTest(tests[test_id], connect.StrVector())
            result = runner.getTestResults()
            self.assertFalse(result.isError(), result.toString())
            self.assertTrue(result.getAssertResults(True).size() > 0, test_id)
            runs[test_id] = result
        host_vars = runner.getHostVars()
        self.assertEqual(["120", "10"], [host_vars.getValue(name) for name in ("${expected}", "${twice}")])

        steps = lambda test_id: [r.getStepIdx() for r in point_results(runs[test_id].getStubResults(True))]
        self.assertEqual([0, 1, 2, 2], steps("perimeter-steps"))
        self.assertEqual([0, 1, 0, 1], steps("perimeter-alternating"))
        hits = point_results(runs["perimeter-from-100"].getTestPointResults(True))
        self.assertEqual([(0, "geometry.c: 28"), (1, "geometry.c: 28"), (2, "geometry.c: 28"),
                          (2, "geometry.c: 28")], [(hit.getStepIdx(), hit.getLocation()) for hit in hits])

        # use-seven deleted the persistent variable.
        with self.assertRaises(Exception) as raised:
            runner.queltCpp("func: [factorial, [3], rv]\nassert:\n  expressions:\n  - kept == 7\n")
        self.assertIn("'kept' undeclared", str(raised.exception))
        del runner, loader


class GuideTestPointTest(unittest.TestCase):

    def test_test_point_line_agrees_with_the_example(self):
        example = S.load(os.path.join(EXAMPLE_TARGET, "example_tests.yaml"))
        stubbed = [example.getDerivedTestSpec(i) for i in range(example.getNoOfDerivedSpecs())
                   if example.getDerivedTestSpec(i).getTestId() == "perimeter-stubbed"]
        in_example = sum_loop_line(stubbed[0])
        tests = guide_tests()
        self.assertIn("perimeter-stubbed", tests)
        self.assertEqual(in_example, sum_loop_line(tests["perimeter-stubbed"]))
        self.assertEqual(in_example, sum_loop_line(tests["perimeter-from-100"]))


class RecordingReplayTest(unittest.TestCase):
    """The README's two commands, from the repository root."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-py-replay-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_from_root(self, args, python_path):
        env = dict(os.environ)
        # The replay attaches to the IDE these name; it must start its own.
        env.pop("DUVALINK_SHAREDMEM_PID", None)
        env.pop("DUVALINK_TCP_PORT", None)
        env["DUVALINK_PATH"] = os.path.dirname(simulator_path())
        env["PYTHONPATH"] = os.pathsep.join(python_path)
        process = subprocess.Popen([sys.executable] + args, cwd=ROOT, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        output = process.communicate()[0].decode("utf-8", "replace")
        self.assertEqual(0, process.returncode, output)
        return output

    def test_recording_replays_from_the_repository_root(self):
        package = os.path.dirname(os.path.dirname(os.path.abspath(velmora.__file__)))
        recording = os.path.join(self.folder, "rec.py")
        self.assertIn("fact5 = 20", self.run_from_root(["examples/breakpoint_example.py", recording], [package]))
        self.assertIn("Logged script disconnected!",
                      self.run_from_root([recording], [package, os.path.join(ROOT, "examples")]))


if __name__ == "__main__":
    unittest.main()
