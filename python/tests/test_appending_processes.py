"""Two scripts that append to one test file at the same time, as two test
runs writing their specifications or benches into one file would: every
document of both stays in the file, each readable from where it starts."""
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from velmora import connect

S = connect.CTestSpecification
B = connect.CTestBench

APPENDS = 60

# One appending script: it says that it is ready, waits for the start, then
# appends its documents, each test id made of its prefix and a number.
APPENDER = """
import os
import sys
import time

from velmora import connect

kind, path, prefix, count, start = sys.argv[1:6]
open(start + "." + prefix, "w").close()
while not os.path.exists(start):
    time.sleep(0.005)
for number in range(int(count)):
    test_id = "%s%d" % (prefix, number)
    if kind == "spec":
        connect.CTestSpecification.parseTestSpec("id: %s\\nfunc: [f, [%d], rv]\\n" % (test_id, number)) \\
            .save(path, True)
    else:
        connect.CTestBench.parse("testCases:\\n  tests:\\n  - id: %s\\n" % test_id).save(path, True)
"""

# A script whose append waits for the file's lock; Ctrl-C ends its wait.
WAITING_APPENDER = """
import signal
import sys

from velmora import connect

signal.signal(signal.SIGINT, signal.default_int_handler)
try:
    connect.CTestSpecification.parseTestSpec("id: late\\n").save(sys.argv[1], True)
except KeyboardInterrupt:
    sys.stdout.write("interrupted\\n")
    sys.exit(3)
sys.stdout.write("saved\\n")
"""

# What a save says when it waits long for a file's lock.
WAITING_FOR_LOCK = "Waiting for the lock of file '%s', which another writer holds (Ctrl-C ends the wait).\n"

READERS = {
    "spec": lambda path, at: S.load(path, at).getTestId(),
    "bench": lambda path, at: B.load(path, at).getTestSpecification(True).getDerivedTestSpec(0).getTestId(),
}


def wait_for(condition, seconds):
    """True once condition() is, False when seconds passed first."""
    deadline = time.time() + seconds
    while not condition():
        if time.time() > deadline:
            return False
        time.sleep(0.01)
    return True


def is_told_waiting(output, path):
    """True once the process told in its output (the file output) that it
    waits for the lock of the file path."""
    with open(output, "rb") as printed:
        return (WAITING_FOR_LOCK % path).encode("utf-8") in printed.read()


class AppendingProcessesTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-appends-")
        self.script = os.path.join(self.folder, "appender.py")
        with open(self.script, "w") as out:
            out.write(APPENDER)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_every_document_of_two_appending_processes_stays(self):
        for kind, read_id in sorted(READERS.items()):
            path = os.path.join(self.folder, kind + ".yaml")
            start = os.path.join(self.folder, kind + "-start")
            children = []
            for prefix in ("a", "b"):
                output = open(os.path.join(self.folder, "%s-%s.out" % (kind, prefix)), "wb")
                children.append((subprocess.Popen(
                    [sys.executable, self.script, kind, path, prefix, str(APPENDS), start],
                    stdin=subprocess.PIPE, stdout=output, stderr=subprocess.STDOUT), output))
            for child, _ in children:
                child.stdin.close()
            ready = lambda: all(os.path.exists(start + "." + prefix) or child.poll() is not None
                                for prefix, (child, _) in zip("ab", children))
            wait_for(ready, 300)
            open(start, "w").close()
            ended = wait_for(lambda: all(child.poll() is not None for child, _ in children), 600)
            for child, output in children:
                if child.poll() is None:
                    child.kill()
                    child.wait()
                output.close()
            self.assertTrue(ended, "the appending scripts did not end")
            for prefix, (child, output) in zip("ab", children):
                with open(output.name, "rb") as printed:
                    self.assertEqual(0, child.returncode, (kind, prefix, printed.read()))

            with open(path, "rb") as saved:
                text = saved.read()
            starts = [0] + [at + 1 for at in range(len(text)) if text.startswith(b"\n---", at)]
            ids = sorted(read_id(path, at) for at in starts)
            expected = sorted("%s%d" % (prefix, number) for prefix in "ab" for number in range(APPENDS))
            self.assertEqual(expected, ids, kind)
        self.assertEqual([], [name for name in os.listdir(self.folder) if name.endswith(".tmp")])

    def test_ctrl_c_ends_an_append_waiting_for_the_lock_and_keeps_the_file(self):
        path = os.path.join(self.folder, "tests.yaml")
        with open(path, "w") as out:
            out.write("id: first\n")
        script = os.path.join(self.folder, "waiting.py")
        with open(script, "w") as out:
            out.write(WAITING_APPENDER)
        held = open(path, "rb")
        try:
            # What another save does while it writes the file.
            fcntl.flock(held.fileno(), fcntl.LOCK_EX)
            output = open(os.path.join(self.folder, "waiting.out"), "wb")
            child = subprocess.Popen([sys.executable, script, path], stdin=subprocess.PIPE, stdout=output,
                                     stderr=subprocess.STDOUT)
            child.stdin.close()
            waiting = wait_for(lambda: child.poll() is not None or is_told_waiting(output.name, path), 300)
            if child.poll() is None:
                os.kill(child.pid, signal.SIGINT)
            ended = wait_for(lambda: child.poll() is not None, 60)
            if not ended:
                child.kill()
                child.wait()
            output.close()
        finally:
            held.close()
        with open(output.name, "rb") as printed:
            # The wait long enough to be seen is told before it ends.
            told = (WAITING_FOR_LOCK % path).encode("utf-8")
            self.assertEqual((True, 3, told + b"interrupted"),
                             (waiting and ended, child.returncode, printed.read().strip()))
        with open(path) as saved:
            self.assertEqual("id: first\n", saved.read())
        self.assertEqual([], [name for name in os.listdir(self.folder) if name.endswith(".tmp")])


if __name__ == "__main__":
    unittest.main()
