"""What the runner script examples/testrun_example.py says is what is true
of the user's run: a list file's line that names a file it can not read is
the place of the failure (not the download step of a bench the user did not
write), a stack usage above its limit is shown with its figures, and a test
file whose folder holds no program asks for the program's folder."""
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
