"""Every name that the runner script examples/testrun_example.py takes (the
test file, --program, --include, --bench, --download, a stylesheet that
the bench names, --report-dir) means what the system means by it, as cat
takes it: with hop a link to y/sub, "hop/../x" is y/x, not the x beside the
link. Each is given so, from a current folder reached as it is and through
a link, with a decoy beside the link that the run must not take."""
import os
import shutil
import tempfile

from test_testrun_own_files import OwnFilesTestCase, write_files
from test_testrun_script import SCRIPT, run

PROGRAM = "int value(void) { return VALUE; }\nint main(void) { return value(); }\n"
# A program that returns what its header defines.
WITH_HEADER = '#include "value.h"\n' + PROGRAM
TESTS = "tests:\n- id: %s\n  func: [value, [], rv]\n  assert: {expressions: [rv == 1]}\n"
# A stylesheet whose page says which one made it.
MARKING_XSLT = """<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="/"><html><body>made by the %s stylesheet</body></html></xsl:template>
</xsl:stylesheet>
"""


def program(value):
    return "#define VALUE %d\n%s" % (value, PROGRAM)


# (case, the files below the world's folder, which holds hop -> y/sub; the
# arguments, "W" standing for the world's folder; what the output, the
# error output or a file of the world must hold)
CASES = [
    ("the test file",
     {"y/t.yaml": TESTS % "real-test", "t.yaml": TESTS % "decoy-test", "prog/main.c": program(1)},
     ["hop/../t.yaml", "--program", "W/prog", "--report-dir", "W/reports"], ("out", "real-test ")),
    ("--program",
     {"t.yaml": TESTS % "a-test", "y/prog/main.c": program(1), "prog/main.c": program(2)},
     ["W/t.yaml", "--program", "hop/../prog", "--report-dir", "W/reports"], ("out", "1 passed")),
    ("--include",
     {"t.yaml": TESTS % "a-test", "prog/main.c": WITH_HEADER, "y/inc/value.h": "#define VALUE 1\n",
      "inc/value.h": "#define VALUE 2\n"},
     ["W/t.yaml", "--program", "W/prog", "--include", "hop/../inc", "--report-dir", "W/reports"],
     ("out", "1 passed")),
    ("--bench",
     {"t.yaml": TESTS % "a-test", "prog/main.c": program(1), "y/bench.yaml": "reportConfig: {fileName: real.xml}\n",
      "bench.yaml": "reportConfig: {fileName: decoy.xml}\n"},
     ["W/t.yaml", "--program", "W/prog", "--bench", "hop/../bench.yaml", "--report-dir", "W/reports"],
     ("err", "W/y/bench.yaml: reportConfig fileName 'real.xml'")),
    ("--download",
     {"t.yaml": TESTS % "a-test", "prog/y/app.lst": "../real.c\n", "prog/app.lst": "decoy.c\n",
      "prog/real.c": program(1), "prog/decoy.c": program(2), "prog/y/sub/.keep": ""},
     ["W/t.yaml", "--program", "W/prog", "--download", "hop/../app.lst", "--report-dir", "W/reports"],
     ("out", "1 passed")),
    ("a stylesheet that the bench names",
     {"t.yaml": TESTS % "a-test", "prog/main.c": program(1),
      "bench.yaml": "reportConfig: {xsltFull: hop/../marking.xslt}\n",
      "y/marking.xslt": MARKING_XSLT % "real", "marking.xslt": MARKING_XSLT % "decoy"},
     ["W/t.yaml", "--program", "W/prog", "--bench", "W/bench.yaml", "--report-dir", "W/reports"],
     ("W/reports/report.html", "made by the real stylesheet")),
    ("--report-dir",
     {"t.yaml": TESTS % "a-test", "prog/main.c": program(1)},
     ["W/t.yaml", "--program", "W/prog", "--report-dir", "hop/../reports"], ("W/y/reports/report.html", "a-test")),
]


class NamesAsTheSystemTakesThemTest(OwnFilesTestCase):

    def test_each_name_given_through_a_link_and_back_up_is_the_one_the_system_means(self):
        through = os.path.join(tempfile.mkdtemp(prefix="velm-testrun-script-through-"), "current")
        failed = []
        try:
            for number, (case, files, args, (where, expected)) in enumerate(CASES):
                for way in ("as it is", "through a link"):
                    world = os.path.join(self.folder, "world-%d-%s" % (number, way.split()[-1]))
                    write_files(world, dict((name, text.encode("utf-8")) for name, text in files.items()))
                    os.makedirs(os.path.join(world, "y", "sub"))
                    os.symlink(os.path.join("y", "sub"), os.path.join(world, "hop"))
                    if os.path.exists(os.path.join(world, "prog", "y", "sub")):
                        os.symlink(os.path.join("y", "sub"), os.path.join(world, "prog", "hop"))
                    current = world
                    if way == "through a link":
                        if os.path.lexists(through):
                            os.remove(through)
                        os.symlink(world, through)
                        current = through
                    given = [arg.replace("W", world) if arg.startswith("W/") else arg for arg in args]
                    status, out, err = run(SCRIPT, given, cwd=current)
                    if where in ("out", "err"):
                        held = (out if where == "out" else err).replace(world, "W")
                    else:
                        path = where.replace("W", world, 1)
                        held = open(path).read() if os.path.isfile(path) else "(no %s)" % where
                    if expected not in held or status != 0:
                        failed.append("%s (%s): status %s, %s: %s\n%s" % (case, way, status, where, held[-800:],
                                                                        err[-800:]))
                    self.assertEqual([], os.listdir(self.temporary), case)
        finally:
            shutil.rmtree(os.path.dirname(through), ignore_errors=True)
        self.assertEqual([], failed, "\n".join(failed))


class LineBreakInANameTest(OwnFilesTestCase):
    """A list file names one file a line: a name with a line break would be
    two lines naming other files."""

    def test_a_name_with_a_line_break_is_refused_naming_it_before_a_list_is_written(self):
        # (case, the program's files, the arguments after the test file, the
        # name refused as the message shows it, below the world's folder)
        cases = [
            ("a C source of the program", {"prog/main.c": program(1), "prog/we\nird.c": "int weird;\n"}, [],
             "prog/we\\nird.c"),
            ("an include folder", {"prog/main.c": program(1), "in\nc/value.h": "#define VALUE 1\n"},
             ["--include", "W/in\nc"], "in\\nc"),
        ]
        for number, (case, files, extra, shown) in enumerate(cases):
            world = os.path.join(self.folder, "world-%d" % number)
            write_files(world, dict((name, text.encode("utf-8")) for name, text in
                                    dict(files, **{"t.yaml": TESTS % "a-test"}).items()))
            given = [arg.replace("W", world, 1) if arg.startswith("W/") else arg for arg in extra]
            status, out, err = run(SCRIPT, [os.path.join(world, "t.yaml"), "--program", os.path.join(world, "prog"),
                                            "--report-dir", os.path.join(world, "reports")] + given)
            self.assertEqual(2, status, (case, out, err))
            self.assertEqual("testrun: %s/%s: its name holds a line break, and a list file names one file or folder "
                             "a line: rename it" % (world, shown), err.strip(), case)
            self.assertEqual([], os.listdir(self.temporary), case)


if __name__ == "__main__":
    import unittest
    unittest.main()
