"""The runner script on a firmware tree whose sources in src/ include the
headers of include/ by their plain names, as a C compiler finds them with
-I: through --include, or through a list file's "-I" lines."""
import os
import shutil
import tempfile
import unittest

from test_testrun_script import SCRIPT, run

# include/board.h takes config.h from the sources' folder, so a header of
# include/ finds one of the program folder.
TREE = {
    "include/ring.h": "#ifndef RING_H\n#define RING_H\n#include \"board.h\"\n"
                      "extern int ring_count;\nint ring_push(int value);\n#endif\n",
    "include/board.h": "#ifndef BOARD_H\n#define BOARD_H\n#include \"config.h\"\n"
                       "#define RING_SIZE (CONFIG_SLOTS * 2)\n#endif\n",
    "src/config.h": "#define CONFIG_SLOTS 2\n",
    "src/ring.c": "#include \"ring.h\"\n#include \"board.h\"\nint ring_count;\n"
                  "int ring_push(int value)\n{\n    if (ring_count == RING_SIZE) {\n        return 0;\n    }\n"
                  "    ring_count = ring_count + 1;\n    return value;\n}\n",
    "src/main.c": "#include \"ring.h\"\nint main(void)\n{\n    return ring_push(1);\n}\n"
                  "/*#\n  - id: push-until-full\n    init: {ring_count: 3}\n    func: [ring_push, [7], rv]\n"
                  "    assert:\n      expressions: [rv == 7, ring_count == 4]\n\n"
                  "  - id: push-when-full\n    init: {ring_count: 4}\n    func: [ring_push, [7], rv]\n"
                  "    assert:\n      expressions: [rv == 0]\n */\n",
}
PASSED = ["push-until-full        passed", "push-when-full         passed", "2 tests: 2 passed, 0 failed, 0 errors"]


class SplitTreeTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-testrun-script-")
        self.fw = os.path.join(self.folder, "fw")
        self.report_dir = os.path.join(self.folder, "report")
        for name, text in TREE.items():
            self.write(name, text)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def write(self, name, text):
        path = os.path.join(self.fw, name)
        if not os.path.isdir(os.path.dirname(path)):
            os.makedirs(os.path.dirname(path))
        with open(path, "w") as out:
            out.write(text)

    def run_tests(self, args):
        """Runs the tests of src/main.c from the temporary folder; status,
        output and error output."""
        return run(SCRIPT, [os.path.join(self.fw, "src", "main.c"), "--report-dir", self.report_dir] + args,
                   cwd=self.folder)

    def assert_passed(self, args):
        status, out, err = self.run_tests(args)
        self.assertEqual(0, status, out + err)
        self.assertEqual(PASSED, out.strip().split("\n")[:3], out + err)
        # The lists the runner made for the IDE are gone.
        self.assertEqual([], [name for name in os.listdir(self.report_dir) if name.endswith(".lst")])

    def test_the_sources_run_with_the_include_folder_named_relative_to_the_current_folder(self):
        # src/ holds several sources: the runner lists them, and looks for
        # headers in src/ (config.h for include/board.h) and then include/.
        self.assert_passed(["--include", os.path.join("fw", "include")])
        # Several folders in order; one without the headers changes nothing.
        os.mkdir(os.path.join(self.fw, "empty"))
        self.assert_passed(["--include", os.path.join(self.fw, "empty"), "--include", "fw/include"])
        # One source alone is listed too, its folder searched before include/.
        os.remove(os.path.join(self.fw, "src", "ring.c"))
        self.write("src/main.c", "#include \"board.h\"\nint main(void)\n{\n    return RING_SIZE;\n}\n"
                                 "/*#\n  - id: size\n    func: [main, [], rv]\n    assert:\n"
                                 "      expressions: [rv == 4]\n */\n")
        status, out, err = self.run_tests(["--include", "fw/include"])
        self.assertEqual(0, status, out + err)
        self.assertEqual(["size                   passed"], out.strip().split("\n")[:1], out + err)

    def test_a_list_file_names_its_include_folders_relative_to_itself(self):
        self.write("app.lst", "src/main.c\nsrc/ring.c\n-I include\n-I src\n")
        self.assert_passed(["--program", self.fw])
        # A list without include/ gets it from --include; its lines may use
        # '\' for '/', blanks and absolute paths.
        self.write("app.lst", "src\\main.c\r\n  -I  src \r\n" +
                   os.path.join(self.fw, "src", "ring.c").replace("/", "\\") + "\n")
        self.assert_passed(["--program", self.fw, "--include", "fw/include"])

    def test_a_folder_that_is_not_there_ends_the_run_with_status_2_and_its_place(self):
        app = os.path.join(self.fw, "app.lst")
        self.write("app.lst", "src/main.c\nsrc/ring.c\n-I incldue\n-I src\n")
        refused = ("Can not find the include folder '%s' named in '%s' line 3."
                   % (os.path.join(self.fw, "incldue"), app))
        cases = [
            (["--program", self.fw], refused),
            # The list given as a copy: the message still names the list's own place.
            (["--program", self.fw, "--include", "fw/src"], refused),
            (["--include", "fw/includes"], "testrun: no include folder " + os.path.join(self.folder, "fw", "includes")),
        ]
        for args, expected in cases:
            status, out, err = self.run_tests(args)
            self.assertEqual(2, status, (args, out, err))
            self.assertIn(expected, err, args)
            self.assertEqual(1, len(err.strip().split("\n")), err)
        # Without its include folder src/ does not build: the header is looked
        # for beside the source only, never in the report folder.
        os.remove(app)
        status, out, err = self.run_tests([])
        self.assertEqual(2, status, out + err)
        self.assertIn("'ring.h' file not found (looked for '%s')" % os.path.join(self.fw, "src", "ring.h"), err)

    def test_a_list_file_that_is_no_regular_file_is_refused_at_once_naming_it(self):
        # The runner reads a list itself to give it to the IDE as a copy
        # that names the include folders.
        app = os.path.join(self.fw, "app.lst")
        cases = [
            ("a FIFO that no one writes", os.mkfifo, "it is not a regular file"),
            ("a link to the endless /dev/zero", lambda path: os.symlink("/dev/zero", path), "it is not a regular file"),
            ("a folder", os.mkdir, "it is a folder"),
        ]
        for what, make, reason in cases:
            make(app)
            status, out, err = self.run_tests(["--program", self.fw, "--include", "fw/include"])
            self.assertEqual((2, "testrun: %s: %s" % (app, reason)), (status, err.strip()), (what, out, err))
            if os.path.isdir(app) and not os.path.islink(app):
                os.rmdir(app)
            else:
                os.remove(app)


if __name__ == "__main__":
    unittest.main()
