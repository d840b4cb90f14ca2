"""The README's example command (scripts/run-example.sh) leaves nothing of
its own in the system's temporary folder: each example it runs, in its
order, with a temporary folder of the test's own, which then holds the
runner's report folder alone (the documented output, which the user opens
and cobertura_example.py reads)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import simsupport
from test_testrun_script import finish

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
COMMAND = os.path.join(ROOT, "scripts", "run-example.sh")
# What the command's examples leave there on purpose.
REPORT_FOLDER = "velmora-example-report"
# A run that still goes on after this long has hung.
RUN_LIMIT_S = 600


def examples_of_the_command():
    """The examples that the command runs with Python 3, in its order."""
    with open(COMMAND) as text:
        source = text.read()
    part = source.split('echo "== Python 3"', 1)[1].split("\nif ", 1)[0]
    found = []
    for line in part.split("\n"):
        script = re.match(r"^python3 (examples/\w+\.py)$", line.strip())
        if script:
            found.append(script.group(1))
        elif line.strip() == "run_demo python3":
            found.append("examples/testrun_example.py")
    return found


class LeaveNothingTest(unittest.TestCase):

    def setUp(self):
        self.temporary = tempfile.mkdtemp(prefix="velm-leave-nothing-")

    def tearDown(self):
        shutil.rmtree(self.temporary, ignore_errors=True)

    def test_the_examples_of_the_command_leave_only_the_report_folder(self):
        examples = examples_of_the_command()
        self.assertIn("examples/sourcecode_example.py", examples)
        self.assertIn("examples/testrun_example.py", examples)
        env = dict(os.environ)
        for name in simsupport.ENVIRONMENT[1:]:
            env.pop(name, None)
        env["DUVALINK_PATH"] = os.path.dirname(simsupport.simulator_path())
        env["TMPDIR"] = self.temporary
        for example in examples:
            status, output = run(example, env)
            # The demo fails one test on purpose.
            self.assertEqual(1 if example.endswith("testrun_example.py") else 0, status, (example, output))
            left = [name for name in os.listdir(self.temporary) if name != REPORT_FOLDER]
            self.assertEqual([], left, example)
        self.assertEqual([REPORT_FOLDER], os.listdir(self.temporary))


def run(example, env):
    """Runs the example from the clone's folder as the command does; its exit
    status and output."""
    process = subprocess.Popen([sys.executable, example], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               cwd=ROOT, env=env)
    status, output, _ = finish(process, RUN_LIMIT_S)
    return status, output


if __name__ == "__main__":
    unittest.main()
