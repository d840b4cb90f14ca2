"""What the runner script examples/testrun_example.py says is what is true
of the user's run: a list file's line that names a file it can not read is
the place of the failure (not the download step of a bench the user did not
write), a stack usage above its limit is shown with its figures, a test
file whose folder holds no program asks for the program's folder, and a test
that names a script function, which this system calls none of, is told what
to do instead."""
import os
import re
import unittest

from test_testrun_script import SCRIPT, ScriptTestCase, run

TESTS = (b"tests:\n"
         b"- id: deep-three\n"
         b"  func: [deep, [3], rv]\n"
         b"  options: {/IDE/Debug.StackUsage.Use: 1}\n"
         b"  stackUsage: {maxLimit: 16}\n")
PROGRAM = (b"int deep(int n)\n"
           b"{\n"
           b"    int room[8];\n"
           b"    room[0] = n;\n"
           b"    return n > 0 ? deep(n - 1) + room[0] : 0;\n"
           b"}\n"
           b"int main(void) { return deep(1); }\n")


class RunnerMessagesTest(ScriptTestCase):

    def test_each_message_says_what_is_true_of_the_run(self):
        program = os.path.join(self.folder, "prog")
        # (case, files, arguments, exit status, a pattern of the error
        # output's lines, a pattern of the output's first line)
        cases = [
            ("a list file that names a source that is not there",
             {"prog/main.c": PROGRAM, "prog/app.lst": b"main.c\nmissing.c\n", "prog/tests.yaml": TESTS},
             ["prog/tests.yaml"], 2,
             [re.escape("testrun: the target could not be prepared: Can not read the download file '%s' named in "
                        "'%s' at line 2." % (os.path.join(program, "missing.c"), os.path.join(program, "app.lst")))],
             None),
            ("a stack usage above its limit",
             {"prog/main.c": PROGRAM, "prog/tests.yaml": TESTS},
             ["prog/tests.yaml"], 1, [],
             r"deep-three +failed \(stack usage \d+ bytes \(expected at most 16\)\)$"),
            ("a test file in a folder without the program, and no --program",
             {"prog/main.c": PROGRAM, "tests/tests.yaml": TESTS},
             ["tests/tests.yaml"], 2,
             [re.escape("testrun: no list file (*.lst) or C source in %s: name the program's folder with --program "
                        "(by default the test file's folder)" % os.path.join(self.folder, "tests"))],
             None),
            ("a program folder named that holds no program",
             {"prog/main.c": PROGRAM, "tests/tests.yaml": TESTS},
             ["tests/tests.yaml", "--program", "tests"], 2,
             [re.escape("testrun: no list file (*.lst) or C source in %s: name the download files with --download"
                        % os.path.join(self.folder, "tests"))],
             None),
            ("a test file that a newer version wrote, with a mistake",
             {"prog/main.c": PROGRAM,
              "prog/tests.yaml": b"env: {version: 99.0.0}\nbogus: 1\ntestCases:\n  tests:\n"
                                 b"  - id: deep-one\n    func: [deep, [1], rv]\n"},
             ["prog/tests.yaml"], 2,
             [re.escape("testrun: %s:2: There were parsing errors, but your version of Probanta is older than the "
                        "one used to create the file. Please update your Probanta first. (fileVersion 99.0.0, "
                        "probantaVersion " % os.path.join(program, "tests.yaml")) +
              r"[0-9.]+\): " + re.escape("Section ID not found. Invalid section name: bogus (it takes a mapping "
                                         "with the keys env, reportConfig, testFilters, groups, testCases)")],
             None),
        ] + [
            ("a test that names a script function in " + section,
             {"prog/main.c": PROGRAM, "prog/tests.yaml": b"tests:\n- id: scripted\n" + line},
             ["prog/tests.yaml"], 1, [],
             r"scripted +error \(Custom functions object is not set\. Can not call %s function! See method "
             r"setCallbackObject\(\) in this class! \(the runner and the Python module call no script function, "
             r"and no script can set one: leave %s out of the test and do its work in the test's init, stubs or "
             r"assert, or in a script of your own around runTest\)" % (kind, re.escape(section)))
            for section, kind, line in (
                ("initFunc", "init", b"  func: [deep, [1], rv]\n  initFunc: [setUp]\n"),
                ("endFunc", "end", b"  func: [deep, [1], rv]\n  endFunc: [tearDown]\n"),
                ("scriptFunc of its stub or test point", "stub",
                 b"  func: [main, [], rv]\n  stubs: [{stubbedFunc: deep, scriptFunc: onDeep, retValName: rv}]\n"))
        ]
        wrong = []
        for number, (case, files, args, status, errors, first) in enumerate(cases):
            for name in ("prog", "tests"):
                for folder, _, names in os.walk(os.path.join(self.folder, name)):
                    for old in names:
                        os.remove(os.path.join(folder, old))
            self.write(files)
            code, out, err = run(SCRIPT, args + ["--report-dir", "R-%d" % number], cwd=self.folder)
            error_lines = [line for line in err.strip().split("\n") if line]
            if code != status or len(errors) != len(error_lines) or \
                    not all(re.match("^" + pattern + "$", line) for pattern, line in zip(errors, error_lines)) or \
                    (first is not None and not re.search(first, out.strip().split("\n")[0])):
                wrong.append((case, code, out, err))
        self.assertEqual([], [case for case, _, _, _ in wrong], wrong)


if __name__ == "__main__":
    unittest.main()
