"""A script run as "script > ci.log" or "script >> ci.log" that saves to
/dev/stdout (or to /dev/stderr, redirected the same way) writes through the
open log: the log then holds what the script printed before the save, the
saved text and what it printed after, in that order, and stays the file it
was; so does a script whose standard output or error output is a socket
(as a service or a CI runner gives it). Every kind of save that takes a
name: a test bench (also appended and from another thread), a test
specification, a C source, a report and a file stream."""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

from velmora import connect

B = connect.CTestBench
R = connect.CTestReportConfig
S = connect.CTestSpecification

BENCH = "testCases:\n  tests:\n  - id: first\n    func: [f, [1], rv]\n"
SPEC = "id: spec\nfunc: [g, [2], rv]\n"
SOURCE = "int f(int a) { return a; }\n/*#\n  - id: in-c\n    func: [f, [3], rv]\n */\n"

# The saves of a script, each made as scripts make them: temporaries and
# chained calls, an element kept from a container, another thread.
SAVES = """
import os
import threading

from velmora import connect


def bench(name, folder):
    connect.CTestBench.parse(%(bench)r).save(name)


def bench_appended(name, folder):
    connect.CTestBench.parse(%(bench)r).save(name, True)


def bench_from_a_thread(name, folder):
    kept = connect.CTestBench.parse(%(bench)r).getTestSpecification(True).getDerivedTestSpec(0)
    failures = []

    def save():
        try:
            bench = connect.CTestBench()
            bench.getTestSpecification(False).addDerivedTestSpec(-1, kept)
            bench.save(name)
        except Exception as e:
            failures.append(e)
    thread = threading.Thread(target=save)
    thread.start()
    thread.join()
    if failures:
        raise failures[0]


def spec(name, folder):
    connect.CTestSpecification.parseTestSpec(%(spec)r).save(name)


def source(name, folder):
    source_file = connect.CSourceCodeFile()
    source_file.saveAs(name, source_file.load(os.path.join(folder, "source.c")), True)


def report(name, folder):
    config = connect.CTestReportConfig()
    config.setYspecFileName(os.path.join(folder, "tests.yaml"))
    config.setOutputFormat(connect.CTestReportConfig.FMT_YAML)
    config.setFileName(name)
    connect.CTestBench.saveTestResults(connect.CTestReportContainer(), config)


def stream(name, folder):
    out = connect.CFileStream(name)
    out.write("a text of a stream\\n")
    out.close()
""" % {"bench": BENCH, "spec": SPEC}

KINDS = ["bench", "bench_appended", "bench_from_a_thread", "spec", "source", "report", "stream"]

# The script: for each kind of save a line, the save, a line, on the stream
# that the name leads to; a failure is told on the other stream. One
# process makes every kind of save, each after the others' text.
SCRIPT = """
import sys
import traceback

import saves

name, folder = sys.argv[1:3]
out, other = (sys.stdout, sys.stderr) if name == "/dev/stdout" else (sys.stderr, sys.stdout)
for kind in sys.argv[3:]:
    out.write("earlier %s\\n" % kind)
    out.flush()
    try:
        getattr(saves, kind)(name, folder)
    except Exception:
        other.write("%s to %s: %s" % (kind, name, traceback.format_exc()))
        other.flush()
        sys.exit(1)
    out.write("later %s\\n" % kind)
    out.flush()
"""

STREAMS = [("/dev/stdout", "stdout"), ("/dev/stderr", "stderr")]


class SavesToRedirectedOutputTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-py-redirected-")
        with open(os.path.join(self.folder, "saves.py"), "w") as out:
            out.write(SAVES)
        with open(os.path.join(self.folder, "script.py"), "w") as out:
            out.write(SCRIPT)
        with open(os.path.join(self.folder, "source.c"), "w") as out:
            out.write(SOURCE)
        sys.path.insert(0, self.folder)
        try:
            import saves
            self.saves = saves
        finally:
            del sys.path[0]

    def tearDown(self):
        sys.modules.pop("saves", None)
        shutil.rmtree(self.folder, ignore_errors=True)

    def saved_text(self, kind, name):
        """What the save writes into a plain file, with the name it is given
        where the text names its file."""
        plain = os.path.join(self.folder, "plain")
        getattr(self.saves, kind)(plain, self.folder)
        with open(plain, "rb") as saved:
            text = saved.read()
        os.remove(plain)
        return text.replace(plain.encode("utf-8"), name.encode("utf-8"))

    def test_a_save_to_redirected_output_goes_into_the_log_in_order(self):
        for name, stream in STREAMS:
            for mode, before in (("wb", b""), ("ab", b"an earlier run\n")):
                where = "every save to %s, %s" % (name, ">>" if mode == "ab" else ">")
                log = os.path.join(self.folder, "ci.log")
                with open(log, "wb") as out:
                    out.write(b"an earlier run\n")
                with open(log, mode) as out:
                    redirect = {stream: out}
                    child = subprocess.Popen([sys.executable, os.path.join(self.folder, "script.py"), name,
                                              self.folder] + KINDS, stdin=subprocess.PIPE, **redirect)
                    child.stdin.close()
                    self.assertEqual(0, child.wait(), where)
                with open(log, "rb") as written:
                    text = written.read()
                expected = before
                for kind in KINDS:
                    expected += (("earlier %s\n" % kind).encode("utf-8") + self.saved_text(kind, name) +
                                 ("later %s\n" % kind).encode("utf-8"))
                self.assertEqual(expected, text, where)
                os.remove(log)
                left = sorted(n for n in os.listdir(self.folder) if n not in ("__pycache__", "saves.pyc"))
                self.assertEqual(["saves.py", "script.py", "source.c"], left, where)

    def test_a_save_to_an_output_that_is_a_socket_goes_through_it_in_order(self):
        for name, stream in STREAMS:
            ours, theirs = socket.socketpair()
            try:
                child = subprocess.Popen([sys.executable, os.path.join(self.folder, "script.py"), name,
                                          self.folder] + KINDS, stdin=subprocess.PIPE, **{stream: theirs})
                theirs.close()
                child.stdin.close()
                received = []
                while True:
                    block = ours.recv(65536)
                    if not block:
                        break
                    received.append(block)
                self.assertEqual(0, child.wait(), (name, b"".join(received)))
            finally:
                ours.close()
                theirs.close()
            expected = b"".join(("earlier %s\n" % kind).encode("utf-8") + self.saved_text(kind, name) +
                                ("later %s\n" % kind).encode("utf-8") for kind in KINDS)
            self.assertEqual(expected, b"".join(received), name)

if __name__ == "__main__":
    unittest.main()
