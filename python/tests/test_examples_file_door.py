"""The example scripts reach files only through the runner script's file door
(FileDoor in examples/testrun_example.py): a scan of every Python, C and C++
source of examples/ finds no other open, creation, copy, renaming or removal
of a file, but for the few that the allow-list names with the reason."""
import ast
import os
import re
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
# The file and the class inside which the raw calls are the door's own.
DOOR_FILE, DOOR_CLASS = "testrun_example.py", "FileDoor"

# (file, the line as written, how often it stands there, why it may)
ALLOWED = [
    ("cobertura_example.py", 'with open(os.devnull, "rb") as nothing:', 1,
     "xsltproc's input is the null device, which gives nothing"),
    ("sourcecode_example.py", "shutil.copy(SOURCE, path)", 1,
     "copies the shipped source into the folder that the example has just made for it"),
    ("sourcecode_example.py", "with open(path) as saved:", 1,
     "reads back the file that the example has just saved, to print it"),
    ("analyzer_example.py", "shutil.rmtree(os.path.dirname(export))", 2,
     "removes the folder that the example made for its export"),
    ("connect_example.py", "shutil.rmtree(scratch, ignore_errors=True)", 1,
     "removes the scratch folder that the example made"),
]

# What opens, creates, copies, renames or removes a file, by module; the
# built-in open by its name.
RAW = {
    "builtins": ("open",),
    "io": ("open", "FileIO"),
    "codecs": ("open",),
    "os": ("open", "fdopen", "remove", "unlink", "rename", "renames", "replace", "rmdir", "removedirs",
           "mkfifo", "mknod", "link", "symlink"),
    "shutil": ("copy", "copy2", "copyfile", "copytree", "move", "rmtree"),
    "tempfile": ("mkstemp", "NamedTemporaryFile", "TemporaryFile", "SpooledTemporaryFile"),
}
# Python 2's name of the built-ins.
MODULE_NAMES = {"__builtin__": "builtins"}
C_SOURCES = (".c", ".h", ".cc", ".cpp", ".cxx", ".hh", ".hpp")
C_RAW = re.compile(r"\b(?:fopen|freopen|open|openat|creat|rename|renameat|unlink|unlinkat|remove|rmdir|mkfifo|"
                   r"symlink|link)\s*\(|\bstd::(?:i|o)?fstream\b|\.c_str\s*\(")
# Comments, then string and character literals, of C and C++.
C_COMMENTS = re.compile(r"/\*.*?\*/|//[^\n]*", re.DOTALL)
C_LITERALS = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'')


def text_of(node):
    """The text of a string literal node; None for any other node."""
    value = getattr(node, "value", getattr(node, "s", None))
    return value if isinstance(value, str) else None


def class_lines(tree, name):
    """The numbers of the lines of the class of that name in the tree."""
    lines = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.ClassDef) and node.name == name:
            lines.update(getattr(inner, "lineno", node.lineno) for inner in ast.walk(node))
    return lines


def python_raw_calls(source, door_class=None):
    """(line number, what) for each raw file call that the Python source
    makes or names outside the class door_class: the built-in open, a
    function of RAW through its module (under any name the source imports it
    as, or looked up with getattr), or imported from it by name."""
    tree = ast.parse(source)
    modules = {}
    found = []
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            for alias in node.names:
                module = MODULE_NAMES.get(alias.name, alias.name)
                if module in RAW:
                    modules[alias.asname or alias.name] = module
        elif isinstance(node, ast.ImportFrom):
            module = MODULE_NAMES.get(node.module, node.module)
            for alias in node.names if module in RAW else ():
                if alias.name == "*" or alias.name in RAW[module]:
                    found.append((node.lineno, "from %s import %s" % (node.module, alias.name)))
    for node in ast.walk(tree):
        if isinstance(node, ast.Name) and node.id in RAW["builtins"] and isinstance(node.ctx, ast.Load):
            found.append((node.lineno, node.id))
        elif isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name) and \
                node.attr in RAW.get(modules.get(node.value.id), ()):
            found.append((node.lineno, "%s.%s" % (node.value.id, node.attr)))
        elif isinstance(node, ast.Call) and isinstance(node.func, ast.Name) and node.func.id == "getattr" and \
                len(node.args) >= 2 and isinstance(node.args[0], ast.Name) and \
                text_of(node.args[1]) in RAW.get(modules.get(node.args[0].id), ()):
            found.append((node.lineno, "getattr(%s, %r)" % (node.args[0].id, text_of(node.args[1]))))
    door = class_lines(tree, door_class) if door_class else set()
    return sorted(set((line, what) for line, what in found if line not in door))


def c_raw_calls(source):
    """(line number, what) for each raw file call of a C or C++ source,
    comments and literals aside (each kept as many lines as it spans)."""
    blank = C_LITERALS.sub('""', C_COMMENTS.sub(lambda comment: "\n" * comment.group(0).count("\n") or " ", source))
    return [(blank.count("\n", 0, match.start()) + 1, match.group(0).strip())
            for match in C_RAW.finditer(blank)]


def example_sources():
    """The path of each Python, C and C++ source below examples/."""
    for root, _, names in os.walk(EXAMPLES):
        for name in sorted(names):
            if name.endswith(".py") or name.endswith(C_SOURCES):
                yield os.path.join(root, name)


def read_text(path):
    with open(path, "rb") as source:
        return source.read().decode("utf-8")


class ScannerTest(unittest.TestCase):
    """The scan sees every way a script reaches a file, and only those."""

    def test_each_way_to_a_file_is_found(self):
        cases = [
            ("open(name)", "open"),
            ("with open(name, 'wb') as out: pass", "open"),
            ("opener = open", "open"),
            ("import io\nio.open(name)", "io.open"),
            ("import io\nio.FileIO(name)", "io.FileIO"),
            ("import codecs\ncodecs.open(name)", "codecs.open"),
            ("import os\nos.open(name, os.O_RDONLY)", "os.open"),
            ("import os\nos.fdopen(3)", "os.fdopen"),
            ("import os\nos.remove(name)", "os.remove"),
            ("import os\nos.unlink(name)", "os.unlink"),
            ("import os\nos.rename(a, b)", "os.rename"),
            ("import os\nos.replace(a, b)", "os.replace"),
            ("import os\nos.rmdir(name)", "os.rmdir"),
            ("import os\nos.symlink(a, b)", "os.symlink"),
            ("import os as system\nsystem.unlink(name)", "system.unlink"),
            ("import os.path, os\nkeep = os.remove", "os.remove"),
            ("import shutil\nshutil.copy(a, b)", "shutil.copy"),
            ("import shutil\nshutil.copy2(a, b)", "shutil.copy2"),
            ("import shutil\nshutil.copyfile(a, b)", "shutil.copyfile"),
            ("import shutil\nshutil.move(a, b)", "shutil.move"),
            ("import shutil\nshutil.rmtree(name)", "shutil.rmtree"),
            ("import tempfile\ntempfile.mkstemp()", "tempfile.mkstemp"),
            ("import tempfile\ntempfile.NamedTemporaryFile()", "tempfile.NamedTemporaryFile"),
            ("from os import remove", "from os import remove"),
            ("from shutil import copyfile as copy", "from shutil import copyfile"),
            ("from shutil import *", "from shutil import *"),
            ("import os\ngetattr(os, 'unlink')(name)", "getattr(os, 'unlink')"),
            ("import builtins\nbuiltins.open(name)", "builtins.open"),
            ("import __builtin__\n__builtin__.open(name)", "__builtin__.open"),
        ]
        for source, what in cases:
            found = python_raw_calls(source)
            self.assertIn(what, [name for _, name in found], source)
            self.assertEqual(source.count("\n") + 1, found[-1][0], source)

    def test_what_is_not_a_way_to_a_file_is_not_found(self):
        for source in ["document.open(name)", "self.remove(item)", "'open(name)'", "# open(name)",
                       "import os\nos.path.exists(name)", "import os\nos.mkdir(name)", "def open(): pass",
                       "import shutil\nshutil.which('xsltproc')"]:
            self.assertEqual([], python_raw_calls(source), source)

    def test_inside_the_door_nothing_is_found(self):
        source = ("import os\n"
                  "class Door(object):\n"
                  "    def remove(self, path):\n"
                  "        os.unlink(path)\n"
                  "os.unlink(name)\n")
        self.assertEqual([(5, "os.unlink")], python_raw_calls(source, "Door"))

    def test_each_raw_call_of_c_and_cpp_is_found_outside_comments_and_literals(self):
        cases = [
            ("FILE *f = fopen(name, \"r\");", ["fopen("]),
            ("int fd = open(name, O_RDONLY);", ["open("]),
            ("creat(name, 0600);", ["creat("]),
            ("rename (a, b);", ["rename ("]),
            ("unlink(name);\nremove(name);", ["unlink(", "remove("]),
            ("std::ofstream out(name);", ["std::ofstream"]),
            ("std::ifstream in(name);", ["std::ifstream"]),
            ("std::fstream io(name);", ["std::fstream"]),
            ("::open(path.c_str(), O_RDONLY);", ["open(", ".c_str("]),
            ("/* open(name) */ int x;\n// unlink(name)\nputs(\"remove(x)\");", []),
            ("int rb_remove(int x);\nint reopen_count;", []),
        ]
        for source, expected in cases:
            self.assertEqual(expected, [what for _, what in c_raw_calls(source)], source)
        self.assertEqual([(3, "unlink(")], c_raw_calls("/* two\nlines */\nunlink(name);"))


class ExamplesTest(unittest.TestCase):

    def test_examples_reach_files_only_through_the_door_or_as_the_allow_list_says(self):
        allowed = dict(((name, line), count) for name, line, count, _ in ALLOWED)
        seen = dict((key, 0) for key in allowed)
        outside = []
        door_found = False
        for path in example_sources():
            name = os.path.basename(path)
            source = read_text(path)
            lines = source.split("\n")
            if name.endswith(".py"):
                found = python_raw_calls(source, DOOR_CLASS if name == DOOR_FILE else None)
                if name == DOOR_FILE:
                    door_found = bool(class_lines(ast.parse(source), DOOR_CLASS))
            else:
                found = c_raw_calls(source)
            for number, what in found:
                key = (name, lines[number - 1].strip())
                if key in seen:
                    seen[key] += 1
                else:
                    outside.append("%s:%d: %s" % (os.path.relpath(path, EXAMPLES), number, what))
        self.assertEqual([], outside, "raw file calls outside %s.%s" % (DOOR_FILE, DOOR_CLASS))
        self.assertTrue(door_found, "no class %s in %s" % (DOOR_CLASS, DOOR_FILE))
        # An entry that no longer matches what it allows goes from the list.
        self.assertEqual(allowed, seen)


if __name__ == "__main__":
    unittest.main()
