"""The call stack and the stack usage of a recursive function on the
simulated target through velmora.connect: the frames three calls deep, an
outer frame's locals, the measured stack, and the plug-in's call-stack
object read after it was released."""

import gc
import unittest

from velmora import connect

from simsupport import SimulatorTestCase, live_eclipse_roots

# Line numbers matter: the tests stop on line 6 and read lines from frames.
# The frame of sum is its 8 bytes of here, with no padding below that the run
# would leave unwritten, so its deepest word is the deepest use.
PROGRAM = """int reached;
int sum(int n)
{
    long long here = n * 10;
    if (n == 0) {
        reached = here + 1;
        return here;
    }
    return sum(n - 1) + here;
}

int main(void)
{
    int total = sum(2);
    return total;
}
"""

MONITOR = connect.DuvalinkDebug.fMonitor
STACK_TOP = 0x20F10000


class StackTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-stack-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.source = self.download_program(PROGRAM)
        self.execution = connect.CExecutionController(self.cmgr)
        self.breakpoints = connect.CBreakpointController(self.cmgr)
        self.data = connect.CDataController(self.cmgr)
        self.data2 = connect.CDataController2(self.cmgr)

    def tearDown(self):
        del self.data2
        del self.data
        del self.breakpoints
        del self.execution
        gc.collect()
        self.assertEqual(0, live_eclipse_roots(self.lib))
        SimulatorTestCase.tearDown(self)

    def stop_in_deepest_call(self):
        self.breakpoints.setBP(6, "prog.c")
        self.execution.run(connect.CExecutionController.TOUT_10s)
        self.breakpoints.deleteAll()

    def test_prints_the_stack_with_an_outer_frames_locals(self):
        self.stop_in_deepest_call()
        frames = connect.StackFrameVector()
        self.data.getStackFrames(False, True, frames)
        lines = []
        for index in range(frames.size()):
            frame = frames[index]
            self.data2.setStackFrameContext(0, index)
            here = self.data.evaluate(MONITOR, "here").getResult() if frame.getFunction().getName() == "sum" else "-"
            lines.append("#%d %s() %s:%d here=%s" % (index, frame.getFunction().getName(), frame.getFileName(),
                                                   frame.getLineNumber(), here))
        print("\n" + "\n".join(lines))
        self.assertEqual(["#0 sum() %s:6 here=0" % self.source, "#1 sum() %s:9 here=10" % self.source,
                          "#2 sum() %s:9 here=20" % self.source, "#3 main() %s:14 here=-" % self.source], lines)
        self.assertEqual("n", frames[0].getFunction().getParameters()[0].getName())

        self.data2.setStackFrameContext(0, 2)
        self.assertEqual(2, self.data.evaluate(MONITOR, "n").getInt())
        self.execution.stepInst()
        self.assertEqual(0, self.data.evaluate(MONITOR, "n").getInt())

        active = connect.StackFrameVector()
        self.data.getStackFrames(True, False, active)
        self.assertEqual(1, active.size())
        self.assertEqual("prog.c", active[0].getFileName())

    def test_prints_the_stack_usage_of_the_recursion(self):
        self.data.configureStackUsage(0x20F00000, STACK_TOP)
        self.data.seedStack()
        self.breakpoints.setBP(6, "prog.c")
        self.execution.run(connect.CExecutionController.TOUT_10s)
        deepest_sp = self.data.evaluate(MONITOR, "sp").getInt()
        self.breakpoints.deleteAll()
        self.execution.run(connect.CExecutionController.TOUT_10s)
        usage = self.data.getStackUsage()
        print("\nstack 0x%X, %d bytes, %d used" % (usage.getBase(), usage.getSize(), usage.getUsed()))
        self.assertEqual(0x20F00000, usage.getBase())
        self.assertEqual(0x10000, usage.getSize())
        self.assertEqual(STACK_TOP - deepest_sp, usage.getUsed())

    def test_a_bad_frame_raises_and_leaves_the_selection(self):
        self.stop_in_deepest_call()
        self.assertRaises(IOError, self.data2.setStackFrameContext, 0, 9)
        self.assertEqual(0, self.data.evaluate(MONITOR, "n").getInt())

    def test_the_call_stack_object_stays_readable_after_release(self):
        self.stop_in_deepest_call()
        info = self.data2.getStackFrameInfo(False, False)
        frames = info.StackFrames()
        first = frames.at(0)
        self.assertEqual(1, live_eclipse_roots(self.lib))
        self.data2.release(info)
        self.data2.release(info)
        self.assertEqual(4, frames.size())
        del info
        gc.collect()
        self.assertEqual("prog.c", first.FileName())
        self.assertEqual(6, first.LineNumber())
        self.assertEqual(9, frames.at(3 - 1).LineNumber())
        self.assertIsNone(frames.at(4))
        self.assertEqual(1, live_eclipse_roots(self.lib))
        del first
        del frames
        gc.collect()
        self.assertEqual(0, live_eclipse_roots(self.lib))


if __name__ == "__main__":
    unittest.main()
