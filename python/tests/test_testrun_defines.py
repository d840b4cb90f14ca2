"""The runner script on a firmware module whose vendor header picks its
code by the compiler (__GNUC__, __ICCARM__) and ends in #error for any
other: --define gives every source the macros a compiler's -D would, so
that the module runs its tests unchanged."""
import os
import unittest

from test_testrun_script import SCRIPT, ScriptTestCase, run

TREE = {
    "vendor/compiler.h": "#ifndef COMPILER_H\n#define COMPILER_H\n"
                         "#if defined(__GNUC__)\n#define TOOLCHAIN 1\n"
                         "#elif defined(__ICCARM__)\n#define TOOLCHAIN 2\n"
                         "#else\n#error \"unknown compiler\"\n#endif\n#endif\n",
    "src/main.c": "#include \"compiler.h\"\nint toolchain(void)\n{\n    return TOOLCHAIN;\n}\n"
                  "int revision(void)\n{\n    return BOARD_REV;\n}\n"
                  "int main(void)\n{\n    return toolchain();\n}\n"
                  "/*#\n  - id: built-for-gcc\n    func: [toolchain, [], rv]\n    assert:\n"
                  "      expressions: [rv == EXPECTED_TOOLCHAIN]\n\n"
                  "  - id: board-revision\n    func: [revision, [], rv]\n    assert:\n"
                  "      expressions: [rv == 3]\n */\n",
}


class DefinesTest(ScriptTestCase):

    def setUp(self):
        ScriptTestCase.setUp(self)
        self.fw = os.path.join(self.folder, "fw")
        self.write(dict((os.path.join("fw", name), text.encode("ascii")) for name, text in TREE.items()))

    def run_tests(self, defines, expected_toolchain="1"):
        """Runs the tests of src/main.c with the vendor folder included and
        each define given; status, output and error output."""
        args = [os.path.join(self.fw, "src", "main.c"), "--report-dir", self.report_dir,
                "--include", os.path.join(self.fw, "vendor")]
        for define in defines:
            args += ["--define", define]
        main = os.path.join(self.fw, "src", "main.c")
        with open(main) as source:
            text = source.read()
        with open(main, "w") as source:
            source.write(text.replace("EXPECTED_TOOLCHAIN", expected_toolchain))
        try:
            return run(SCRIPT, args, cwd=self.folder)
        finally:
            with open(main, "w") as source:
                source.write(text)

    def test_the_header_gets_the_branch_of_the_compiler_defined(self):
        cases = [
            (["__GNUC__=4", "BOARD_REV=3"], "1"),
            (["BOARD_REV=3", "__ICCARM__"], "2"),
            # A later define of the same name wins, as with a compiler's -D.
            (["__GNUC__", "BOARD_REV=9", "BOARD_REV=3"], "1"),
        ]
        for defines, toolchain in cases:
            status, out, err = self.run_tests(defines, toolchain)
            self.assertEqual(0, status, (defines, out, err))
            self.assertEqual(["built-for-gcc          passed", "board-revision         passed"],
                             out.strip().split("\n")[:2], (defines, out, err))

    def test_without_its_compiler_the_header_stops_the_run_at_its_error(self):
        main = os.path.join(self.fw, "src", "main.c")
        header = os.path.join(self.fw, "vendor", "compiler.h")
        cases = [
            (["BOARD_REV=3"], "testrun: %s:8:1: #error \"unknown compiler\"" % header),
            (["__GNUC__"], "testrun: %s:8:12: 'BOARD_REV' undeclared" % main),
            (["1X"], "testrun: %s:1:1: the build's define '1X': macro names must be identifiers" % main),
        ]
        for defines, expected in cases:
            status, out, err = self.run_tests(defines)
            self.assertEqual(2, status, (defines, out, err))
            self.assertIn(expected, err.split("\n"), (defines, err))


if __name__ == "__main__":
    unittest.main()
