"""Ctrl-C during a long read of a file raises KeyboardInterrupt, as a user
meets it: a test file of many small tests, a test file with one huge value,
a profiler export with one huge attribute. Another process sends SIGINT as
soon as it sees the file open in this one, that is once the read began. The
KeyboardInterrupt must come while the file is still open: one raised after
the read ended would only look the same."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from velmora import connect

# Only against a read that never ends: a load here takes seconds at most.
NEVER_ENDS_S = 600

# argv: the process to interrupt and the file it reads. Sends SIGINT once
# the process has the file open; ends without one after NEVER_ENDS_S.
SENDER = r"""
import os, signal, sys, time
pid, path = int(sys.argv[1]), os.path.realpath(sys.argv[2])
folder = "/proc/%d/fd" % pid
deadline = time.time() + float(sys.argv[3])
while time.time() < deadline:
    try:
        links = [os.readlink(os.path.join(folder, fd)) for fd in os.listdir(folder)]
    except OSError:
        links = []
    if path in links:
        os.kill(pid, signal.SIGINT)
        print("sent")
        sys.exit(0)
    time.sleep(0.001)
print("not sent")
"""


def is_open(path):
    folder = "/proc/self/fd"
    for fd in os.listdir(folder):
        try:
            if os.readlink(os.path.join(folder, fd)) == os.path.realpath(path):
                return True
        except OSError:
            pass
    return False


def write_many_tests(path, count):
    with open(path, "w") as out:
        out.write("tests:\n")
        for index in range(count):
            out.write("- id: t%d\n" % index)


def write_huge_value(path, size):
    with open(path, "w") as out:
        out.write("id: huge\ndesc: ")
        out.write("x" * size)
        out.write("\n")


def write_huge_attribute(path, size):
    with open(path, "w") as out:
        out.write('<?xml version="1.0"?>\n<DATA><MAPPING class="')
        out.write("a" * size)
        out.write('"></MAPPING></DATA>\n')


def load_spec(path):
    return connect.CTestSpecification.load(path).getNoOfDerivedSpecs()


def read_profiler_export(path):
    data = connect.CProfilerData2.createInstance(path)
    while data.parseNextTimeEvent():
        pass
    return data


ROWS = [
    ("many tests", "many.yaml", lambda path: write_many_tests(path, 100000), load_spec),
    ("huge value", "value.yaml", lambda path: write_huge_value(path, 64 << 20), load_spec),
    ("huge attribute", "profiler.xml", lambda path: write_huge_attribute(path, 64 << 20), read_profiler_export),
]


class InterruptLongReadsTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm_interrupt_reads_")
        self.handler = signal.signal(signal.SIGINT, signal.default_int_handler)

    def tearDown(self):
        signal.signal(signal.SIGINT, self.handler)
        shutil.rmtree(self.folder)

    def interrupted(self, read, path):
        seen = []

        def on_sigint(signum, frame):
            seen.append(is_open(path))
            raise KeyboardInterrupt()

        signal.signal(signal.SIGINT, on_sigint)
        sender = subprocess.Popen([sys.executable, "-c", SENDER, str(os.getpid()), path, str(NEVER_ENDS_S)],
                                  stdout=subprocess.PIPE)
        outcome = "not interrupted"
        start = time.time()
        try:
            read(path)
        except KeyboardInterrupt:
            outcome = "interrupted during the read" if seen == [True] else "interrupted after the read"
        # A SIGINT that was sent after the read ended must not be lost either.
        try:
            said = sender.communicate()[0].decode("utf-8").strip()
        except KeyboardInterrupt:
            said = sender.communicate()[0].decode("utf-8").strip()
            outcome = "interrupted after the read"
        signal.signal(signal.SIGINT, signal.default_int_handler)
        return outcome, said, time.time() - start

    def test_ctrl_c_ends_a_long_read(self):
        for name, fileName, write, read in ROWS:
            path = os.path.join(self.folder, fileName)
            write(path)
            outcome, said, seconds = self.interrupted(read, path)
            self.assertEqual(("interrupted during the read", "sent"), (outcome, said), name)
            self.assertLess(seconds, NEVER_ENDS_S, name)
            os.remove(path)

    def test_a_read_that_was_interrupted_leaves_the_next_read_whole(self):
        path = os.path.join(self.folder, "many.yaml")
        write_many_tests(path, 100000)
        self.interrupted(load_spec, path)
        small = os.path.join(self.folder, "small.yaml")
        write_many_tests(small, 3)
        self.assertEqual(3, load_spec(small))


if __name__ == "__main__":
    unittest.main()
