"""Ctrl-C at any moment of a run of the runner script
examples/testrun_example.py, from its first instant to the test that waits
for good, ends the run with 130 and "testrun: interrupted", no traceback,
and none of the runner's own files left. The moments are seeded random
points of a run as long as this machine makes it now."""
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
import unittest

import simsupport
from test_testrun_script import FIXTURES, RING, RUN_LIMIT_S, SCRIPT, ScriptTestCase

SEED = 3817
TRIES = 40
# The moments reach this far past the start of the test that waits for good,
# measured on the run before the tries.
BEYOND_THE_LAST_TEST = 1.25
# The runner's first statement installs its SIGTERM handler: from then on
# the runner itself answers Ctrl-C. Before it the interpreter is starting.
RUNNER_STARTED_SIGNAL = signal.SIGTERM
ENDED_LINE = re.compile(r"^testrun: interrupted( in test [\w-]+)?$")


def catches(pid, signum):
    """Whether the process pid has a handler of its own for the signal now;
    None once it ended."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    return bool(int(line.split()[1], 16) & (1 << (signum - 1)))
    except (IOError, OSError):
        return None
    return None


class AnyMomentTest(ScriptTestCase):

    def setUp(self):
        ScriptTestCase.setUp(self)
        self.temporary = os.path.join(self.folder, "tmp")
        os.mkdir(self.temporary)
        self.env = dict(os.environ)
        for name in simsupport.ENVIRONMENT[1:]:
            self.env.pop(name, None)
        self.env["DUVALINK_PATH"] = os.path.dirname(simsupport.simulator_path())
        self.env["PYTHONUNBUFFERED"] = "1"
        self.env["TMPDIR"] = self.temporary
        # push-one passes, then pop-forever waits for good; --include makes
        # the runner give the IDE a list of its own.
        self.args = [sys.executable, SCRIPT, os.path.join(FIXTURES, "forever.yaml"), "--program", RING,
                     "--include", RING, "--report-dir", self.report_dir]

    def start(self):
        # As from a terminal, also when the tests were started with SIGINT
        # ignored.
        return subprocess.Popen(self.args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env,
                                preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))

    def finish(self, process):
        """The exit status, output and error output of the process, killed
        when it did not end within the run's limit."""
        timer = threading.Timer(RUN_LIMIT_S, process.kill)
        timer.start()
        try:
            out, err = process.communicate()
        finally:
            timer.cancel()
            timer.join()
        return process.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")

    def seconds_to_the_endless_test(self):
        process = self.start()
        started = time.time()
        try:
            first = process.stdout.readline().decode("utf-8")
            seconds = time.time() - started
            self.assertEqual("push-one               passed", first.strip())
        finally:
            process.send_signal(signal.SIGINT)
            self.finish(process)
        return seconds

    def test_ctrl_c_at_any_moment_ends_the_run_with_130_and_the_one_line(self):
        choose = random.Random(SEED)
        latest = self.seconds_to_the_endless_test() * BEYOND_THE_LAST_TEST
        failed = []
        for _ in range(TRIES):
            delay = choose.uniform(0, latest)
            process = self.start()
            time.sleep(delay)
            runner_started = catches(process.pid, RUNNER_STARTED_SIGNAL)
            process.send_signal(signal.SIGINT)
            status, out, err = self.finish(process)
            left = os.listdir(self.temporary)
            own = [name for name in (os.listdir(self.report_dir) if os.path.isdir(self.report_dir) else [])
                   if name.endswith((".lst", ".xjrf", "~"))]
            lines = err.strip().split("\n")
            ended_right = (status == 130 and ENDED_LINE.match(lines[-1]) is not None and "Traceback" not in err
                           and not left and not own)
            # Before the runner's first statement only the interpreter can
            # answer, which ends without a word of the runner's.
            before_the_runner = not runner_started and status in (-signal.SIGINT, 1) and out == ""
            if not (ended_right or before_the_runner):
                failed.append("after %.3f s (runner started: %s): status %s, left %s %s, output %r, errors %r" % (
                    delay, runner_started, status, left, own, out[-300:], err[-600:]))
            for name in left:
                shutil.rmtree(os.path.join(self.temporary, name), ignore_errors=True)
        self.assertEqual([], failed, "seed %d, moments up to %.3f s:\n%s" % (SEED, latest, "\n".join(failed)))


if __name__ == "__main__":
    unittest.main()
