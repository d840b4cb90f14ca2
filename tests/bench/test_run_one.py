"""The judge of a benchmark run that scripts/run-benchmarks.sh and the
tests' short run of every program share."""
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUN_ONE = os.path.join(HERE, "..", "..", "bench", "run_one.py")
sys.path.insert(0, os.path.dirname(RUN_ONE))
import run_one  # noqa: E402


class JudgeTest(unittest.TestCase):

    def test_verdicts(self):
        rows = [
            (0, ["BM_A  10 ns  10 ns  100\n"], None),
            (0, ["BM_A  ERROR OCCURRED: 'load failed'\n"], "a benchmark reported an error (BM_A ERROR OCCURRED: 'load failed')"),
            (0, ['      "error_occurred": true,\n'], 'a benchmark reported an error ("error_occurred": true,)'),
            (1, [], "exit status 1"),
            (-6, ["terminate called after throwing\n"], "crashed (signal SIGABRT)"),
        ]
        for status, output, expected in rows:
            self.assertEqual(run_one.failure_of(status, output), expected, (status, output))

    def run_program(self, script):
        process = subprocess.Popen([sys.executable, RUN_ONE, "/bin/sh", "-c", script],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        output = process.communicate()[0].decode("utf-8")
        return process.returncode, output

    def test_a_program_run_whole(self):
        rows = [
            ("echo BM_A 10 ns", 0, "BM_A 10 ns\n"),
            ("echo 'BM_A ERROR OCCURRED: x'", 1, "== sh: a benchmark reported an error (BM_A ERROR OCCURRED: x)\n"),
            ("echo out; echo err >&2; exit 3", 1, "== sh: exit status 3\n"),
            ("kill -SEGV $$", 1, "== sh: crashed (signal SIGSEGV)\n"),
        ]
        for script, status, last in rows:
            code, output = self.run_program(script)
            self.assertEqual(code, status, (script, output))
            self.assertTrue(output.endswith(last), (script, output))
        self.assertIn("err\n", self.run_program("echo err >&2")[1])


if __name__ == "__main__":
    unittest.main()
