"""A program that does not build stops the runner script
examples/testrun_example.py with the compiler's own diagnostics, each first
and alone on a line, as a compiler prints them, and, for a function that no
downloaded source defines, how a program of several folders is
downloaded, or, for a program downloaded through its list file, that the
list names no source that defines it."""
import os
import unittest

from test_testrun_script import SCRIPT, ScriptTestCase, run

TESTS = (b"tests:\n"
         b"- id: send-one\n"
         b"  func: [send_one, [], rv]\n")
SEVERAL_FOLDERS = ("a program whose sources lie in several folders is downloaded through a list file "
                   "(*.lst) that names each source, one per line, relative to the list's folder: put it in the "
                   "program folder or name it with --download")
LIST_LACKS_SOURCE = (" names no source that defines it: add that source to the list, one line with its path "
                     "relative to the list's folder")


class CompileMessagesTest(ScriptTestCase):

    def test_the_diagnostics_of_a_program_that_does_not_build_are_the_lines_of_the_message(self):
        source = os.path.join(self.folder, "Core", "Src", "main.c")
        # (case, the program's files, the error output's lines after
        # "testrun: ")
        cases = [
            ("a construct the compiler refuses",
             {"Core/Src/main.c": b"int send_one(void) { return 1; }\n"
                                 b"long double weight;\n"
                                 b"int main(void) { return 0; }\n"},
             [source + ":2:1: long double is not supported"]),
            ("a function of a folder that was not downloaded",
             {"Core/Src/main.c": b"void board_uart_send(int byte);\n"
                                 b"int send_one(void) { board_uart_send(1); return 1; }\n"
                                 b"int main(void) { int unused; return send_one(); }\n",
              "Drivers/Src/board.c": b"void board_uart_send(int byte) { }\n"},
             [source + ":3:22: warning: unused variable 'unused'",
              source + ":2:22: undefined reference to 'board_uart_send': no downloaded source defines it",
              SEVERAL_FOLDERS]),
            # The program's own list file: the list lacks the source.
            ("a function of a source that the program's list file does not name",
             {"Core/Src/main.c": b"void board_uart_send(int byte);\n"
                                 b"int send_one(void) { board_uart_send(1); return 1; }\n"
                                 b"int main(void) { return send_one(); }\n",
              "Core/Src/app.lst": b"main.c\n",
              "Drivers/Src/board.c": b"void board_uart_send(int byte) { }\n"},
             [source + ":2:22: undefined reference to 'board_uart_send': no downloaded source defines it",
              os.path.join(self.folder, "Core", "Src", "app.lst") + LIST_LACKS_SOURCE]),
        ]
        for number, (case, files, expected) in enumerate(cases):
            self.write(files)
            self.write({"tests.yaml": TESTS})
            status, out, err = run(SCRIPT, ["tests.yaml", "--program", "Core/Src", "--report-dir", "R-%d" % number],
                                   cwd=self.folder)
            self.assertEqual(2, status, (case, out, err))
            self.assertEqual(["testrun: " + line for line in expected], err.strip().split("\n"), case)


if __name__ == "__main__":
    unittest.main()
