"""The runner script examples/testrun_example.py prints the warnings of the
compiler that the download reports, each as the compiler wrote it after
"testrun: ", and runs the tests of a program that has warnings only (a
--define that a header redefines, a local never used)."""
import os
import shutil
import tempfile
import unittest

from test_testrun_script import SCRIPT, run

HEADER = "#ifndef BOARD_H\n#define BOARD_H\n#define BAUD 9600\n#endif\n"
SOURCE = ("#include \"board.h\"\n"
          "int baud(void)\n{\n    return BAUD;\n}\n"
          "int main(void)\n{\n    int spare;\n    return baud();\n}\n"
          "/*#\n  - id: baud-rate\n    func: [baud, [], rv]\n    assert:\n"
          "      expressions: [rv == 9600]\n */\n")


class CompilerWarningsTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-testrun-script-")
        self.header = os.path.join(self.folder, "fw", "board.h")
        self.main = os.path.join(self.folder, "fw", "main.c")
        os.makedirs(os.path.dirname(self.main))
        with open(self.header, "w") as out:
            out.write(HEADER)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_the_warnings_of_the_download_are_printed_and_the_tests_run(self):
        # (case, the source, the defines, the warnings printed after "testrun: ")
        cases = [
            ("a header's define over the build's and an unused local", SOURCE, ["BAUD=115200"],
             ["%s:3:9: warning: \"BAUD\" redefined (the previous definition is the build's define 'BAUD=115200')"
              % self.header,
              "%s:8:9: warning: unused variable 'spare'" % self.main]),
            ("the same define and every local used", SOURCE.replace("    int spare;\n", "\n"), ["BAUD=9600"], []),
        ]
        for number, (case, source, defines, expected) in enumerate(cases):
            with open(self.main, "w") as out:
                out.write(source)
            args = [self.main, "--report-dir", os.path.join(self.folder, "report-%d" % number)]
            for define in defines:
                args += ["--define", define]
            status, out, err = run(SCRIPT, args, cwd=self.folder)
            self.assertEqual(0, status, (case, out, err))
            self.assertEqual("baud-rate              passed", out.strip().split("\n")[0], (case, out))
            self.assertEqual(["testrun: " + line for line in expected],
                             [line for line in err.split("\n") if "warning" in line], (case, err))


if __name__ == "__main__":
    unittest.main()
